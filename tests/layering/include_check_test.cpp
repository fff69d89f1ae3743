#include "tests/layering/include_check.h"

#include <gtest/gtest.h>

namespace {

// The one circle the tree still holds: the GPU's modules, with the layer's frame calls that the
// GPU calls and that drive the renderer. Once the GPU's cuts are made this goes, and any circle
// fails the test; until then only this one, exactly.
const LayeringFault KNOWN_GPU_CIRCLE = {
    LAYERING_PLATFORM_CIRCLE, "platform/cradle/cradle",
    "platform/cradle/cradle platform/cradle/draw_splits platform/cradle/gpu platform/cradle/packet_parser "
    "platform/cradle/renderer platform/cradle/shaders platform/cradle/window"};

// The source tree keeps the engine boundary in both directions, and its platform modules form
// no circle but the known one.
TEST(LayeringCheck, SourceTreeKeepsTheBoundary)
{
    std::vector<LayeringFault> faults = Layering_Check(BRENMORIAT_SOURCE_DIR);
    std::erase(faults, KNOWN_GPU_CIRCLE);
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
