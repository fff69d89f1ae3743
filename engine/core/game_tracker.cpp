/*
 * Keeps the one tracker and hand-off record and turns root counter 0 with its overflow count into
 * the engine's clocks. Game_GetTime gives milliseconds and can be redirected, while stamps and
 * elapsed ticks read the counter directly. Game_FrameTime draws on both for the frame length, the
 * 4.12 multiplier and the 30 Hz steps, and leaves in the tracker what its next call compares
 * against.
 */
#include "engine/core/game_tracker.h"

#include "platform/api/console_arithmetic.h"
#include "platform/api/display.h"
#include "platform/api/engine_hooks.h"
#include "platform/api/gpu.h"
#include "platform/api/interrupts.h"
#include "platform/console_ptr.h"

#include <cstdio>
#include <cstring>

namespace {

constexpr uint32_t TICKS_PER_MS = 33869;
constexpr uint32_t MS_PER_OVERFLOW_WRAP = 126819; // 2^32 ticks in ms, as the console counted them
// The product in Game_ElapsedTicks at this count, 2259 x 65535 x 29 = 4293263385, still fits 32
// bits; one overflow more would not. Divided by 1000 it is the cap below.
constexpr uint32_t OVERFLOW_CAP = 2259;
constexpr uint32_t ELAPSED_TICKS_CAP = 4293263;
constexpr int32_t NOMINAL_MS_LOCK1 = 33;
constexpr int32_t NOMINAL_MS_LOCK2 = 50;
constexpr int32_t MAX_FRAME_MS = 66;
constexpr int32_t SLACK_MS = 9;
constexpr int32_t STEP_ONE = 4096;

GameTracker s_gameTracker;
GameHandOff s_handOff;
GameTimeSource s_timeSource;
std::atomic<bool> s_clockRunning; // read by the draw-done callback too

// The counter and its overflow count, read together as the console read them with interrupts off.
void ReadCounter(uint32_t* counter, uint32_t* overflows)
{
    Irq_Lock();
    *counter = static_cast<uint32_t>(Irq_GetCounter(0)) & 0xFFFF;
    *overflows = g_Counter0Overflows;
    Irq_Unlock();
}

uint32_t ReadStamp()
{
    uint32_t counter, overflows;
    ReadCounter(&counter, &overflows);
    return (overflows << 16) | counter;
}

} // namespace

GameTracker* Game_GetTracker()
{
    return &s_gameTracker;
}

GameHandOff* Game_GetHandOff()
{
    return &s_handOff;
}

uint32_t Game_GetTime()
{
    if (s_timeSource)
        return s_timeSource();
    // The 32-bit shift drops the top of the overflow count; the second term gives back
    // 126 819 ms for each 2^16 overflows it lost.
    uint32_t counter, overflows;
    ReadCounter(&counter, &overflows);
    return ((overflows << 16) | counter) / TICKS_PER_MS + (overflows >> 16) * MS_PER_OVERFLOW_WRAP;
}

// Redirects Game_GetTime alone; stamps still come from the counter. Keep the returned source to
// put it back afterwards.
GameTimeSource Game_SetTimeSource(GameTimeSource source)
{
    const GameTimeSource previous = s_timeSource;
    s_timeSource = source;
    return previous;
}

uint32_t Game_GetStamp()
{
    return ReadStamp();
}

void Game_SetClockRunning(int32_t running)
{
    s_clockRunning = running != 0;
}

uint32_t Game_ElapsedTicks(uint32_t stamp)
{
    if (!s_clockRunning)
        return 0;
    const uint32_t now = ReadStamp();
    uint32_t overflows = ((now >> 16) - (stamp >> 16)) & 0xFFFF;
    int32_t counter = static_cast<int32_t>(now & 0xFFFF) - static_cast<int32_t>(stamp & 0xFFFF);
    // Borrows an overflow when the counter has wrapped: from 0x0001FFF0 to 0x00020010 the
    // difference -65504 becomes 31 and the overflow difference drops from 1 to 0.
    if (counter < 0) {
        counter += 0xFFFF;
        overflows = (overflows - 1) & 0xFFFF;
    }
    if (overflows >= OVERFLOW_CAP)
        return ELAPSED_TICKS_CAP;
    return (overflows * 0xFFFF + static_cast<uint32_t>(counter)) * 29 / 1000;
}

