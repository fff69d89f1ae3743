// The check of a unit file against its block, before the engine reads any of it.
#include "engine/level/event_calls.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "engine/level/world_calls.h"
#include "common/byte_order.h"
#include "platform/console_ptr.h"

#include <cstring>
#include <initializer_list>
#include <optional>
#include <span>
#include <type_traits>

namespace {

// Tests whether the records, tables and lists that a level points at lie within the level's own
// block. Stream_CheckLevel turns the level's address and size into a LevelBlock and passes it down
// a chain of helpers that stops at the first failure. Helpers prove a range before they read from
// it, so the order of the tests matters within a helper and along the chain. Signal lists go
// through Signal_CheckList first, because the walks by NextList and Argument have no bounds of
// their own and rely on the lengths it proved.
uint32_t Argument(const uint8_t* entry, int32_t n)
{
    uint32_t word;
    std::memcpy(&word, entry + 4 * n, 4);
    return word;
}

// The address after the checked list at start.
uint32_t NextList(uint32_t start)
{
    const uint8_t* entry = HostPointerOf<uint8_t>(start) + SIGNAL_LIST_HEADER;
    // The kind is read before entry moves on, and the end entry's own arguments are stepped over
    // too, so the result is the header of the following list or the end of the range.
    for (;;) {
        const uint32_t kind = Signal_KindOf(Argument(entry, 0));
        entry += 4 + 4 * SIGNAL_ARGUMENTS[kind];
        if (kind == SIGNAL_KIND_END)
            return ConsoleAddressOf(entry);
    }
}

// A half-open range of console addresses: end is one past the last byte of the level.
struct LevelBlock {
    uint32_t start;
    uint32_t end;

