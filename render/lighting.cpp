/*
 * Eases an instance's ambient colour toward the ground under it, and turns light groups into the
 * coprocessor's light and colour matrices for drawing. Light_UpdateInstances is the frame step: it
 * takes a face from a probe or from what was kept earlier, and Light_TerrainColour works out the
 * colour. The results stay in the instance: ambient, the dark-ground flag, the ground point and
 * normal, and the last probed face. The light setters and Light_DrawShadow read them from there,
 * so the update belongs before drawing. Weights, scales and matrix entries are fixed point with
 * 4096 as 1.
 */
#include "render/lighting.h"

#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/objects.h"
#include "engine/level/realm_shift.h"
#include "engine/level/stream_units.h"
#include "platform/api/gte.h"
#include "render/effects/primitives.h"
#include "engine/level/model.h"
#include "engine/core/translated/hasm_geometry.h"
#include "engine/core/translated/hasm_matrix.h"
#include "world/collision_probe.h"
#include "world/collision_terrain.h"

#include <algorithm>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t FULL = 4096;
constexpr int32_t DARK_GROUND_SCALE = 2048;
constexpr int32_t DEFAULT_GREY = 48;
constexpr int32_t GREY_KNEE = 68;
constexpr int32_t RATE_DEFAULT = 256;
constexpr int32_t RATE_TERRAIN = 1024;
constexpr uint32_t EXTRA_LIGHT_COLOUR = 8; // bytes 8, 9, 10 of the extra light record
constexpr uint32_t INSTANCE_SHOWN_MASK = 0xA00;
constexpr uint32_t INSTANCE_SHOWN = 0x200;
constexpr uint32_t INSTANCE2_GROUND_SHADOW = 0x40;
constexpr uint32_t LIGHT_MODE_BITS = 0x18000000;
constexpr uint32_t INSTANCE_LIGHT_FROM_SEGMENT1 = 0x10000000;
constexpr int32_t PROBE_ABOVE = 256;
constexpr int32_t PROBE_BELOW = 1280;
constexpr uint32_t GROUND_PROBE_FLAGS = 0x37;
constexpr uint16_t ATTRIBUTE_DARK_GROUND = 0x4000;
constexpr int32_t SHADOW_HEIGHT = 1280;
constexpr int32_t SHADOW_MODEL_RADIUS = 480;

// Where a table lacks the index.
constexpr LightGroupRow DEFAULT_ROW = {
    {{-2075, -1320, 3274}, {3363, -1479, 1809}, {2579, 2683, 1709}},
    {},
    {{2056, 2056, 2056}, {2056, 2056, 2056}, {2056, 2056, 2056}},
    {},
};

const LightGroupRow* RowOf(const LightTable& table, int32_t index)
{
    return index < table.count ? &table.rows.get()[index] : &DEFAULT_ROW;
}

bool HasRows(const LightTable& table)
{
    return table.count > 0 && table.rows;
}

// The player's own row wins where the level has one for the realm. In realm 1 a level without
// spectral rows falls back to the material table, and the index must then be lightGroup, as
// spectralLightGroup counts rows of the other table.
const LightGroupRow* ChooseRow(const Instance* instance, const Level* level, int32_t plane)
{
    if (!level)
        return &DEFAULT_ROW;
    const bool player = instance == Game_GetTracker()->player;
    if (plane == 1) {
        if (player && level->spectralPlayerLights)
            return level->spectralPlayerLights;
        if (HasRows(level->spectralLights))
            return RowOf(level->spectralLights, instance->spectralLightGroup);
        return RowOf(level->materialLights, instance->lightGroup);
    }
    if (player && level->materialPlayerLights)
        return level->materialPlayerLights;
    return RowOf(level->materialLights, instance->lightGroup);
}

void CopyRows(const int16_t (&rows)[3][3], MathMatrix* out)
{
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j)
            out->m[i][j] = rows[i][j];
}

int16_t Saturate(int32_t value)
{
    return int16_t(std::clamp(value, -32768, 32767));
}

const MathMatrix* SegmentMatrices(const Instance* instance)
{
    return static_cast<const MathMatrix*>(instance->matrices.get());
}

} // namespace

