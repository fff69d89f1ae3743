/*
 * Creates short-lived effect primitives and holds the step functions that move, fade and end them.
 * An emitter takes a prim from the tracker's pool, fills in position, motion, colour and sprite,
 * sets the step function in its process field and links it into a list; without a free prim, that
 * particle is left out. Sparks and bubbles are drawn as sprites and reuse the vertex words for
 * their own settings, so a prim must stay with the step function it was set up for. A bubble that
 * passes the water height can leave a splat, a separate prim in the 3D list.
 */
#include "render/effects/particles.h"

#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "render/effects/fx_packets.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>

namespace {

constexpr uint32_t SPARK_GREEN = 0x60FF60;
constexpr int32_t SPARK_SMALLEST_RADIUS = 32;

// A prim for a particle of the particle object, or null (no prim taken) when the object is not
// loaded or the pool is out.
FxPrim* TakeParticle(Object** object)
{
    *object = Fx_FindObject("particle");
    FxTracker* tracker = Fx_GetTracker();
    return *object && tracker ? Fx_TakePrim(tracker) : nullptr;
}

// rand % n, or 0 for n of 0 or less (a setting that leaves no choice).
int32_t RandomBelow(int32_t n)
{
    return n > 0 ? Random_Next() % n : 0;
}

// The tracker is not tested, because callers hold a prim and so have already found the tracker.
void Link(FxPrim* prim)
{
    Fx_AddPrimToList(&Fx_GetTracker()->listParticles, prim);
}

// A bubble keeps its settings in its vertex words.
int16_t& TopSpeed(FxPrim* p)
{
    return p->v1.x;
}
// Scale lost per step.
int16_t& Shrink(FxPrim* p)
{
    return p->v1.y;
}
int16_t& StartSize(FxPrim* p)
{
    return p->v1.z;
}
// Number of steps during which the bubble also moves sideways.
int16_t& DriftSteps(FxPrim* p)
{
    return p->v1.w;
}
int16_t& SmallestSize(FxPrim* p)
{
    return p->v2.x;
}
// The scale a bubble must exceed at the surface to leave a splat.
int16_t& SplatSize(FxPrim* p)
{
    return p->v2.y;
}

// A spark keeps its spiral in its vertex words.
int16_t& BobAmplitude(FxPrim* p)
{
    return p->v1.x;
}
// Angle of the vertical swing, advanced by 64 each step.
int16_t& BobPhase(FxPrim* p)
{
    return p->v1.y;
}
int16_t& Radius(FxPrim* p)
{
    return p->v1.z;
}
// A sixteenth of the starting radius, taken off each step.
int16_t& RadiusStep(FxPrim* p)
{
    return p->v1.w;
}
int16_t& Angle(FxPrim* p)
{
    return p->v2.x;
}
int16_t& AngleStep(FxPrim* p)
{
    return p->v2.y;
}

void MakeSplat(const FxPrim* bubble, FxTracker* tracker, Object* waterfx)
{
    // The splat borrows the texture of the first model's first face, so that face must exist
    // before a prim is taken.
    if (waterfx->modelCount < 1 || !waterfx->models[0] || waterfx->models[0]->faceCount < 1)
        return;
    const ModelFace& face = waterfx->models[0]->faces[0];
    FxPrim* prim = Fx_TakePrim(tracker);
    if (!prim)
        return;
    prim->flags = FXP_TEXTURED | FXP_QUAD | FXP_WORLD_SPACE | FXP_COLOUR_FADE;
    prim->x = bubble->x;
    prim->y = bubble->y;
    prim->z = bubble->z;
    const int16_t x = bubble->x, y = bubble->y, z = bubble->z;
    // A 16 by 16 square around the bubble in world space. Fx_ProcessGrowingSplat relies on this
    // corner order to push each corner outward.
    prim->v0 = {int16_t(x - 8), int16_t(y - 8), z, 0};
    prim->v1 = {int16_t(x + 8), int16_t(y - 8), z, 0};
    prim->v2 = {int16_t(x - 8), int16_t(y + 8), z, 0};
    prim->v3 = {int16_t(x + 8), int16_t(y + 8), z, 0};
    prim->texture = static_cast<const uint8_t*>(face.texture.get());
    prim->life = 16;
    prim->colour = 0x2EFFFFFF;
    prim->startColour = 0xFFFFFF;
    prim->endColour = 0;
    // 16 steps of 256 add up to 4096, the full fade, so the colour runs out together with the
    // life.
    prim->fadeStep = 256;
    prim->fade = {};
    prim->process = Fx_ProcessGrowingSplat;
    Fx_AddPrimToList(&tracker->list3D, prim);
}

} // namespace

