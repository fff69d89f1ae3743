// The bits of the tracker's second debug-flag word.
#pragma once

#include <cstdint>

constexpr uint32_t DEBUG2_PRINT_UNITS = 0x100; // print each processed unit
constexpr uint32_t DEBUG2_MUSIC_ON = 0x1000;   // the debug menu's copy of the music enable
constexpr uint32_t DEBUG2_EFFECTS_ON = 0x2000; // the debug menu's copy of the effects enable
constexpr uint32_t DEBUG2_MILITARY_TIME = 0x10000;
constexpr uint32_t DEBUG2_FREE_CAMERA = 0x40000;
constexpr uint32_t DEBUG2_INVINCIBLE = 0x100000;
constexpr uint32_t DEBUG2_SPLINE_TRACE = 0x400000;
constexpr uint32_t DEBUG2_SKIP_CUTSCENES = 0x800000;
constexpr uint32_t DEBUG2_WARP_GATE_INFO = 0x1000000;
constexpr uint32_t DEBUG2_COMBINED_BUTTON = 0x2000000; // L1 + R1 give the combined button
constexpr uint32_t DEBUG2_CAMERA_OVERRIDE = 0x2000000; // the same bit, as the debug menu's camera page names it
