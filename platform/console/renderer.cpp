#include "platform/console/renderer.h"

// Will set the switch that program selection reads.
void GR_SetNoTextures(bool)
{
}
