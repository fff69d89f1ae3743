/*
 * Colours a monster's vertices when it is hit, burnt or killed, and emits the particles, flashes,
 * cut planes and lightning that go with it. The colours sit in a buffer on the instance, one word
 * per vertex, made when first needed; the top byte marks a vertex as active, meaning it may still
 * fade back to white. MonKind_DefaultEffect is the main entry: without a record it runs the
 * per-frame effects, with one it colours the vertices around the hit through Monster_ForVertices
 * and a callback. Positions come from the segment matrices, mostly with the instance's own
 * position as the fallback.
 */
#include "characters/monsters/body/monster_body_effects.h"

#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_family.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/model.h"
#include "engine/level/world_calls.h"
#include "render/effects/fx_records.h"
#include "render/effects/particles.h"
#include "render/effects/rings.h"

#include <cstdlib>

namespace {

// White with a zero top byte: Monster_ColourFadeBack passes over such a vertex.
constexpr uint32_t WHITE_INACTIVE = 0x00FFFFFF;
constexpr uint32_t ACTIVE = 0xFF000000;
constexpr int32_t HIT_WALK_RADIUS = 100;
constexpr int32_t FLASH_NEAR = 50;
constexpr uint32_t BURST_COLOUR = 0x1800D0;
constexpr MonsterColourRecord DEFAULT_COLOURS = {150, 32};
constexpr int32_t PLAYER_SEGMENT_CHEST = 14;

// The lightning of a drain on the player, from the chest to the monster's head (colours are
// blue, green, red from the top byte down).
constexpr uint32_t DRAIN_ARC_COLOUR = 0xFF6400;
constexpr int32_t DRAIN_ARC_STEPS = 96, DRAIN_ARC_OUTER_WIDTH = 24, DRAIN_ARC_INNER_WIDTH = 80;
constexpr int32_t DRAIN_ARC_AMPLITUDE = 64, DRAIN_ARC_JITTER = 16;
constexpr int32_t DRAIN_ARC_PHASE_RATE = 5; // per 256 of the frame-time multiplier
constexpr uint32_t PHASE_MASK = 0xFFF;

// Embers over a burnt corpse whose type asks for them, until its glow ends.
constexpr uint32_t ATTRIBUTE_EMBERS = 0x2;
constexpr uint8_t DEATH_BURNING = 3;
constexpr uint32_t EMBER_COLOUR = 0x2060FF; // orange
constexpr int32_t EMBER_SIZE = 16, EMBER_LARGE_SIZE = 48, EMBER_LIFE = 12;
constexpr int16_t EMBER_RISE = 4;
constexpr int32_t EMBER_JITTER_MASK = 3;
constexpr int32_t EMBER_LARGE_ODDS_MASK = 31; // one in 32
constexpr int32_t FLAT_PARTICLE = -1;         // a glowing quad that needs no particle texture

const Model* ModelOf(const Instance* instance)
{
    return instance->anim.model.get();
}

// Null covers missing matrices, a missing model and a segment outside it, so callers can take
// segment numbers from data and test only the result.
const MathMatrix* SegmentMatrix(const Instance* instance, int32_t segment)
{
    const Model* model = ModelOf(instance);
    if (!instance->matrices || !model || segment < 0 || segment >= model->segmentCount)
        return nullptr;
    return static_cast<const MathMatrix*>(instance->matrices.get()) + segment;
}

MathVector SegmentPosition(const Instance* instance, int32_t segment)
{
    if (const MathMatrix* m = SegmentMatrix(instance, segment))
        return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])};
    return instance->position;
}

// The world point in the segment's frame (the matrix's transpose undoes its rotation).
MathVector ToLocal(const MathMatrix* m, const MathVector* point)
{
    // Matrix entries have 12 fraction bits, 4096 being 1.0. An unrotated segment at x 100 turns
    // world x 150 into local x 50. Undoing the rotation by the transpose holds only for a matrix
    // without scale.
    const int32_t d[3] = {point->x - m->t[0], point->y - m->t[1], point->z - m->t[2]};
    MathVector out{};
    int16_t* axes[3] = {&out.x, &out.y, &out.z};
    for (int32_t i = 0; i < 3; ++i)
        *axes[i] = int16_t((m->m[0][size_t(i)] * d[0] + m->m[1][size_t(i)] * d[1] + m->m[2][size_t(i)] * d[2]) >> 12);
    return out;
}

