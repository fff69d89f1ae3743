#include "platform/pacing.h"

// Will draw the 24-bit movie picture and poll the pads on each new vertical blank.
void Pace_PresentOnVBlank()
{
}

// Frame pacing fills these in; until then nothing is paced and nothing pauses.
void Pace_ChooseVSync(int)
{
}

int Focus_IsPaused()
{
    return 0;
}
