#include "tests/layering/include_check.h"

#include <gtest/gtest.h>

namespace {

// The source tree keeps the engine boundary in both directions, and its platform modules form
// no circle.
TEST(LayeringCheck, SourceTreeKeepsTheBoundary)
{
    const std::vector<LayeringFault> faults = Layering_Check(BRENMORIAT_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << Layering_Describe(faults);
}

// The fixture tree breaks each rule once and keeps it elsewhere: the engine's includes of the
// boundary and of console pointers, the platform's own SDL include and a one-way include into
// the circle pass.
TEST(LayeringCheck, FixtureTreeShowsEachFault)
{
    const std::vector<LayeringFault> expected = {
        {LAYERING_ENGINE_INCLUDES_PLATFORM, "engine/reaches_into_cradle.cpp", "platform/cradle/window.h"},
        {LAYERING_ENGINE_INCLUDES_PLATFORM, "extras/uses_sdl.cpp", "SDL.h"},
        {LAYERING_PLATFORM_INCLUDES_ENGINE, "platform/reaches_up.cpp", "engine/clean.h"},
        {LAYERING_PLATFORM_CIRCLE, "platform/ring_a", "platform/ring_a platform/ring_b"},
    };
    EXPECT_EQ(Layering_Check(BRENMORIAT_SOURCE_DIR "/tests/layering_fixture"), expected);
}

} // namespace
