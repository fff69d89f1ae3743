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
#include "engine/level/query_ids.h"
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

GameTracker* Tracker()
{
    return Game_GetTracker();
}

// Can be null, so the handlers below test it before sending a query.
Instance* Player()
{
    return Tracker()->player;
}

// ---- Applying ----

void ApplyClock(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    // Converts the time to thirtieths of 1000 units: 2000 gives 60. The product is taken in 64
    // bits because 200,000,000 * 30 would already overflow 32.
    Replace(Event_Number(int32_t(uint64_t(Game_GetTime()) * 30 / 1000)));
}

// Gives 1 only when there is a player, bit 2 of its plane query is set and no shift is under way.
// The player test must come first, as it guards the query.
void ApplySpectralShift(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Instance* player = Player();
    Replace(Event_Number(player && (Query(player, QUERY_PLANE) & 2) && ShiftIdle() ? 1 : 0));
}

// Tests bit 0 of the same plane query, the counterpart of ApplySpectralShift. During a shift both
// give 0, so a script cannot treat a 0 from one as proof of the other plane.
void ApplyMaterialShift(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Instance* player = Player();
    Replace(Event_Number(player && ShiftIdle() ? Bit(Query(player, QUERY_PLANE), 0) : 0));
}

void ApplyButtons(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    // When both bits of 0x90 are held they cancel and are removed; one alone is kept. So 0x94
    // becomes 0x04, while 0x84 stays 0x84.
    uint32_t buttons = Tracker()->pads[0].held;
    if ((buttons & 0x90) == 0x90)
        buttons &= ~0x90u;
    Replace(Event_Number(int32_t(buttons), EVENT_MODE_ALL_BITS));
}

void ApplyWait(EventOperand&, int32_t, const int16_t* args, uint32_t resume)
{
    // The rest of the statement runs after the wait; with no slot free the statement ends
    // here and its script counts as done.
    M().selfSuspended = Event_Suspend(resume, uint32_t(args[0]) * 4096);
    // Suspending comes first, as it records the word index to resume from; the wait is in 4096ths
    // of a frame, so 30 frames are passed as 122880.
    Stop();
}

void ApplyTimeOfDay(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(Tracker()->timeOfDay));
}

// Swaps the game operand for a camera one, so the code that follows is looked up among the camera
// codes, and the decoder counts its argument words by the camera kind.
void ApplyCamera(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Make(EVENT_KIND_CAMERA, ConsoleAddressOf(Camera_GetState())));
}

void ApplyScreenFade(EventOperand&, int32_t, const int16_t* args, uint32_t)
{
    GameTracker* tracker = Tracker();
    // The speed is passed twice, as a magnitude and with its sign: words 11 and -20 pass 20, -20
    // and kind 11.
    Game_SetScreenFade(static_cast<int16_t>(std::abs(args[1])), args[1], args[0]);
    // Only kind 11 touches the spectral flag: a negative speed sets it, zero or a positive one
    // clears it. Other kinds leave it as the last such fade set it.
    if (args[0] == 11) {
        if (args[1] < 0)
            tracker->flags4 |= FLAGS4_FADE_SPECTRAL;
        else
            tracker->flags4 &= ~FLAGS4_FADE_SPECTRAL;
    }
    PopTop();
}

// Differs from ApplyCutsceneStarts in the group it broadcasts to and in the message data, 0 for
// the end and 1 for the start. Both pop the operand, since there is no result to leave.
void ApplyCutsceneEnds(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Instance_Broadcast(nullptr, 10, MSG_CUTSCENE, 0);
    PopTop();
}

void ApplyCutsceneStarts(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Instance_Broadcast(nullptr, 42, MSG_CUTSCENE, 1);
    PopTop();
}

void ApplyRandom(EventOperand&, int32_t, const int16_t* args, uint32_t)
{
    const int32_t a = args[0], b = args[1];
    // Equal bounds return that bound, which also avoids a remainder by zero. Otherwise the upper
    // bound is excluded: for 5 and 8, a random 10 gives 10 % 3 = 1 and so 6, and 8 itself never
    // comes up.
    Replace(Event_Number(b == a ? a : a + Div_SignedRemainder(Random_Next(), b - a)));
}

