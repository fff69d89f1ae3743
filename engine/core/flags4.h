// The bits of the tracker's fourth flag word.
#pragma once

#include <cstdint>

constexpr uint32_t FLAGS4_QUERY47 = 0x4;         // an instance answered query 47 this frame, or a shift runs
constexpr uint32_t FLAGS4_SCREEN_WARP = 0x80000; // run the screen warp once
constexpr uint32_t FLAGS4_FREEZE_WORLD = 0x100000;
constexpr uint32_t FLAGS4_LOAD_SAVED_GAME = 0x200000; // also "keep info between loads"
constexpr uint32_t FLAGS4_ALL_WARP_GATES = 0x400000;
constexpr uint32_t FLAGS4_SKIP_CUTSCENES = 0x800000;
constexpr uint32_t FLAGS4_INTRO_MOVIE = 0x1000000;
constexpr uint32_t FLAGS4_NO_SLEEP = 0x2000000;
