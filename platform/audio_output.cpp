#include "platform/audio_output.h"

// Will pause or resume the audio device.
void Spu_PauseOutput(int)
{
}

// Will open or close the exclusive output.
void AudioOut_SetExclusive(int)
{
}