// Only the colours blend: the light directions come whole from the current realm's row, even in
// the middle of a shift.
void Light_BlendGroups(const Instance* instance, const Level* level, MathMatrix* outLightMatrix,
                       MathMatrix* outColourMatrix)
{
    const GameTracker* tracker = Game_GetTracker();
    const LightGroupRow* current = ChooseRow(instance, level, tracker->plane);
    CopyRows(current->light, outLightMatrix);
    CopyRows(current->colour, outColourMatrix);
    if (tracker->shiftProgress >= SHIFT_PROGRESS_IDLE)
        return;
    const LightGroupRow* other = ChooseRow(instance, level, tracker->plane == 1 ? 0 : 1);
    // The current realm's weight: 4096 at progress 0, 2048 halfway to SHIFT_PROGRESS_IDLE, near 0
    // just before it. At 2048, an entry of 3000 against the other realm's 1000 gives 1000 + (2000
    // * 2048 >> 12) = 2000.
    const int32_t w = FULL - tracker->shiftProgress * FULL / SHIFT_PROGRESS_IDLE;
    for (int i = 0; i < 3; ++i)
        for (int j = 0; j < 3; ++j) {
            const int16_t difference = int16_t(current->colour[i][j] - other->colour[i][j]);
            outColourMatrix->m[i][j] = int16_t(other->colour[i][j] + (difference * w >> 12));
        }
}

// Builds one scale per channel from the ground and lightLevel, then the extra light, then the
// level. Rows of the colour matrix are channels and columns are lights, so the scale of channel k
// goes over row k.
void Light_SetColourMatrix(const Instance* instance, int32_t lightLevel, MathMatrix* outLightMatrix)
{
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    MathMatrix colour{};
    Light_BlendGroups(instance, level, outLightMatrix, &colour);
    const bool dark = (instance->flags & INSTANCE_DARK_GROUND) != 0;
    int32_t b = dark ? DARK_GROUND_SCALE : FULL;
    if (lightLevel != FULL)
        b = b * lightLevel >> 12;
    int32_t scale[3] = {b, b, b};
    // On dark ground the extra light is left out. Otherwise its weight c trades the base scale for
    // its colour: at full weight a byte of 64 gives 4096 * 64 >> 6 = 4096, a scale of 1, and 255
    // gives 16320, nearly 4.
    if (instance->extraLight && !dark) {
        const int32_t c = instance->extraLightWeight;
        const int32_t base = (FULL - c) * b >> 12;
        const uint8_t* bytes = instance->extraLight.get() + EXTRA_LIGHT_COLOUR;
        for (int k = 0; k < 3; ++k)
            scale[k] = (c * bytes[k] >> 6) + base;
    }
    for (int k = 0; k < 3; ++k) {
        const int32_t levelScale = level ? level->lightScale[k] : FULL;
        const int16_t f = int16_t(levelScale * scale[k] >> 12);
        for (int j = 0; j < 3; ++j)
            colour.m[k][j] = Saturate(colour.m[k][j] * f >> 12);
    }
    Hasm_SetColourMatrix(&colour);
}

