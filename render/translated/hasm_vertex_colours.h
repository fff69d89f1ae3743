// The per-step pass of a unit's terrain animation groups: colour groups add their cycling offsets
// to the vertices' base colours of the realm (blended while a shift runs), motion groups move
// their vertices, followers mix two animated vertices. Ordinary code. Main thread only.
#pragma once

struct CameraState;
struct Level;
struct VertexAnimGroup;

// Every group that no event script holds: its frame advanced, applied when its sphere is in view.
void Hasm_AnimateUnitVertexColours(Level* level, const CameraState* camera);
// One group applied at once with its current frame (the event scripts set it).
void Hasm_AnimateVertexColourGroup(Level* level, VertexAnimGroup* group);
