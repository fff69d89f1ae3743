/*
 * One switch, read from the environment at its first use, decides whether the movie clocks are
 * replaced.
 */
#include "platform/fixed_step.h"

#include "platform/api/movie_output.h"
#include "platform/cd_image.h"
#include "platform/traces.h"

#include <cstdlib>

namespace {

int PresentedFrames()
{
    return Trace_PresentedFrames();
}

} // namespace

bool FixedStep_On()
{
    // Set but empty also counts as on.
    static const bool s_on = std::getenv("BRENMORIAT_FIXEDSTEP") != nullptr;
    return s_on;
}

void FixedStep_InstallMovieClocks()
{
    if (!FixedStep_On())
        return;
    CdImage_SetVBlankSource(PresentedFrames);
    MovieOut_UseStepClock();
}