    // Compares the size with the room left instead of adding it to the address, which could wrap
    // past 32 bits. With end at 0x2000, address 0x1FFC holds 4 bytes but not 8. Zero bytes at end
    // itself still count as held.
    bool Holds(uint32_t address, uint64_t bytes) const
    {
        return address >= start && address <= end && bytes <= end - address;
    }
    // A record read in place: within the block and on the boundary its fields need (the
    // console's loads faulted on a misaligned word, and so would ours).
    bool Record(uint32_t address, uint64_t bytes, uint32_t alignment = 4) const
    {
        return address % alignment == 0 && Holds(address, bytes);
    }
    // Rows of byte records hold words too: they need a word boundary.
    template <typename T> bool Rows(ConsolePtr<T> pointer, int32_t count, uint32_t rowSize) const
    {
        // A negative count is refused here, so callers may use the count as a loop bound or an
        // index limit once Rows has passed.
        if (count < 0)
            return false;
        // An empty table passes whatever its pointer holds, null included, since no row of it will
        // be read.
        if (count == 0)
            return true;
        constexpr uint32_t alignment = std::is_same_v<T, uint8_t> ? 4 : alignof(T);
        // The product is taken in 64 bits: 0x08000000 rows of 32 bytes would come to 0 in 32 bits
        // and seem to fit.
        return Record(pointer.address, uint64_t(count) * rowSize, alignment);
    }
    bool String(uint32_t address) const
    {
        // At least one byte must remain, then the terminator has to turn up before the end of the
        // block; a string that runs up to end without one is refused.
        if (!Holds(address, 1))
            return false;
        return std::memchr(HostPointerOf<void>(address), 0, end - address) != nullptr;
    }
};

bool CheckTerrain(const LevelBlock& block, const Terrain* terrain)
{
    if (!terrain)
        return true;
    if (!block.Record(ConsoleAddressOf(terrain), sizeof(Terrain)))
        return false;
    // The section, face and tree rows are proved together here because the loops below index them
    // directly.
    if (!block.Rows(terrain->sections, terrain->sectionCount, sizeof(TerrainSection)) ||
        !block.Rows(terrain->faces, terrain->faceCount, sizeof(TerrainFace)) ||
        !block.Rows(terrain->bsps, terrain->bspCount, sizeof(BspTree)))
        return false;
    for (int32_t s = 0; s < terrain->sectionCount; ++s) {
        const TerrainSection& section = terrain->sections.get()[s];
        if (!section.pointList)
            continue;
        if (!block.Record(section.pointList.address, 4))
            return false;
        // A section reaches its points through two pointers: the handle is proved as one word
        // before it is read, and the record it gives is proved before its count is. Either may be
        // null, which leaves the section without points.
        const ConsolePtr<TerrainPoints> points = *section.pointList.get();
        if (!points)
            continue;
        if (!block.Record(points.address, sizeof(TerrainPoints)) || !block.Rows(points->points, points->count, 32))
            return false;
    }
    if (!block.Rows(terrain->vertices, terrain->vertexCount, sizeof(TerrainVertex)))
        return false;
    // Vertex indices are bounded by the count just checked: with 100 vertices, 99 passes and 100
    // fails.
    for (int32_t f = 0; f < terrain->faceCount; ++f)
        for (const uint16_t vertex : terrain->faces.get()[f].vertices)
            if (vertex >= terrain->vertexCount)
                return false;
    // Both tables are optional, but when present they need 2 bytes for each vertex and each face
    // respectively.
    if ((terrain->spectralColours && !block.Rows(terrain->spectralColours, terrain->vertexCount, 2)) ||
        (terrain->alternateNormals && !block.Rows(terrain->alternateNormals, terrain->faceCount, 2)))
        return false;
    // The morph list has no count: it runs until a row whose vertex word carries MORPH_LIST_END.
    // That row must lie whole in the block, but its index is not compared with the vertex count. A
    // list without an end row is refused once the walk reaches the end of the block.
    for (uint32_t row = terrain->morphList.address; row;) {
        if (!block.Record(row, sizeof(MorphRow), alignof(MorphRow)))
            return false;
        const uint16_t vertex = HostPointerOf<MorphRow>(row)->vertex;
        if (vertex & MORPH_LIST_END)
            break;
        if (vertex >= terrain->vertexCount)
            return false;
        row += sizeof(MorphRow);
    }
    if (terrain->portals) {
        // The count word is proved first, as the second test reads it; the portal rows start 4
        // bytes after it.
        if (!block.Record(terrain->portals.address, 4) ||
            !block.Rows(ConsolePtr<Portal>::FromAddress(terrain->portals.address + 4), terrain->portals->count,
                        sizeof(Portal)))
            return false;
    }
    for (int32_t b = 0; b < terrain->bspCount; ++b) {
        const BspTree& tree = terrain->bsps.get()[b];
        // The root must hold a sphere even when the tree has no leaf range.
        if (!block.Record(tree.root.address, sizeof(BspNodeSphere), alignof(BspNodeSphere)))
            return false;
        if (!tree.leaves && !tree.leavesEnd)
            continue;
        // Node records fill root to leaves and leaf records fill leaves to leavesEnd. These
        // unsigned differences wrap when the bounds are out of order, so the order is tested first
        // below. Both spans must then be whole numbers of records, and their sum is taken in 64
        // bits.
        const uint32_t nodes = tree.leaves.address - tree.root.address;
        const uint32_t leaves = tree.leavesEnd.address - tree.leaves.address;
        if (tree.leaves.address < tree.root.address || tree.leavesEnd.address < tree.leaves.address ||
            !block.Holds(tree.root.address, uint64_t(nodes) + leaves) || nodes % BSP_NODE_SIZE != 0 ||
            leaves % BSP_LEAF_SIZE != 0)
            return false;
    }
    return true;
}

// The start of a checked list between first and end.
bool IsListStart(uint32_t address, uint32_t first, uint32_t end)
{
    // Steps from list to list, so an address in the middle of a list is not found. Needs a range
    // in which each list has already passed Signal_CheckList.
    for (uint32_t list = first; list < end; list = NextList(list))
        if (list == address)
            return true;
    return false;
}

// Works in three passes: the shape of the lists, the pointers inside them, then the lists the
// level names. The first must finish before the second starts, because a signal may name a list
// further on, and finding it walks the range.
bool CheckSignalLists(const LevelBlock& block, const Level* level)
{
    const uint32_t first = level->firstSignalList.address;
    const uint32_t end = level->signalListEnd.address;
    // Two null bounds are accepted as a level without lists; otherwise the range must be in order
    // and inside the block.
    if (first > end || ((first || end) && !block.Holds(first, end - first)))
        return false;
    for (uint32_t list = first; list < end;) {
        // The size passed is what remains up to end, so no list can cross it and the last one
        // finishes exactly there.
        const uint32_t next = Signal_CheckList(HostPointerOf<uint8_t>(list), end - list);
        if (!next)
            return false;
        list += next;
    }
    for (uint32_t list = first; list < end; list = NextList(list))
        if (!Signal_CheckPointers(HostPointerOf<uint8_t>(list), first, end, block.start, block.end))
            return false;
    // The engine runs these lists on arrival and on the player's crossings: each must be one of
    // the checked lists, so a level without lists may name none.
    for (const ConsolePtr<uint8_t> list : {level->materialExitSignals, level->spectralExitSignals, level->loadSignals,
                                           level->enterSignals, level->waterEntrySignals, level->waterExitSignals})
        if (list && !IsListStart(list.address, first, end))
            return false;
    return true;
}

bool CheckObjectNames(const LevelBlock& block, const Level* level)
{
    if (!level->objectNames)
        return true;
    // Names are 16-byte records closed by a first byte of 0xFF. Only that one byte of the closing
    // record has to be in the block: three names need 3 * 16 + 1 = 49 bytes.
    for (uint32_t name = level->objectNames.address;; name += 16) {
        if (!block.Holds(name, 1))
            return false;
        if (*HostPointerOf<uint8_t>(name) == 0xFF)
            return true;
        if (!block.Holds(name, 16))
            return false;
    }
}

bool CheckEvents(const LevelBlock& block, const Level* level)
{
    if (!level->eventTable)
        return true;
    // The list's own entries are still offsets into the block here; they become addresses once accepted.
    const std::span<const uint8_t> bytes(HostPointerOf<const uint8_t>(block.start), block.end - block.start);
    // The record test comes first so that the subtraction cannot wrap. A table at 0x1240 in a
    // block at 0x1000 is passed on as offset 0x240.
    return block.Record(level->eventTable.address, 4) &&
           Event_CheckList(bytes, level->eventTable.address - block.start);
}

} // namespace

