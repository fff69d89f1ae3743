// The home of the player's mode bits.
#pragma once

#include <cstdint>

constexpr uint32_t MODE_SWIMMING = 0x40000;
constexpr uint32_t MODE_LOCK_ON = 0x2000000;
