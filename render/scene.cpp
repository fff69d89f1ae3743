/*
 * Draws the instances standing in a unit and prepares what they need for the frame.
 * Draw_UnitInstances hands each candidate to Draw_Instance, which culls it, animates its UV set,
 * sets its lights and then builds polygons through the plain model path or the cut-plane path.
 * Draw_SetCameraMatrix has to run first, because both paths and the view test read what the camera
 * holds for this frame. The steps pass data through shared state: g_Scene.workArea is reused for
 * one instance after another, g_HasmModel carries the fade, and the coprocessor keeps the last
 * loaded matrices and IR0. Reordering calls can therefore change a result without any argument
 * changing.
 */
#include "render/scene.h"

#include "engine/core/fixed_math.h"
#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/stream_units.h"
#include "engine/level/warp_gates.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/api/gte.h"
#include "render/lighting.h"
#include "engine/level/model.h"
#include "render/model_normals.h"
#include "render/models.h"
#include "engine/core/translated/hasm_frame.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "render/translated/hasm_models.h"
#include "world/camera.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

SceneState g_Scene;

namespace {

// One in 4.12; the two weights of the fog blend add up to it.
constexpr int32_t FULL = 4096;
constexpr uint32_t INSTANCE_OWN_UV_COUNTER = 0x80;
constexpr uint32_t INSTANCE2_NO_PLANE_PATH = 0x800000;
constexpr uint32_t INSTANCE2_GROUND_SHADOW = 0x40;
// Any one of these three bits is enough to send an instance down the plane path.
constexpr uint16_t CUT_PLANE_PATH = INSTANCE_CUT_ON | INSTANCE_CUT_VALID | INSTANCE_CUT_KEEP;
constexpr uint32_t OBJECT_DRAWN_CLIPPED = 0x2000;
constexpr uint32_t OBJECT_NO_CENTRE_CUE = 0x1000;
constexpr int16_t STREAM_FLAG_WARP_UNIT = 0x1;
constexpr uint32_t POLYGON_ROOM = 48; // bytes reserved a polygon
constexpr uint32_t TEXTURE_PACKET_ROOM = 96;
constexpr int32_t LAST_ENTRY = 3071;
constexpr uint32_t GPU_COPY_VRAM = 0x80000000;
constexpr uint32_t GPU_FLUSH = 0x01000000;
constexpr uint32_t FOG_FLOOR_GREY = 0x707070;
// Clears bits 31, 15 and 12. It is applied only when bit 15 is set, so 0x80009000 becomes 0 and
// the model is drawn, while 0x80000000 alone stays as it is and stops it.
constexpr uint32_t CLIP_MASKED = 0x7FFF6FFF;
constexpr uint32_t CLIP_SOME_OFF = 0x8000;
constexpr uint32_t CLIP_ALLOWED = 0x1000;
constexpr int32_t NEAR_FADE_LIMIT = 4094;
constexpr int32_t CENTRE_CUE_LIMIT = 4090;

// Scratchpad layout of a small model's buffers: words from 32 on, 224 of them.
constexpr uint32_t SCRATCH_WORDS = 224;
// The scratch pointer is set 32 words before the small-model area, so index 32 is the first word
// that may be written.
constexpr uint32_t SCRATCH_FIRST_WORD = 32;

void LoadV0(int32_t x, int32_t y, int32_t z)
{
    // The mask keeps the sign bits of a negative x out of y, which shares the word. Each component
    // is cut to 16 bits, so callers must pass values in that range.
    Gte_WriteData((uint32_t(x) & 0xFFFF) | uint32_t(y) << 16, GTE_VXY0);
    Gte_WriteData(uint32_t(z), GTE_VZ0);
}

MathLongVector ReadMac()
{
    return {int32_t(Gte_ReadData(GTE_MAC1)), int32_t(Gte_ReadData(GTE_MAC2)), int32_t(Gte_ReadData(GTE_MAC3))};
}

// Rotation x v, shifted, with the matrix loaded.
MathLongVector RotateByMatrix(const MathMatrix* matrix, int32_t x, int32_t y, int32_t z)
{
    // The matrix stays in the rotation registers afterwards; code that needs another one must load
    // it again after this call.
    Hasm_SetRotationMatrix(matrix);
    LoadV0(x, y, z);
    Gte_Execute(HASM_MVMVA_RT_V0);
    return ReadMac();
}

void ScaleRow(MathMatrix* matrix, int row, int32_t factor)
{
    // The factor is 4.12, so 4096 changes nothing and 2048 turns 2560 into 1280. The shift rounds
    // down, and the product must still fit 16 bits.
    for (int16_t& e : matrix->m[row])
        e = int16_t(e * factor >> 12);
}

const MathMatrix* SegmentMatrices(const Instance* instance)
{
    return HostPointerOf<MathMatrix>(instance->matrices.address);
}

const Model* CurrentModel(const Instance* instance)
{
    // A refused object has its model count set to 0 by the load check, so the range test here also
    // turns those away with null.
    const Object* object = instance->object;
    if (!object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return nullptr;
    return object->models.get()[instance->modelIndex];
}

void MarkCulled(Instance* instance)
{
    instance->flags &= ~INSTANCE_DRAWN;
}

void LoadTranslation(const MathMatrix* matrix)
{
    // Loads the rotation as well, so that the next transform with translation, or RTPS, sees the
    // whole matrix.
    Hasm_SetRotationMatrix(matrix);
    Hasm_SetTranslation(matrix);
}

// Draws an instance cut by a plane. Its vertices are first brought into the plane's own space,
// where z is the signed distance from the plane, and the polygon step then takes them to the
// screen with the camera matrix combined with the inverse plane matrix.
void DrawPlanePath(Instance* instance, CameraState* camera, const Model* model, PrimPool* pool, uint32_t* table)
{
    // As on the model path: only a model the load check took fits the work area.
    if (!instance->matrices || !Model_IsDrawable(model))
        return;
    const InstanceCutPlane& cut = instance->cutPlane;
    const MathVector n = cut.normal;
    // The point of the plane nearest the origin, which is minus the normal times the distance.
    // With normal (0, 0, 4096) and distance 100 it is (0, 0, -100), so a vertex at z -100 gets
    // plane z 0.
    const MathVector point = {int16_t(-(n.x * cut.distance >> 12)), int16_t(-(n.y * cut.distance >> 12)),
                              int16_t(-(n.z * cut.distance >> 12))};
    // Zeroed because Draw_InvertTransform reads the scaled field of the plane matrix.
    MathMatrix plane{}, inverse{}, toView{};
    Draw_MatrixFromNormal(&plane, &n, &point);
    Draw_InvertTransform(&inverse, &plane);
    Hasm_ComposeTransform(Draw_CameraDrawMatrix(camera), &inverse, &toView);
    MathMatrix light{};
    Light_SetColourMatrix(instance, 2048, &light);
    // Must be set before Draw_InstanceModelPlane, which reads it as its blend weight and to choose
    // the lighting command.
    g_HasmModel.currentFade = Instance_GetPlaneFade(instance);
    uint8_t* work = g_Scene.workArea.data();
    // Positions take 8 bytes a vertex up to byte 4224 and colours 4 bytes from there on, which
    // gives both parts room for 528 vertices.
    Draw_InstanceModelPlane(HostPointerOf<ModelVertex>(model->vertices.address), work, model, &plane,
                            SegmentMatrices(instance), &light, reinterpret_cast<uint32_t*>(work + SCENE_WORK_COLOURS),
                            instance->vertexColours.get());
    // Room for the whole model is reserved up front, and a model that does not fit is left out
    // entirely. The 64-bit product cannot wrap: 100 faces ask for 4800 bytes, and a negative count
    // turns into a huge one that fails the test.
    if (ConsoleAddressOf(pool->next) + uint64_t(POLYGON_ROOM) * uint32_t(model->faceCount) < pool->end.address) {
        g_HasmModel.keepSide = (cut.flags & INSTANCE_CUT_VALID) ? 1 : 0;
        pool->next = Hasm_DrawModelPolygonsPlane(model, instance, work, &toView, pool, table);
    }
}

} // namespace

MathMatrix* Draw_CameraDrawMatrix(const CameraState* camera)
{
    return camera->matrix;
}

// Builds both camera matrices from one rotation made of the negated camera angles, then scales
// only the drawing one. If either matrix pointer is null, neither matrix nor the position is
// touched.
void Draw_SetCameraMatrix(CameraState* camera)
{
    MathMatrix* drawMatrix = camera->matrix;
    // The unscaled view matrix goes into the first entry of drawMatrices, while the scaled drawing
    // matrix is the one in camera->matrix.
    MathMatrix* viewMatrix = camera->drawMatrices[0];
    if (!drawMatrix || !viewMatrix)
        return;
    MathMatrix m{};
    Math_SetIdentity(&m);
    MathVector t;
    if (Game_GetTracker()->debugFlags & 0x8) {
        Hasm_RotateMatrixZ(-camera->debugRotation.z, &m);
        Hasm_RotateMatrixY(-camera->debugRotation.y, &m);
        Hasm_RotateMatrixX(-camera->debugRotation.x, &m);
        // The debug position replaces the camera's own and stays there after this call, so later
        // readers of camera->position see it; drawSavedPosition keeps the replaced one.
        camera->drawSavedPosition = camera->position;
        camera->position = camera->debugPosition;
    } else {
        Hasm_RotateMatrixZ(-camera->rotation.z, &m);
        Hasm_RotateMatrixX(-camera->rotation.x, &m);
        Hasm_RotateMatrixY(-camera->rotation.y, &m);
    }
    t = {int16_t(-camera->position.x), int16_t(-camera->position.y), int16_t(-camera->position.z)};
    // World z up becomes screen y down.
    MathMatrix swap{};
    // Row by row, x stays, y takes minus world z and depth takes world y: an unrotated (10, 200,
    // 30) becomes (10, -30, 200).
    swap.m = {{{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}};
    Hasm_MatrixMultiply(&swap, &m, drawMatrix);
    Hasm_MatrixMultiply(&swap, &m, viewMatrix);
    // Widens x by 512 / 320, so an entry of 4096 becomes 6553. The view matrix keeps its unit
    // rows.
    for (int16_t& e : drawMatrix->m[0])
        e = int16_t(e * 512 / 320);
    for (int row = 0; row < 3; ++row)
        ScaleRow(drawMatrix, row, camera->rowScales[row]);
    // The translation is the negated position turned by the finished matrix, so it must follow the
    // scaling; computed earlier, it would lack the row scales and the camera would no longer map
    // to the origin.
    for (MathMatrix* matrix : {drawMatrix, viewMatrix}) {
        const MathLongVector translation = RotateByMatrix(matrix, t.x, t.y, t.z);
        Hasm_SetMatrixTranslation(matrix, &translation);
    }
}

// Relies on the transpose of a rotation being its inverse. For a scaled input the columns are
// brought to unit length first, so the result undoes the rotation and the translation but does not
// divide the scale out.
void Draw_InvertTransform(MathMatrix* out, const MathMatrix* in)
{
    MathMatrix copy = *in;
    if (in->scaled == 1) {
        MathLongVector scale{};
        int32_t* axes[3] = {&scale.x, &scale.y, &scale.z};
        for (int j = 0; j < 3; ++j) {
            // A column of length 8192, twice unit length, gives 0x1000000 / 8192 = 2048, or one
            // half in 4.12. A column of length zero gets factor 0 instead of a division by zero.
            const int32_t length = Math_Isqrt(Math_LengthSquared(copy.m[0][j], copy.m[1][j], copy.m[2][j]));
            *axes[j] = length ? 0x1000000 / length : 0; // 4.12: the scale multiplies and shifts
        }
        Hasm_ScaleMatrix(&copy, &scale);
    }
    Hasm_TransposeMatrix(&copy, out);
    // The inverse translation is minus the original one turned by the transposed matrix, so the
    // transpose has to be in out already.
    const MathLongVector negated = {-in->t[0], -in->t[1], -in->t[2]};
    MathLongVector translation{};
    Hasm_MatrixApplyLong(out, &negated, &translation);
    out->t = {translation.x, translation.y, translation.z};
}

void Draw_MatrixFromNormal(MathMatrix* out, const MathVector* n, const MathVector* point)
{
    // With x and y this small the horizontal axis built below would be too short to normalise. The
    // normal is taken as straight up or straight down; for down, y and z are both negated, which
    // is a half turn about x and not a mirror.
    if (std::abs(n->x) <= 4 && std::abs(n->y) <= 4) {
        Math_SetIdentity(out);
        if (n->z < 0)
            out->m = {{{4096, 0, 0}, {0, -4096, 0}, {0, 0, -4096}}};
    } else {
        // The first axis is horizontal and perpendicular to the normal, and the second is the
        // cross product of the normal with it. For normal (4096, 0, 0) they come out as (0, 4096,
        // 0) and (0, 0, 4096).
        MathVector u = {int16_t(-n->y), n->x, 0};
        Math_NormaliseApprox(&u);
        MathVector v = {int16_t((n->y * u.z - n->z * u.y) >> 12), int16_t((n->z * u.x - n->x * u.z) >> 12),
                        int16_t((n->x * u.y - n->y * u.x) >> 12)};
        Math_NormaliseApprox(&v);
        MathMatrix rows{};
        // These rows are only a step on the way: they are turned into three angles, and the matrix
        // written to out is rebuilt from those, so its entries can differ slightly from the rows.
        rows.m = {{{u.x, u.y, u.z}, {v.x, v.y, v.z}, {n->x, n->y, n->z}}};
        EulerAngles angles{};
        Math_MatrixToEuler(&rows, EULER_ORDER_XYZ_ROTATING, &angles);
        const MathVector a = {angles.x, angles.y, angles.z};
        Hasm_RotationMatrixFromAnglesAlt(&a, out);
    }
    // Needs the finished rotation: the translation is the negated point turned by it, which sends
    // the point itself to the origin.
    const MathLongVector t = RotateByMatrix(out, -point->x, -point->y, -point->z);
    out->t = {t.x, t.y, t.z};
}

void Draw_SetPolygonHooks()
{
    // The only thing reset here is the drawn count; without this call at the start of a frame,
    // Draw_Instance would go on adding to the last one.
    g_Scene.drawnInstances = 0;
}

void Draw_AnimateUnitTextures(TextureAnimList* list, uint32_t frameCount, PrimPool* pool, uint32_t* table)
{
    if (!list || list->count <= 0)
        return;
    // The room is tested once for the whole list, at 96 bytes an entry, while an entry writes at
    // most two packets of 24. When it is short nothing is copied and the recorded sources stay as
    // they were, so a later call tries the same copies again.
    if (!(uint64_t(pool->next.address) + uint64_t(list->count) * TEXTURE_PACKET_ROOM < pool->end.address))
        return;
    auto copy = [&](uint32_t source, uint32_t destination, uint32_t size) {
        auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
        // The tag gives the length as five words after it; with the tag the packet is six words,
        // the 24 bytes by which the pool advances.
        packet[0] = 5u << 24;
        packet[1] = GPU_FLUSH;
        packet[2] = GPU_COPY_VRAM;
        packet[3] = source;
        packet[4] = destination;
        packet[5] = size;
        Gpu_AddPrimitive(&table[LAST_ENTRY], packet);
        pool->next = pool->next.get() + 24;
        pool->count++;
    };
    for (int32_t i = 0; i < list->count; ++i) {
        TextureAnim* anim = list->anims[i];
        if (!anim || anim->frameCount <= 0)
            continue;
        // A period of 0 does not cycle.
        const int32_t frame =
            anim->period > 0 ? int32_t((frameCount / uint32_t(anim->period)) % uint32_t(anim->frameCount)) : 0;
        // At frame count 25, a period of 4 and 5 frames give index 25 / 4 = 6, then 6 % 5 = 1.
        const TextureAnimFrame& f = anim->frames[frame];
        // The recorded source stands for what the destination currently shows, so a copy is queued
        // only when it changes. Code that overwrites the destination by other means must change
        // the record too, or the picture is not restored. The two halves are tracked separately.
        if (f.sourceA != anim->sourceA) {
            copy(f.sourceA, anim->destinationA, anim->sizeA);
            anim->sourceA = f.sourceA;
        }
        if (f.sourceB != anim->sourceB) {
            copy(f.sourceB, anim->destinationB, anim->sizeB);
            anim->sourceB = f.sourceB;
        }
    }
}

// Each target holds the live 16 bytes first and its frames after them, 16 bytes apiece. A frame of
// -1 leaves the live bytes alone; any other frame must not be negative, or the source could lie
// before the first stored frame.
int32_t Draw_AnimateUvSet(const Model* model, int32_t frame)
{
    if (!model || !model->uvAnims || frame == -1)
        return frame;
    ModelUvAnimList* list = model->uvAnims;
    const ModelEntry* rows = Model_UvAnimRows(list);
    for (int32_t i = 0; i < list->count; ++i) {
        const ModelEntry& entry = rows[i];
        if (!entry.target || entry.frameCount <= 0 || entry.period <= 0)
            continue;
        // The 1 skips the live slot. Frame 25 with a period of 4 and 5 frames gives k = 1 + 6 % 5
        // = 2, so bytes 32 to 47 are copied to the front.
        const int32_t k = 1 + (frame / entry.period) % entry.frameCount;
        std::memcpy(entry.target.get(), entry.target.get() + 16 * k, 16);
    }
    return frame;
}

bool Draw_SphereInView(const CameraState* camera, const MathVector* centre, int32_t r)
{
    MathMatrix view{};
    for (int row = 0; row < 3; ++row)
        view.m[row] = {camera->viewNormals[row].x, camera->viewNormals[row].y, camera->viewNormals[row].z};
    // Each component is the centre's distance along one plane normal. The first is tested against
    // both the near and the far limit, the others against one side.
    const MathLongVector d = RotateByMatrix(&view, centre->x, centre->y, centre->z);
    const int32_t d0 = d.x - camera->planeDistances[0];
    // The sphere passes while part of it is inside: with radius 100, a centre 50 units outside a
    // plane gives -50 and is kept, while one exactly 100 outside is rejected.
    if (!(-r < d0 && d0 < camera->farDistance + r) || !(-r < d.y - camera->planeDistances[1]) ||
        !(-r < d.z - camera->planeDistances[2]))
        return false;
    MathMatrix more{};
    for (int row = 0; row < 2; ++row)
        more.m[row] = {camera->moreViewNormals[row].x, camera->moreViewNormals[row].y, camera->moreViewNormals[row].z};
    const MathLongVector e = RotateByMatrix(&more, centre->x, centre->y, centre->z);
    return -r < e.x - camera->morePlaneDistances[0] && -r < e.y - camera->morePlaneDistances[1];
}

void Draw_UnitInstances(StreamUnit* row, GameTracker* tracker, uint32_t* table, CameraState* camera)
{
    Instance* player = tracker->player;
    // The player is drawn first and skipped in the list below, so it is not drawn twice, and it is
    // drawn even when there is no instance list. Unlike the others, it is not tested for
    // INSTANCE2_NOT_DRAWN.
    if (player && player->currentUnit == row->unitId && !(player->flags & INSTANCE_HIDDEN))
        Draw_Instance(row, table, camera, player);
    if (!tracker->instanceList)
        return;
    for (Instance* instance = tracker->instanceList->first; instance; instance = instance->next) {
        // Instances skipped here never reach Draw_Instance, so this pass leaves their drawn mark
        // as it was.
        if (instance == player || (instance->flags & INSTANCE_HIDDEN) || (instance->flags2 & INSTANCE2_NOT_DRAWN) ||
            instance->currentUnit != row->unitId)
            continue;
        Draw_Instance(row, table, camera, instance);
    }
}

void Draw_Instance(StreamUnit* row, uint32_t* table, CameraState* camera, Instance* instance)
{
    GameTracker* tracker = Game_GetTracker();
    // In a warp unit other than the current one, an instance that the side test answers with 0 is
    // culled before any model work.
    if ((row->flags & STREAM_FLAG_WARP_UNIT) && row->unitId != tracker->currentUnitId &&
        Warp_ViewSideTest(instance) == 0) {
        MarkCulled(instance);
        return;
    }
    const Model* model = CurrentModel(instance);
    if (!model || !Draw_SphereInView(camera, &instance->position, model->boundingRadius)) {
        MarkCulled(instance);
        return;
    }
    // The UV bytes belong to the model and are shared by its instances, so they are set again for
    // each one before its polygons are built. An instance with its own counter chooses the frame
    // itself and the counter is only read here; for the rest the counter advances once for each
    // draw that passes the view test.
    if (instance->flags & INSTANCE_OWN_UV_COUNTER) {
        Draw_AnimateUvSet(model, instance->modelAnimCounter);
    } else {
        Draw_AnimateUvSet(model, int32_t(Pace_FrameCount()));
        ++instance->modelAnimCounter;
    }
    // Comes before both paths, as each of them asks Light_SetColourMatrix for this instance's
    // light.
    Light_SetInstanceLights(instance, row->level);
    PrimPool* pool = tracker->primPool;
    if ((instance->cutPlane.flags & CUT_PLANE_PATH) && !(instance->flags2 & INSTANCE2_NO_PLANE_PATH))
        DrawPlanePath(instance, camera, model, pool, table);
    else
        Draw_InstanceModel(instance, camera, g_Scene.workArea.data(), pool, table);
    if (instance->flags2 & INSTANCE2_GROUND_SHADOW)
        Light_DrawShadow(Draw_CameraDrawMatrix(camera), instance, pool, table);
    // The hook runs after the model and the shadow. The work area it gets need not hold this
    // instance's vertices, since small models keep theirs in the scratchpad.
    if (instance->drawHook)
        FunctionFromWord<InstanceDrawHook>(instance->drawHook)(Draw_CameraDrawMatrix(camera), instance,
                                                               g_Scene.workArea.data(), pool, table);
    // The count and the mark mean that the view test was passed; a path that returned early, for
    // lack of pool room for instance, is still counted.
    ++g_Scene.drawnInstances;
    instance->flags |= INSTANCE_DRAWN;
}

void Draw_InstanceModel(Instance* instance, CameraState* camera, uint8_t* workArea, PrimPool* pool, uint32_t* table)
{
    const Model* model = CurrentModel(instance);
    if (!instance->matrices || !model || !Model_IsDrawable(model))
        return;
    MathMatrix light{};
    Light_SetColourMatrix(instance, 2048, &light);

    // Small models keep their buffers in the scratchpad.
    const uint32_t n = uint32_t(std::max(model->vertexCount, 0));
    auto* scratch = HostPointerOf<uint32_t>(HASM_SCRATCH_SMALL_MODEL_BEGIN - 4 * SCRATCH_FIRST_WORD);
    ScreenVertex* screen = reinterpret_cast<ScreenVertex*>(workArea);
    uint32_t* colours = reinterpret_cast<uint32_t*>(workArea + SCENE_WORK_COLOURS);
    // A screen vertex takes two words and a colour one. Up to 74 vertices both buffers fit the 224
    // words (148 + 74 = 222); from 75 to 112 only the vertices do, from 113 to 224 only the
    // colours, and above that both stay in the work area.
    if (2 * n <= SCRATCH_WORDS) {
        screen = reinterpret_cast<ScreenVertex*>(scratch + SCRATCH_FIRST_WORD);
        if (SCRATCH_WORDS - 2 * n >= n)
            colours = scratch + SCRATCH_FIRST_WORD + 2 * n;
    } else if (n <= SCRATCH_WORDS) {
        colours = scratch + SCRATCH_FIRST_WORD;
    }

    g_HasmModel.currentFade = Instance_GetPlaneFade(instance);
    const MathMatrix* matrices = SegmentMatrices(instance);
    uint32_t clip = Hasm_TransformModelVertices(HostPointerOf<ModelVertex>(model->vertices.address), screen, model,
                                                Draw_CameraDrawMatrix(camera), matrices, &light, colours,
                                                instance->vertexColours.get());
    // The vertices were lit with the matrix made at 2048. It is made again at 4096, turned by the
    // first segment's matrix and left loaded for the polygon step, so this must stay after
    // Hasm_TransformModelVertices.
    Light_SetColourMatrix(instance, 4096, &light);
    Hasm_MatrixMultiply(&light, &matrices[0], &light);
    Hasm_SetLightMatrix(&light);

    if (clip & CLIP_SOME_OFF)
        clip &= CLIP_MASKED;
    const uint32_t objectFlags = instance->object->flags;
    // Any clip bit left besides bit 12 drops the whole model, unless its object is flagged to be
    // drawn clipped.
    if ((clip & ~CLIP_ALLOWED) && !(objectFlags & OBJECT_DRAWN_CLIPPED))
        return;
    if (!(ConsoleAddressOf(pool->next) + uint64_t(POLYGON_ROOM) * uint32_t(std::max(model->faceCount, 0)) <
          pool->end.address))
        return;
    // Projecting the instance's position leaves its depth cue in IR0, and that one value then
    // serves for the whole model. With the flag set, q is whatever IR0 already holds.
    if (!(objectFlags & OBJECT_NO_CENTRE_CUE)) {
        LoadTranslation(Draw_CameraDrawMatrix(camera));
        LoadV0(instance->position.x, instance->position.y, instance->position.z);
        Gte_Execute(HASM_RTPS);
    }
    const int32_t q = int32_t(Gte_ReadData(GTE_IR0));
    // Copied by value, because the fog floor below changes the shared fog and it has to be put
    // back afterwards.
    const GameDrawFog saved = *Game_DrawFog();
    const bool floor = instance->fogFloor != 0;
    if (floor) {
        // The fog greys toward the floor, black fog included.
        uint32_t blended = 0;
        const uint32_t grey = FOG_FLOOR_GREY;
        // The weights add up to 4096: at q = 1024 they are 1024 and 3072.
        Hasm_BlendColours(reinterpret_cast<const uint8_t*>(&saved.colour), reinterpret_cast<const uint8_t*>(&grey), q,
                          FULL - q, reinterpret_cast<uint8_t*>(&blended));
        Game_SetDrawFogColour(blended, saved.nearZ);
        // With a floor of 1000 and q = 300 the polygons get 1000. The draw test below still goes
        // by the unraised q.
        Gte_WriteData(uint32_t(std::max<int32_t>(instance->fogFloor, q)), GTE_IR0);
    }
    // A model faded to 4094 or more is skipped, and so is one whose centre cue has reached 4090,
    // unless its object does without the centre cue.
    if (g_HasmModel.currentFade < NEAR_FADE_LIMIT && ((objectFlags & OBJECT_NO_CENTRE_CUE) || q < CENTRE_CUE_LIMIT))
        pool->next = Hasm_DrawModelPolygons(model, screen, pool, table, colours);
    // Nothing may return between the fog change and this line, or the next instance would be drawn
    // with this one's fog.
    if (floor)
        Game_SetDrawFogColour(saved.colour, saved.start);
}

// Transforms the vertices segment by segment into plane space and, when outColours is given,
// lights them. With a null outColours only the positions are written.
void Draw_InstanceModelPlane(const ModelVertex* vertices, uint8_t* outPositions, const Model* model,
                             const MathMatrix* planeMatrix, const MathMatrix* segmentMatrices,
                             const MathMatrix* colourMatrix, uint32_t* outColours, const uint32_t* inColours)
{
    if (outColours)
        Gte_WriteData(HASM_DEFAULT_LIGHT_COLOUR, GTE_RGBC);
    const int32_t fade = g_HasmModel.currentFade;
    // NCDS takes IR0 as its weight toward the far colour, so the fade must be in place before the
    // first vertex is lit.
    Gte_WriteData(uint32_t(fade), GTE_IR0);
    const ModelSegment* segments = model->segments;
    auto* out = reinterpret_cast<int16_t*>(outPositions);
    for (int32_t s = 0; segments && s < model->segmentCount; ++s) {
        const ModelSegment& segment = segments[s];
        if (segment.lastVertex == MODEL_SEGMENT_NO_VERTICES)
            continue;
        if (outColours) {
            MathMatrix light{};
            // The light matrix is combined with the segment's own, so the table normals can be
            // used as stored, without turning each one first.
            Hasm_MatrixMultiply(colourMatrix, &segmentMatrices[s], &light);
            Hasm_SetLightMatrix(&light);
        }
        MathMatrix transform{};
        Hasm_ComposeTransform(planeMatrix, &segmentMatrices[s], &transform);
        LoadTranslation(&transform);
        // The second bound keeps a segment whose last vertex lies past the model's count from
        // reading or writing beyond it.
        for (int32_t v = segment.firstVertex; v <= segment.lastVertex && v < model->vertexCount; ++v) {
            const ModelVertex& vertex = vertices[v];
            LoadV0(vertex.x, vertex.y, vertex.z);
            Gte_Execute(HASM_MVMVA_RT_V0_TR);
            // Four halves a vertex, the fourth left untouched: vertex 3 fills out[12] to out[14].
            // Results are cut to 16 bits.
            out[4 * v] = int16_t(Gte_ReadData(GTE_MAC1));
            out[4 * v + 1] = int16_t(Gte_ReadData(GTE_MAC2));
            out[4 * v + 2] = int16_t(Gte_ReadData(GTE_MAC3));
            if (!outColours)
                continue;
            // A colour marked final is taken over as it stands and gets neither light nor fade.
            if (inColours && (inColours[v] & HASM_VERTEX_COLOUR_FINAL)) {
                outColours[v] = inColours[v];
                continue;
            }
            // An index past the 244 directions falls back to the first normal instead of reading
            // outside the table.
            const ModelNormal& normal = g_ModelNormalTable[vertex.normal < MODEL_NORMAL_COUNT ? vertex.normal : 0];
            LoadV0(normal.x, normal.y, normal.z);
            // Without a fade the plain lighting command is enough; the other one also blends
            // toward the far colour.
            Gte_Execute(fade ? HASM_NCDS : HASM_NCCS);
            outColours[v] = Gte_ReadData(GTE_RGB2);
        }
    }
    g_HasmModel.depthCue = int32_t(Gte_ReadData(GTE_IR0));
}
