// The movie player module "cinemax": full-screen STR movies streamed from the disc, each frame
// decoded by the MDEC into 16-pixel strips placed in VRAM and shown as a 24-bit display from the
// vertical-blank handler, while the file's CD audio plays. Bound through the overlay table.
#pragma once

#include "engine/core/front_end_calls.h"

#include <cstdint>

constexpr int32_t CINEMA_MAX_WIDTH = 320; // frames are clamped to what the strips and VRAM hold
constexpr int32_t CINEMA_MAX_HEIGHT = 240;
constexpr int32_t CINEMA_STRIP_UNITS = 24; // VRAM units of a 16-pixel 24-bit strip
constexpr int32_t CINEMA_END_MARGIN = 5;   // sectors before the file's end at which a movie ends
constexpr int32_t CINEMA_READ_RETRIES = 3; // stream restarts before a movie that gives no frame ends

// The vertical-blank handler while a movie plays: shows the frame that is ready.
void Cinema_VBlankHandler();
// The decoder's output handler: places a strip, asks for the next or finishes the frame.
void Cinema_StripDone();
// Takes the next stream frame into the next decoder input: 0, or -1 when none came.
int32_t Cinema_NextFrame();
// (Re)starts the CD's streaming read at the file.
void Cinema_ReadRetry();

// 1 once after the strip handler finished a frame, and cleared by taking it; else 0.
int32_t Cinema_TakeSyncFlag();

// The frames of the last movie that were completely placed in VRAM.
int32_t Cinema_FramesPlaced();
