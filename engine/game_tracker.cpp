#include "engine/game_tracker.h"

#include "platform/api/interrupts.h"

namespace {
GameTracker g_GameTracker;
GameHandOff g_handOff;
GameTimeSource g_timeSource;
} // namespace

GameTracker* Game_GetTracker()
{
    return &g_GameTracker;
}

GameHandOff* Game_GetHandOff()
{
    return &g_handOff;
}

uint32_t Game_GetTime()
{
    if (g_timeSource)
        return g_timeSource();
    // The counter and its overflow count are read together, as the console read them with
    // interrupts off. The 32-bit shift drops the top of the overflow count; the second term
    // gives back 126 819 ms for each 2^16 overflows it lost.
    Irq_Lock();
    const uint32_t counter = static_cast<uint32_t>(Irq_GetCounter(0)) & 0xFFFF;
    const uint32_t overflows = g_Counter0Overflows;
    Irq_Unlock();
    return ((overflows << 16) | counter) / 33869 + (overflows >> 16) * 126819;
}

GameTimeSource Game_SetTimeSource(GameTimeSource source)
{
    const GameTimeSource previous = g_timeSource;
    g_timeSource = source;
    return previous;
}

void Game_Nothing(Instance*, GameTracker*)
{
}
