/*
 * Moves the world between its material form (plane 0) and its spectral form (plane 1) over a run
 * of steps. Morph_StartShift sets the progress to 0, and each Morph_StepShift adds to it, blending
 * vertices, colours, placed instances and fog in the loaded units until it reaches 1000. Until
 * then the tracker's plane remains the one being left, and the weights and time scales rely on
 * that. At 1000 the units take their exact final form, the plane flips and the instances are
 * sorted by plane again. The player is carried on the moving floor through s_tracking, which
 * Morph_BeginTracking fills and Morph_UpdateTracking reads.
 */
#include "engine/level/realm_shift.h"

#include "engine/level/event_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/gamepad.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/core/memory_pool.h"
#include "engine/core/not_built.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/sound/sound.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "platform/api/console_arithmetic.h"
#include "engine/level/render_calls.h"
#include "engine/level/world_calls.h"

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr uint32_t INSTANCE_NO_SHIFT_MOVE = 0x8;
constexpr uint32_t OBJECT_BOTH_PLANES = 0x80000;
// This and the next name share their bits with the general instance flags, so setting or clearing
// one also changes what readers of the other name see.
constexpr uint32_t INSTANCE2_WRONG_PLANE = INSTANCE2_NOT_PROCESSED;
constexpr uint32_t INSTANCE2_PLANE_MESSAGED = INSTANCE2_NO_POST_COLLIDE;
// 0x2 | 0x8, the type bits TYPE_GRABBABLE and TYPE_HEAVY.
constexpr uint32_t SHIFT_TYPE_MASK = 10;
constexpr int32_t SHIFT_SOUND_PITCH = -350;
constexpr int32_t MOTOR_STRENGTH = 64;
constexpr int32_t MOTOR_TIME = 61440;

// Floor tracking: two edges of the tracked face, a fraction along each, and one between them.
struct Tracking {
    // Compared at each step with the face under the player, to notice when the fractions below
    // belong to another face.
    const TerrainFace* face;
    const BspTree* tree;
    // Edge e runs from corner e to corner (e + 1) % 3, so edge 2 closes the triangle back to
    // corner 0.
    std::array<int32_t, 2> edge;
    // Fractions here and in across are in 4096ths, as Morph_LerpPoint takes them.
    std::array<int32_t, 2> along;
    int32_t across;
};
Tracking s_tracking;

// The eased progress, 0-1000.
int32_t Ease(int32_t progress)
{
    // A cubic that starts and ends slowly and meets itself at 500. Progress 250 gives 500^3 /
    // 2000000 = 62, 500 gives 500 and 750 gives 1000 - 62 = 938. The doubled progress never passes
    // 1000 in range, so its cube fits in 32 bits.
    if (progress <= 500) {
        const int32_t p = 2 * progress;
        return p * p * p / 2000000;
    }
    const int32_t p = 2000 - 2 * progress;
    return 1000 - p * p * p / 2000000;
}

Terrain* TerrainOf(Level* level)
{
    return level ? level->terrain.get() : nullptr;
}

// The instance's intro when it lies inside this level's intro array, else null, which tells
// instances of this level from those of the other loaded ones. The lower bound is tested first
// because the unsigned subtraction would wrap below it.
Intro* IntroOf(const Instance* instance, const Level* level)
{
    const uint32_t first = level->intros.address;
    const uint32_t address = instance->intro.address;
    if (!level->intros || address < first || address - first >= uint32_t(level->introCount) * sizeof(Intro))
        return nullptr;
    return instance->intro.get();
}

int16_t Scaled(int32_t weight, int16_t offset)
{
    // 4096 is the whole offset: at 2048 an offset of 100 gives 50. The shift rounds down, so -3 at
    // 2048 gives -2.
    return static_cast<int16_t>(weight * offset >> 12);
}