// Unlike Light_SetColourMatrix, this uses one row of the current realm, with no blend and no row
// for the player. Without matrices it loads nothing.
void Light_SetInstanceLights(Instance* instance, const Level* level)
{
    const MathMatrix* matrices = SegmentMatrices(instance);
    if (!matrices)
        return;
    const LightGroupRow* row = &DEFAULT_ROW;
    if (level) {
        const bool spectral = Game_GetTracker()->plane == 1 && HasRows(level->spectralLights);
        const LightTable& table = spectral ? level->spectralLights : level->materialLights;
        uint8_t& index = spectral ? instance->spectralLightGroup : instance->lightGroup;
        // index refers to the instance's own field, so a group past the table stays reset to 0
        // after the call. With an empty table it also becomes 0, and HasRows then keeps the
        // default row.
        if (table.count <= index)
            index = 0;
        if (HasRows(table))
            row = &table.rows.get()[index];
    }
    Hasm_SetBackColour(instance->ambient[0], instance->ambient[1], instance->ambient[2]);

    MathMatrix rotation{};
    // lightSegment 0 means none, so segment 0 needs its own flag; with neither, the instance's
    // angles give the rotation.
    if (instance->lightSegment)
        rotation = matrices[instance->lightSegment];
    else if (instance->flags & INSTANCE_LIGHT_FROM_SEGMENT0)
        rotation = matrices[0];
    else
        Hasm_RotationMatrixFromAngles(&instance->rotation, &rotation);

    MathMatrix light{}, colour{};
    CopyRows(row->light, &light);
    CopyRows(row->colour, &colour);
    // The extra light takes the third light's place: row 2 of the light matrix holds its
    // direction, column 2 of the colour matrix its colour. The weight shortens the direction and
    // so dims the light: 4096 at weight 2048 becomes 2048. A colour byte of 255 becomes 4080, just
    // under 1.
    if (instance->extraLight) {
        const MathVector& d = instance->extraLightDirection;
        const int32_t w = instance->extraLightWeight;
        light.m[2] = {int16_t(d.x * w >> 12), int16_t(d.y * w >> 12), int16_t(d.z * w >> 12)};
        const uint8_t* bytes = instance->extraLight.get() + EXTRA_LIGHT_COLOUR;
        for (int k = 0; k < 3; ++k)
            colour.m[k][2] = int16_t(bytes[k] * 16);
    }
    // Turning the three lights into model space once lets the model's normals be used as they are
    // stored, without turning each of them.
    MathMatrix modelLight{};
    Hasm_MatrixMultiply(&light, &rotation, &modelLight);
    Hasm_SetLightMatrix(&modelLight);
    if (instance->flags & INSTANCE_DARK_GROUND)
        for (auto& r : colour.m)
            for (int16_t& entry : r)
                entry = int16_t(entry * DARK_GROUND_SCALE >> 12);
    Hasm_SetColourMatrix(&colour);
}

void Light_DefaultColour(uint8_t* colour, const Instance* instance)
{
    const uint8_t grey = (instance->object && (instance->object->flags & OBJECT_SELF_LIT)) ? 0 : DEFAULT_GREY;
    std::memset(colour, grey, 3);
}