// A face of 0 or more picks a textured particle and needs the particle object. A negative face
// makes an untextured square, filled in by hand, which needs only a free prim.
FxPrim* Fx_EmitParticle(const MathVector* position, const MathVector* velocity, const MathVector* acceleration,
                        int32_t shrinkRate, uint32_t colour, int32_t size, int32_t life, int32_t face)
{
    FxTracker* tracker = Fx_GetTracker();
    if (!tracker)
        return nullptr;
    Object* particle = nullptr;
    FxPrim* prim = nullptr;
    if (face >= 0) {
        prim = TakeParticle(&particle);
        if (!prim)
            return nullptr;
        Fx_InitParticle(prim, position, particle, 0, face, velocity, acceleration, colour, size, life);
    } else {
        prim = Fx_TakePrim(tracker);
        if (!prim)
            return nullptr;
        prim->x = position->x;
        prim->y = position->y;
        prim->z = position->z;
        prim->flags = FXP_QUAD;
        prim->sprite.scale = 4096;
        prim->sprite.size = prim->sprite.size2 = int16_t(size);
        prim->process = Fx_ProcessParticle;
        // Keeps the low two command bits along with the colour: 0x02112233 becomes 0x22112233, so
        // semi-transparency survives.
        prim->colour = (colour & 0x3FFFFFF) | 0x20000000;
        Fx_SetMotion(prim, velocity, acceleration);
        prim->life = int16_t(life);
        // Colour 0 means neither fade nor glow. Otherwise the fade to black is spread over the
        // life: a life of 16 gives a step of 256.
        if (colour != 0) {
            prim->flags |= FXP_COLOUR_FADE | FXP_GLOW;
            prim->startColour = colour;
            prim->fade = {};
            prim->endColour = 0;
            prim->fadeStep = int16_t(Fx_Divide(4096, life));
        }
    }
    if (shrinkRate != 0) {
        prim->flags |= FXP_SCALED;
        prim->sprite.scale = 4096;
        // The shrink rate travels in the otherwise spare w of the last vertex.
        prim->v3.w = int16_t(shrinkRate);
    }
    Link(prim);
    return prim;
}

void Fx_EmitBurst(const MathVector* position, const MathVector* direction, const MathVector* acceleration,
                  int32_t count, uint32_t colour, int32_t size)
{
    // Spreads the burst along the direction, the speed growing with k, plus a jitter of -4 to 3. A
    // direction x of 256 at k = 32 gives 64, so 60 to 67. A count of 0 or less emits nothing.
    for (int32_t k = count; k >= 1; --k) {
        const int16_t vx = int16_t((Random_Next() & 7) + direction->x * k / 128 - 4);
        const int16_t vy = int16_t((Random_Next() & 7) + direction->y * k / 128 - 4);
        const int16_t vz = int16_t((Random_Next() & 7) + direction->z * k / 128 - 4);
        const MathVector velocity = {vx, vy, vz};
        Object* particle = nullptr;
        FxPrim* prim = TakeParticle(&particle);
        // The three random draws above happen whether or not a prim is free, so a full pool does
        // not change how many numbers this loop uses.
        if (!prim)
            continue;
        Fx_InitParticle(prim, position, particle, 0, 1, &velocity, acceleration, colour, size * 2, 16);
        Link(prim);
    }
}

// The last argument is ignored: the size is fixed at 8, which Fx_EmitBurst doubles to 16.
void Fx_EmitBurstFixed(const MathVector* position, const MathVector* direction, const MathVector* acceleration,
                       int32_t count, uint32_t colour, int32_t)
{
    Fx_EmitBurst(position, direction, acceleration, count, colour, 8);
}