// Every instance born from an intro of the level with a shift offset goes to its position at
// that weight.
void PlaceInstances(Level* level, int32_t weight)
{
    InstanceList* list = Game_GetTracker()->instanceList;
    for (Instance* instance = list ? list->first.get() : nullptr; instance; instance = instance->next) {
        const Intro* intro = IntroOf(instance, level);
        // Instances from other levels and those flagged to stay put are passed over.
        if (!intro || (instance->flags & INSTANCE_NO_SHIFT_MOVE))
            continue;
        const MathVector& offset = intro->shiftOffset;
        if (offset.x == 0 && offset.y == 0 && offset.z == 0)
            continue;
        // Measured from the intro's position and not from where the instance stands, so rounding
        // does not build up over the steps and weight 0 brings it back exactly.
        const MathVector target{static_cast<int16_t>(intro->position.x + Scaled(weight, offset.x)),
                                static_cast<int16_t>(intro->position.y + Scaled(weight, offset.y)),
                                static_cast<int16_t>(intro->position.z + Scaled(weight, offset.z))};
        // Taken before the position is overwritten, because the matrices are moved by the
        // difference between the old and the new place.
        const MathVector change{static_cast<int16_t>(target.x - instance->position.x),
                                static_cast<int16_t>(target.y - instance->position.y),
                                static_cast<int16_t>(target.z - instance->position.z)};
        instance->position = target;
        if (change.x + change.y + change.z != 0)
            Collide_OffsetMatrices(instance, &change);
    }
}

void PlaceMorphVertices(Terrain* terrain, int32_t weight)
{
    // The list has no count: a row whose vertex has the MORPH_LIST_END bits ends it and is not
    // applied. The list must not be null, which both callers check. Positions are built from the
    // stored material place, so any weight can follow any other.
    for (const MorphRow* row = terrain->morphList; !(row->vertex & MORPH_LIST_END); ++row) {
        MathVector& vertex = terrain->vertices.get()[row->vertex].position;
        vertex.x = static_cast<int16_t>(row->material.x + Scaled(weight, row->offset.x));
        vertex.y = static_cast<int16_t>(row->material.y + Scaled(weight, row->offset.y));
        vertex.z = static_cast<int16_t>(row->material.z + Scaled(weight, row->offset.z));
    }
}

// The 15-bit colour's red as 0-31, green and blue at the top of a byte.
std::array<int32_t, 3> Channels(uint16_t colour)
{
    return {colour & 0x1F, (colour >> 2) & 0xF8, (colour >> 7) & 0xF8};
}

// Mixes each vertex colour from its two stored 15-bit colours, matched by vertex number. The
// current colour is never an input, so repeated calls do not drift. The caller checks that the
// spectral colours exist.
void SetVertexColours(Terrain* terrain, int32_t weight)
{
    for (int32_t v = 0; v < terrain->vertexCount; ++v) {
        TerrainVertex& vertex = terrain->vertices.get()[v];
        const std::array<int32_t, 3> m = Channels(vertex.materialColour);
        const std::array<int32_t, 3> s = Channels(terrain->spectralColours.get()[v]);
        // Red comes out of Channels as 0-31 and is raised by 8 here to match the other two.
        // Material 10 and spectral 20 at weight 2048 give (80 * 2048 >> 12) + 80 = 120.
        vertex.red = static_cast<uint8_t>(((s[0] - m[0]) * 8 * weight >> 12) + m[0] * 8);
        vertex.green = static_cast<uint8_t>(((s[1] - m[1]) * weight >> 12) + m[1]);
        vertex.blue = static_cast<uint8_t>(((s[2] - m[2]) * weight >> 12) + m[2]);
    }
}

// Weight 0 is fully material and 4096 fully spectral. A level without a morph list is left alone
// altogether, its instances and colours included.
void Blend(Level* level, int32_t weight)
{
    Terrain* terrain = TerrainOf(level);
    if (!terrain || !terrain->morphList)
        return;
    PlaceMorphVertices(terrain, weight);
    PlaceInstances(level, weight);
    if (terrain->spectralColours)
        SetVertexColours(terrain, weight);
}