// Picks a target colour and a rate, adds the moving light, then eases ambient toward the sum. A
// vertex index outside the terrain, or fewer than two edge crossings, returns early: ambient keeps
// its value and the moving light is not added.
void Light_TerrainColour(const TerrainFace* face, Instance* instance, const Terrain* terrain, int32_t tree)
{
    int32_t target[3];
    int32_t rate = RATE_TERRAIN;
    if (!face || !terrain || (instance->flags & INSTANCE_NO_TERRAIN_COLOUR) || instance->lightSegment) {
        const int32_t grey = (instance->object && (instance->object->flags & OBJECT_SELF_LIT)) ? 0 : DEFAULT_GREY;
        target[0] = target[1] = target[2] = grey;
        rate = RATE_DEFAULT;
    } else {
        // The face's colours at the instance, along the axes its plane does not face.
        const TerrainVertex* vertices = terrain->vertices;
        const TerrainVertex* corner[3];
        for (int k = 0; k < 3; ++k) {
            if (face->vertices[k] >= uint32_t(terrain->vertexCount))
                return;
            corner[k] = &vertices[face->vertices[k]];
        }
        auto axisOf = [](const MathVector& v, int axis) { return axis == 0 ? v.x : axis == 1 ? v.y : v.z; };
        int32_t edge[2][3];
        for (int k = 0; k < 3; ++k) {
            edge[0][k] = axisOf(corner[1]->position, k) - axisOf(corner[0]->position, k);
            edge[1][k] = axisOf(corner[2]->position, k) - axisOf(corner[0]->position, k);
        }
        // Differences of 16-bit coordinates take up to 17 bits, so their products need 64.
        const int64_t normal[3] = {int64_t(edge[0][1]) * edge[1][2] - int64_t(edge[0][2]) * edge[1][1],
                                   int64_t(edge[0][2]) * edge[1][0] - int64_t(edge[0][0]) * edge[1][2],
                                   int64_t(edge[0][0]) * edge[1][1] - int64_t(edge[0][1]) * edge[1][0]};
        // Dropping the axis where the normal is largest leaves the projection with the largest
        // area, so a steep wall does not collapse to a line. A flat floor drops z: a1 is then y
        // and a2 is x.
        int axis = 0;
        for (int k = 1; k < 3; ++k)
            if (std::llabs(normal[k]) > std::llabs(normal[axis]))
                axis = k;
        const int a1 = (axis + 2) % 3, a2 = (axis + 1) % 3;
        // The instance in the tree's own frame: a moved section's vertices keep their places.
        MathVector origin{};
        if (terrain->bsps && tree >= 0 && tree < terrain->bspCount)
            origin = terrain->bsps.get()[tree].offset;
        const int32_t p1 = axisOf(instance->position, a1) - axisOf(origin, a1);
        const int32_t p2 = axisOf(instance->position, a2) - axisOf(origin, a2);
        struct Crossing {
            int32_t colour[3];
            int32_t at;
        };
        // The line a1 = p1 is laid across the projected triangle, and the colour and the place
        // along a2 are kept where it crosses two edges. Through a corner it can touch three; the
        // first two are used.
        Crossing found[2];
        int count = 0;
        for (int k = 0; k < 3 && count < 2; ++k) {
            const TerrainVertex* p = corner[k];
            const TerrainVertex* q = corner[(k + 1) % 3];
            const int32_t s = axisOf(p->position, a1), e = axisOf(q->position, a1);
            // An edge parallel to the line would divide by zero below; the other two edges supply
            // its ends.
            if (s == e || std::min(s, e) > p1 || std::max(s, e) < p1)
                continue;
            // The crossing's share of the way along the edge: s 100, e 300 and p1 150 give 50 *
            // 4096 / 200 = 1024, a quarter, so colours 80 and 160 mix to 100.
            const int32_t t = std::clamp((p1 - s) * FULL / (e - s), 0, FULL);
            const uint8_t pc[3] = {p->red, p->green, p->blue}, qc[3] = {q->red, q->green, q->blue};
            Crossing& c = found[count++];
            for (int n = 0; n < 3; ++n)
                c.colour[n] = (pc[n] * (FULL - t) + qc[n] * t) >> 12;
            c.at = axisOf(p->position, a2) + ((axisOf(q->position, a2) - axisOf(p->position, a2)) * t >> 12);
        }
        if (count < 2)
            return;
        const int32_t span = found[1].at - found[0].at;
        // Clamped, so an instance beyond a crossing takes that crossing's colour. Two crossings at
        // one place take the first, which avoids dividing by zero.
        const int32_t t = span ? std::clamp((p2 - found[0].at) * FULL / span, 0, FULL) : 0;
        int32_t rgb[3];
        for (int n = 0; n < 3; ++n)
            rgb[n] = (found[0].colour[n] * (FULL - t) + found[1].colour[n] * t) >> 12;
        // The weights add up to 4095, so white (255) gives 254. Above the knee only half counts:
        // 254 ends at 68 + 93 = 161.
        int32_t grey = (rgb[0] * 1224 + rgb[1] * 2404 + rgb[2] * 467) >> 12;
        if (grey > GREY_KNEE)
            grey = GREY_KNEE + (grey - GREY_KNEE) / 2;
        target[0] = target[1] = target[2] = grey;
    }

    // The moving light: the physics record's instance, then three gains, the radius and the segment.
    const GameTracker* tracker = Game_GetTracker();
    const auto& record = tracker->physicsRecord;
    const int32_t radius = int16_t(record[3] & 0xFFFF);
    const uint32_t segment = (record[3] >> 16) & 0xFF;
    const Instance* light = tracker->physicsInstance;
    if (light && light != instance && light->matrices) {
        const MathMatrix& m = SegmentMatrices(light)[segment];
        // The largest distance along one axis, so the light fills a cube and not a ball. It falls
        // off evenly to the radius: a gain of 512, radius 800 and d 400 add 512 * 400 >> 12 = 50.
        const int32_t d = std::max({std::abs(m.t[0] - instance->position.x), std::abs(m.t[1] - instance->position.y),
                                    std::abs(m.t[2] - instance->position.z)});
        if (d < radius)
            for (int k = 0; k < 3; ++k)
                target[k] = std::clamp(target[k] + (int32_t(record[k]) * (radius - d) >> 12), 0, 255);
    }
    // At rate 1024, a quarter, a target of 100 and an ambient of 20 give (102400 + 61440) >> 12 =
    // 40. The shift rounds down, so a rising value settles a little short (97 stays 97) while a
    // falling one reaches the target.
    for (int k = 0; k < 3; ++k)
        instance->ambient[k] = uint8_t((target[k] * rate + instance->ambient[k] * (FULL - rate)) >> 12);
}