MathVector ToWorld(const MathMatrix* m, const ModelVertex& v)
{
    const int32_t l[3] = {v.x, v.y, v.z};
    int32_t w[3];
    // The translation is in whole units, so it is added after the shift, not before.
    for (size_t i = 0; i < 3; ++i)
        w[i] = ((m->m[i][0] * l[0] + m->m[i][1] * l[1] + m->m[i][2] * l[2]) >> 12) + m->t[i];
    return {int16_t(w[0]), int16_t(w[1]), int16_t(w[2])};
}

// Bytes 0 to 2 are the colour channels and byte 3 the active mark, which is the top byte of the
// word on a little-endian machine. The buffer must exist and the vertex lie within it.
uint8_t* Bytes(Instance* instance, int32_t vertex)
{
    return reinterpret_cast<uint8_t*>(instance->vertexColours.get() + vertex);
}

// The colour a hurt monster's vertices are drawn towards. Without behaviour data it is 255, so the
// hit colouring leaves them white.
int32_t Channel(const MonsterData* data, int32_t i)
{
    return data && data->behaviour ? data->behaviour->fadeColour[i] : 255;
}

// What the callbacks of one Monster_ForVertices walk share. GreyNear needs the radius set and
// HitColour the weight s; distance must be back at its maximum before a new walk, or Track keeps
// the old nearest vertex.
struct NearestWalk {
    int32_t nearest = -1;
    int32_t distance = INT32_MAX;
    int32_t radius = 0;
    int32_t within = 0; // vertices within half the radius
    int32_t s = 0;      // hit colour weight, 0..256
    bool coloured = false;
};

void Track(NearestWalk& walk, int32_t vertex, int32_t d)
{
    // Strictly less, so the first vertex visited wins among equal distances.
    if (d < walk.distance) {
        walk.distance = d;
        walk.nearest = vertex;
    }
}

void GreyNear(Instance* instance, int32_t vertex, int32_t, int32_t d, void* raw)
{
    auto& walk = *static_cast<NearestWalk*>(raw);
    Track(walk, vertex, d);
    uint8_t* c = Bytes(instance, vertex);
    if (d <= walk.radius) {
        // Black at the point, rising to white at the rim. With a radius of 150, a distance of 75
        // gives 2048 / 16 = 128, and 150 gives 256, held to 255. The radius must be above 0, which
        // Monster_HitColourNear checks.
        int32_t grey = (d * 4096 / walk.radius) / 16;
        grey = grey > 255 ? 255 : grey;
        c[0] = c[1] = c[2] = uint8_t(grey);
        c[3] = 0xFF;
        if (d < walk.radius / 2)
            ++walk.within;
    } else {
        // The active byte is left as it was, so a vertex marked by an earlier hit can still fade.
        c[0] = c[1] = c[2] = 254;
    }
}

void HitColour(Instance* instance, int32_t vertex, int32_t, int32_t d, void* raw)
{
    auto& walk = *static_cast<NearestWalk*>(raw);
    Track(walk, vertex, d);
    if (d >= HIT_WALK_RADIUS)
        return;
    const MonsterData* data = Monster_Data(instance);
    // Twice the linear falloff, capped at 256. With s at 256, a vertex up to 50 away takes the
    // full colour and one at 75 gets 128; with s at 128 only the centre reaches 256.
    int32_t w = 2 * (HIT_WALK_RADIUS - d) * walk.s / HIT_WALK_RADIUS;
    w = w > 256 ? 256 : w;
    uint8_t* c = Bytes(instance, vertex);
    // Moves each channel from white towards the hit colour by w / 256. For a target of 55 and w of
    // 128 the result is 255 - 200 / 2 = 155.
    for (int32_t i = 0; i < 3; ++i)
        c[i] = uint8_t(255 - (255 - Channel(data, i)) * w / 256);
    c[3] = 0xFF;
    walk.coloured = true;
}