// Counts a and b in 32-bit words from the start of the record. The copies go through memcpy
// because the record is reached as plain bytes.
void SwapWords(uint8_t* record, int32_t a, int32_t b)
{
    uint32_t x, y;
    std::memcpy(&x, record + 4 * a, 4);
    std::memcpy(&y, record + 4 * b, 4);
    std::memcpy(record + 4 * a, &y, 4);
    std::memcpy(record + 4 * b, &x, 4);
}

// Face normal indices and BSP alternates change places.
void SwapForms(Terrain* terrain)
{
    // A swap is its own inverse: run twice, it brings the old form back. It must therefore run
    // exactly once for each change of plane, or the normals and trees fall out of step with the
    // vertices.
    if (terrain->alternateNormals)
        for (int32_t f = 0; f < terrain->faceCount; ++f)
            std::swap(terrain->faces.get()[f].normal, terrain->alternateNormals.get()[f]);
    for (int32_t b = 0; b < terrain->bspCount; ++b) {
        const BspTree& tree = terrain->bsps.get()[b];
        // The leaves' address is both the end of the nodes and the start of the leaves, so a tree
        // without it has no range to walk.
        if (!tree.leaves)
            continue;
        // Nodes fill the space from the root up to the first leaf. Words 0 and 1 trade with their
        // alternates at 7 and 8.
        for (uint32_t node = tree.root.address; node < tree.leaves.address; node += BSP_NODE_SIZE) {
            SwapWords(HostPointerOf<uint8_t>(node), 0, 7);
            SwapWords(HostPointerOf<uint8_t>(node), 1, 8);
        }
        for (uint32_t leaf = tree.leaves.address; leaf < tree.leavesEnd.address; leaf += BSP_LEAF_SIZE) {
            uint8_t* words = HostPointerOf<uint8_t>(leaf);
            // Five words of the leaf trade with their alternates; the pairs do not overlap, so
            // their order is free.
            for (const auto& [a, b] : {std::pair{0, 10}, {1, 11}, {4, 7}, {5, 8}, {6, 9}})
                SwapWords(words, a, b);
        }
    }
}

// Puts a level fully in one plane. Unlike Blend it goes on without a morph list, and it uses the
// exact end weights. The vertex, colour and instance steps can be repeated, but the swap of forms
// cannot, so a second call for the same plane would undo that part.
void SetFinalForm(Level* level, bool spectral)
{
    Terrain* terrain = TerrainOf(level);
    if (!terrain)
        return;
    SwapForms(terrain);
    const int32_t weight = spectral ? 4096 : 0;
    if (terrain->morphList)
        PlaceMorphVertices(terrain, weight);
    if (terrain->spectralColours)
        SetVertexColours(terrain, weight);
    PlaceInstances(level, weight);
}

bool IsPlaneBound(const Instance* instance)
{
    const Object* object = instance->object;
    return object && (object->flags2 & OBJECT2_PLANE_BOUND);
}

// Compares the instance's own spectral flag with the given plane. A match clears both marks; a
// mismatch sets the wrong-plane mark, and a message follows if the instance or its parent is plane
// bound. A second call on a mismatched instance posts again.
void ApplyPlane(Instance* instance, int32_t plane)
{
    const int32_t spectral = (instance->flags2 & INSTANCE2_SPECTRAL) ? 1 : 0;
    if (spectral == plane) {
        instance->flags2 &= ~(INSTANCE2_WRONG_PLANE | INSTANCE2_PLANE_MESSAGED);
        return;
    }
    instance->flags2 |= INSTANCE2_WRONG_PLANE;
    const Instance* parent = instance->parent;
    // The object's block is checked before IsPlaneBound reads its flags.
    if (instance->object && Mem_IsValidBlock(instance->object) &&
        (IsPlaneBound(instance) || (parent && IsPlaneBound(parent)))) {
        Instance_Post(instance, SHIFT_MSG_WRONG_PLANE, 0);
        // Remembers that the message went out, which the first step of the next shift uses to pick
        // these instances.
        instance->flags2 |= INSTANCE2_PLANE_MESSAGED;
    }
}

