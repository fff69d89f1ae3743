/*
 * Splits an instance's current model into triangle shards and moves them on each step.
 * Fx_ShatterInstance and Fx_ShatterByModel are the ways in; both reach Fx_Shatter, which picks one
 * of two splits. Each split runs Prepare first, since it fills the shared vertex buffers and loads
 * the light matrix that Fill and Fx_ShardColour depend on, then places a matrix for each group and
 * calls Fill for the chosen faces. Fill queues each shard in the tracker's 3D list with a process
 * function, by default Fx_ProcessShard, which takes over the motion.
 */
#include "render/effects/shatter.h"
#include "engine/core/engine_log.h"

#include "engine/core/fixed_math.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/core/random.h"
#include "engine/sound/sound.h"
#include "platform/api/gte.h"
#include "render/effects.h"
#include "render/effects/fx_packets.h"
#include "render/effects/instance_effect_calls.h"
#include "render/lighting.h"
#include "engine/level/model.h"
#include "render/model_normals.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"

#include <algorithm>
#include <array>
#include <cstdlib>

namespace {

constexpr uint32_t OBJECT_LARGE_FLOOR = 0x200; // the large split's pieces may rest at the saved height
// Only a z of -32768 lies below this, so the floor test in Fx_ProcessShard as good as never stops
// such a piece.
constexpr int16_t NO_FLOOR = -32767;
constexpr int32_t SMALL_GROUPS = 4;
constexpr int32_t UNSET = -1;

// One group of shards: the matrix they share and the velocity they start from, before each shard's
// own jitter and the caller's offset.
struct Piece {
    FxMatrix* matrix;
    int32_t v[3];
};

// What both splits share: the model, its world vertices relative to the centre, the settings.
struct Shatter {
    Instance* instance;
    const Model* model;
    const ModelFace* faces;
    // Stride of the face loops; must stay at 1 or more or the loops would not end.
    int32_t faceStep;
    MathLongVector centre;
    // Null selects the built-in speeds, jitter, spin, fall and life.
    const ShatterSettings* settings;
    FxTracker* tracker;
    FxPrimProcess* process;
    int32_t flags;
    const MathVector* offset;
};

// World vertices, four values each with x, y, z in the first three, and the segment of each
// vertex. The next shatter overwrites them, so one split must finish before another starts.
struct ShatterBuffers {
    std::array<int16_t, MODEL_MAX_VERTICES * 4> vertices;
    std::array<int32_t, MODEL_MAX_VERTICES> segments;
};
ShatterBuffers s_buffers;

const int16_t* Vertex(int32_t i)
{
    return &s_buffers.vertices[size_t(i) * 4];
}

// Checks the model, then fills the buffers, the centre, the light matrix and the face stride. On
// false nothing has been taken from the tracker and the caller just returns.
bool Prepare(Shatter& s)
{
    const Object* object = s.instance->object;
    if (!object || !object->models || s.instance->modelIndex < 0 || s.instance->modelIndex >= object->modelCount)
        return false;
    s.model = object->models[s.instance->modelIndex];
    if (!s.model || !s.model->faces || !s.instance->matrices)
        return false;
    if (s.model->vertexCount > MODEL_MAX_VERTICES) {
        EngineLog_Print(LOG_SHATTER, "a model of %d vertices is more than the %d a shatter holds", s.model->vertexCount,
                        MODEL_MAX_VERTICES);
        return false;
    }
    s.faces = s.model->faces;
    Draw_ModelWorldVertices(s.instance, s_buffers.vertices.data(), s_buffers.segments.data(), &s.centre);
    MathMatrix light;
    Light_SetColourMatrix(s.instance, 2048, &light);
    // The segment's rotation is applied to a normal before the light, so all faces are lit as if
    // they belonged to this one segment.
    if (const MathMatrix* segment = Fx_SegmentMatrix(s.instance, s.instance->lightSegment)) {
        MathMatrix turned;
        Hasm_MatrixMultiply(&light, segment, &turned);
        light = turned;
    }
    Hasm_SetLightMatrix(&light);
    s.faceStep = 1;
    // With 100 faces and a divisor of 30 the step is 100 / 30 + 1 = 4, so faces 0, 4, ... 96 give
    // 25 shards. A negative divisor can bring the step to 0 or less, which the clamp below turns
    // into 1.
    if (s.settings && s.settings->faceDivisor != 0)
        s.faceStep = s.model->faceCount / s.settings->faceDivisor + 1;
    if (s.faceStep < 1)
        s.faceStep = 1;
    return true;
}

// Entries past the model's vertex count were not written for this model, so a face that refers to
// one is skipped.
bool FaceVertices(const Shatter& s, const ModelFace& face)
{
    return face.vertex[0] < s.model->vertexCount && face.vertex[1] < s.model->vertexCount &&
           face.vertex[2] < s.model->vertexCount;
}

// A taken matrix, a random one of those taken when none is free, or null for the first.
FxMatrix* GroupMatrix(const Shatter& s, FxMatrix* const* taken, int32_t count)
{
    if (FxMatrix* m = Fx_TakeMatrix(s.tracker))
        return m;
    // The zero test comes first: it keeps the modulo from dividing by zero and tells the caller
    // that there is no group to share.
    return count == 0 ? nullptr : taken[Random_Next() % count];
}

void SetMatrix(FxMatrix* m, int32_t x, int32_t y, int32_t z)
{
    Math_SetIdentity(&m->matrix);
    m->matrix.t = {x, y, z};
}

// Builds one shard from a face. The group's matrix must already be placed, because its translation
// becomes the shard's position. With no primitive to be had this face is dropped and the split
// goes on.
void Fill(const Shatter& s, const ModelFace& face, const Piece& group, bool small)
{
    FxPrim* prim = Fx_TakePrim(s.tracker);
    if (!prim)
        return;
    const MathMatrix& G = group.matrix->matrix;
    prim->x = int16_t(G.t[0]);
    prim->y = int16_t(G.t[1]);
    prim->z = int16_t(G.t[2]);
    // Vertices are relative to the model's centre but must become relative to the matrix. With the
    // centre at x 1000, the matrix at 1048 and a vertex at 60, d is 48 and the stored x is 12:
    // 1048 + 12 is again 1060, so the face starts exactly where it stood.
    const int32_t d[3] = {G.t[0] - s.centre.x, G.t[1] - s.centre.y, G.t[2] - s.centre.z};
    FxVertex* out[3] = {&prim->v0, &prim->v1, &prim->v2};
    for (int k = 0; k < 3; ++k) {
        const int16_t* v = Vertex(face.vertex[k]);
        *out[k] = {int16_t(v[0] - d[0]), int16_t(v[1] - d[1]), int16_t(v[2] - d[2]), 0};
    }
    prim->matrix = group.matrix;
    const bool textured = (face.flags & FACE_TEXTURED) != 0;
    if (textured) {
        prim->flags = FXP_TEXTURED;
        prim->texture = static_cast<const uint8_t*>(face.texture.get());
    }
    if (s.flags & SHATTER_UNLIT) {
        // An untextured face holds its colour word in the field where a textured one refers to its
        // texture.
        const uint32_t word =
            textured ? reinterpret_cast<const PolygonTexture*>(prim->texture)->colour : face.texture.address;
        prim->colour = (word & 0x03FFFFFF) | (textured ? FX_CODE_TEXTURED_TRIANGLE : FX_CODE_FLAT_TRIANGLE) << 24;
    } else {
        prim->colour = Fx_ShardColour(&face);
    }
    prim->process = s.process ? s.process : Fx_ProcessShard;
    int32_t v[3] = {group.v[0], group.v[1], group.v[2]};
    // Each shard draws its own jitter, so shards of one group drift apart. A jitter of 5 adds -5
    // to 4; zero is skipped because it would be a modulo by zero.
    for (int32_t& c : v) {
        if (s.settings) {
            const int32_t j = s.settings->jitter;
            if (j != 0)
                c += Random_Next() % (2 * j) - j;
        } else {
            c += Random_Next() % 8 - 4;
        }
    }
    if (s.offset) {
        v[0] += s.offset->x;
        v[1] += s.offset->y;
        v[2] += s.offset->z;
    }
    prim->vx = int16_t(v[0]);
    prim->vy = int16_t(v[1]);
    prim->vz = int16_t(v[2]);
    prim->ax = prim->ay = 0;
    if (s.settings) {
        const int32_t spin = s.settings->spinRange;
        prim->v3.w = int16_t(spin != 0 ? Random_Next() % (2 * spin) - spin : 0);
        prim->az = s.settings->fall;
        prim->life = int16_t(s.settings->life);
    } else {
        // With the small split's rise of 100 and no jitter or offset, a fall of 8 a step lifts a
        // shard for 12 steps to 576 units, and it is back at its starting height after 24 of its
        // 32 steps.
        prim->az = -8;
        prim->v3.w = int16_t(Random_Next() % 8 - 4);
        prim->life = 32;
    }
    // The floor height travels in v0.w and the spin in v3.w. The vertex assignments above clear
    // v0.w, so the floor has to be written after them.
    if (s.flags & SHATTER_NO_FLOOR) {
        prim->v0.w = NO_FLOOR;
    } else if (small) {
        prim->v0.w = int16_t(s.instance->position.z - s.model->boundingRadius);
    } else {
        // The saved height serves only if the object asks for it and the piece is not already
        // below it. With a saved z of 1000, g is 950: a piece at 1200 may fall to 950, while one
        // at 900 gets 850, as a floor above it would stop it at once.
        const int32_t g = s.instance->savedZ[0] - 50;
        prim->v0.w = int16_t(prim->z < g || !(s.instance->object->flags & OBJECT_LARGE_FLOOR) ? prim->z - 50 : g);
    }
    Fx_AddPrimToList(&s.tracker->list3D, prim);
}

} // namespace