// The weight of the hit colours: how much health is gone, 0 for a monster that cannot be hurt.
int32_t HurtWeight(const MonsterData* data)
{
    if (!data || data->maxHealth <= 0)
        return 0;
    // 750 health left of 1000 gives 64. The clamp covers health above the maximum as well as below
    // zero.
    const int32_t s = (data->maxHealth - data->health) * 256 / data->maxHealth;
    return s < 0 ? 0 : s > 256 ? 256 : s;
}

// Finds the segment whose vertex range holds the vertex and moves it by that segment's matrix. The
// model is not checked: callers pass a vertex found by a walk, which needs a model.
MathVector VertexPosition(Instance* instance, int32_t vertex)
{
    const Model* model = ModelOf(instance);
    const auto* segments = model->segments.get();
    for (int32_t i = 0; i < model->segmentCount; ++i) {
        const ModelSegment& segment = segments[i];
        if (segment.lastVertex != MODEL_SEGMENT_NO_VERTICES && vertex >= segment.firstVertex &&
            vertex <= segment.lastVertex)
            if (const MathMatrix* m = SegmentMatrix(instance, i))
                return ToWorld(m, static_cast<const ModelVertex*>(model->vertices.get())[vertex]);
    }
    return instance->position;
}

void Burst(const MathVector* point, int32_t count, uint32_t colour)
{
    const MathVector none{};
    Fx_EmitBurst(point, &none, &none, count, colour, 24);
}

// A random segment's position; segment 0 for a model too small to choose from.
MathVector RandomSegment(const Instance* instance, int32_t first, int32_t count)
{
    const int32_t segment = count > 0 ? first + Random_Next() % count : 0;
    return SegmentPosition(instance, segment);
}

int32_t SegmentCount(const Instance* instance)
{
    const Model* model = ModelOf(instance);
    return model ? model->segmentCount : 0;
}

// Every segment from 1 glows with an ember; a monster without segment matrices shows none.
void Embers(Instance* instance)
{
    // Runs each frame the embers do, so any colours in the buffer keep sinking while the corpse
    // glows.
    Monster_ColourDarkenAll(instance, &DEFAULT_COLOURS);
    const MathVector rise{0, 0, EMBER_RISE};
    const MathVector none{};
    for (int32_t i = 1; i < SegmentCount(instance); ++i) {
        const MathMatrix* m = SegmentMatrix(instance, i);
        if (!m)
            return;
        const MathVector at{int16_t(m->t[0] + (Random_Next() & EMBER_JITTER_MASK)),
                            int16_t(m->t[1] + (Random_Next() & EMBER_JITTER_MASK)),
                            int16_t(m->t[2] + (Random_Next() & EMBER_JITTER_MASK))};
        const int32_t size = (Random_Next() & EMBER_LARGE_ODDS_MASK) == 0 ? EMBER_LARGE_SIZE : EMBER_SIZE;
        Fx_EmitParticle(&at, &rise, &none, 0, EMBER_COLOUR, size, EMBER_LIFE, FLAT_PARTICLE);
    }
}

void EachFrameEffect(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!data || !attributes)
        return;
    if ((data->flags & MON_FEEDS) && !(data->flags & MON_DEAD)) {
        MathVector drip = RandomSegment(instance, 0, SegmentCount(instance));
        const MathVector velocity{int16_t(Random_Next() % 8 - 3), int16_t(Random_Next() % 8 - 3), 0};
        const MathVector none{};
        Fx_EmitParticle(&drip, &velocity, &none, 0, 0xFF2828, 24, 16, 0);
    }
    // Both flags are required; either one alone gives no burst.
    if ((data->flags & (MON_STUN_EFFECT | MON_GLYPH_STUNNED)) == (MON_STUN_EFFECT | MON_GLYPH_STUNNED)) {
        const MathVector at = SegmentPosition(instance, attributes->burnSegment);
        Burst(&at, 4, BURST_COLOUR);
    }
    // Repeats every frame while the flag is set, so the darkening accumulates from frame to frame.
    if (data->flags & MON_KILLED) {
        for (int32_t i = 0; i < 5; ++i)
            Fx_AddEmitterPresetB(instance, 0, attributes->effectSegments[i]);
        Monster_ColourDarkenAll(instance, &DEFAULT_COLOURS);
    }
    // The signed difference keeps the comparison right when the clock wraps: a clock of 0xFFFFFFF0
    // against an end of 0x10 gives -32, so the glow is still on.
    if (data->deathMode == DEATH_BURNING && (attributes->type & ATTRIBUTE_EMBERS) &&
        int32_t(Monster_Clock(instance) - data->glowEnd) < 0)
        Embers(instance);
}