void Fx_EmitAlongSegment(Instance* instance, int32_t segment, Instance* otherInstance, int32_t otherSegment)
{
    const MathMatrix* now = Fx_SegmentMatrix(otherInstance, otherSegment);
    const MathMatrix* before = Fx_SegmentMatrix(otherInstance, otherSegment, true);
    const MathMatrix* from = Fx_SegmentMatrix(instance, segment);
    if (!now || !before || !from)
        return;
    // The other segment's movement between its two matrices sets the direction and speed. The
    // particles themselves start at the first instance's segment.
    const int32_t d[3] = {now->t[0] - before->t[0], now->t[1] - before->t[1], now->t[2] - before->t[2]};
    const MathVector start = {int16_t(from->t[0]), int16_t(from->t[1]), int16_t(from->t[2])};
    const MathVector acceleration = {0, 0, -2};
    // Speeds cover 1/64 to 63/64 of the movement, with a jitter of -7 to 8. A movement of 128
    // gives 2 up to 126 before the jitter.
    for (int32_t k = 1; k <= 63; ++k) {
        const int16_t vx = int16_t((Random_Next() & 0xF) + k * d[0] / 64 - 7);
        const int16_t vy = int16_t((Random_Next() & 0xF) + k * d[1] / 64 - 7);
        const int16_t vz = int16_t((Random_Next() & 0xF) + k * d[2] / 64 - 7);
        const MathVector velocity = {vx, vy, vz};
        Object* particle = nullptr;
        FxPrim* prim = TakeParticle(&particle);
        if (!prim)
            continue;
        Fx_InitParticle(prim, &start, particle, 0, 1, &velocity, &acceleration, 0x1800FF, 16, 22);
        Link(prim);
    }
}

void Fx_EmitFlash(const MathVector* position)
{
    Object* particle = nullptr;
    FxPrim* prim = TakeParticle(&particle);
    if (!prim)
        return;
    prim->x = position->x;
    prim->y = position->y;
    prim->z = position->z;
    // Fx_InitParticle is not used here, so motion, life, sprite and fade are each set by hand. The
    // flash stands still.
    prim->vx = prim->vy = prim->vz = prim->ax = prim->ay = prim->az = 0;
    prim->life = 8;
    prim->sprite.size = prim->sprite.size2 = 96;
    prim->sprite.scale = 4096;
    prim->texture = Fx_ObjectTexture(particle, 0, 1);
    prim->flags = FXP_TEXTURED | FXP_QUAD | FXP_COLOUR_FADE | FXP_GLOW;
    prim->colour = 0x2EFFFFFF;
    prim->startColour = 0xFFFFFF;
    prim->endColour = 0;
    prim->fade = {};
    // 8 steps of 512 make the full fade of 4096.
    prim->fadeStep = 512;
    prim->process = Fx_ProcessParticle;
    Link(prim);
    prim->flags |= FXP_DEPTH_BIAS;
}

void Fx_EmitRandomSpark(Instance* instance, int32_t segment)
{
    // Lets 65 of 256 values through, so about one call in four makes a spark.
    if ((Random_Next() & 0xFF) > 64)
        return;
    Object* particle = nullptr;
    FxPrim* prim = TakeParticle(&particle);
    if (!prim)
        return;
    prim->texture = Fx_ObjectTexture(particle, 0, 1);
    prim->flags = FXP_TEXTURED | FXP_QUAD | FXP_SCALED;
    prim->sprite.size = prim->sprite.size2 = 25;
    prim->sprite.scale = 4096;
    prim->life = 8;
    prim->colour = 0x2E000000;
    prim->vx = prim->vy = prim->vz = prim->ax = prim->ay = prim->az = 0;
    prim->owner = instance;
    prim->segment = segment;
    BobAmplitude(prim) = int16_t(Random_Next() % 320 - 160);
    BobPhase(prim) = 0;
    // The radius starts at 320 to 383 and drops by 20 to 23 a step. From 320 it reaches 20 after
    // fifteen moves, below the smallest radius, and the next step ends the spark. That test, not
    // the life field, is what Fx_ProcessRandomSpark goes by.
    Radius(prim) = int16_t((Random_Next() & 0x3F) | 0x140);
    RadiusStep(prim) = int16_t(Radius(prim) / 16);
    // b is the whole swing and step a sixteenth of it, both negated together for the other
    // direction. The angle starts b short of the instance's z rotation less 1024: with b = 512 and
    // a step of 32, sixteen steps would close the gap.
    int32_t b = Random_Next() % 896 + 128;
    int32_t step = b / 16;
    if (Random_Next() & 1) {
        b = -b;
        step = -step;
    }
    AngleStep(prim) = int16_t(step);
    Angle(prim) = int16_t(instance->rotation.z - b - 1024);
    prim->process = Fx_ProcessRandomSpark;
    const MathMatrix* m = Fx_SegmentMatrix(instance, segment);
    prim->x = int16_t(m ? m->t[0] : instance->position.x);
    prim->y = int16_t(m ? m->t[1] : instance->position.y);
    prim->z = int16_t(m ? m->t[2] : instance->position.z);
    // Runs the first step at once, so that the spark enters the list already off the segment's
    // centre and with a colour other than black. The fields above must be set first. The radius is
    // at least 320 here, so this call cannot kill the prim before it is linked.
    Fx_ProcessRandomSpark(prim, Fx_GetTracker());
    Link(prim);
}

