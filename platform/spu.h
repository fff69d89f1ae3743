// The emulated sound processor (SPU).
#pragma once

#include <cstdint>

// Delivers a finished sound-RAM transfer; the immediate form (1) delivers a pending one at once.
void Spu_CompleteTransfer(int immediate);
// CD audio (XA) from the disc image: play from a sector, with the file/channel filter when on.
void Spu_StartCdAudio(int32_t sector, int filterOn, int file, int channel);
void Spu_StopCdAudio();
void Spu_SetCdMute(int on);
// Opens the disc image a second time for the CD-audio reader.
void Spu_OpenCdAudioImage(const char* path);