// The drain's lightning, drawn straight into the frame's table. While the monster feeds its glow
// end holds the arc's phase.
void DrainArc(Instance* monster, const Instance* player, const MathVector& head)
{
    MonsterData* data = Monster_Data(monster);
    GameTracker* tracker = Game_GetTracker();
    if (!data)
        return;
    // A multiplier of 4096 moves the phase by 4096 * 5 / 256 = 80, and the mask wraps it at 4096.
    // It advances before the camera check, so the arc keeps its rhythm while it cannot be drawn.
    data->glowEnd = (data->glowEnd + uint32_t(tracker->frameTimeMultiplier * DRAIN_ARC_PHASE_RATE / 256)) & PHASE_MASK;
    const CameraView* camera = Camera_GetView();
    if (!camera || !camera->matrix || !tracker->orderingTable || !tracker->primPool)
        return;
    const MathVector chest = SegmentPosition(player, PLAYER_SEGMENT_CHEST);
    Fx_DrawLightningArc(camera->matrix.get(), tracker->orderingTable, nullptr, int32_t(data->glowEnd), &chest, &head,
                        DRAIN_ARC_OUTER_WIDTH, DRAIN_ARC_INNER_WIDTH, DRAIN_ARC_STEPS, DRAIN_ARC_AMPLITUDE,
                        DRAIN_ARC_JITTER, DRAIN_ARC_COLOUR, DRAIN_ARC_COLOUR, tracker->primPool);
}

} // namespace

void Monster_MakeTargetPoint(Instance* instance, MonsterHitRecord* out, int32_t kind, int32_t count)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    *out = {};
    // Written as a difference of byte offsets in the attribute record, it is entry 7 of the effect
    // segments. Without attributes segment 0 is aimed at.
    const int32_t aim = attributes ? attributes->effectSegments[34 - 27] : 0;
    // The matrix is tested here because SegmentPosition's own fallback would give the instance's
    // position without the rise of 256.
    if (SegmentMatrix(instance, aim)) {
        out->point = SegmentPosition(instance, aim);
    } else {
        out->point = instance->position;
        out->point.z = int16_t(out->point.z + 256);
    }
    out->count = int16_t(count);
    out->kind = int16_t(kind);
}

// Returns the existing buffer or makes one, all white and inactive. Null means no model, no
// vertices or no memory, so callers must check. The instance holds the buffer until
// Monster_FreeColourBuffer.
uint32_t* Monster_MakeColourBuffer(Instance* instance)
{
    if (instance->vertexColours)
        return instance->vertexColours.get();
    const Model* model = ModelOf(instance);
    if (!model || model->vertexCount <= 0)
        return nullptr;
    auto* buffer = static_cast<uint32_t*>(Mem_Alloc(uint32_t(model->vertexCount) * 4, MEM_TYPE_MONSTER_COLOURS));
    if (!buffer)
        return nullptr;
    for (int32_t i = 0; i < model->vertexCount; ++i)
        buffer[i] = WHITE_INACTIVE;
    instance->vertexColours = buffer;
    return buffer;
}

void Monster_FreeColourBuffer(Instance* instance)
{
    if (instance->vertexColours)
        Mem_Free(instance->vertexColours.get());
    // Cleared so that a second call frees nothing and the next colouring allocates afresh.
    instance->vertexColours = nullptr;
}

