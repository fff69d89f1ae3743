// A model's vertices in world space, for the shatter effect. The FX records' glow and plane
// fade are drawn by the scene's routines (render/instance_effects.h).
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct Instance;

// Each vertex of the instance's current model through its segment's matrix: x, y, z (8 bytes a
// vertex) relative to the centre of their bounding box, and the vertex's segment (a word each).
// outCentre gets that centre (0 without vertices). The buffers hold the model's vertex count.
void Draw_ModelWorldVertices(const Instance* instance, int16_t* outVertices, int32_t* outSegments,
                             MathLongVector* outCentre);
