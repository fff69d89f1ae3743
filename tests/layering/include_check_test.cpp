#include "tests/layering/include_check.h"

#include <gtest/gtest.h>

namespace {

// The source tree keeps the layer order and the engine boundary in both directions, and its
// platform modules form no circle.
TEST(LayeringCheck, SourceTreeKeepsTheBoundary)
{
    const std::vector<LayeringFault> faults = Layering_Check(BRENMORIAT_SOURCE_DIR);
    EXPECT_TRUE(faults.empty()) << Layering_Describe(faults);
}

// The fixture tree breaks each rule once and keeps it elsewhere: an include up the order and one
// sideways between the character folders, one from the events up to the game's main, common/'s
// host header, the game's include of SDL, the launcher's include of the
// game, the engine's include past the boundary and of SDL, the platform's include up and its
// circle. Includes down the order, of the boundary and of console pointers, the launcher's of
// common/ and its own toolkit, the platform's own SDL include and a one-way include into the
// circle pass.
TEST(LayeringCheck, FixtureTreeShowsEachFault)
{
    const std::vector<LayeringFault> expected = {
        {LAYERING_INCLUDES_LATER_FOLDER, "characters/player/asks_monsters.cpp", "characters/monsters/brain.h"},
        {LAYERING_COMMON_INCLUDES_HOST, "common/uses_sdl.cpp", "SDL.h"},
        {LAYERING_ENGINE_INCLUDES_PLATFORM, "engine/core/reaches_into_cradle.cpp", "platform/cradle/window.h"},
        {LAYERING_INCLUDES_LATER_FOLDER, "engine/core/reaches_up.cpp", "engine/level/stream.h"},
        {LAYERING_ENGINE_INCLUDES_PLATFORM, "extras/uses_sdl.cpp", "SDL.h"},
        {LAYERING_INCLUDES_LATER_FOLDER, "game/events/asks_main.cpp", "game/main/loop.h"},
        {LAYERING_ENGINE_INCLUDES_PLATFORM, "game/main/loop.h", "SDL.h"},
        {LAYERING_INCLUDES_LATER_FOLDER, "launcher/window.cpp", "engine/core/clean.h"},
        {LAYERING_PLATFORM_INCLUDES_ENGINE, "platform/reaches_up.cpp", "engine/core/clean.h"},
        {LAYERING_PLATFORM_CIRCLE, "platform/ring_a", "platform/ring_a platform/ring_b"},
    };
    EXPECT_EQ(Layering_Check(BRENMORIAT_SOURCE_DIR "/tests/layering_fixture"), expected);
}

} // namespace
