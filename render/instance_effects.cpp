/*
 * Draws what is laid over an instance's model: glows at or between its segments, and its triangles
 * clipped at a plane. Draw_InstanceGlowOf advances the cycle's clock, settles one colour and hands
 * it to the one- or two-segment glow, which projects segment origins and draws a halo there.
 * Draw_InstancePlaneFadeOf moves the vertices into the plane's own space before the clipping. Both
 * add to the caller's pool and share the GTE's registers, so a transform has to be loaded right
 * before the vertices that need it.
 */
#include "render/instance_effects.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "platform/api/gte.h"
#include "render/effects/fx_records.h"
#include "render/effects/primitives.h"
#include "render/effects/ribbons.h"
#include "engine/level/model.h"
#include "render/models.h"
#include "render/scene.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/translated/hasm_models.h"
#include "world/camera.h"

#include <algorithm>

namespace {

constexpr int32_t FULL = 4096;
constexpr uint32_t CLOCK_WRAP = 32000;
constexpr uint32_t SUBTRACTIVE = 0x01000000;
constexpr int32_t ENTRIES = 3072;

const Model* CurrentModel(const Instance* instance)
{
    const Object* object = instance->object;
    if (!object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return nullptr;
    return object->models.get()[instance->modelIndex];
}

const MathMatrix* SegmentMatrices(const Instance* instance)
{
    return HostPointerOf<MathMatrix>(instance->matrices.address);
}

void LoadTransform(const MathMatrix* matrix)
{
    Hasm_SetRotationMatrix(matrix);
    Hasm_SetTranslation(matrix);
}

void LoadV0(int32_t x, int32_t y, int32_t z)
{
    // x is masked so that the sign bits of a negative value do not spill into y, which shares the
    // register.
    Gte_WriteData((uint32_t(x) & 0xFFFF) | uint32_t(y) << 16, GTE_VXY0);
    Gte_WriteData(uint32_t(z), GTE_VZ0);
}

// Every vertex of each segment with vertices through a transform built from that segment's
// matrix, into out (s16 x, y, z a vertex) from MAC1-3 or IR1-3.
template <typename Build, typename Store>
void EachSegmentVertex(const Model* model, const MathMatrix* matrices, Build build, Store store)
{
    const ModelVertex* vertices = HostPointerOf<ModelVertex>(model->vertices.address);
    const ModelSegment* segments = model->segments;
    for (int32_t s = 0; segments && s < model->segmentCount; ++s) {
        const ModelSegment& segment = segments[s];
        if (segment.lastVertex == MODEL_SEGMENT_NO_VERTICES)
            continue;
        // build has to leave the segment's transform in the GTE, and store has to read each result
        // before the next vertex overwrites it. lastVertex is inclusive.
        build(matrices[s]);
        for (int32_t v = segment.firstVertex; v <= segment.lastVertex && v < model->vertexCount; ++v) {
            LoadV0(vertices[v].x, vertices[v].y, vertices[v].z);
            Gte_Execute(HASM_MVMVA_RT_V0_TR);
            store(s, v);
        }
    }
}

uint32_t ScaleColour(uint32_t colour, int32_t o)
{
    // Of the top byte only the subtractive bit survives. o is expected within 0 to 4096, or a
    // channel could run into the next; 0x804020 at 2048 gives 0x402010.
    uint32_t out = colour & SUBTRACTIVE;
    for (int k = 0; k < 3; ++k)
        out |= uint32_t(((colour >> (8 * k)) & 0xFF) * o >> 12) << (8 * k);
    return out;
}

uint32_t BlendCycle(uint32_t previous, uint32_t next, int32_t f)
{
    uint32_t out = 0;
    for (int k = 0; k < 3; ++k) {
        const int32_t a = int32_t((previous >> (8 * k)) & 0xFF), b = int32_t((next >> (8 * k)) & 0xFF);
        out |= uint32_t(std::clamp((a * (FULL - f) + b * f) >> 12, 0, 255)) << (8 * k);
    }
    return out | (previous & 0xFF000000);
}

} // namespace

uint8_t* Draw_InstanceGlowOf(Instance* instance, const MathMatrix*, PrimPool* pool, uint32_t* table,
                             FxColourCycle* cycle)
{
    FxColourCycle& glow = *cycle;
    const int32_t time = glow.header.time;
    // Null is returned only here, and the clock then stands still. Later exits return pool->next
    // even when nothing was added.
    if (!(instance->flags & INSTANCE_DRAWN))
        return nullptr;
    const GameTracker* tracker = Game_GetTracker();
    uint32_t clock = (glow.clock + uint32_t(std::max(tracker->frameMilliseconds, 0))) % CLOCK_WRAP;
    const int32_t n = glow.colourCount, p = glow.perColour;
    // A time per colour of 0 does not cycle.
    if (n >= 2 && p > 0 && glow.colours) {
        clock %= uint32_t(n * p);
        // With three colours of 100 ms each, clock 250 gives k 2 and a blend from colour 1 to
        // colour 2. At k 0 the blend starts from the last colour, which closes the circle.
        const int32_t k = int32_t(clock / uint32_t(p)) % n;
        const int32_t previous = (k ? k : n) - 1;
        int32_t f = int32_t(clock % uint32_t(p + 1)) * FULL / p;
        if (f >= FULL)
            f = 0;
        glow.colour = BlendCycle(glow.colours[previous], glow.colours[k], f);
    }
    glow.clock = clock;
    if (!instance->matrices || !instance->oldMatrices)
        return pool->next;

    uint32_t colour = glow.colour;
    // -1 leaves the colour unscaled. Outside a shift the instance's own fade goes first, then
    // fading in by the clock, then fading out by time; a negative time rules out the last two.
    // Time 5 with fadeOut 20 gives 1024, a quarter of full strength.
    int32_t o = -1;
    if (tracker->shiftProgress == SHIFT_PROGRESS_IDLE) {
        if (instance->fade != 0)
            o = FULL - instance->fade;
        else if (time >= 0 && int32_t(clock) < glow.fadeIn && glow.fadeIn > 0)
            o = int32_t(clock) * FULL / glow.fadeIn;
        else if (time >= 0 && time < glow.fadeOut)
            o = time * FULL / glow.fadeOut;
    } else {
        o = FULL - Instance_GetPlaneFade(instance);
    }
    if (o >= 0)
        colour = ScaleColour(colour, o);

    if (glow.segmentCount == 1) {
        pool->next = Draw_SegmentGlow(instance, glow.firstSegment, pool, table, colour, glow.size, glow.size2);
    } else {
        // Pairs form a chain: first segment 4, count 3 and span 1 draw 4-5 and 5-6. A count of 0
        // draws nothing.
        for (int32_t i = glow.firstSegment; i <= glow.firstSegment + glow.segmentCount - 2; ++i)
            pool->next = Draw_TwoSegmentGlow(instance, i, i + glow.segmentSpan, pool, table, colour, glow.size2);
    }
    return pool->next;
}

void Draw_InstancePlaneFadeOf(Instance* instance, const MathMatrix* viewMatrix, uint8_t* workBuffer, PrimPool* pool,
                              uint32_t* table, const FxPlaneFade* fade)
{
    const int32_t kind = fade->header.kind;
    const bool own = kind == 0;
    const MathVector n =
        own ? MathVector{fade->normal[0], fade->normal[1], fade->normal[2]} : instance->cutPlane.normal;
    const int32_t d = own ? fade->distance : instance->cutPlane.distance;
    // The plane's point nearest the origin, for a normal in 4096ths: (0, 0, 4096) with distance
    // -300 gives (0, 0, 300).
    const MathVector point = {int16_t(-(n.x * d >> 12)), int16_t(-(n.y * d >> 12)), int16_t(-(n.z * d >> 12))};
    MathMatrix plane{}, inverse{}, out{};
    Draw_MatrixFromNormal(&plane, &n, &point);
    Draw_InvertTransform(&inverse, &plane);
    // The vertices will be in plane space, so out has to lead back from there. Kind 2 stops at the
    // inverse; the others go on through the view matrix.
    if (kind == 2)
        Draw_InvertTransform(&out, &plane);
    else
        Hasm_ComposeTransform(viewMatrix, &inverse, &out);
    const Model* model = CurrentModel(instance);
    if (!instance->matrices || !model || !Model_IsDrawable(model))
        return;
    // Each vertex takes four int16, the last left unwritten, so the work buffer needs 8 bytes for
    // each model vertex.
    auto* vertices = reinterpret_cast<int16_t*>(workBuffer);
    EachSegmentVertex(
        model, SegmentMatrices(instance),
        [&](const MathMatrix& segment) {
            MathMatrix t{};
            Hasm_ComposeTransform(&plane, &segment, &t);
            LoadTransform(&t);
        },
        [&](int32_t, int32_t v) {
            for (int a = 0; a < 3; ++a)
                vertices[4 * v + a] = int16_t(Gte_ReadData(GTE_MAC1 + a));
        });
    g_HasmModel.keepSide = 0;
    pool->next = Draw_ClipTrianglesAtPlane(model, vertices, &out, pool, table, fade->colour, kind);
}

int32_t Draw_SegmentScreenPoint(const Instance* instance, const MathMatrix* viewMatrix, int32_t segment,
                                uint32_t* screenXY)
{
    MathMatrix c{};
    // Expects matrices and a valid segment, which both glow functions establish through
    // HasSegment.
    Hasm_ComposeTransform(viewMatrix, &SegmentMatrices(instance)[segment], &c);
    LoadTransform(&c);
    LoadV0(0, 0, 0);
    Gte_Execute(HASM_RTPS);
    *screenXY = Gte_ReadData(GTE_SXY2);
    // A quarter of the view depth, less 20. Depth 400 gives 80, from which Draw_SegmentGlow gets
    // back 400 as the halo's depth and takes table entry 110.
    return int32_t(Gte_ReadData(GTE_SZ3) >> 2) - 20;
}

namespace {

bool HasSegment(const Instance* instance, int32_t segment)
{
    const Model* model = CurrentModel(instance);
    return instance->matrices && model && segment >= 0 && segment < model->segmentCount;
}

HaloPoint PointOf(uint32_t xy)
{
    // The halves go through int16 so that points left of or above the screen stay negative.
    return {int16_t(xy & 0xFFFF), int16_t(xy >> 16), 0};
}

} // namespace

uint8_t* Draw_SegmentGlow(const Instance* instance, int32_t segment, PrimPool* pool, uint32_t* table, uint32_t colour,
                          int32_t size1, int32_t size2)
{
    if (!HasSegment(instance, segment))
        return pool->next;
    uint32_t xy = 0;
    const int32_t z = Draw_SegmentScreenPoint(instance, Draw_CameraDrawMatrix(Camera_GetState()), segment, &xy);
    if (z * 4 + 80 > 0 && z + 30 < ENTRIES) {
        HaloPoint centre = PointOf(xy);
        // 2048 clock units make one full turn, so the angle wraps without a jump.
        const int32_t angle = int32_t(Game_GetTracker()->gameClock & 0x7FF) * 2;
        Draw_GlowHalo(&centre, z * 4 + 80, pool, table, z + 30, colour, size1, size2, angle);
    }
    return pool->next;
}

uint8_t* Draw_TwoSegmentGlow(const Instance* instance, int32_t segmentA, int32_t segmentB, PrimPool* pool,
                             uint32_t* table, uint32_t colour, int32_t size)
{
    if (!HasSegment(instance, segmentA) || !HasSegment(instance, segmentB))
        return pool->next;
    const MathMatrix* view = Draw_CameraDrawMatrix(Camera_GetState());
    uint32_t a = 0, b = 0;
    const int32_t zA = Draw_SegmentScreenPoint(instance, view, segmentA, &a);
    const int32_t zB = Draw_SegmentScreenPoint(instance, view, segmentB, &b);
    // The farther end picks the table entry, and the pair is dropped only when that end too has no
    // depth in front of the camera, or when the entry would pass the table's end.
    const int32_t m = std::max(zA, zB);
    if (m + 20 <= 0 || m + 30 >= ENTRIES)
        return pool->next;
    const HaloPoint pa = PointOf(a), pb = PointOf(b);
    const int32_t dx = pb.x - pa.x, dy = pb.y - pa.y;
    const int32_t length = Math_ApproxLength2D(dx, dy);
    const int32_t angle = Gte_Atan2(dy, -dx) & 0xFFF;
    HaloPoint centre = {(pa.x + pb.x) * 2 / 4, (pa.y + pb.y) * 2 / 4, 0};
    // The first size grows with the screen distance, so the halo stretches as the segments move
    // apart. Points (100, 50) and (140, 80) give centre (120, 65) and a length of about 50.
    Draw_GlowHalo(&centre, ((m + zB + 40) / 2) * 4, pool, table, m + 30, colour, size + length, size, angle);
    return pool->next;
}

void Draw_ScaleVectorWide(MathVector* vector)
{
    // 8 / 5 equals 512 / 320, so 100 becomes 160. Components above 20479 no longer fit in 16 bits
    // after scaling.
    vector->x = int16_t(vector->x * 8 / 5);
    vector->y = int16_t(vector->y * 8 / 5);
    vector->z = int16_t(vector->z * 8 / 5);
}

void Draw_ForgetInstance(Instance* instance)
{
    // The glow's clock and colour live in the caller's cycle, not here, so only the blade effect
    // has to be told.
    Fx_ForgetBladeInstance(instance);
}