// The top byte of the given colour is ignored and replaced by the active mark, so the filled
// vertices can fade back.
void Monster_FillColours(Instance* instance, uint32_t colour)
{
    if (uint32_t* buffer = Monster_MakeColourBuffer(instance))
        for (int32_t i = 0; i < ModelOf(instance)->vertexCount; ++i)
            buffer[i] = (colour & 0xFFFFFF) | ACTIVE;
}

void Monster_ForVertices(Instance* instance, const MathVector* point, MonsterVertexFn* callback, void* data)
{
    const Model* model = ModelOf(instance);
    if (!model || !model->segments || !model->vertices)
        return;
    const auto* vertices = static_cast<const ModelVertex*>(model->vertices.get());
    // Starts at 1: vertices of segment 0 are never visited, so these walks neither colour them nor
    // find them nearest.
    for (int32_t i = 1; i < model->segmentCount; ++i) {
        const ModelSegment& segment = model->segments.get()[i];
        const MathMatrix* m = SegmentMatrix(instance, i);
        if (segment.lastVertex == MODEL_SEGMENT_NO_VERTICES || !m)
            continue;
        // The point is brought into the segment's frame once, which spares transforming every
        // vertex to the world.
        const MathVector local = ToLocal(m, point);
        // The second bound matters because the callbacks write to the colour buffer, which has
        // exactly vertexCount words.
        for (int32_t v = segment.firstVertex; v <= segment.lastVertex && v < model->vertexCount; ++v) {
            // Distance is the largest of the three axis differences, so a radius describes a cube
            // along the segment's axes: differences of 30, 80 and 10 count as 80.
            const int32_t dx = std::abs(vertices[v].x - local.x), dy = std::abs(vertices[v].y - local.y),
                          dz = std::abs(vertices[v].z - local.z);
            callback(instance, v, i, dx > dy ? (dx > dz ? dx : dz) : (dy > dz ? dy : dz), data);
        }
    }
}

int32_t Monster_HitColourNear(Instance* instance, const MathVector* point, const MonsterColourRecord* record)
{
    if (!Monster_MakeColourBuffer(instance))
        return -1;
    // A record without a radius colours nothing.
    if (!record || record->radius <= 0)
        return -1;
    NearestWalk walk;
    walk.radius = record->radius;
    Monster_ForVertices(instance, point, GreyNear, &walk);
    // The point missed the surface by half the radius or more, so the colouring is centred again
    // on the nearest vertex. With a radius of 150, a nearest distance of 90 does this and 70 does
    // not.
    if (walk.within == 0 && walk.nearest >= 0) {
        const MathVector at = VertexPosition(instance, walk.nearest);
        Fx_EmitFlash(&at);
        // The reset also clears the radius, which GreyNear divides by, so it has to be set again
        // before the second walk.
        walk = {};
        walk.radius = record->radius;
        Monster_ForVertices(instance, &at, GreyNear, &walk);
    } else {
        Fx_EmitFlash(point);
    }
    return walk.nearest;
}

void Monster_ColourFadeBack(Instance* instance, int32_t vertex, int32_t amount)
{
    // The end of the fade: with the buffer gone there are no vertex colours left to step.
    if (amount == 0) {
        Monster_FreeColourBuffer(instance);
        return;
    }
    const Model* model = ModelOf(instance);
    if (!instance->vertexColours || !model || vertex < 0 || vertex >= model->vertexCount)
        return;
    const MonsterData* data = Monster_Data(instance);
    const uint8_t* v = Bytes(instance, vertex);
    if (!v[3])
        return;
    // The vertex's darkest channel decides, against that channel's own mark.
    int32_t darkest = 0;
    for (int32_t i = 1; i < 3; ++i)
        if (v[i] < v[darkest])
            darkest = i;
    // The whole buffer brightens only while this vertex is behind its mark, which rises as the
    // amount falls. For a fade colour of 55, an amount of 128 gives 200 * 128 / 256 = 100 and an
    // amount of 64 gives 150.
    if (v[darkest] >= (255 - Channel(data, darkest)) * (256 - amount) / 256)
        return;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        uint8_t* c = Bytes(instance, i);
        if (!c[3])
            continue;
        for (int32_t k = 0; k < 3; ++k)
            c[k] = uint8_t(c[k] + 8 > 255 ? 255 : c[k] + 8);
        // Close enough to white: the vertex turns inactive and later steps skip it.
        if (c[0] > 246 && c[1] > 246 && c[2] > 246)
            c[3] = 0;
    }
}

