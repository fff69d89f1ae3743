// Debug tools switched on by environment variables: the per-frame hook (BMP captures of chosen
// frames, of VRAM and of a texture page; scripted key presses) and the ordering-table census.
// They only observe, except the scripted keys. Main thread only.
//
//   BRENMORIAT_SHOT_FRAMES  frame numbers to capture, separated by commas (at most 64)
//   BRENMORIAT_SHOT_DIR     folder of the captures (else the working folder)
//   BRENMORIAT_SHOT_VRAM    with each capture, the whole VRAM as vram_<frame>.bmp
//   BRENMORIAT_SHOT_TPAGE   "x,y,clut x,clut y": with each capture, that 4-bit texture page
//   BRENMORIAT_KEYS         "start:key:frames,..." key presses by SDL scancode name (at most 64)
//   BRENMORIAT_KEYS_LOOP    n: the key script starts over every n frames (its starts below n)
//   BRENMORIAT_NOTEX        the renderer draws without textures
//   BRENMORIAT_FIXEDSTEP    the engine's clock runs one 60 Hz frame per presented frame
//   BRENMORIAT_OTCHECK      the ordering-table census
#pragma once

#include "platform/api/movie_output.h"

#include <cstdint>

constexpr int32_t TRACE_MAX_SHOT_FRAMES = 64;
constexpr int32_t TRACE_MAX_KEYS = 64;
constexpr int32_t TRACE_MAX_OT_TAGS = 200000;
constexpr int32_t TRACE_MAX_SEEN_PAGES = 64;
constexpr int32_t TRACE_CENSUS_PERIOD = 60; // census reports once in so many tables
constexpr int32_t TRACE_FRAME_LOG_PERIOD = 120;
constexpr int32_t TRACE_STATE_PERIOD = 60; // the state line's period when none is given

// Trace_FrameHook (platform/api/movie_output.h) runs once per presented frame (from the frame's
// draw, the dirty-area redraw and the movie picture); it reads its variables on the first call
// and counts frames from 1.
// Forgets the variables read and the counts: the next hook and census read them again.
void Trace_Reset();
// The frames presented so far (any thread).
int32_t Trace_PresentedFrames();

// The 1024 x 512 VRAM words as a BMP, each 5-bit channel shifted up by 3.
int32_t Trace_SaveVramBmp(const char* path, const uint16_t* vram);
// The 64 x 256 words at (x, y) as 4-bit texels (low nibble first) through the 16 colours at
// (clutX, clutY): a 256 x 256 BMP. Coordinates wrap around VRAM as the console's do.
int32_t Trace_SaveTexturePageBmp(const char* path, const uint16_t* vram, int32_t x, int32_t y, int32_t clutX,
                                 int32_t clutY);

// With BRENMORIAT_OTCHECK: walks the ordering table from the tag at that console address and
// counts its packets by first command byte and length; every 60th table it notes new texture
// pages of textured gouraud triangles on the right of the screen and prints the counts.
// Links that leave the console's memory and the program's data end the walk with a line.
void Display_CheckOrderingTable(uint32_t firstTag);

// From the frame's draw: with BRENMORIAT_STATETRACE the game-state line every n drawn frames
// (and the view line "[view] frame n camera x,y,z matrix ... t x,y,z health h units ..." while
// the camera has a matrix; the moving line "[moving] frame n sections unit.id:x,y,z ... paths
// id:x,y,z ..." while scripted sections or path instances exist; with a player the line
// "[player] frame n mode m", m the player's mode word in hex, and with BRENMORIAT_STATEWATCH=id
// " watch id x,y,z", that instance's position while it lives; for each monster "[monster] frame n
// id i kind k state s health h at x,y,z target t" (k its type word in hex, t its target's id or
// 0); with BRENMORIAT_MEMTRACE also
// "[memory] frame n rss k kB heap h kB"), with
// BRENMORIAT_SEGDUMP the player's segment dump at the n-th drawn frame.
void Trace_GameState();
void Display_DumpSegments();
