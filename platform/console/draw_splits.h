// Draw splits, the frame's vertex array and the sub-pixel cache between the packet parser and
// the renderer.
#pragma once

#include <cstdint>

// Keeps the unrounded screen position of a projected vertex under its packed screen position
// (y << 16 | x & 0xFFFF) for the frame in hand.
void GR_StoreSubpixel(uint32_t key, float x, float y);
// The sub-pixel switch (setting PGXP, toggled at run time).
bool GR_IsSubpixelEnabled();