// Lights the face's normal with whatever light matrix is loaded, so Prepare or an equal setup must
// come first.
uint32_t Fx_ShardColour(const ModelFace* face)
{
    const bool textured = (face->flags & FACE_TEXTURED) != 0;
    const uint32_t word =
        textured ? static_cast<const PolygonTexture*>(face->texture.get())->colour : face->texture.address;
    uint32_t colour = word;
    if (!(face->flags & FACE_UNLIT)) {
        const ModelNormal& n = g_ModelNormalTable[face->normal % MODEL_NORMAL_COUNT];
        Gte_WriteData(Fx_XY(n.x, n.y), GTE_VXY0);
        Gte_WriteData(uint32_t(int32_t(n.z)), GTE_VZ0);
        Gte_WriteData(word, GTE_RGBC);
        // IR0 is the depth cue factor of NCDS; zero keeps the far colour out of the result.
        Gte_WriteData(0, GTE_IR0);
        Gte_Execute(HASM_NCDS);
        colour = Gte_ReadData(GTE_RGB2);
    }
    // The two low bits of the code byte come from the stored word, not from the lit result, so the
    // face keeps its drawing mode.
    return (colour & 0xFFFFFF) | (word & 0x03000000) |
           (textured ? FX_CODE_TEXTURED_TRIANGLE : FX_CODE_FLAT_TRIANGLE) << 24;
}

