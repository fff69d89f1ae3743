// The emulated CD (the disc image, the sector clock). Only what the sound processor needs here.
#pragma once

// The sector under the CD head: the sector clock's position while it runs, else the current
// sector.
int CdImage_CurrentSector();
