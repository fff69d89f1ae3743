#include "platform/pacing.h"

// Will draw the 24-bit movie picture and poll the pads on each new vertical blank.
void Pace_PresentOnVBlank()
{
}
