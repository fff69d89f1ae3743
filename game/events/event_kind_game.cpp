// The game kind: the game's clock, pads, fades, hints, voice and music.
#include "game/events/event_operand_local.h"

#include "engine/core/engine_log.h"
#include "characters/player/scratch_records.h"
#include "engine/core/debug_flags.h"
#include "engine/core/flags4.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_requests.h"
#include "engine/level/game_sound.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "engine/level/save_data.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "engine/sound/voice.h"
#include "platform/api/console_arithmetic.h"
#include "render/effects.h"
#include "engine/core/translated/hasm_frame.h"
#include "render/translated/hasm_vertex_colours.h"
#include "render/vertex_anim.h"
#include "engine/level/terrain_signals.h"
#include "world/camera.h"
#include "world/spline_motion.h"

#include <cstdlib>
#include <cstring>
#include <strings.h>

using namespace event_operand;

namespace {

constexpr uint32_t FLAGS4_FADE_SPECTRAL = 0x2000000; // a letterbox fade toward the spectral plane

void ApplyGame(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    GameTracker* tracker = Game_GetTracker();
    Instance* player = tracker->player;
    switch (code) {
    case 1:
        Replace(Event_Number(int32_t(uint64_t(Game_GetTime()) * 30 / 1000)));
        return;
    case 20:
        Replace(Event_Number(player && (Query(player, 11) & 2) && ShiftIdle() ? 1 : 0));
        return;
    case 21:
        Replace(Event_Number(player && ShiftIdle() ? Bit(Query(player, 11), 0) : 0));
        return;
    case 27: {
        uint32_t buttons = tracker->pads[0].held;
        if ((buttons & 0x90) == 0x90)
            buttons &= ~0x90u;
        Replace(Event_Number(int32_t(buttons), EVENT_MODE_ALL_BITS));
        return;
    }
    case EVENT_CODE_WAIT:
        // The rest of the statement runs after the wait; with no slot free the statement ends
        // here and its script counts as done.
        M().selfSuspended = Event_Suspend(resume, uint32_t(args[0]) * 4096);
        Stop();
        return;
    case 61:
        Replace(Event_Number(tracker->timeOfDay));
        return;
    case 66:
        Replace(Make(EVENT_KIND_CAMERA, ConsoleAddressOf(Camera_GetState())));
        return;
    case EVENT_CODE_SCREEN_FADE:
        Game_SetScreenFade(static_cast<int16_t>(std::abs(args[1])), args[1], args[0]);
        if (args[0] == 11) {
            if (args[1] < 0)
                tracker->flags4 |= FLAGS4_FADE_SPECTRAL;
            else
                tracker->flags4 &= ~FLAGS4_FADE_SPECTRAL;
        }
        PopTop();
        return;
    case 81:
        Instance_Broadcast(nullptr, 10, MSG_CUTSCENE, 0);
        PopTop();
        return;
    case 82:
        Instance_Broadcast(nullptr, 42, MSG_CUTSCENE, 1);
        PopTop();
        return;
    case EVENT_CODE_RANDOM: {
        const int32_t a = args[0], b = args[1];
        Replace(Event_Number(b == a ? a : a + Div_SignedRemainder(Random_Next(), b - a)));
        return;
    }
    case 120:
        Replace(Event_Number(Load_IsVoiceQueued() ? 0 : 1));
        return;
    case 134:
        Replace(Event_Number((tracker->flags4 & FLAGS4_SKIP_CUTSCENES) ? 1 : 0));
        return;
    case 145:
        Replace(Variable(EVENT_KIND_VARIABLE16, MainLoop_EndOfGameWord()));
        return;
    case 154:
        Replace(Event_Number(player ? int32_t(Query(player, 41)) : 0));
        return;
    case 155:
        Replace(Event_Number(player ? int32_t(Query(player, 42)) : 0));
        return;
    case 157:
        Replace(Event_Number(Event_GetHintState()));
        return;
    case 158:
        Replace(Event_Number((tracker->flags4 & FLAGS4_FREEZE_WORLD) ? 1 : 0));
        return;
    case EVENT_CODE_MOTORS:
        Gamepad_SetMotors(args[0], args[1] * 4096, args[2], args[3] * 4096);
        PopTop();
        return;
    case 168:
        if ((tracker->debugFlags & DEBUG_VOICE_ON) && Load_IsVoiceQueued())
            Stop();
        PopTop();
        return;
    default:
        if (Listed(code, {2, 88, 89, 108, 109, 110, 111, 118, 119, 135, 136, 137, 140, 142, 147, 150, 156}))
            o.code = code;
        else
            Unknown("game", code);
        return;
    }
}

int32_t DayPhase()
{
    switch (Game_GetDayPhase()) {
    case 600:
        return 1;
    case 700:
        return 2;
    case 1800:
        return 3;
    default:
        return 4;
    }
}

int32_t GameValue(const EventOperand& o)
{
    return o.code == -1 ? 1 : o.code == 2 ? DayPhase() : 0;
}

void AssignGame(const EventOperand& target, const EventOperand* value, bool, int32_t n)
{
    EventMachine& m = M();
    GameTracker* tracker = Game_GetTracker();
    switch (target.code) {
    case 2: {
        static const int32_t times[] = {600, 700, 1800, 1900};
        if (n >= 1 && n <= 4)
            Game_SetTimeOfDay(times[n - 1]);
        return;
    }
    case 88:
        Fx_SetWeatherRate(value ? n : 100);
        return;
    case 89:
        Fx_SetWeatherAmount(value ? n : 100);
        return;
    case 118:
        if (n < 0 || !(tracker->debugFlags & DEBUG_VOICE_ON))
            return;
        if (n == m.scriptVoice) {
            if (Voice_IsPlaying() == 2)
                m.scriptVoice = -1;
            else
                Stop();
        } else {
            if (!Load_IsVoiceQueued()) {
                Load_QueueVoice(uint32_t(n));
                m.scriptVoice = n;
            }
            Stop();
        }
        return;
    case 119:
        if (n > 0 && n < 128)
            Sound_SetVoiceVolume(n);
        return;
    case 135:
        Sound_SetMusicFlag(n);
        return;
    case 136:
        Sound_ClearMusicFlag(n);
        return;
    case 142:
        Event_ShowHint(n);
        return;
    case 147:
        Event_HideHint();
        return;
    case 156:
        if (Event_GetHintState() == n)
            Event_HideHint();
        return;
    case 150:
        if (m.moviePlayed) {
            m.moviePlayed = false;
            m.movie = -1;
        } else {
            m.movie = static_cast<int16_t>(n);
            Stop();
        }
        return;
    default:
        return;
    }
}

// The words the codes above read.
static_assert(Event_AttributeArgCount(EVENT_KIND_GAME, EVENT_CODE_WAIT) == 1 &&
              Event_AttributeArgCount(EVENT_KIND_GAME, EVENT_CODE_SCREEN_FADE) == 2 &&
              Event_AttributeArgCount(EVENT_KIND_GAME, EVENT_CODE_RANDOM) == 2 &&
              Event_AttributeArgCount(EVENT_KIND_GAME, EVENT_CODE_MOTORS) == 4);

} // namespace

const EventKindRow EVENT_GAME_ROW = {ApplyGame, GameValue, AssignGame};
