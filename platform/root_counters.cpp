/*
 * Keeps a target and a mode word for each of three counters, and a mask of the started ones, with
 * no clock behind them. Setting or starting a counter only records it, so Rcnt_Get gives 0 however
 * long a counter has been started.
 */
#include "platform/root_counters.h"

#include <array>

namespace {

constexpr uint32_t ROOT_COUNTER_COUNT = 3;

struct RootCounter {
    uint16_t count;
    uint16_t mode;
    uint16_t target;
};

// Main thread only.
struct RootCountersState {
    std::array<RootCounter, ROOT_COUNTER_COUNT> counters{};
    uint32_t interruptMask = 0; // bits 16, 32, 64 for counters 0-2
};
RootCountersState s_rootCounters;

} // namespace

int32_t Rcnt_Get(uint32_t index)
{
    return index < ROOT_COUNTER_COUNT ? s_rootCounters.counters[index].count : 0;
}

int32_t Rcnt_Set(uint32_t index, uint16_t target, int32_t mode)
{
    if (index >= ROOT_COUNTER_COUNT)
        return 0;
    // 0x10 outweighs 0x01 on counters 0 and 1: mode 0x1001 gives 0x148, then 0x158.
    uint16_t word;
    if (index < 2)
        word = (mode & 0x10) ? 0x49 : (mode & 0x01) ? 0x148 : 0x48;
    else
        word = (mode & 0x01) ? 0x48 : 0x248;
    if (mode & 0x1000)
        word |= 0x10;
    s_rootCounters.counters[index].target = target;
    s_rootCounters.counters[index].mode = word;
    return 1;
}

int32_t Rcnt_Start(uint32_t index)
{
    if (index >= ROOT_COUNTER_COUNT)
        return 0;
    s_rootCounters.interruptMask |= 16u << index;
    return 1;
}
