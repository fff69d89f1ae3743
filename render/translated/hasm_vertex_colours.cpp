/*
 * Animates terrain vertices by writing new colours or positions straight into the level's vertex
 * array. The per-step pass advances each group's frame and applies the group when its sphere is in
 * view; the single-group call applies the frame as it stands. Each application starts from stored
 * base colours or rest positions, so offsets don't add up over time. Followers come after the main
 * vertices, because they mix results just written.
 */
#include "render/translated/hasm_vertex_colours.h"

#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "render/scene.h"

#include <algorithm>
#include <cstring>

namespace {

constexpr int32_t FULL = 4096;
constexpr uint32_t TREE_ROW_WORDS = 9;

struct ColourBase {
    bool shifting;
    bool spectral;
    // 4096 is fully spectral. Halfway through a shift it is 2048; a quarter of the way out of the
    // spectral realm it is 4096 - 1024 = 3072.
    int32_t w; // toward the spectral colour
};

ColourBase BaseOf(const GameTracker* tracker)
{
    ColourBase base{tracker->shiftProgress != SHIFT_PROGRESS_IDLE, tracker->plane == 1, 0};
    if (base.shifting) {
        base.w = std::max(1, tracker->shiftProgress * FULL / SHIFT_PROGRESS_IDLE);
        if (base.spectral)
            base.w = FULL - base.w;
    }
    return base;
}

// Spreads three 5-bit channels, lowest bits first, to 8-bit scale; the largest value, 31, becomes
// 248.
void Widen(uint16_t colour, int32_t (&out)[3])
{
    for (int k = 0; k < 3; ++k)
        out[k] = ((colour >> (5 * k)) & 0x1F) << 3;
}

// The vertex's base colour in the realm, blended between them while a shift runs.
void BaseColour(const Terrain* terrain, uint32_t vertex, const ColourBase& base, int32_t (&out)[3])
{
    const TerrainVertex& v = terrain->vertices.get()[vertex];
    const uint16_t* spectral = terrain->spectralColours;
    if (!base.shifting) {
        // Without a spectral list, the material colour serves in both realms.
        Widen(base.spectral && spectral ? spectral[vertex] : v.materialColour, out);
        return;
    }
    int32_t m[3], s[3];
    Widen(v.materialColour, m);
    if (spectral)
        Widen(spectral[vertex], s);
    else
        s[0] = s[1] = s[2] = 0;
    for (int k = 0; k < 3; ++k)
        out[k] = std::clamp(m[k] + ((s[k] - m[k]) * base.w >> 12), 0, 255);
}

// The table entry of a list entry's phase, reduced into the table whatever the phase.
int32_t EntryIndex(int32_t frame, int32_t phase, int32_t count)
{
    const int32_t k = (frame + phase) % count;
    // The remainder of a negative sum is negative in C++: frame 3 with phase -5 in a table of 10
    // gives -2, moved up to entry 8. The count must be above zero, which Apply checks.
    return k < 0 ? k + count : k;
}

// Matches the 8-byte stored record, so the field order and sizes must stay. The indices are read
// as unsigned, and 4096 in weight means wholly b.
struct Follower {
    int16_t target, a, b, weight;
};

void ApplyColour(Level* level, VertexAnimGroup* group, const VertexAnimTable* table)
{
    Terrain* terrain = level->terrain;
    const GameTracker* tracker = Game_GetTracker();
    const ColourBase base = BaseOf(tracker);
    int32_t cutOff = 0;
    const bool cut = (group->flags & VERTEX_GROUP_WATER_CUT) != 0;
    if (cut) {
        // treeRow counts words and a row has 9, so 18 means tree 2. The water level is then made
        // relative to that tree, as the vertex heights are.
        const uint32_t row = uint32_t(uint16_t(group->treeRow)) / TREE_ROW_WORDS;
        const int32_t originZ =
            terrain->bsps && row < uint32_t(terrain->bspCount) ? terrain->bsps.get()[row].offset.z : 0;
        cutOff = level->waterLevel - originZ;
    }
    // Only in the settled spectral realm: during a shift, Blend in vertex_anim.cpp has already
    // exchanged the channels in the work table.
    const bool swap = (group->flags & VERTEX_GROUP_SWAP_RED_BLUE) && base.spectral && !base.shifting;
    TerrainVertex* vertices = terrain->vertices;
    for (int32_t i = 0; i < group->mainCount; ++i) {
        int16_t entry[2];
        std::memcpy(entry, group->main.get() + 4 * i, 4);
        const uint32_t vertex = uint16_t(entry[0]);
        if (vertex >= uint32_t(terrain->vertexCount))
            continue;
        const auto* offset =
            reinterpret_cast<const int8_t*>(table->entries + 3 * EntryIndex(group->frame, entry[1], table->count));
        int32_t add[3] = {offset[0], offset[1], offset[2]};
        // A vertex above the water gets its plain base colour.
        if (cut && vertices[vertex].position.z > cutOff)
            add[0] = add[1] = add[2] = 0;
        if (swap)
            std::swap(add[0], add[2]);
        int32_t colour[3];
        BaseColour(terrain, vertex, base, colour);
        uint8_t* drawn = &vertices[vertex].red;
        for (int k = 0; k < 3; ++k)
            drawn[k] = uint8_t(std::clamp(colour[k] + add[k], 0, 255));
    }
    for (int32_t i = 0; i < group->followerCount; ++i) {
        Follower f;
        std::memcpy(&f, group->followers.get() + 8 * i, 8);
        const uint32_t n = uint32_t(terrain->vertexCount);
        if (uint32_t(uint16_t(f.target)) >= n || uint32_t(uint16_t(f.a)) >= n || uint32_t(uint16_t(f.b)) >= n)
            continue;
        const uint8_t* a = &vertices[uint16_t(f.a)].red;
        const uint8_t* b = &vertices[uint16_t(f.b)].red;
        uint8_t* out = &vertices[uint16_t(f.target)].red;
        // With a 100, b 200 and weight 1024 the result is 125. A follower that mixes another
        // follower sees its new value only if that one comes earlier in the list.
        for (int k = 0; k < 3; ++k)
            out[k] = uint8_t(a[k] + ((b[k] - a[k]) * f.weight >> 12));
    }
}

void ApplyMotion(Level* level, VertexAnimGroup* group, const VertexAnimTable* table)
{
    Terrain* terrain = level->terrain;
    TerrainVertex* vertices = terrain->vertices;
    const uint32_t n = uint32_t(terrain->vertexCount);
    for (int32_t i = 0; i < group->mainCount; ++i) {
        // Vertex index, rest position in three values, then phase.
        int16_t entry[5];
        std::memcpy(entry, group->main.get() + 10 * i, 10);
        const uint32_t vertex = uint16_t(entry[0]);
        if (vertex >= n)
            continue;
        int16_t offset[3];
        std::memcpy(offset, table->entries + 6 * EntryIndex(group->frame, entry[4], table->count), 6);
        MathVector& p = vertices[vertex].position;
        p = {int16_t(entry[1] + offset[0]), int16_t(entry[2] + offset[1]), int16_t(entry[3] + offset[2])};
    }
    for (int32_t i = 0; i < group->followerCount; ++i) {
        Follower f;
        std::memcpy(&f, group->followers.get() + 8 * i, 8);
        if (uint32_t(uint16_t(f.target)) >= n || uint32_t(uint16_t(f.a)) >= n || uint32_t(uint16_t(f.b)) >= n)
            continue;
        const MathVector a = vertices[uint16_t(f.a)].position, b = vertices[uint16_t(f.b)].position;
        vertices[uint16_t(f.target)].position = {int16_t(a.x + ((b.x - a.x) * f.weight >> 12)),
                                                 int16_t(a.y + ((b.y - a.y) * f.weight >> 12)),
                                                 int16_t(a.z + ((b.z - a.z) * f.weight >> 12))};
    }
}

void Apply(Level* level, VertexAnimGroup* group)
{
    const VertexAnimTable* table = group->current;
    if (!level->terrain || !level->terrain->vertices || !table || table->count <= 0)
        return;
    // A group with both flags is treated as a colour group.
    if (group->flags & VERTEX_GROUP_COLOUR)
        ApplyColour(level, group, table);
    else if (group->flags & VERTEX_GROUP_MOTION)
        ApplyMotion(level, group, table);
}

} // namespace

void Hasm_AnimateUnitVertexColours(Level* level, const CameraState* camera)
{
    if (!level || !level->animGroups)
        return;
    for (int32_t g = 0; g < level->animGroupCount; ++g) {
        VertexAnimGroup* group = &level->animGroups.get()[g];
        if (group->flags & VERTEX_GROUP_PAUSED)
            continue;
        const int32_t count = group->current ? group->current->count : 0;
        // The frame advances even out of view, so a group is in step when it is seen again. With
        // no table the count is 0 and the frame stays 0.
        if (++group->frame >= count)
            group->frame = 0;
        if (Draw_SphereInView(camera, &group->centre, group->radius))
            Apply(level, group);
    }
}

// Ignores the pause flag and the view test, and leaves the frame alone.
void Hasm_AnimateVertexColourGroup(Level* level, VertexAnimGroup* group)
{
    if (level && group)
        Apply(level, group);
}