bool LivesInBothPlanes(const Instance* instance)
{
    const Object* object = instance->object;
    return object && (object->flags & OBJECT_BOTH_PLANES);
}

// The player's floor face and its tree, when the player reports standing on one.
bool PlayerFloor(const TerrainFace** face, const BspTree** tree)
{
    const Instance* player = Game_GetTracker()->player;
    // Read as signed, so a mode word with its top bit set counts as not standing on a floor.
    if (!player || static_cast<int32_t>(Instance_Query(const_cast<Instance*>(player), QUERY_MODE)) < 0)
        return false;
    const Terrain* terrain = TerrainOf(Stream_GetLevelOfUnit(player->currentUnit));
    // Both numbers index arrays of the player's current unit and are checked against that
    // terrain's counts. The outputs are written on success alone, so callers must not read them
    // after false.
    if (!terrain || player->floorFace < 0 || player->floorFace >= terrain->faceCount || player->floorTree < 0 ||
        player->floorTree >= terrain->bspCount)
        return false;
    *face = &terrain->faces.get()[player->floorFace];
    *tree = &terrain->bsps.get()[player->floorTree];
    return true;
}

// Null without a player, a loaded level or a terrain. The corner numbers of a tracked face are
// looked up in this array, so the face must come from the player's current unit.
const TerrainVertex* PlayerUnitVertices()
{
    const Instance* player = Game_GetTracker()->player;
    const Terrain* terrain = player ? TerrainOf(Stream_GetLevelOfUnit(player->currentUnit)) : nullptr;
    return terrain ? terrain->vertices.get() : nullptr;
}

MathVector EdgePoint(const TerrainVertex* vertices, const TerrainFace* face, int32_t edge, int32_t fraction)
{
    MathVector point;
    Morph_LerpPoint(&vertices[face->vertices[edge]].position, &vertices[face->vertices[(edge + 1) % 3]].position,
                    fraction, &point);
    return point;
}

} // namespace

// Takes f in 4096ths from a towards b, held at the ends. A negative f counts back from b instead:
// with 0 and 400, 1024 gives 100 and -1024 gives 300.
void Morph_LerpPoint(const MathVector* a, const MathVector* b, int32_t f, MathVector* out)
{
    auto lerp = [&](int16_t x, int16_t y) {
        if (f >= 0) {
            const int32_t w = std::min(f, 4096);
            return static_cast<int16_t>((x * (4096 - w) + y * w) >> 12);
        }
        const int32_t w = std::max(f, -4096);
        return static_cast<int16_t>((y * (4096 + w) + x * -w) >> 12);
    };
    *out = {lerp(a->x, b->x), lerp(a->y, b->y), lerp(a->z, b->z)};
}

void Morph_BlendTowardSpectral(Level* level, int32_t progress)
{
    // Progress 250 eases to 62, a weight of 62 * 4096 / 1000 = 253.
    Blend(level, Ease(progress) * 4096 / 1000);
}

void Morph_BlendTowardMaterial(Level* level, int32_t progress)
{
    // The same curve mirrored: progress 250 gives (1000 - 62) * 4096 / 1000 = 3842, still mostly
    // spectral.
    Blend(level, (1000 - Ease(progress)) * 4096 / 1000);
}

// Call once per change of plane, as with Morph_SetUnitMaterial: both swap the face normals and
// tree words instead of setting them.
void Morph_SetUnitSpectral(Level* level)
{
    SetFinalForm(level, true);
}

void Morph_SetUnitMaterial(Level* level)
{
    SetFinalForm(level, false);
}