// Gives the length of the list in bytes, header and end entry included, or 0 when it is malformed.
// A good list never measures 0, so callers can add the result to reach the next one.
uint32_t Signal_CheckList(const uint8_t* list, uint32_t size)
{
    const std::span<const uint8_t> bytes(list, size);
    for (uint32_t at = SIGNAL_LIST_HEADER;;) {
        const std::optional<uint32_t> code = ByteOrder_ReadLe32(bytes, at);
        // The kind must be in range before it indexes SIGNAL_ARGUMENTS.
        if (!code || Signal_KindOf(*code) >= SIGNAL_KIND_COUNT)
            return 0;
        // An entry is its code word plus 4 bytes an argument: with two arguments, an entry at 20
        // ends at 32, and a size of 30 refuses it. The size is tested before the end kind, so the
        // end entry has to fit as well.
        at += 4 + 4u * SIGNAL_ARGUMENTS[Signal_KindOf(*code)];
        if (at > size)
            return 0;
        if (Signal_KindOf(*code) == SIGNAL_KIND_END)
            return at;
    }
}

// Gives 1 when the addresses among a list's arguments are acceptable, else 0. This list and the
// others between firstList and listEnd must have passed Signal_CheckList, since neither walk here
// tests its bounds.
int32_t Signal_CheckPointers(const uint8_t* list, uint32_t firstList, uint32_t listEnd, uint32_t blockStart,
                             uint32_t blockEnd)
{
    auto inBlock = [&](uint32_t address, uint32_t bytes) {
        return address == 0 || (address >= blockStart && address <= blockEnd && bytes <= blockEnd - address);
    };
    auto isListStart = [&](uint32_t address) { return address == 0 || IsListStart(address, firstList, listEnd); };
    for (const uint8_t* entry = list + SIGNAL_LIST_HEADER;;) {
        const uint32_t kind = Signal_KindOf(Argument(entry, 0));
        if (kind == SIGNAL_KIND_END)
            return 1;
        // Argument 0 is the code word, so a signal's own arguments count from 1. Kinds 3 and 19
        // carry an address in the block, kind 14 the start of a checked list; 0 is accepted for
        // all three.
        const bool fits = (kind != 3 || inBlock(Argument(entry, 1), 4)) &&
                          (kind != 19 || inBlock(Argument(entry, 2), SIGNAL_LINK_RECORD_SIZE)) &&
                          (kind != 14 || isListStart(Argument(entry, 1)));
        if (!fits)
            return 0;
        entry += 4 + 4 * SIGNAL_ARGUMENTS[kind];
    }
}