namespace {

// A vertical probe under the instance: the face it finds colours it; the ground point and
// normal are kept for its shadow.
void ProbeGround(Instance* instance)
{
    Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    MathVector from = instance->position;
    const MathMatrix* matrices = SegmentMatrices(instance);
    const Object* object = instance->object;
    // matrices[1] is there only if the current model has a second segment, hence the chain of
    // tests; if one fails, the probe starts from the instance's position.
    const bool segment1 = (instance->flags & INSTANCE_LIGHT_FROM_SEGMENT1) && matrices && object && object->models &&
                          instance->modelIndex >= 0 && instance->modelIndex < object->modelCount &&
                          object->models.get()[instance->modelIndex]->segmentCount > 1;
    if (segment1)
        from = {int16_t(matrices[1].t[0]), int16_t(matrices[1].t[1]), int16_t(matrices[1].t[2])};
    MathVector start = {from.x, from.y, int16_t(from.z + PROBE_ABOVE)};
    MathVector end = {from.x, from.y, int16_t(from.z - PROBE_BELOW)};
    // Without a level the ground point is put 1280 below the start position. For an instance
    // probed from its own position, that is exactly where Light_DrawShadow stops drawing.
    if (!level) {
        Light_TerrainColour(nullptr, instance, nullptr, 0);
        instance->groundPoint = end;
        return;
    }
    CollideProbe probe{};
    probe.start = &start;
    probe.end = &end;
    probe.flags = GROUND_PROBE_FLAGS;
    probe.instance = instance;
    // The bit is set for the length of the call only. Restoring just this bit keeps one that was
    // set before, and leaves the other flags as the call left them.
    const uint32_t held = instance->flags & INSTANCE_PROBE_IGNORED;
    instance->flags |= INSTANCE_PROBE_IGNORED;
    Collide_Probe(&probe, level);
    instance->flags = (instance->flags & ~INSTANCE_PROBE_IGNORED) | held;
    switch (probe.kind) {
    case COLLIDE_TERRAIN_FACE: {
        const auto* face = static_cast<const TerrainFace*>(probe.what);
        const Terrain* terrain = level->terrain;
        Light_TerrainColour(face, instance, terrain, probe.index);
        // Only a terrain hit sets or clears this flag; over anything else it stays as it was.
        if (terrain && (Collide_FaceAttributeFlags(terrain, face) & ATTRIBUTE_DARK_GROUND))
            instance->flags |= INSTANCE_DARK_GROUND;
        else
            instance->flags &= ~INSTANCE_DARK_GROUND;
        // Kept for Light_UpdateInstances, which can colour from this face again without a new
        // probe.
        if (terrain && terrain->faces) {
            instance->probeFace = int32_t(face - terrain->faces.get());
            instance->probeTerrain = const_cast<Terrain*>(terrain);
            instance->probeTree = probe.index;
        }
        break;
    }
    case COLLIDE_BOX:
        break;
    default:
        Light_TerrainColour(nullptr, instance, nullptr, 0);
        break;
    }
    if (probe.kind == COLLIDE_SPHERE)
        instance->groundNormal = {0, 0, FULL};
    else if (probe.kind != COLLIDE_NONE)
        instance->groundNormal = probe.normal;
    instance->groundPoint = end;
}

// The terrain and face that the motion keeps under the instance (its floor unit's), or null.
const Terrain* GroundTerrain(const Instance* instance)
{
    const Level* level = Stream_GetLevelOfUnit(instance->floorUnit);
    return level ? level->terrain.get() : nullptr;
}

const TerrainFace* GroundFace(const Instance* instance)
{
    const Terrain* terrain = GroundTerrain(instance);
    if (!terrain || !terrain->faces || instance->floorFace < 0 || instance->floorFace >= terrain->faceCount)
        return nullptr;
    return &terrain->faces.get()[instance->floorFace];
}

} // namespace

