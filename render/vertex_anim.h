// Vertex animation: the calls of the realm shift into it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Level;

// Blends the unit's animated vertex tables between the planes by the realm shift's progress.
void VertexAnim_BlendUnit(Level* level, int32_t mode);