namespace {

// Light tables are read only when they hold rows; a table with a count of 0 or below is empty.
bool CheckLights(const LevelBlock& block, const Level* level)
{
    // The count is tested here because Rows would refuse a negative one.
    for (const LightTable* table : {&level->materialLights, &level->spectralLights})
        if (table->count > 0 && !block.Rows(table->rows, table->count, sizeof(LightGroupRow)))
            return false;
    for (ConsolePtr<LightGroupRow> row : {level->materialPlayerLights, level->spectralPlayerLights})
        if (row && !block.Rows(row, 1, sizeof(LightGroupRow)))
            return false;
    return true;
}

bool CheckTextureAnims(const LevelBlock& block, ConsolePtr<TextureAnimList> list)
{
    if (!list)
        return true;
    // The count is read only after its word is proved; the pointers follow it directly.
    if (!block.Record(list.address, 4) || list->count < 0 || !block.Holds(list.address + 4, uint64_t(list->count) * 4))
        return false;
    for (int32_t i = 0; i < list->count; ++i) {
        const ConsolePtr<TextureAnim> anim = list->anims[i];
        if (!anim)
            continue;
        // The fixed part is measured without the one frame that sizeof includes, so an animation
        // with no frames may end right at the end of the block.
        if (!block.Record(anim.address, sizeof(TextureAnim) - sizeof(TextureAnimFrame)) || anim->frameCount < 0 ||
            !block.Holds(anim.address + 32, uint64_t(anim->frameCount) * sizeof(TextureAnimFrame)))
            return false;
    }
    return true;
}

bool CheckAnimGroups(const LevelBlock& block, const Level* level)
{
    // With no groups, the group and name pointers are not looked at.
    if (level->animGroupCount == 0)
        return true;
    if (!block.Rows(level->animGroups, level->animGroupCount, sizeof(VertexAnimGroup)) ||
        (level->animGroupNames &&
         !block.Holds(level->animGroupNames.address, uint64_t(level->animGroupCount) * VERTEX_GROUP_NAME_SIZE)))
        return false;
    for (int32_t g = 0; g < level->animGroupCount; ++g) {
        const VertexAnimGroup& group = level->animGroups.get()[g];
        // The flags choose the entry sizes: motion without colour takes 6 bytes in a table and 10
        // in the main list, anything else 3 and 4. A table of 5 entries thus needs 4 + 30 or 4 +
        // 15 bytes. A group with both flags uses the smaller sizes.
        const uint32_t entry = (group.flags & VERTEX_GROUP_MOTION) && !(group.flags & VERTEX_GROUP_COLOUR) ? 6 : 3;
        const uint32_t listEntry = entry == 6 ? 10 : 4;
        if (!block.Rows(group.tables, group.tableCount, 4) || !block.Rows(group.main, group.mainCount, listEntry) ||
            !block.Rows(group.followers, group.followerCount, 8))
            return false;
        // A null current table needs no match. Otherwise one of the group's tables must have the
        // same address, so a group with no tables cannot name a current one.
        bool currentStored = !group.current;
        for (int32_t t = 0; t < group.tableCount; ++t) {
            const ConsolePtr<VertexAnimTable> table = group.tables.get()[t];
            if (!table)
                continue;
            if (!block.Record(table.address, 4) || table->count < 0 ||
                !block.Holds(table.address + 4, uint64_t(table->count) * entry))
                return false;
            currentStored = currentStored || table.address == group.current.address;
        }
        // As the file gives it, the current table is one of the stored ones.
        if (!currentStored)
            return false;
    }
    return true;
}

} // namespace

