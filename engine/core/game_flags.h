// The bits of the tracker's game flags (and of its second game-flag word).
#pragma once

#include <cstdint>

constexpr uint32_t GAME_FLAG_LEVEL_RESET = 0x1;
constexpr uint32_t GAME_FLAG_SCRIPTED_INPUT = 0x10; // a cinematic supplies the pads
// Signal handlers that clear optional signals name 0x10 and 0x80 together as "optional signals
// off, no vibration"; the frame's own optional-signal bit is 0x40.
constexpr uint32_t GAME_FLAG_OPTIONAL_SIGNALS_OFF = 0x10;
constexpr uint32_t GAME_FLAG_SKIP_OPTIONAL_SIGNALS = 0x40;
constexpr uint32_t GAME_FLAG_NO_PAUSE = 0x80;
constexpr uint32_t GAME_FLAG_NO_VIBRATION = 0x80;    // the same bit, as the signal handlers name it
constexpr uint32_t GAME_FLAG_SOUL_TIMER_HELD = 0x80; // the same bit, as the souls read it: they stay material
constexpr uint32_t GAME_FLAG_HOLD_LOADS = 0x800;     // load requests that have not started wait
constexpr uint32_t GAME_FLAG_PROBE_WATER = 0x8000;   // set by its owners around their terrain probes
constexpr uint32_t GAME_FLAG_SKIP_MONSTERS = 0x4000000;
constexpr uint32_t GAME_FLAG_FROZEN_FRAME = 0x8000000;  // the pause shows the frozen frame
constexpr uint32_t GAME_FLAG_LEVEL_RUNNING = 0x8000000; // the same bit, as the card menus read it
constexpr uint32_t GAME_FLAG_FRAME_TIME_OFF = 0x10000000;
constexpr uint32_t GAME_FLAG_KEEP_MENU = 0x20000000;
constexpr uint32_t GAME_FLAG_LEAVE_MENU = 0x40000000;    // the pause or menu is left at the next frame
constexpr uint32_t GAME_FLAG_PHASING_PATHS = 0x80000000; // planner lines pass phasing faces (0x1000) to markers

// Second game-flag word.
constexpr uint32_t GAME_FLAG2_HEALTH_SYSTEM = 0x800; // the player's health rules run
constexpr uint32_t GAME_FLAG2_SKIP_MORE = 0x8000;    // keep the second list of skipped objects out