// Groups 0 to 3 fly toward +x, -x, +y and -y. All four matrices are placed before the first shard
// is built.
void Fx_ShatterSmall(Instance* instance, const MathVector* velocityOffset, const ShatterSettings* settings,
                     FxTracker* tracker, FxPrimProcess* process, int32_t flags)
{
    Shatter s{instance, nullptr, nullptr, 1, {}, settings, tracker, process, flags, velocityOffset};
    if (!Prepare(s))
        return;
    std::array<Piece, SMALL_GROUPS> groups{};
    // A speed of 40 with a spread of 10 gives m = 20 and h = 30, so the outward speed is 30 to 49,
    // negated for the opposite group.
    if (settings && settings->spread != 0) {
        const int32_t sp = settings->spread;
        const int32_t m = 2 * sp, h = settings->speed - sp, r = settings->rise - sp;
        groups[0].v[0] = Random_Next() % m + h;
        groups[1].v[0] = -(Random_Next() % m + h);
        groups[2].v[1] = Random_Next() % m + h;
        groups[3].v[1] = -(Random_Next() % m + h);
        for (Piece& g : groups)
            g.v[2] = Random_Next() % m + r;
    } else if (settings) {
        const int32_t speed = settings->speed, rise = settings->rise;
        groups[0] = {nullptr, {speed, 0, rise}};
        groups[1] = {nullptr, {-speed, 0, rise}};
        groups[2] = {nullptr, {0, speed, rise}};
        groups[3] = {nullptr, {0, -speed, rise}};
    } else {
        groups[0].v[0] = Random_Next() % 8 + 11;
        groups[1].v[0] = Random_Next() % 8 - 19;
        groups[2].v[1] = Random_Next() % 8 + 11;
        groups[3].v[1] = Random_Next() % 8 - 19;
        for (Piece& g : groups)
            g.v[2] = 100;
    }
    std::array<FxMatrix*, SMALL_GROUPS> taken{};
    for (int32_t i = 0; i < SMALL_GROUPS; ++i) {
        // Later groups may share an earlier matrix, but a failure for the first group ends the
        // shatter before any shard exists.
        taken[i] = groups[i].matrix = GroupMatrix(s, taken.data(), i);
        if (!taken[i])
            return;
        // The pivot lies four times the velocity out from the centre, 60 units for a speed of 15.
        // A shared matrix keeps the last group's place, which does no harm because Fill reads it
        // only later.
        SetMatrix(taken[i], s.centre.x + 4 * groups[i].v[0], s.centre.y + 4 * groups[i].v[1], s.centre.z);
    }
    for (int32_t f = 0; f < s.model->faceCount; f += s.faceStep) {
        const ModelFace& face = s.faces[f];
        if (!FaceVertices(s, face))
            continue;
        const int16_t *A = Vertex(face.vertex[0]), *B = Vertex(face.vertex[1]), *C = Vertex(face.vertex[2]);
        const int32_t a = (A[0] + B[0] + C[0]) / 3;
        const int32_t b = (A[1] + B[1] + C[1]) / 3;
        // The longer axis of the face's middle decides: (-30, 12) goes to group 1. Equal lengths
        // go to y, so (20, -20) goes to group 3, as does a face at the very centre.
        const int32_t group = std::abs(a) > std::abs(b) ? (a >= 1 ? 0 : 1) : (b >= 1 ? 2 : 3);
        Fill(s, face, groups[group], true);
    }
}