int32_t Morph_IsShifting()
{
    // Progress 0 counts as shifting, since a shift that has just started stands there until its
    // first step.
    return Game_GetTracker()->shiftProgress != SHIFT_PROGRESS_IDLE;
}

void Morph_UpdateTimeScales()
{
    GameTracker* tracker = Game_GetTracker();
    const int32_t scale = tracker->frameTimeMultiplier;
    // The plane flips at the end of a shift, so the current plane is the one being left
    // throughout. When idle it is simply the one in force, with the full scale, and the other
    // stands at 0.
    int32_t* left = tracker->plane == 1 ? &tracker->spectralTimeScale : &tracker->materialTimeScale;
    int32_t* entered = tracker->plane == 1 ? &tracker->materialTimeScale : &tracker->spectralTimeScale;
    const int32_t progress = tracker->shiftProgress;
    if (progress == SHIFT_PROGRESS_IDLE) {
        *left = scale;
        *entered = 0;
        return;
    }
    // The old plane slows down over the first quarter and the new one picks up over the last.
    // Between 250 and 750 both sit at 1, the floor below. With a scale of 4096, progress 125 gives
    // the old plane 4096 * 125 / 250 = 2048.
    const int32_t down = 250 - std::min(progress, 250);
    const int32_t up = std::max(progress - 750, 0);
    *left = std::max(scale * down / 250, 1);
    *entered = std::max(scale * up / 250, 1);
}

void Morph_UpdateInstancePlane(Instance* instance)
{
    // Instances that live in both planes keep their flags as they are.
    if (!LivesInBothPlanes(instance))
        ApplyPlane(instance, Game_GetTracker()->plane);
}

void Morph_StartShift()
{
    GameTracker* tracker = Game_GetTracker();
    Instance* player = tracker->player;
    // The music is told the plane to come, whereas the broadcast below carries the plane being
    // left.
    Sound_QueueMusicPlane(1 - tracker->plane);
    Instance_Broadcast(nullptr, SHIFT_TYPE_MASK, MSG_REALM_SHIFT_START, static_cast<uint32_t>(tracker->plane));
    const TerrainFace* face;
    const BspTree* tree;
    // The player's place on the floor is measured before any vertex moves. Off the floor nothing
    // is tracked, and the steps begin tracking if a floor face turns up.
    if (PlayerFloor(&face, &tree)) {
        Morph_BeginTracking(face, tree);
        Morph_UpdateTracking(face, tree);
    }
    // From here Morph_IsShifting answers 1 and Morph_StepShift does its work.
    tracker->shiftProgress = 0;
    if (player)
        Sound_PlayAt({player->position.x, player->position.y, player->position.z}, SHIFT_SOUND, SHIFT_SOUND_PITCH, 127,
                     32767);
    for (int32_t r = 0; r < STREAM_UNIT_COUNT; ++r) {
        const StreamUnit& row = Stream_Units()[r];
        if (row.state != STREAM_LOADED || !row.level)
            continue;
        // The signals for leaving the current plane, taken from each loaded unit that has such a
        // list.
        uint8_t* list = tracker->plane == 0 ? row.level->materialExitSignals : row.level->spectralExitSignals;
        if (!list)
            continue;
        // The flags are a 16-bit word at byte 6 of the list. The fired bit is written back before
        // the signals run, so it is already set while they do.
        uint16_t flags;
        std::memcpy(&flags, list + 6, 2);
        flags |= SIGNAL_LIST_FIRED;
        std::memcpy(list + 6, &flags, 2);
        Signal_RunList(player, list + SIGNAL_LIST_HEADER);
        Event_MarkSignalFired(list);
    }
}

