// The on-screen notice line: a short message (display mode changed, controller connected...)
// shown over the game for two seconds.
#pragma once

#include <cstdint>

constexpr int NOTICE_SIZE = 64;
constexpr uint32_t NOTICE_DURATION_MS = 2000;

// Formats the notice (cut to 63 characters), prints "[brenmoriat] <notice>" and notes the time.
void Notice_Show(const char* format, ...) __attribute__((format(printf, 1, 2)));

// The notice while it is at most NOTICE_DURATION_MS old at time now (SDL ticks); clears an
// older one and returns null.
const char* Notice_Current(uint32_t now);

// Called by the font flush before the frame's own text.
void Notice_Draw();