void Fx_ProcessRandomSpark(FxPrim* prim, FxTracker* tracker)
{
    if (Radius(prim) < SPARK_SMALLEST_RADIUS) {
        Fx_KillPrim(prim, tracker);
        return;
    }
    // Starting again from the segment keeps the spiral offsets from piling up and lets the spark
    // follow a moving segment.
    if (const MathMatrix* m = Fx_SegmentMatrix(prim->owner, prim->segment)) {
        prim->x = int16_t(m->t[0]);
        prim->y = int16_t(m->t[1]);
        prim->z = int16_t(m->t[2]);
    }
    Angle(prim) = int16_t(Angle(prim) + AngleStep(prim));
    prim->x = int16_t(prim->x + Hasm_Cos(Angle(prim)) * Radius(prim) / 4096);
    prim->y = int16_t(prim->y + Hasm_Sin(Angle(prim)) * Radius(prim) / 4096);
    prim->z = int16_t(prim->z + Hasm_Cos(BobPhase(prim)) * BobAmplitude(prim) / 4096);
    BobPhase(prim) = int16_t(BobPhase(prim) + 64);
    Radius(prim) = int16_t(Radius(prim) - RadiusStep(prim));
    // The spark brightens as it shrinks: the scale is 3952 after one step, giving 144/4096 of the
    // green, and 1936 after fifteen, giving 2160/4096.
    prim->sprite.scale = int16_t(prim->sprite.scale - 144);
    const int32_t m = std::max<int32_t>(prim->sprite.scale, 0);
    prim->colour = Fx_ScaleColour(SPARK_GREEN, 4096 - m) | FX_CODE_TEXTURED_QUAD_SEMI << 24;
}

void Fx_EmitBubble(const MathVector* position, const MathVector* velocity, const MathVector* acceleration,
                   int32_t waterHeight, const BubbleSettings* settings)
{
    Object* waterfx = Fx_FindObject("waterfx_");
    FxTracker* tracker = Fx_GetTracker();
    if (!waterfx || !tracker)
        return;
    // With one texture entry or none there is no choice to make: the first.
    const uint8_t* texture = Fx_ObjectTexture(waterfx, 2, 1 + RandomBelow(settings->textureCount - 1));
    // A textureCount of 4 picks among records 1 to 3. The texture is checked before a prim is
    // taken, so none is held when this returns.
    if (!texture)
        return;
    FxPrim* prim = Fx_TakePrim(tracker);
    if (!prim)
        return;
    prim->x = position->x;
    prim->y = position->y;
    prim->z = position->z;
    prim->flags = FXP_QUAD | FXP_TEXTURED;
    prim->sprite.size = prim->sprite.size2 = 12;
    prim->sprite.scale = 4096;
    prim->vx = velocity->x;
    prim->vy = velocity->y;
    prim->vz = velocity->z;
    prim->ax = prim->ay = 0;
    prim->az = acceleration->z;
    // For a bubble, life holds the water height that Fx_ProcessBubble compares with z, not a
    // number of steps.
    prim->life = int16_t(waterHeight);
    prim->texture = texture;
    prim->colour = (reinterpret_cast<const FxTexture*>(texture)->colour & 0x3FFFFFF) | 0x2C000000;
    prim->process = Fx_ProcessBubble;
    // Serves as the bubble's step counter.
    prim->sprite.floorZ = 0;
    // These settings are pairs of a base and a random span: 10 and 5 give 10 to 14.
    TopSpeed(prim) = int16_t(settings->riseSpeed[0] + RandomBelow(settings->riseSpeed[1]));
    Shrink(prim) = int16_t(settings->shrink[0] + RandomBelow(settings->shrink[1]));
    StartSize(prim) = int16_t(settings->startSize[0] + RandomBelow(settings->startSize[1]));
    DriftSteps(prim) = settings->driftSteps;
    SmallestSize(prim) = settings->smallestSize;
    SplatSize(prim) = settings->splatSize;
    Link(prim);
}

