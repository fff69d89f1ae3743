// The glyph ring: the hooks of the "glphicon" family.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;
struct GameTracker;

void Glyph_Init(Instance* instance, GameTracker* tracker);
uint32_t Glyph_Message(Instance* instance, uint32_t id, uint32_t data);
void Glyph_Draw();

// The ring follows the player that holds it (the ring's own frame).
void Glyph_FollowHolder(Instance* ring, GameTracker* tracker);
// The health-piece counter shown by the ring.
void Glyph_SetPieceCount(int32_t pieces);
