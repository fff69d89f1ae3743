// Screenshots.
#pragma once

#include <cstdint>

// Writes a PNG screenshot of width x height RGBA pixels (the fourth byte unread), top row first.
void Shot_SavePng(const uint8_t* pixels, int width, int height);