void Game_FrameTime(GameTracker* tracker)
{
    const uint32_t now = Game_GetTime();
    // The -1 makes the next measured frame start from the nominal length, so the time spent
    // switched off is not counted as one long frame.
    if (tracker->gameFlags & GAME_FLAG_FRAME_TIME_OFF) {
        tracker->frameMilliseconds = -1;
        tracker->lastFrameTime = now;
        return;
    }
    // Needs the old stamp, so it comes before the stamp is renewed.
    tracker->frameTicks = Game_ElapsedTicks(tracker->frameStamp);
    tracker->frameStamp = Game_GetStamp();
    tracker->frameLock = tracker->frameLock <= 0 ? 1 : tracker->frameLock >= 3 ? 2 : tracker->frameLock;
    const int32_t nominal = tracker->frameLock == 1 ? NOMINAL_MS_LOCK1 : NOMINAL_MS_LOCK2;
    int32_t ms = nominal;
    if (tracker->measuredFrameTime) {
        const bool halfRate = Pace_IsHalfRate() != 0;
        int32_t measured =
            tracker->frameMilliseconds == -1 ? nominal : static_cast<int32_t>(now - tracker->lastFrameTime);
        if (tracker->frameLock == 1 && tracker->frameSlack && halfRate)
            measured -= SLACK_MS;
        // Below the pace's threshold, or at half rate during a realm shift, the nominal length
        // stands.
        if (measured >= Pace_FrameMultiplier(nominal) && (tracker->shiftProgress == SHIFT_PROGRESS_IDLE || !halfRate))
            ms = measured > MAX_FRAME_MS ? MAX_FRAME_MS : measured;
    }
    tracker->frameMilliseconds = ms;
    // 33 ms gives 4096, 50 ms gives 6206 and the 66 ms cap gives 8192.
    tracker->frameTimeMultiplier = tracker->multiplierCopy = ms * STEP_ONE / NOMINAL_MS_LOCK1;
    tracker->stepFlag = 0;
    tracker->stepAccumulator += tracker->frameTimeMultiplier;
    // The test is strict, so a full 4096 stays behind: from 0, the first 33 ms frame completes no
    // step and the second completes one. A 66 ms frame can count two steps.
    while (tracker->stepAccumulator > STEP_ONE) {
        tracker->stepAccumulator -= STEP_ONE;
        tracker->stepFlag = 1;
        ++tracker->stepCounter;
    }
    tracker->lastFrameTime = now;
}

void Game_SetTimeOfDay(int32_t hhmm)
{
    GameTracker* tracker = Game_GetTracker();
    tracker->timeOfDay = static_cast<uint16_t>(hhmm);
    // Minutes since noon: 1900 gives 420, while 600 gives -360 and wraps to 1080. With a time
    // multiplier of 30, 420 minutes become 840000 ms.
    int32_t minutes = hhmm / 100 * 60 + hhmm % 100 - GAME_NOON_MINUTES;
    if (minutes < 0)
        minutes += 24 * 60;
    tracker->gameClock = tracker->materialTime =
        Div_Unsigned(static_cast<uint32_t>(minutes) * 60000, static_cast<uint32_t>(tracker->timeMultiplier));
}

// 600 itself is still night; dawn is 601 to 699, as in Game_GetDayPhaseIndex.
int32_t Game_GetDayPhase()
{
    const int32_t time = Game_GetTracker()->timeOfDay;
    if (time <= 600)
        return 1900;
    if (time < 700)
        return 600;
    if (time < 1800)
        return 700;
    if (time < 1900)
        return 1800;
    return 1900;
}

int32_t Game_GetDayPhaseIndex(int32_t hhmm)
{
    if (hhmm >= 601 && hhmm <= 699)
        return 1;
    if (hhmm >= 700 && hhmm <= 1799)
        return 2;
    if (hhmm >= 1800 && hhmm <= 1899)
        return 3;
    return 0;
}

void Game_SetScreenFade(int16_t value, int16_t speed, int16_t kind)
{
    GameTracker* tracker = Game_GetTracker();
    tracker->fadeValue = value;
    tracker->fadeSpeed = speed;
    tracker->fadeKind = kind;
}

void Game_SetFrameSlack()
{
    Game_GetTracker()->frameSlack = 1;
}

void Game_ClearFrameSlack()
{
    Game_GetTracker()->frameSlack = 0;
}

// The copies allow words at any alignment, and a negative distance works through unsigned
// wrap-around.
void Game_Relocate(const GameRelocTable* table, uint8_t* base, int32_t distance)
{
    for (int32_t i = 0; i < table->count; ++i) {
        uint8_t* word = base + table->offsets[i];
        uint32_t value;
        std::memcpy(&value, word, 4);
        value += static_cast<uint32_t>(distance);
        std::memcpy(word, &value, 4);
    }
}

void Game_Nothing(Instance*, GameTracker*)
{
}
