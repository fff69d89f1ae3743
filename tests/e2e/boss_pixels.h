// The bosses' test bodies are green: the pixels of a captured picture that show one.
#pragma once

#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"

#include <cstdint>

// The pixels of the picture's upper two thirds (above the health spiral) where green stands well
// above red and blue: a boss's body, dimmed by the light and the fog as it is.
inline int32_t BossPixels(const CaptureShot& shot)
{
    int32_t green = 0;
    for (int32_t y = 0; y < AREA_WINDOW_H * 2 / 3; ++y)
        for (int32_t x = 0; x < AREA_WINDOW_W; ++x) {
            const uint32_t seen = shot.at(x, y);
            const int32_t r = seen >> 16 & 0xFF, g = seen >> 8 & 0xFF, b = seen & 0xFF;
            green += g >= 0x30 && g > 2 * r && g > 2 * b;
        }
    return green;
}