// Checks the names alone, without the rest of the level. The size is compared first so that the
// objectNames field is itself inside the block when it is read.
int32_t Stream_CheckObjectNames(const Level* level, uint32_t size)
{
    const LevelBlock block{ConsoleAddressOf(level), ConsoleAddressOf(level) + size};
    return size >= sizeof(Level) && CheckObjectNames(block, level);
}

int32_t Stream_CheckLevel(const Level* level, uint32_t size)
{
    const LevelBlock block{ConsoleAddressOf(level), ConsoleAddressOf(level) + size};
    if (size < sizeof(Level))
        return 0;
    // The chain stops at the first failure, and later links need earlier ones: the terrain's
    // texture animations are read through a terrain record that CheckTerrain has proved.
    const bool fits =
        CheckTerrain(block, level->terrain) && block.Rows(level->positioned, level->positionedCount, 60) &&
        block.Rows(level->linkedA, level->linkedACount, 40) && block.Rows(level->linkedB, level->linkedBCount, 24) &&
        block.Rows(level->pointLists, level->pointListCount, sizeof(LevelPointList)) &&
        block.Rows(level->twoPoints, level->twoPointCount, 24) &&
        block.Rows(level->intros, level->introCount, sizeof(Intro)) &&
        block.Rows(level->markers, level->markerCount, sizeof(PlanMarker)) &&
        block.Rows(level->soundSources, level->soundSourceCount, 36) && CheckObjectNames(block, level) &&
        CheckSignalLists(block, level) && CheckEvents(block, level) &&
        (!level->name || block.String(level->name.address)) &&
        (!level->musicCode || block.Holds(level->musicCode.address, 2)) && CheckLights(block, level) &&
        CheckAnimGroups(block, level) && CheckTextureAnims(block, level->textureAnims) &&
        (!level->terrain || CheckTextureAnims(block, level->terrain->textureAnims));
    if (!fits)
        return 0;
    // The rows themselves are known to be in the block by now, so what they point at can be
    // checked.
    for (int32_t i = 0; i < level->pointListCount; ++i) {
        const LevelPointList& list = level->pointLists.get()[i];
        if (!block.Rows(list.points, list.count, sizeof(LevelPoint)))
            return 0;
    }
    for (int32_t i = 0; i < level->introCount; ++i) {
        const Intro& intro = level->intros.get()[i];
        // An intro's data and spline pointers may be null; otherwise 4 bytes must be held there,
        // with no alignment asked. The plane must be one of the two known values.
        if ((intro.data && !block.Holds(intro.data.address, 4)) ||
            (intro.multiSpline && !block.Holds(intro.multiSpline.address, 4)) ||
            (intro.plane != INTRO_PLANE_MATERIAL && intro.plane != INTRO_PLANE_SPECTRAL))
            return 0;
    }
    // Runs last, on a level that has passed the tests above, and its answer becomes the result.
    return Collide_CheckTerrain(level, size);
}
