#include "platform/spu.h"

// Will deliver the pending transfer's completion to the transfer-done handler.
void Spu_CompleteTransfer(int)
{
}

// Will start the CD-audio reader at the sector.
void Spu_StartCdAudio(int32_t, int, int, int)
{
}

// Will stop the CD-audio reader.
void Spu_StopCdAudio()
{
}

// Will mute or unmute CD audio in the mix.
void Spu_SetCdMute(int)
{
}

// Will open the image for the CD-audio reader.
void Spu_OpenCdAudioImage(const char*)
{
}
