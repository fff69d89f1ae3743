// The realm shift: an instance's plane after a birth.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

void Morph_UpdateInstancePlane(Instance* instance);

struct Level;
// Puts the unit's morphing geometry in its spectral form.
void Morph_SetUnitSpectral(Level* level);