void Fx_ProcessBubble(FxPrim* prim, FxTracker* tracker)
{
    // The speed is tested before the acceleration is added, so it can end above the limit: 8 with
    // a limit of 10 and an acceleration of 3 becomes 11 and stays there.
    if (prim->vz < TopSpeed(prim))
        prim->vz = int16_t(prim->vz + prim->az);
    if (prim->sprite.floorZ < DriftSteps(prim)) {
        prim->x = int16_t(prim->x + prim->vx);
        prim->y = int16_t(prim->y + prim->vy);
    }
    prim->z = int16_t(prim->z + prim->vz);
    prim->sprite.floorZ = int16_t(prim->sprite.floorZ + 1);
    // Worked out afresh from the step count: a start of 4096 and a shrink of 100 give 3796 on the
    // third step.
    prim->sprite.scale = int16_t(StartSize(prim) - Shrink(prim) * prim->sprite.floorZ);
    // A bubble that gets too small ends without a splat, even if this step also took it past the
    // surface.
    if (prim->sprite.scale < SmallestSize(prim)) {
        Fx_KillPrim(prim, tracker);
        return;
    }
    // The splat copies the bubble's position, so it is made before the bubble is killed.
    if (prim->z > prim->life) {
        Object* waterfx = Fx_FindObject("waterfx_");
        if (waterfx && prim->sprite.scale > SplatSize(prim))
            MakeSplat(prim, tracker, waterfx);
        Fx_KillPrim(prim, tracker);
    }
}

// Moves each corner 8 units outward in x and y, so the square grows by 16 a side: 16, then 32,
// then 48. Ageing and fading are left to Fx_ProcessParticle.
void Fx_ProcessGrowingSplat(FxPrim* prim, FxTracker* tracker)
{
    prim->v0.x = int16_t(prim->v0.x - 8);
    prim->v0.y = int16_t(prim->v0.y - 8);
    prim->v1.x = int16_t(prim->v1.x + 8);
    prim->v1.y = int16_t(prim->v1.y - 8);
    prim->v2.x = int16_t(prim->v2.x - 8);
    prim->v2.y = int16_t(prim->v2.y + 8);
    prim->v3.x = int16_t(prim->v3.x + 8);
    prim->v3.y = int16_t(prim->v3.y + 8);
    Fx_ProcessParticle(prim, tracker);
}

// Sets up a prim the caller has already taken, and leaves linking it to the caller. The matrix
// loses its rotation but keeps its translation. The vertices must hold four entries of four
// shorts, of which the fourth short is not read.
void Fx_InitFaceQuad(FxPrim* prim, FxPrimProcess* process, FxMatrix* matrix, int32_t, const ModelFace* face,
                     const int16_t* vertices, const MathVector* position, const MathVector* velocity,
                     const MathVector* acceleration, FxTracker*, int32_t life)
{
    const MathLongVector t = {matrix->matrix.t[0], matrix->matrix.t[1], matrix->matrix.t[2]};
    Math_SetIdentity(&matrix->matrix);
    matrix->matrix.t = {t.x, t.y, t.z};
    prim->x = position->x;
    prim->y = position->y;
    prim->z = position->z;
    // The face lists its corners around the edge, while the prim stores them in rows, so the third
    // goes to v3 and the fourth to v2.
    FxVertex* out[4] = {&prim->v0, &prim->v1, &prim->v3, &prim->v2};
    for (int k = 0; k < 4; ++k)
        *out[k] = {vertices[k * 4], vertices[k * 4 + 1], vertices[k * 4 + 2], 0};
    prim->flags |= FXP_QUAD;
    // An untextured face keeps its colour in the texture field, which must not be followed as a
    // pointer then. Both branches keep the low two command bits and set the quad code, 0x2C
    // textured or 0x28 flat.
    if (face->flags & FACE_TEXTURED) {
        prim->flags |= FXP_TEXTURED;
        prim->texture = static_cast<const uint8_t*>(face->texture.get());
        prim->colour = (reinterpret_cast<const FxTexture*>(prim->texture)->colour & 0x3FFFFFF) | 0x2C000000;
    } else {
        prim->flags &= ~FXP_TEXTURED;
        prim->colour = (face->texture.address & 0x3FFFFFF) | 0x28000000;
    }
    // A null process selects the default step function.
    prim->process = process ? process : Fx_ProcessParticleAlias;
    prim->matrix = matrix;
    Fx_SetMotion(prim, velocity, acceleration);
    prim->life = int16_t(life);
    prim->flags |= FXP_FAR_DEPTH;
}

void Fx_ProcessShrinkingQuad(FxPrim* prim, FxTracker* tracker)
{
    Fx_ProcessParticle(prim, tracker);
    // Each step keeps 7/8 of a corner's distance from the local origin: 64, 56, 49. The shift
    // rounds down, so positive values reach 0 while larger negative ones stop at -7, since -49 >>
    // 3 is -7 again.
    for (FxVertex* v : {&prim->v0, &prim->v1, &prim->v2, &prim->v3}) {
        v->x = int16_t(v->x * 7 >> 3);
        v->y = int16_t(v->y * 7 >> 3);
        v->z = int16_t(v->z * 7 >> 3);
    }
}
