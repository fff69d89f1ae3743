/*
 * Chooses which offset table each terrain animation group uses, and blends between its material
 * and spectral tables during a realm shift. A group's current table is either one of its stored
 * tables or a work table allocated by Blend. Settle frees the work table and returns the group to
 * a stored one, both at the end of a shift and when a table is selected.
 */
#include "render/vertex_anim.h"

#include "engine/core/engine_log.h"
#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace {

constexpr int32_t FULL = 4096;

struct VertexAnimState {
    int32_t clock; // 256 a frame
};
VertexAnimState s_vertexAnim;

// An index out of range gives null, which the callers treat as having no table.
VertexAnimTable* StoredTable(const VertexAnimGroup* group, int32_t index)
{
    if (!group->tables || index < 0 || index >= group->tableCount)
        return nullptr;
    return group->tables.get()[index];
}

uint32_t EntrySize(const VertexAnimGroup* group)
{
    // Motion entries are three 16-bit offsets, colour entries three signed bytes.
    return (group->flags & VERTEX_GROUP_MOTION) ? 6 : 3;
}

// A work table is the group's own: it goes whenever the current table is set again.
void ForgetWorkTable(VertexAnimGroup* group)
{
    VertexAnimTable* current = group->current;
    // Any table other than the selected stored one counts as a work table and is freed. So current
    // must be compared while selectedTable still names the old choice; Settle changes the index
    // only afterwards.
    if (current && current != StoredTable(group, group->selectedTable))
        Mem_Free(current);
    group->current = nullptr;
}

void Settle(VertexAnimGroup* group, int32_t index)
{
    ForgetWorkTable(group);
    group->selectedTable = int16_t(index);
    group->current = StoredTable(group, index);
}

// w runs from 0 for the material table to 4096 for the spectral one. The first step of a shift
// allocates the work table, and later steps overwrite it.
void Blend(VertexAnimGroup* group, int32_t w)
{
    VertexAnimTable* current = group->current;
    const VertexAnimTable* from = StoredTable(group, group->materialTable);
    const VertexAnimTable* to = StoredTable(group, group->spectralTable);
    if (!current || !from || !to)
        return;
    const int32_t n = current->count;
    const uint32_t size = EntrySize(group);
    if (current == StoredTable(group, group->selectedTable)) {
        // The extra 4 bytes hold the entry count. If this fails, current remains the stored table,
        // so the next step tries again.
        auto* work = static_cast<VertexAnimTable*>(Mem_TryAlloc(uint32_t(n) * size + 4, MEM_TYPE_VERTEX_TABLE));
        if (!work) {
            // The shift goes on; the group shows its stored table until the last step settles it.
            EngineLog_Once(ONCE_BLEND_WORK_TABLE, 0, LOG_EFFECTS,
                           "no memory for a blend table of %d entries: the realm shift goes on without "
                           "blending its group",
                           n);
            return;
        }
        work->count = n;
        group->current = current = work;
    }
    // The tables may differ in length; stopping at the shortest keeps every read and write inside
    // its table.
    const int32_t common = std::min({n, from->count, to->count});
    const bool swap = (group->flags & VERTEX_GROUP_SWAP_RED_BLUE) != 0;
    for (int32_t j = 0; j < common; ++j) {
        if (size == 6) {
            int16_t s[3], t[3], out[3];
            std::memcpy(s, from->entries + 6 * j, 6);
            std::memcpy(t, to->entries + 6 * j, 6);
            for (int k = 0; k < 3; ++k)
                out[k] = int16_t(s[k] + (int16_t(t[k] - s[k]) * w >> 12));
            std::memcpy(current->entries + 6 * j, out, 6);
            continue;
        }
        const auto* s = reinterpret_cast<const int8_t*>(from->entries + 3 * j);
        const auto* t = reinterpret_cast<const int8_t*>(to->entries + 3 * j);
        auto* out = reinterpret_cast<int8_t*>(current->entries + 3 * j);
        for (int k = 0; k < 3; ++k) {
            // With the swap flag, red is blended toward the spectral blue and blue toward the
            // spectral red, while green keeps its place.
            const int kt = swap && k != 1 ? 2 - k : k;
            out[k] = int8_t(s[k] + ((t[kt] - s[k]) * w >> 12));
        }
    }
}

} // namespace

uint32_t VertexAnim_FindGroup(Level* level, const char* name)
{
    if (!level || !level->animGroups || !level->animGroupNames)
        return 0;
    for (int32_t g = 0; g < level->animGroupCount; ++g) {
        // One byte longer than the field, so a name that fills it still ends in zero.
        char stored[VERTEX_GROUP_NAME_SIZE + 1] = {};
        std::memcpy(stored, level->animGroupNames.get() + g * VERTEX_GROUP_NAME_SIZE, VERTEX_GROUP_NAME_SIZE);
        if (strcasecmp(stored, name) == 0)
            return ConsoleAddressOf(&level->animGroups.get()[g]);
    }
    return 0;
}

void VertexAnim_SelectTable(Level*, VertexAnimGroup* group, int32_t index)
{
    Settle(group, index);
}

int32_t VertexAnim_TableLength(const VertexAnimGroup* group)
{
    return group->current ? group->current->count : 0;
}

void VertexAnim_BlendUnit(Level* level, int32_t entering)
{
    if (!level || !level->animGroups)
        return;
    const GameTracker* tracker = Game_GetTracker();
    const bool leavingMaterial = tracker->plane == 0;
    const int32_t progress = tracker->shiftProgress;
    for (int32_t g = 0; g < level->animGroupCount; ++g) {
        VertexAnimGroup* group = &level->animGroups.get()[g];
        // Both realms look the same for this group, so there is nothing to blend or settle.
        if (group->materialTable == group->spectralTable && !(group->flags & VERTEX_GROUP_SWAP_RED_BLUE))
            continue;
        if (progress == SHIFT_PROGRESS_IDLE) {
            // The plane word still names the realm being left.
            const bool toSpectral = (entering == 0) == leavingMaterial;
            Settle(group, toSpectral ? group->spectralTable : group->materialTable);
            continue;
        }
        const int32_t w = progress * FULL / SHIFT_PROGRESS_IDLE;
        // Blend measures toward the spectral table, so leaving the spectral realm reverses the
        // weight: a quarter of the way gives 3072.
        Blend(group, leavingMaterial ? w : FULL - w);
    }
}

void VertexAnim_Tick(int32_t step)
{
    s_vertexAnim.clock += step;
}
