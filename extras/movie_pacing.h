// The picture loop the other editions' movie players share: pictures due at start + n / rate on
// the movies' clock, slept towards (never a busy wait), presented with the frame hook, and the
// skip test on the pads after each. Main thread.
#pragma once

#include <array>
#include <cstdint>

struct MoviePacing {
    uint64_t start = 0;             // the clock when the first picture was due
    uint64_t frequency = 1;         // the clock's ticks a second
    int32_t skipMask = 0;           // pad buttons that end the movie when newly pressed
    std::array<uint16_t, 2> pads{}; // the last pad words of ports 0 and 1 (active-low)
};

// Polls the pads, keeps both words and notes the start time.
void MoviePace_Begin(MoviePacing* pacing, int32_t skipMask);
// The due time of picture n at rate pictures a second.
uint64_t MoviePace_Due(const MoviePacing* pacing, int64_t n, double rate);
// Sleeps until the clock reaches due: ms - 1 while more than 2 ms remain, else 0.
void MoviePace_WaitUntil(uint64_t due, uint64_t frequency);
// Presents the picture, runs the frame hook and polls the pads: 1 when a button of the skip mask
// was newly pressed on either port (its bit 1 before, 0 now).
int32_t MoviePace_Show(MoviePacing* pacing, const uint8_t* pixels, int32_t width, int32_t height);
