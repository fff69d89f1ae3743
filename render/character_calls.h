// The calls render makes into the characters above it: the effect commands' glyph trigger and
// the blade's type. characters/player/ implements them.
#pragma once

#include <cstdint>

// Implemented by characters/player/blade.cpp: 1 while the blade is of type 6 (fire), else 0.
int32_t Blade_IsType6();
// Implemented by characters/player/glyph.cpp: asks the glyph ring for its effect when no glyph
// is pending; 1.
int32_t Glyph_TriggerEffect();
