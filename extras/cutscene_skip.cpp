#include "extras/cutscene_skip.h"
#include "engine/core/engine_log.h"

#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/sound/voice.h"
#include "extras/qol.h"
#include "platform/api/movie_output.h"
#include "platform/api/start_options.h"
#include "world/camera.h"

namespace {

struct SkipState {
    bool skipping;
    bool fastForward; // updates run without drawing
    int32_t count;    // updates of the current skip
    uint32_t savedVoice;
    uint32_t holdStart; // ms the cross was first seen held, 0 none
    bool givenUp;       // this cutscene plays on normally
    int32_t option;     // -1 not looked up yet, else whether -skipcutscene was given
};
SkipState s_skip = {false, false, 0, 0, 0, false, -1};

uint32_t NowMs()
{
    return uint32_t(MovieOut_Counter() * 1000 / MovieOut_Frequency());
}

// The pads' raw active-low words, as the movie players' skip test reads them.
bool CrossHeld()
{
    return !(Gamepad_Buffer(0)->buttons & SKIP_PAD_CROSS) || !(Gamepad_Buffer(1)->buttons & SKIP_PAD_CROSS);
}

bool SkipTriggered(const GameTracker* tracker)
{
    if (s_skip.option < 0)
        s_skip.option = Port_HasOption("-skipcutscene");
    if (s_skip.option || (tracker->debugFlags2 & DEBUG2_SKIP_CUTSCENES))
        return true;
    if (!CrossHeld()) {
        s_skip.holdStart = 0;
        return false;
    }
    const uint32_t now = NowMs();
    if (!s_skip.holdStart)
        s_skip.holdStart = now ? now : 1;
    return now - s_skip.holdStart >= SKIP_HOLD_MS;
}

void FastForward(GameTracker* tracker)
{
    s_skip.fastForward = true;
    for (int32_t n = 0; n < SKIP_UPDATES_A_FRAME && Skip_CutsceneRunning(tracker) && s_skip.count < SKIP_MAX_UPDATES;
         ++n) {
        Game_Process(tracker);
        ++s_skip.count;
    }
    s_skip.fastForward = false;
    if (Skip_CutsceneRunning(tracker) && s_skip.count < SKIP_MAX_UPDATES)
        return;
    if (s_skip.count % 2) {
        // An even count keeps the 30 Hz frame parity the scene's half-rate work expects.
        s_skip.fastForward = true;
        Game_Process(tracker);
        s_skip.fastForward = false;
        ++s_skip.count;
    }
    tracker->debugFlags = (tracker->debugFlags & ~DEBUG_VOICE_ON) | s_skip.savedVoice;
    s_skip.skipping = false;
    s_skip.holdStart = 0;
    EngineLog_Print(LOG_CUTSCENE, "skipped (%d updates)", s_skip.count);
    if (s_skip.count >= SKIP_MAX_UPDATES)
        s_skip.givenUp = true;
}

} // namespace

int32_t Skip_CutsceneRunning(const GameTracker* tracker)
{
    return (tracker->gameFlags & GAME_FLAG_SCRIPTED_INPUT) && Camera_GetMode() == CAMERA_MODE_CINEMATIC &&
           tracker->gameMode != GAME_MODE_PAUSE && tracker->levelDone == 0;
}

void Skip_Update(GameTracker* tracker)
{
    if (!s_skip.skipping) {
        Game_Process(tracker);
        if (!Skip_CutsceneRunning(tracker)) {
            s_skip.holdStart = 0;
            s_skip.givenUp = false;
            return;
        }
        if (s_skip.givenUp || !SkipTriggered(tracker))
            return;
        s_skip.skipping = true;
        s_skip.count = 0;
        s_skip.savedVoice = tracker->debugFlags & DEBUG_VOICE_ON;
        tracker->debugFlags &= ~DEBUG_VOICE_ON;
        if (Voice_IsPlaying())
            Voice_PutCommand(VOICE_CMD_STOP, VOICE_IDLE, 0);
        EngineLog_Print(LOG_CUTSCENE, "skipping");
    }
    FastForward(tracker);
}

void Skip_FrameStep(GameTracker* tracker)
{
    if (s_skip.fastForward)
        return;
    Qol_HoldInstances();
    Game_Display(tracker);
    Qol_RestoreInstances();
}

void Skip_Reset()
{
    s_skip = {false, false, 0, 0, 0, false, -1};
}