void Monster_ColourDarkenAll(Instance* instance, const MonsterColourRecord* record)
{
    const Model* model = ModelOf(instance);
    if (!instance->vertexColours || !model)
        return;
    for (int32_t i = 0; i < model->vertexCount; ++i) {
        uint8_t* c = Bytes(instance, i);
        // A channel below the step is left alone, as subtracting would wrap the byte. With a step
        // of 32, 40 becomes 8 and stays there.
        for (int32_t k = 0; k < 3; ++k)
            if (c[k] >= record->darken)
                c[k] = uint8_t(c[k] - record->darken);
        // Inactive vertices are skipped by Monster_ColourFadeBack, so a darkened monster does not
        // brighten again.
        c[3] = 0;
    }
}

void MonKind_DefaultEffect(Instance* instance, const void* raw)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    if (!raw) {
        EachFrameEffect(instance);
        return;
    }
    const auto* record = static_cast<const MonsterHitRecord*>(raw);
    MathVector point = record->point;
    if (record->kind == MONSTER_HIT_SUN || record->kind == MONSTER_HIT_BURN) {
        // A burn is centred on the monster itself; sunlight uses the record's point unless its
        // count is 0.
        const MathVector at = record->kind == MONSTER_HIT_BURN || record->count == 0 ? instance->position : point;
        Monster_HitColourNear(instance, &at, &DEFAULT_COLOURS);
    } else if (!Monster_MakeColourBuffer(instance)) {
        // Monster_ColourFadeBack ignores a negative vertex, so no index from an earlier hit is
        // left behind.
        data->fadeVertex = -1;
    } else {
        NearestWalk walk;
        walk.s = HurtWeight(data);
        Monster_ForVertices(instance, &point, HitColour, &walk);
        // The hit point lies 50 or more from every vertex visited, so the colour is centred on the
        // nearest one instead. The second walk paints over the first, whose colours remain
        // wherever the second does not reach.
        if (walk.nearest >= 0 && walk.distance >= FLASH_NEAR) {
            point = VertexPosition(instance, walk.nearest);
            Fx_EmitFlash(&point);
            // Without this no vertex could beat the first walk's distance unless it were closer
            // still, and nearest might not follow the new centre.
            walk.distance = INT32_MAX;
            Monster_ForVertices(instance, &point, HitColour, &walk);
        } else {
            Fx_EmitFlash(&point);
        }
        data->fadeVertex = int16_t(walk.nearest);
    }
    // Uses the record's own point, not the one moved onto the nearest vertex above.
    if (record->count > 0)
        Burst(&record->point, record->count, BURST_COLOUR);
}

void Monster_GlyphColourEffect(Instance* instance, uint32_t colour, int32_t a, int32_t b, int32_t c)
{
    const MonsterAttributes* attributes = Monster_Attributes(instance);
    if (!attributes)
        return;
    // Reads segment numbers by byte offset into the attribute record, so the pairs below depend on
    // its exact layout.
    const auto segment = [attributes](int32_t byte) {
        return int32_t(reinterpret_cast<const uint8_t*>(attributes)[byte]);
    };
    constexpr int32_t PAIRS[5][3] = {{29, 32, 160}, {29, 33, 160}, {27, 35, 128}, {28, 36, 128}, {25, 29, 192}};
    // Only positive times are scaled; zero and negative values pass through unchanged. The results
    // are stored in 16 bits, so times up to 992 fit (992 * 33 = 32736).
    const auto ms = [](int32_t t) { return t > 0 ? t * 33 : t; };
    const uint32_t colours[1] = {colour};
    for (const auto& pair : PAIRS) {
        // A null cycle skips just its own pair, and the remaining ranges are still tried.
        if (FxColourCycle* cycle =
                Fx_AddColourCycleRange(instance, segment(pair[0]), segment(pair[1]), colours, 1, 1024, pair[2])) {
            cycle->header.time = int16_t(ms(a));
            cycle->fadeIn = int16_t(ms(b));
            cycle->fadeOut = int16_t(ms(c));
        }
    }
}