// Groups are opened as the faces reach new segments, and map remembers the group of each segment
// so that its later faces follow.
void Fx_ShatterLarge(Instance* instance, const MathVector* velocityOffset, const ShatterSettings* settings,
                     FxTracker* tracker, FxPrimProcess* process, int32_t flags)
{
    Shatter s{instance, nullptr, nullptr, 1, {}, settings, tracker, process, flags, velocityOffset};
    if (!Prepare(s))
        return;
    std::array<int32_t, SHATTER_SEGMENT_MAP> map;
    map.fill(UNSET);
    std::array<Piece, SHATTER_MAX_GROUPS> groups{};
    int32_t count = 0;
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    for (int32_t f = 0; f < s.model->faceCount; f += s.faceStep) {
        const ModelFace& face = s.faces[f];
        if (!FaceVertices(s, face))
            continue;
        // A face that spans segments goes with the lowest numbered one.
        const int32_t segment = std::min({s_buffers.segments[face.vertex[0]], s_buffers.segments[face.vertex[1]],
                                          s_buffers.segments[face.vertex[2]]});
        if (segment < 0 || segment >= s.model->segmentCount)
            continue;
        // Segments past the map join a random group, as do those past the group limit.
        int32_t group = segment < SHATTER_SEGMENT_MAP ? map[segment] : (count > 0 ? Random_Next() % count : UNSET);
        if (group == UNSET) {
            FxMatrix* m = count < SHATTER_MAX_GROUPS ? Fx_TakeMatrix(tracker) : nullptr;
            if (m) {
                const MathMatrix& seg = matrices[segment];
                // Direction from the model's centre to the segment's origin, scaled so that 4096
                // is one: a u.x of 2048 with a speed of 40 gives 20.
                MathVector u = {int16_t(seg.t[0] - s.centre.x), int16_t(seg.t[1] - s.centre.y),
                                int16_t(seg.t[2] - s.centre.z)};
                Math_NormaliseApprox(&u);
                int32_t v[3];
                if (settings && settings->spread != 0) {
                    const int32_t sp = settings->spread, m2 = 2 * sp;
                    v[0] = u.x * (Random_Next() % m2 + settings->speed - sp) >> 12;
                    v[1] = u.y * (Random_Next() % m2 + settings->speed - sp) >> 12;
                    v[2] = u.z * (Random_Next() % m2 + settings->rise - sp) >> 12;
                } else if (settings) {
                    v[0] = u.x * settings->speed >> 12;
                    v[1] = u.y * settings->speed >> 12;
                    v[2] = u.z * settings->rise >> 12;
                } else {
                    v[0] = u.x * (Random_Next() % 8 + 26) >> 12;
                    v[1] = u.y * (Random_Next() % 8 + 26) >> 12;
                    v[2] = u.z * (Random_Next() % 8 + 46) >> 12;
                }
                // Segments below the centre would start downward; they get no vertical speed
                // instead.
                groups[count] = {m, {v[0], v[1], std::max(v[2], 0)}};
                group = count++;
            } else if (count == 0) {
                return; // no matrix at all: nothing breaks
            } else {
                group = Random_Next() % count;
            }
            // Stored for a borrowed group too, otherwise each face of the segment would draw a new
            // random group.
            if (segment < SHATTER_SEGMENT_MAP)
                map[segment] = group;
        }
        const MathMatrix& seg = matrices[segment];
        // Set again for each face because segments can share a matrix. Shards already built keep
        // their own copy of the position, and the new one is measured from its own segment.
        SetMatrix(groups[group].matrix, seg.t[0], seg.t[1], seg.t[2]);
        Fill(s, face, groups[group], false);
    }
}

