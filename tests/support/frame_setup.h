// The game loop over fresh console memory, as the tests of the frame start it: the memory pool,
// a cleared tracker, pads and display, no stream units, the game clock stopped and read from
// the test's own time source, the loop's blocks and the display buffers made. The end puts the
// time source and the port settings back as they were and clears what the start set.
#pragma once

#include "common/settings_record.h"
#include "engine/core/game_tracker.h"

struct FrameSetup {
    GameTracker* tracker = nullptr;
    GameTimeSource previousSource = nullptr;
    PortSettings savedSettings{};
};

// The engine as a test of the frame finds it: fresh console memory and memory pool, a cleared
// tracker, pads and display, and no stream units.
void FrameSetup_ResetEngine();
// The settings are saved before the test changes them.
FrameSetup FrameSetup_Start(GameTimeSource time);
void FrameSetup_End(const FrameSetup& setup);