// The sense is inverted: 1 means that the queue holds no voice.
void ApplyNoVoiceQueued(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(Load_IsVoiceQueued() ? 0 : 1));
}

void ApplySkipCutscenes(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number((Tracker()->flags4 & FLAGS4_SKIP_CUTSCENES) ? 1 : 0));
}

void ApplyEndOfGame(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    // Leaves a 16-bit variable operand on the game's own word instead of a number, unlike the
    // codes around it.
    Replace(Variable(EVENT_KIND_VARIABLE16, MainLoop_EndOfGameWord()));
}

// One body for the codes that read a whole query result from the player, with the query fixed by
// the table row. Without a player the result is 0, the same as no flags set.
template <uint32_t QUERY> void ApplyPlayerQuery(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Instance* player = Player();
    Replace(Event_Number(player ? int32_t(Query(player, QUERY)) : 0));
}

void ApplyHint(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number(Event_GetHintState()));
}

void ApplyFrozen(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    Replace(Event_Number((Tracker()->flags4 & FLAGS4_FREEZE_WORLD) ? 1 : 0));
}

void ApplyMotors(EventOperand&, int32_t, const int16_t* args, uint32_t)
{
    // Only the two times are scaled by 4096, the same unit as ApplyWait; a time of 5 is passed as
    // 20480. The speeds go through unchanged.
    Gamepad_SetMotors(args[0], args[1] * 4096, args[2], args[3] * 4096);
    PopTop();
}

void ApplyWaitForVoice(EventOperand&, int32_t, const int16_t*, uint32_t)
{
    // With the voice debug flag off the queue is not consulted, so a script is not held up by it.
    if ((Tracker()->debugFlags & DEBUG_VOICE_ON) && Load_IsVoiceQueued())
        Stop();
    PopTop();
}

// ---- Values and assigning ----

