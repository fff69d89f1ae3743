#include "platform/pacing.h"

// Frame pacing fills these in; until then nothing is paced and nothing pauses.
void Pace_ChooseVSync(int)
{
}

int Focus_IsPaused()
{
    return 0;
}
