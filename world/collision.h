// Collision: the calls of the engine into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/fixed_math.h"

struct Instance;

// The instance's hit primitives follow a move of its segment matrices.
void Collide_OffsetMatrices(Instance* instance, const MathVector* offset);
