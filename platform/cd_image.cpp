#include "platform/cd_image.h"

// Will follow the sector clock; the head rests at sector 0 until the CD is built.
int CdImage_CurrentSector()
{
    return 0;
}
