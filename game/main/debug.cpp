/*
 * Runs one debug service a frame, chosen by the tracker's game mode, and prints the statistics
 * overlay. Debug_Process hands the pad words to the free focus, the debug menu, the cheats or the
 * VRAM viewer, and these act by changing the tracker, the player instance or the display areas.
 * The only state kept here is the viewer's corner. The mode is read once per call, so a mode set
 * by a menu action is served from the next call on.
 */
#include "game/main/debug.h"

#include "game/main/cheats.h"
#include "game/main/debug_menu.h"
#include "engine/core/font.h"
#include "game/main/game_display.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/save_data.h"
#include "render/fog.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"
#include "render/effects/primitives.h"
#include "engine/core/translated/hasm_frame.h"
#include "world/camera.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <cstring>

namespace {

constexpr int32_t FREE_FOCUS_STEP = 256;
constexpr int32_t VRAM_VIEW_STEP = 32;

// The corner survives leaving the viewer, so the next visit starts where the last one ended.
struct DebugState {
    DebugVramView vram{0, 0};
};

DebugState s_state;

// The 12-bit heading of each combination of held directions, before the camera's yaw.
int32_t FreeFocusHeading(uint32_t held)
{
    // 4096 is a full turn. Opposite directions held together match no case and give -1, like no
    // direction at all.
    switch (held & (BUTTON_UP | BUTTON_DOWN | BUTTON_LEFT | BUTTON_RIGHT)) {
    case BUTTON_UP:
        return 2048;
    case BUTTON_UP | BUTTON_RIGHT:
        return 1536;
    case BUTTON_RIGHT:
        return 1024;
    case BUTTON_DOWN | BUTTON_RIGHT:
        return 512;
    case BUTTON_DOWN:
        // A full turn rather than 0; the caller's mask makes it 0 after adding the yaw.
        return 4096;
    case BUTTON_DOWN | BUTTON_LEFT:
        return 3584;
    case BUTTON_LEFT:
        return 3072;
    case BUTTON_UP | BUTTON_LEFT:
        return 2560;
    default:
        return -1;
    }
}

// The debug free focus walks the player through the world in the camera's frame.
void MoveFreeFocus(GameTracker* tracker)
{
    const uint32_t held = tracker->pads[0].held;
    Instance* player = tracker->player;
    if (!player)
        return;
    // With R1 and R2 both held, up and down do not move the player; left or right alone still
    // does.
    if ((held & (BUTTON_R1 | BUTTON_R2)) == (BUTTON_R1 | BUTTON_R2) && (held & (BUTTON_UP | BUTTON_DOWN)))
        return;
    const int32_t heading = FreeFocusHeading(held);
    if (heading < 0)
        return;
    // (0, -256, 0) turned about the vertical axis.
    const int32_t angle = (heading + Camera_Yaw()) & 0xFFF;
    // Sine and cosine come in 4096ths, hence the shift. With a yaw of 0, up gives angle 2048,
    // whose cosine is -4096, so y grows by 256.
    player->position.x = int16_t(player->position.x + ((FREE_FOCUS_STEP * Hasm_Sin(angle)) >> 12));
    player->position.y = int16_t(player->position.y - ((FREE_FOCUS_STEP * Hasm_Cos(angle)) >> 12));
}

// Both buffers' areas are set, so the picture holds whichever of the two is on show.
void SetBothDisplayAreas(GameTracker* tracker, int16_t x, int16_t y0, int16_t y1)
{
    if (!tracker->displayEnvs)
        return;
    tracker->displayEnvs[0].display = {x, y0, 512, 240};
    tracker->displayEnvs[1].display = {x, y1, 512, 240};
}

void ViewVram(GameTracker* tracker)
{
    const uint32_t pressed = tracker->pads[0].pressed;
    DebugVramView& view = s_state.vram;
    // The limits are tested before the step, so y runs from -32 to 288: at 256 a press down gives
    // 288, which is shown as 272. The next press up returns it to 256.
    if ((pressed & BUTTON_UP) && view.y >= 0)
        view.y -= VRAM_VIEW_STEP;
    if ((pressed & BUTTON_DOWN) && view.y < 272)
        view.y += VRAM_VIEW_STEP;
    if ((pressed & BUTTON_LEFT) && view.x >= 0)
        view.x -= VRAM_VIEW_STEP;
    if ((pressed & BUTTON_RIGHT) && view.x < 512)
        view.x += VRAM_VIEW_STEP;
    // The view may stand a step beyond VRAM's edges; what is shown stays inside it.
    const int16_t x = int16_t(std::clamp(view.x, 0, VRAM_WIDTH - 512));
    const int16_t y = int16_t(std::clamp(view.y, 0, VRAM_HEIGHT - 240));
    // The same y for both areas keeps the picture from jumping between two places as the buffers
    // alternate.
    SetBothDisplayAreas(tracker, x, y, y);
    if (tracker->player)
        tracker->player->flags |= INSTANCE_HELD_STILL;
}

void MenuMode(GameTracker* tracker)
{
    // The bit is compared before and after the menu runs, so the camera's view is stored once, on
    // the change, and not on each frame the bit stays set.
    const bool freeCameraBefore = tracker->debugFlags2 & DEBUG2_FREE_CAMERA;
    Debug_MenuProcess(tracker);
    const bool freeCameraNow = tracker->debugFlags2 & DEBUG2_FREE_CAMERA;
    if (freeCameraNow && !freeCameraBefore) {
        tracker->debugFlags |= DEBUG_FREE_CAMERA;
        Camera_StoreDebugView();
    } else if (!freeCameraNow && freeCameraBefore) {
        tracker->debugFlags &= ~DEBUG_FREE_CAMERA;
    }
}

} // namespace

