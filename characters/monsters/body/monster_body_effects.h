// What a monster's body shows: the vertex colours of hits and of death, the glyph glows, the
// corpse cut away, flames, drips and the drain beam. Main thread only.
#pragma once

#include "engine/core/fixed_math.h"
#include "engine/core/memory_pool.h"

#include <cstdint>

struct Instance;


// A hit record as the kind's effect function takes it.
struct MonsterHitRecord {
    MathVector point;
    int16_t unused6;
    uint32_t zero[2];
    int16_t count; // particles of the burst
    int16_t kind; // MONSTER_HIT_*
};
static_assert(sizeof(MonsterHitRecord) == 20);
// Hit record kinds that grey the body: a burn about the monster, the sun's at its point.
constexpr int16_t MONSTER_HIT_BURN = 16, MONSTER_HIT_SUN = 32;

// The colour records: a radius first, then the amount a darkening takes.
struct MonsterColourRecord {
    int32_t radius;
    int32_t darken;
};

void Monster_MakeTargetPoint(Instance* instance, MonsterHitRecord* out, int32_t kind, int32_t count);

// The buffer of {red, green, blue, active} per model vertex, white and inactive when made; null
// when the pool has no room or the monster has no model.
uint32_t* Monster_MakeColourBuffer(Instance* instance);
void Monster_FreeColourBuffer(Instance* instance);
// Every vertex the colour, active.
void Monster_FillColours(Instance* instance, uint32_t colour);
using MonsterVertexFn = void(Instance* instance, int32_t vertex, int32_t segment, int32_t d, void* data);
void Monster_ForVertices(Instance* instance, const MathVector* point, MonsterVertexFn* callback, void* data);
// Greys the vertices within the record's radius of the point; the nearest vertex, -1 when no
// buffer could be made.
int32_t Monster_HitColourNear(Instance* instance, const MathVector* point, const MonsterColourRecord* record);
void Monster_ColourFadeBack(Instance* instance, int32_t vertex, int32_t amount);
void Monster_ColourDarkenAll(Instance* instance, const MonsterColourRecord* record);
void MonKind_DefaultEffect(Instance* instance, const void* record);

// Five colour cycles between the attribute's segment pairs; times above 0 are 30 Hz frames.
void Monster_GlyphColourEffect(Instance* instance, uint32_t colour, int32_t a, int32_t b, int32_t c);
// The corpse cut away from segment a toward b as t runs 0..4096 ms.
void Monster_FadeOutCut(Instance* instance, int32_t t, int32_t a, int32_t b);
void Monster_DrainBeam(Instance* monster, Instance* victim);