void Monster_FadeOutCut(Instance* instance, int32_t t, int32_t a, int32_t b)
{
    const MathMatrix* ma = SegmentMatrix(instance, a);
    const MathMatrix* mb = SegmentMatrix(instance, b);
    if (!ma || !mb)
        return;
    // One eighth beyond each end, so that nothing is left at either.
    const int32_t ax = ma->t[0], ay = ma->t[1], az = ma->t[2];
    // With the segments at x 0 and 800, the path starts at -100 and is 1000 long, ending at 900. A
    // t of 2048 puts the plane at 400, halfway, and 4096 at the far end.
    const int32_t dx = mb->t[0] - ax, dy = mb->t[1] - ay, dz = mb->t[2] - az;
    const int32_t sx = ax - dx / 8, sy = ay - dy / 8, sz = az - dz / 8;
    const int32_t ex = dx + dx / 4, ey = dy + dy / 4, ez = dz + dz / 4;
    const int32_t px = sx + ex * t / 4096, py = sy + ey * t / 4096, pz = sz + ez * t / 4096;
    InstanceCutPlane& cut = instance->cutPlane;
    // The direction and the two fades are set up once. While the keep flag stands, later calls
    // only move the plane along the stored normal, even if the segments have turned since.
    if (!(cut.flags & INSTANCE_CUT_KEEP)) {
        const int32_t length = Math_Isqrt(ex * ex + ey * ey + ez * ez);
        // Both segments at one spot give no direction to cut along. The flags stay unset, so a
        // later call can try again.
        if (length <= 0)
            return;
        cut.normal = {int16_t(ex * 4096 / length), int16_t(ey * 4096 / length), int16_t(ez * 4096 / length)};
        const uint32_t colours[1] = {0x80FF};
        Fx_AddPlaneFade(instance, 12000, colours, 1, 2);
        Fx_AddPlaneFade(instance, 12000, colours, 1, 1);
        cut.flags = INSTANCE_CUT_KEEP | INSTANCE_CUT_ON | INSTANCE_CUT_VALID;
    }
    // The normal has length 4096, so the dot product is divided by that to give whole units. A
    // normal along x and a point at x 400 give -400.
    cut.distance = -(cut.normal.x * px + cut.normal.y * py + cut.normal.z * pz) / 4096;
}

void Monster_DrainBeam(Instance* monster, Instance* victim)
{
    const MonsterAttributes* attributes = Monster_Attributes(monster);
    if (!attributes || !victim)
        return;
    const bool player = victim == Game_GetTracker()->player;
    // A player model of 20 segments gives four to choose from, 14 to 17; for other victims every
    // segment can be the source.
    const int32_t count = SegmentCount(victim);
    // A player model of 16 segments or fewer has no body range to draw from: its chest.
    const MathVector from =
        player ? RandomSegment(victim, PLAYER_SEGMENT_CHEST, count - 16) : RandomSegment(victim, 0, count);
    const MathVector head = SegmentPosition(monster, attributes->headSegment);
    // One 48th of the way to the head. The division drops fractions, so a difference under 48 on
    // an axis gives no speed along it.
    const MathVector velocity{int16_t((head.x - from.x) / 48), int16_t((head.y - from.y) / 48),
                              int16_t((head.z - from.z) / 48)};
    const MathVector none{};
    Fx_EmitParticle(&from, &velocity, &none, 0, 0xFF6060, 24, 20, 0);
    // Only the player gets the arc, and drawing it advances the phase kept in the monster's
    // glowEnd.
    if (player)
        DrainArc(monster, victim, head);
}
