#include "engine/archive.h"

// Will advance the archive reader's transfer.
void Bigfile_Step()
{
}