void Debug_Process(GameTracker* tracker)
{
    switch (tracker->gameMode) {
    case GAME_MODE_PLAY:
        if (tracker->freeFocus == 1)
            MoveFreeFocus(tracker);
        break;
    case GAME_MODE_MENU:
        MenuMode(tracker);
        break;
    case GAME_MODE_PAUSE:
        // The cheats see the presses before the menu does, as the menu may change the game mode or
        // the levels that they use.
        Cheat_Process(tracker, tracker->pads[0].held, tracker->pads[0].pressed);
        Debug_MenuProcess(tracker);
        break;
    case GAME_MODE_VRAM_VIEW:
        ViewVram(tracker);
        break;
    default:
        break;
    }
}

DebugVramView* Debug_GetVramView()
{
    return &s_state.vram;
}

void Debug_VramViewAreas()
{
    SetBothDisplayAreas(Game_GetTracker(), 0, 0, 256);
}

void Debug_DrawStatsIfShown(GameTracker* tracker)
{
    if (tracker->gameMode == GAME_MODE_PLAY || tracker->gameMode == GAME_MODE_MENU || tracker->freeFocus == 1)
        Debug_DrawStats(tracker);
}

void Debug_DrawStats(GameTracker* tracker)
{
    const bool shortStats = tracker->debugFlags & DEBUG_SHORT_STATS;
    const bool longStats = tracker->debugFlags & DEBUG_PRINT_CAMERA_UNIT;
    if (!shortStats && !longStats)
        return;
    // At least 1, so that a frame time of 0 does not divide by zero. 33 ms gives 1000000 / 33000 =
    // 30, printed as 31 after the added one.
    const int32_t frameMicroseconds = std::max(1, tracker->frameMilliseconds * 1000);
    const int32_t framesPerSecond = 1000000 / frameMicroseconds + 1;
    // With both flags set the short heading is printed, followed by the long part below.
    if (shortStats) {
        Font_Print("$@EF\n FRTE %d ", framesPerSecond);
        Font_Print(" INS  %d", tracker->instanceCounter);
        Font_Print("/%d\n", (tracker->instanceList ? tracker->instanceList->liveCount : 0) + 1);
    } else {
        Font_Print("$@KG\n FRTE %d\n", framesPerSecond);
    }
    const MathVector focus = Camera_FocusPosition();
    Font_Print(" Focus XYZ(%d,%d,%d)\n", focus.x, focus.y, focus.z);
    if (!longStats)
        return;
    const uint32_t idle = tracker->displayTicks;
    // 33333 ticks print as 100 percent and 10000 as 30.
    if (idle)
        Font_Print(" IDLE %d PCT\n", int32_t(idle * 100 / 33333));
    else
        Font_Print(" IDLE ZERO\n");
    Font_Print(" DRAW %d\n", int32_t(Game_GetHandOff()->drawTime.load()));
    Font_Print(" Far Plane =%d\n", Fog_GetFarPlane());
    const Level* level = tracker->currentLevel;
    Font_Print(" Fog Near = %d Fog Far = %d\n", level ? level->fogNear : 0, level ? level->fogFar : 0);
    Font_Print("Military Time %04d\n", tracker->timeOfDay);
    Font_Print(" FMEM %d  FreeSaveMem %d\n", int32_t(Mem_FreeBytes()), Save_FreeBytes());
    // The precision stops the print at the field's size, so a name that fills it needs no
    // terminator.
    Font_Print(" AREA DRM = %.*s\n", int(sizeof(tracker->areaName)), tracker->areaName);
    const int32_t tilt = Camera_Tilt();
    // Turns the 4096-step angle into signed degrees: 1024 prints as -90, and 3072 as (1474560 -
    // 1105920) / 4096 = 90.
    const int32_t tiltDegrees = tilt <= 2048 ? -(tilt * 360) / 4096 : (360 * 4096 - tilt * 360) / 4096;
    Font_Print(" CAM TILT %d DIST %d\n", tiltDegrees, Camera_Distance());
    if (tracker->debugFlags & DEBUG_CD_LOG) {
        const int32_t queued = Load_PendingCount(nullptr);
        if (queued > 0)
            Font_Print("Loading From CD: In Queue(%d)\n", queued);
    }
}
