// The instance effect drawing that the FX records and the shatter call: the glow of a colour
// cycle, the cut-plane fade of a plane fade, and a model's vertices in world space. They belong
// to the instance effect drawing; the two draws are not built yet and say so once.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

struct FxRecord;
struct Instance;
struct PrimPool;

// Returns the pool's new next free address when it draws, null when the instance was not drawn.
uint8_t* Draw_InstanceGlow(Instance* instance, const MathMatrix* view, uint8_t* workBuffer, PrimPool* pool,
                           uint32_t* table, FxRecord* record);
void Draw_InstancePlaneFade(Instance* instance, const MathMatrix* view, uint8_t* workBuffer, PrimPool* pool,
                            uint32_t* table, FxRecord* record);
// Each vertex of the instance's current model through its segment's matrix: x, y, z (8 bytes a
// vertex) relative to the centre of their bounding box, and the vertex's segment (a word each).
// outCentre gets that centre (0 without vertices). The buffers hold the model's vertex count.
void Draw_ModelWorldVertices(const Instance* instance, int16_t* outVertices, int32_t* outSegments,
                             MathLongVector* outCentre);
