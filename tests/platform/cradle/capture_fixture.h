// The layer on the test display with its frame captures on: the frames named are saved in the
// test's scratch folder and read back as pixels.
#pragma once

#include "platform/traces.h"
#include "tests/platform/cradle/layer_fixture.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdlib>
#include <string>
#include <vector>

// A captured window as 0xRRGGBB pixels, rows from the top; empty when there is none.
struct CaptureShot {
    int width = 0;
    std::vector<uint32_t> pixels;
    uint32_t at(int x, int y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

// A capture file read back; a failure of the test, and an empty shot, when it is not there.
inline CaptureShot LoadCaptureShot(const std::string& path)
{
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded) {
        ADD_FAILURE() << "no capture " << path;
        return {};
    }
    SDL_Surface* surface = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGB888, 0);
    SDL_FreeSurface(loaded);
    CaptureShot shot{surface->w, {}};
    for (int y = 0; y < surface->h; ++y) {
        const auto* row =
            reinterpret_cast<const uint32_t*>(static_cast<const uint8_t*>(surface->pixels) + y * surface->pitch);
        shot.pixels.insert(shot.pixels.end(), row, row + surface->w);
    }
    for (uint32_t& pixel : shot.pixels)
        pixel &= 0xFFFFFF;
    SDL_FreeSurface(surface);
    return shot;
}

struct CaptureTest : LayerTest {
    std::string shotDir = folder.path();

    using Shot = CaptureShot;

    // frames: the frame numbers to capture, separated by commas.
    void OpenCapturing(const char* frames, int width, int height)
    {
        setenv("BRENMORIAT_SHOT_DIR", shotDir.c_str(), 1);
        setenv("BRENMORIAT_SHOT_FRAMES", frames, 1);
        Trace_Reset();
        Open(width, height);
    }
    void TearDown() override
    {
        unsetenv("BRENMORIAT_SHOT_DIR");
        unsetenv("BRENMORIAT_SHOT_FRAMES");
        Trace_Reset();
        LayerTest::TearDown();
    }

    Shot LoadShot(int frame) const { return LoadCaptureShot(shotDir + "/shot_" + std::to_string(frame) + ".bmp"); }
    // One pixel of a capture; 0xDEADBEEF when there is none.
    uint32_t ShotPixel(int frame, int x, int y) const
    {
        const Shot shot = LoadShot(frame);
        return shot.pixels.empty() ? 0xDEADBEEF : shot.at(x, y);
    }
};