// Advances a running shift by one fixed step and does nothing when idle. The step is not scaled by
// time, so the number of calls sets the length of the shift.
void Morph_StepShift()
{
    GameTracker* tracker = Game_GetTracker();
    if (!Morph_IsShifting())
        return;
    InstanceList* list = tracker->instanceList;
    // On the first step, instances that were sent the wrong-plane message lose both marks and take
    // part in the shift. Others in the wrong plane stay marked until the end.
    if (tracker->shiftProgress == 0 && list)
        for (Instance* instance = list->first; instance; instance = instance->next)
            if (instance->flags2 & INSTANCE2_PLANE_MESSAGED)
                instance->flags2 &= ~(INSTANCE2_PLANE_MESSAGED | INSTANCE2_WRONG_PLANE);

    tracker->shiftProgress = static_cast<int16_t>(tracker->shiftProgress + SHIFT_STEP);
    const int32_t progress = tracker->shiftProgress;
    const bool leavingMaterial = tracker->plane == 0;
    const int16_t b = static_cast<int16_t>(progress * 4096 / 1000);
    // The first weight belongs to the spectral form and the second to the material one, and they
    // add up to 4096. They follow the progress in a straight line, while the vertices are eased.
    tracker->blendWeights = leavingMaterial ? std::array<int16_t, 2>{b, static_cast<int16_t>(4096 - b)}
                                            : std::array<int16_t, 2>{static_cast<int16_t>(4096 - b), b};

    // The material share of the fog, again without easing. Leaving material at progress 250 it is
    // 3072, so a near value of 1000 spectral and 5000 material comes to 1000 + 4000 * 3072 / 4096
    // = 4000.
    const int32_t fog = leavingMaterial ? 4096 - progress * 4096 / 1000 : progress * 4096 / 1000;
    for (int32_t r = 0; r < STREAM_UNIT_COUNT; ++r) {
        StreamUnit& row = Stream_Units()[r];
        Level* level = row.level;
        if (row.state != STREAM_LOADED || !level)
            continue;
        Gamepad_SetLargeMotor(MOTOR_STRENGTH, MOTOR_TIME);
        if (level->terrain && level->terrain->morphList) {
            VertexAnim_BlendUnit(level, 0);
            if (progress >= 1000) {
                // The plane reads as the one being entered while the unit takes its form.
                tracker->plane = static_cast<int16_t>(leavingMaterial ? 1 : 0);
                leavingMaterial ? Morph_SetUnitSpectral(level) : Morph_SetUnitMaterial(level);
                // Put back at once, because the units still to come in this loop must see the
                // plane being left. The lasting change waits until all units and the floor are
                // done.
                tracker->plane = static_cast<int16_t>(leavingMaterial ? 0 : 1);
                level->loadMarker = -1;
            } else if (leavingMaterial) {
                Morph_BlendTowardSpectral(level, progress);
            } else {
                Morph_BlendTowardMaterial(level, progress);
            }
        }
        // Every loaded unit gets its fog, with or without a morph list.
        const int32_t nearValue =
            level->spectralFogNear + (level->materialFogNear - level->spectralFogNear) * fog / 4096;
        const int32_t farValue = level->spectralFogFar + (level->materialFogFar - level->spectralFogFar) * fog / 4096;
        Stream_SetNeighbourFog(&row, static_cast<int16_t>(nearValue), static_cast<int16_t>(farValue));
    }

    const TerrainFace* face;
    const BspTree* tree;
    // Runs after the vertices have moved, so the player lands on the floor as it now lies. On a
    // new face the fractions are measured afresh first, as the old ones mean nothing there.
    if (PlayerFloor(&face, &tree)) {
        if (face != s_tracking.face)
            Morph_BeginTracking(face, tree);
        Morph_UpdateTracking(face, tree);
    }

    if (progress < 1000)
        return;
    tracker->plane = static_cast<int16_t>(leavingMaterial ? 1 : 0);
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    // The player changes planes with the world, and the flag must be set before the loop below,
    // which compares each instance's flag with the new plane.
    if (Instance* player = tracker->player) {
        if (tracker->plane == 1)
            player->flags2 |= INSTANCE2_SPECTRAL;
        else
            player->flags2 &= ~INSTANCE2_SPECTRAL;
    }
    if (list)
        for (Instance* instance = list->first; instance; instance = instance->next)
            Morph_UpdateInstancePlane(instance);
}

