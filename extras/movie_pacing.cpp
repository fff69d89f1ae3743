/*
 * Times pictures against a running counter. MoviePace_Begin must come first: it stores the start
 * count and pad words that MoviePace_Due and MoviePace_Show then read, and each Show replaces the
 * pad words for the next comparison.
 */
#include "extras/movie_pacing.h"

#include "engine/core/gamepad.h"
#include "platform/api/movie_output.h"
#include "platform/api/pads.h"

#include <cmath>

namespace {

void ReadPads(std::array<uint16_t, 2>* words)
{
    Pad_PollPorts();
    for (int32_t port = 0; port < PAD_PORT_COUNT; ++port)
        (*words)[port] = Gamepad_Buffer(port)->buttons;
}

} // namespace

void MoviePace_Begin(MoviePacing* pacing, int32_t skipMask)
{
    pacing->skipMask = skipMask;
    ReadPads(&pacing->pads);
    pacing->frequency = MovieOut_Frequency();
    // A zero would make every due time equal the start and divide by zero in MoviePace_WaitUntil.
    if (pacing->frequency == 0)
        pacing->frequency = 1;
    pacing->start = MovieOut_Counter();
}

uint64_t MoviePace_Due(const MoviePacing* pacing, int64_t n, double rate)
{
    // Counting from the start keeps rounding errors from adding up: at 1000 ticks a second and
    // rate 30, picture 10 is due 333 ticks in.
    return pacing->start + static_cast<uint64_t>(std::floor(static_cast<double>(n) * pacing->frequency / rate));
}

void MoviePace_WaitUntil(uint64_t due, uint64_t frequency)
{
    for (uint64_t now = MovieOut_Counter(); now < due; now = MovieOut_Counter()) {
        const uint64_t ms = (due - now) * 1000 / frequency;
        MovieOut_Sleep(ms > 2 ? static_cast<uint32_t>(ms - 1) : 0);
    }
}

int32_t MoviePace_Show(MoviePacing* pacing, const uint8_t* pixels, int32_t width, int32_t height)
{
    Display_PresentRgb24Frame(pixels, width, height);
    Trace_FrameHook();
    const std::array<uint16_t, 2> before = pacing->pads;
    ReadPads(&pacing->pads);
    for (int32_t port = 0; port < PAD_PORT_COUNT; ++port) {
        const uint16_t pressed = before[port] & ~pacing->pads[port];
        if (pressed & pacing->skipMask)
            return 1;
    }
    return 0;
}
