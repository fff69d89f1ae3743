// The bits of the tracker's debug flags.
#pragma once

#include <cstdint>

constexpr uint32_t DEBUG_PRINT_CAMERA_UNIT = 0x4; // also the long statistics overlay
constexpr uint32_t DEBUG_FREE_CAMERA = 0x8;
constexpr uint32_t DEBUG_NO_PROCESS = 0x10; // no instance process pass
constexpr uint32_t DEBUG_NO_CAMERA_UNIT_DRAW = 0x8000;
constexpr uint32_t DEBUG_TIME_OUT = 0x20000;
constexpr uint32_t DEBUG_KEYS_OFF = 0x40000; // debug keys off during play
// The same bit, as the sound start-up reads it: no "sound memory full" line.
constexpr uint32_t DEBUG_NO_SOUND_MEMORY_LINE = 0x40000;
constexpr uint32_t DEBUG_VOICE_ON = 0x80000;
constexpr uint32_t DEBUG_NO_HEIGHT_KEYS = 0x200000; // with DEBUG_KEYS_OFF: the height keys are off
constexpr uint32_t DEBUG_SHORT_STATS = 0x4000000;
constexpr uint32_t DEBUG_NO_PROCESS_ONCE = 0x8000000; // no instance process pass; cleared at each frame end
constexpr uint32_t DEBUG_CD_LOG = 0x80000000;