// Instances without the ground-shadow bit take the colour of their floor face, if they have one,
// and are never probed. The others are handled only while shown (0x200 set, 0x800 clear). Those
// are probed afresh, unless the pending bit is set without INSTANCE_LIGHT_FROM_SEGMENT1, which
// reuses a known face.
void Light_UpdateInstances(InstanceList* list)
{
    for (Instance* instance = list->first; instance; instance = instance->next) {
        if (!(instance->flags2 & INSTANCE2_GROUND_SHADOW)) {
            if (const TerrainFace* face = GroundFace(instance))
                Light_TerrainColour(face, instance, GroundTerrain(instance), instance->floorTree);
        } else if ((instance->flags & INSTANCE_SHOWN_MASK) == INSTANCE_SHOWN &&
                   !(instance->flags2 & INSTANCE2_NOT_DRAWN)) {
            if ((instance->flags & LIGHT_MODE_BITS) == INSTANCE_TERRAIN_COLOUR_PENDING) {
                // The face of the last probe, else the face the motion keeps under it.
                const Terrain* terrain = instance->probeTerrain;
                if (terrain && instance->probeFace >= 0 && instance->probeFace < terrain->faceCount)
                    Light_TerrainColour(&terrain->faces.get()[instance->probeFace], instance, terrain,
                                        instance->probeTree);
                else
                    Light_TerrainColour(GroundFace(instance), instance, GroundTerrain(instance), instance->floorTree);
            } else {
                ProbeGround(instance);
            }
        }
        // Cleared even for instances skipped above, so a request lasts for one pass.
        instance->flags &= ~INSTANCE_TERRAIN_COLOUR_PENDING;
    }
}

void Light_DrawShadow(const MathMatrix* viewMatrix, Instance* instance, PrimPool* pool, uint32_t* table)
{
    const MathVector& ground = instance->groundPoint;
    const int32_t above = instance->position.z - ground.z;
    // Nothing is drawn from 1280 up, where the scale below would reach 0 or turn negative.
    if (instance->position.z - SHADOW_HEIGHT >= ground.z)
        return;
    const Object* object = instance->object;
    if (!object || !object->models || instance->modelIndex < 0 || instance->modelIndex >= object->modelCount)
        return;
    const Model* model = object->models.get()[instance->modelIndex];
    const MathVector& n = instance->groundNormal;
    // A normal of {0, 0, 4096} gives two zero angles, so the shadow lies flat and only follows the
    // instance's heading. The root needs n.x between -4096 and 4096, as in a unit normal.
    const MathVector angles = {int16_t(-Math_Atan2Fast(n.y, n.z)),
                               int16_t(Math_Atan2Fast(n.x, Math_Isqrt(FULL * FULL - n.x * n.x))), instance->rotation.z};
    MathMatrix shadow{};
    Hasm_RotationMatrixFromAnglesAlt(&angles, &shadow);
    // A bounding radius of 480 on the ground gives 4096; at 640 above it, half the limit, the
    // scale is 4096 * 2048 >> 12 = 2048.
    const int32_t s =
        (model->boundingRadius * FULL / SHADOW_MODEL_RADIUS) * (FULL - above * FULL / SHADOW_HEIGHT) >> 12;
    const MathLongVector scale = {s, s, s};
    Hasm_ScaleMatrix(&shadow, &scale);
    shadow.t = {ground.x, ground.y, ground.z};
    MathMatrix placed{};
    Hasm_ComposeTransform(viewMatrix, &shadow, &placed);
    // Draw_ShadowFan is given no matrix, so the transform must be loaded before the call.
    Hasm_SetRotationMatrix(&placed);
    Hasm_SetTranslation(&placed);
    pool->next = Draw_ShadowFan(pool, 0, table, instance->fade);
}