// Writes the player's place on a face as fractions that survive the face changing shape. A line at
// the player's y crosses two edges; each crossing is kept as a fraction of its edge, and the
// player's x as a fraction between the crossings.
void Morph_BeginTracking(const TerrainFace* face, const BspTree* tree)
{
    const Instance* player = Game_GetTracker()->player;
    const TerrainVertex* vertices = PlayerUnitVertices();
    // Cleared first, so a return below leaves the new face with all its fractions at 0.
    s_tracking = {face, tree, {0, 0}, {0, 0}, 0};
    if (!player || !vertices)
        return;
    // The vertices are stored without the tree's offset, so the player is brought into their
    // space.
    const int32_t x = player->position.x - tree->offset.x;
    const int32_t y = player->position.y - tree->offset.y;
    for (int32_t pass = 0; pass < 2; ++pass) {
        int32_t best = -1;
        int32_t bestSpan = -1;
        for (int32_t e = 0; e < 3; ++e) {
            // The second pass looks for another edge, as the two crossings must lie on different
            // ones.
            if (pass == 1 && e == s_tracking.edge[0])
                continue;
            const int32_t y0 = vertices[face->vertices[e]].position.y;
            const int32_t y1 = vertices[face->vertices[(e + 1) % 3]].position.y;
            const int32_t span = std::abs(y1 - y0);
            // The edge with the larger rise in y wins, which gives the finer fraction, and a tie
            // keeps the lower number. The span starts at -1 so that a level edge at the player's
            // own y can still be chosen.
            if (y >= std::min(y0, y1) && y <= std::max(y0, y1) && span > bestSpan) {
                best = e;
                bestSpan = span;
            }
        }
        // No edge reaches the player's y, so corner 0 stands in for the crossing.
        if (best < 0) {
            s_tracking.edge[pass] = 0;
            s_tracking.along[pass] = 0;
            continue;
        }
        const int32_t y0 = vertices[face->vertices[best]].position.y;
        const int32_t y1 = vertices[face->vertices[(best + 1) % 3]].position.y;
        s_tracking.edge[pass] = best;
        // An edge level with the player spans nothing: the console's quotient stands.
        s_tracking.along[pass] = Div_Signed((y - y0) * 4096, y1 - y0);
    }
    const MathVector first = EdgePoint(vertices, face, s_tracking.edge[0], s_tracking.along[0]);
    const MathVector second = EdgePoint(vertices, face, s_tracking.edge[1], s_tracking.along[1]);
    // Crossings with the same x leave nothing to divide by, and the first one is used.
    s_tracking.across = second.x == first.x ? 0 : Div_Signed((x - first.x) * 4096, second.x - first.x);
}

void Morph_UpdateTracking(const TerrainFace* face, const BspTree* tree)
{
    Instance* player = Game_GetTracker()->player;
    const TerrainVertex* vertices = PlayerUnitVertices();
    if (!player || !vertices || !face)
        return;
    // The same fractions as at the start, applied to the corners where they are now; the
    // difference is what carries the player.
    const MathVector first = EdgePoint(vertices, face, s_tracking.edge[0], s_tracking.along[0]);
    const MathVector second = EdgePoint(vertices, face, s_tracking.edge[1], s_tracking.along[1]);
    MathVector point;
    Morph_LerpPoint(&first, &second, s_tracking.across, &point);
    player->position = {static_cast<int16_t>(tree->offset.x + point.x), static_cast<int16_t>(tree->offset.y + point.y),
                        static_cast<int16_t>(tree->offset.z + point.z)};
    // The player was moved directly, so the cached floor face goes back to -1.
    player->cachedFloorFace = -1;
    player->cachedFloorTree = 0;
}

void Morph_ClearTracking()
{
    // Leaves the face null, so the next step that finds a floor begins tracking anew.
    s_tracking = {};
}