int32_t DayPhase(const EventOperand&)
{
    // Maps the phase to the numbers 1 to 4 that AssignDayPhase takes; every phase other than 600,
    // 700 and 1800 counts as 4.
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

void AssignDayPhase(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    static const int32_t times[] = {600, 700, 1800, 1900};
    // Numbers outside 1 to 4 are ignored, which also keeps the index inside the table: 3 picks
    // times[2], 1800.
    if (n >= 1 && n <= 4)
        Game_SetTimeOfDay(times[n - 1]);
}

// The command form, with no value, sets 100; so does AssignWeatherAmount.
void AssignWeatherRate(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    Fx_SetWeatherRate(value ? n : 100);
}

void AssignWeatherAmount(const EventOperand&, const EventOperand* value, bool, int32_t n)
{
    Fx_SetWeatherAmount(value ? n : 100);
}

// Works over repeated runs of the same statement, with scriptVoice as its memory. The first run
// queues voice n, remembers it and stops; later runs find n remembered and stop until the voice
// state is 2, then forget it and let the statement go on. A negative n returns early, so it can
// never match the -1 that means no voice.
void AssignVoice(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    EventMachine& m = M();
    if (n < 0 || !(Tracker()->debugFlags & DEBUG_VOICE_ON))
        return;
    if (n == m.scriptVoice) {
        if (Voice_IsPlaying() == 2)
            m.scriptVoice = -1;
        else
            Stop();
    } else {
        // If another voice is already queued, n is neither queued nor remembered, so the next run
        // tries again.
        if (!Load_IsVoiceQueued()) {
            Load_QueueVoice(uint32_t(n));
            m.scriptVoice = n;
        }
        Stop();
    }
}

void AssignVoiceVolume(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    // Accepts 1 to 127; 0 and 128 leave the volume as it was, so a script cannot mute the voice
    // this way.
    if (n > 0 && n < 128)
        Sound_SetVoiceVolume(n);
}

void AssignMusicFlag(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    Sound_SetMusicFlag(n);
}

void AssignClearMusicFlag(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    Sound_ClearMusicFlag(n);
}

void AssignShowHint(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    Event_ShowHint(n);
}

void AssignHideHint(const EventOperand&, const EventOperand*, bool, int32_t)
{
    Event_HideHint();
}

// Hides the hint only while n is the one showing, so a script cannot take down a hint that has
// since replaced its own.
void AssignHideThisHint(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    if (Event_GetHintState() == n)
        Event_HideHint();
}

// Also takes two passes. The first stores the movie number and stops; once moviePlayed is found
// set, the next pass clears it, resets movie to -1 and lets the statement continue. Clearing the
// flag matters, or the next movie assignment would be skipped as already played.
void AssignMovie(const EventOperand&, const EventOperand*, bool, int32_t n)
{
    EventMachine& m = M();
    if (m.moviePlayed) {
        m.moviePlayed = false;
        m.movie = -1;
    } else {
        m.movie = static_cast<int16_t>(n);
        Stop();
    }
}

// Codes kept with neither a value nor an assign do nothing more.
constexpr EventCodeTable GAME_CODES = Event_CodeTable({
    {1, {.apply = ApplyClock}},
    {2, {.apply = KeepCode, .value = DayPhase, .assign = AssignDayPhase}},
    {20, {.apply = ApplySpectralShift}},
    {21, {.apply = ApplyMaterialShift}},
    {27, {.apply = ApplyButtons}},
    {EVENT_CODE_WAIT, {.apply = ApplyWait, .words = 1}},
    {61, {.apply = ApplyTimeOfDay}},
    {66, {.apply = ApplyCamera}},
    {EVENT_CODE_SCREEN_FADE, {.apply = ApplyScreenFade, .words = 2}},
    {81, {.apply = ApplyCutsceneEnds}},
    {82, {.apply = ApplyCutsceneStarts}},
    {88, {.apply = KeepCode, .assign = AssignWeatherRate}},
    {89, {.apply = KeepCode, .assign = AssignWeatherAmount}},
    {EVENT_CODE_RANDOM, {.apply = ApplyRandom, .words = 2}},
    {108, {.apply = KeepCode}},
    {109, {.apply = KeepCode}},
    {110, {.apply = KeepCode}},
    {111, {.apply = KeepCode}},
    {118, {.apply = KeepCode, .assign = AssignVoice}},
    {119, {.apply = KeepCode, .assign = AssignVoiceVolume}},
    {120, {.apply = ApplyNoVoiceQueued}},
    {134, {.apply = ApplySkipCutscenes}},
    {135, {.apply = KeepCode, .assign = AssignMusicFlag}},
    {136, {.apply = KeepCode, .assign = AssignClearMusicFlag}},
    {137, {.apply = KeepCode}},
    {140, {.apply = KeepCode}},
    {142, {.apply = KeepCode, .assign = AssignShowHint}},
    {145, {.apply = ApplyEndOfGame}},
    {147, {.apply = KeepCode, .assign = AssignHideHint}},
    {150, {.apply = KeepCode, .assign = AssignMovie}},
    {154, {.apply = ApplyPlayerQuery<QUERY_HINT_FLAGS>}},
    {155, {.apply = ApplyPlayerQuery<QUERY_STORY_FLAGS>}},
    {156, {.apply = KeepCode, .assign = AssignHideThisHint}},
    {157, {.apply = ApplyHint}},
    {158, {.apply = ApplyFrozen}},
    {EVENT_CODE_MOTORS, {.apply = ApplyMotors, .words = 4}},
    {168, {.apply = ApplyWaitForVoice}},
});
// Fails the build if a row's words disagree with the argument count the decoder uses for that
// code, which would make a handler read words that belong to the next instruction.
static_assert(Event_CodesReadTheirWords(GAME_CODES, EVENT_KIND_GAME));
static_assert(GAME_CODES[EVENT_CODE_WAIT].apply == ApplyWait && GAME_CODES[EVENT_CODE_MOTORS].apply == ApplyMotors);

void ApplyGame(EventOperand& o, int32_t code, const int16_t* args, uint32_t resume)
{
    ApplyCode(GAME_CODES, "game", o, code, args, resume);
}

} // namespace

// Codes that replaced or popped the operand while being applied no longer reach this row's value
// and assign handlers; only the kept codes do.
const EventKindRow EVENT_GAME_ROW = {ApplyGame, ValueByCode<GAME_CODES>, AssignByCode<GAME_CODES>};