void Fx_Shatter(Instance* instance, const ShatterSettings* settings, FxTracker* tracker, FxPrimProcess* process,
                int32_t flags, const MathVector* velocityOffset)
{
    const Object* object = instance->object;
    // Prepare repeats these checks, but the segment count is read here before either split runs.
    if (!object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return;
    const Model* model = object->models[instance->modelIndex];
    if (!model)
        return;
    if (model->segmentCount < 4 || (flags & SHATTER_SMALL))
        Fx_ShatterSmall(instance, velocityOffset, settings, tracker, process, flags);
    else
        Fx_ShatterLarge(instance, velocityOffset, settings, tracker, process, flags);
}

// Moves one shard by a step. A stopped shard only ages, though others of its group can still turn
// the shared matrix.
void Fx_ProcessShard(FxPrim* prim, FxTracker* tracker)
{
    if (!Fx_AgePrim(prim, tracker))
        return;
    if (prim->flags & FXP_STOPPED)
        return;
    const int32_t t = Game_GetTracker()->frameTimeMultiplier;
    // Velocity changes before position, and 4096 is a whole step: with vz 100 and az -8 the shard
    // rises 92; at 2048 vz becomes 96 and it rises 48.
    prim->vx = int16_t(prim->vx + (prim->ax * t >> 12));
    prim->vy = int16_t(prim->vy + (prim->ay * t >> 12));
    prim->vz = int16_t(prim->vz + (prim->az * t >> 12));
    prim->x = int16_t(prim->x + (prim->vx * t >> 12));
    prim->y = int16_t(prim->y + (prim->vy * t >> 12));
    prim->z = int16_t(prim->z + (prim->vz * t >> 12));
    // Landing puts the shard on the floor and cuts its life to 6, so it lies there briefly.
    if (prim->z < prim->v0.w) {
        prim->z = prim->v0.w;
        prim->life = 6;
        prim->flags |= FXP_STOPPED;
    }
    const int32_t spin = prim->v3.w;
    if (spin != 0 && prim->matrix) {
        MathMatrix& G = prim->matrix->matrix;
        // The first column is the matrix's own x axis, so this is a turn about that axis. Each
        // shard in flight adds its own spin to the shared matrix.
        const MathVector angles = {int16_t(spin * G.m[0][0] >> 12), int16_t(spin * G.m[1][0] >> 12),
                                   int16_t(spin * G.m[2][0] >> 12)};
        MathMatrix R;
        Hasm_RotationMatrixFromAnglesAlt(&angles, &R);
        Hasm_MatrixMultiplyInPlace(&R, &G);
    }
}

// The engine's entry points.

void Fx_ShatterInstance(Instance* instance, int32_t, void*, int32_t, int32_t parameter, Object*, void*,
                        FxPrimProcess* process, int32_t flags)
{
    if (!instance || !Mem_IsValidBlock(instance->object.get()))
        return;
    const ShatterSettings* settings = HostPointerOf<const ShatterSettings>(uint32_t(parameter));
    // The sound starts before the tracker is fetched, so it plays even if no shard can be made.
    if (settings) {
        flags |= settings->flags;
        if (settings->sound != 0)
            Sound_PlayUi(settings->sound);
    }
    FxTracker* tracker = Fx_GetTracker();
    if (tracker)
        Fx_Shatter(instance, settings, tracker, process, flags, nullptr);
}

// Breaks the model with the built-in settings and default process; the vector is added to the
// velocity of each shard.
void Fx_ShatterByModel(Instance* instance, int32_t, const MathVector* vector, int32_t, Object*, void*, void*)
{
    if (!instance || !Mem_IsValidBlock(instance->object.get()))
        return;
    FxTracker* tracker = Fx_GetTracker();
    if (tracker)
        Fx_Shatter(instance, nullptr, tracker, nullptr, 0, vector);
}

void Fx_ProcessDeathShard(FxPrim* prim, FxTracker* tracker)
{
    if (!Fx_AgePrim(prim, tracker))
        return;
    Fx_MovePrim(prim);
    // The first shard to find the flag clear sets it, so a shared matrix turns at most once until
    // it is cleared, and not at all if that shard has no spin.
    if (prim->matrix && !(prim->matrix->flags & FXM_UPDATED)) {
        prim->matrix->flags |= FXM_UPDATED;
        if (prim->flags & FXP_SPIN)
            Fx_SpinMatrix(prim);
    }
}
