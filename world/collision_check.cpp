// The check of a unit's collision data against its block, before collision reads any of it.
#include "engine/level/level.h"
#include "engine/core/engine_log.h"
#include "engine/level/terrain_signals.h"
#include "world/collision_terrain.h"

#include <cstdlib>

namespace {

// Console addresses from start up to end, where end is one past the last byte.
struct Block {
    uint32_t start, end;

    // The size is compared with the room left instead of being added to the address, so a large
    // value can't wrap past 32 bits. With end at 200, address 196 holds 4 bytes but not 5.
    bool Holds(uint32_t address, uint64_t bytes) const
    {
        return address >= start && address <= end && bytes <= end - address;
    }
};

// The sign of an index is dropped, so -3 and 3 both need four rows from the table's start.
bool NormalRowFits(const Block& block, const Terrain* terrain, int32_t index)
{
    const uint32_t table = terrain->normals.address;
    return table % 2 == 0 && block.Holds(table, (uint64_t(std::abs(index)) + 1) * sizeof(TerrainNormal));
}

// A signal face's record must be one of the level's checked lists.
bool IsListStart(const Level* level, uint32_t address)
{
    const uint32_t end = level->signalListEnd.address;
    // Steps from list to list by the checked size, so an address in the middle of a list is no
    // match.
    for (uint32_t list = level->firstSignalList.address; list && list < end;) {
        if (list == address)
            return true;
        // A size of 0 has to end the walk; adding it would test the same list forever.
        const uint32_t size = Signal_CheckList(HostPointerOf<uint8_t>(list), end - list);
        if (size == 0)
            return false;
        list += size;
    }
    return false;
}

// Returns null when nothing is wrong with the face, else a text that ends the caller's log line.
const char* FaceFault(const Block& block, const Level* level, const Terrain* terrain, int32_t f)
{
    const TerrainFace& face = terrain->faces.get()[f];
    if (!NormalRowFits(block, terrain, face.normal) ||
        (terrain->alternateNormals && !NormalRowFits(block, terrain, terrain->alternateNormals.get()[f])))
        return "its normal lies outside the unit";
    // This comes before both offset tests because the marker is no offset.
    if (face.attribute == FACE_NO_ATTRIBUTE)
        return nullptr;
    if (Collide_IsSignalFace(&face)) {
        if (!terrain->signals || !IsListStart(level, terrain->signals.address + face.attribute))
            return "its signal record is none of the unit's signal lists";
        return nullptr;
    }
    const uint32_t attribute = terrain->attributes.address + face.attribute;
    if (!terrain->attributes || attribute % 2 != 0 || !block.Holds(attribute, sizeof(TerrainAttribute)))
        return "its attribute lies outside the unit";
    return nullptr;
}

bool TreeFits(const Terrain* terrain, const BspTree* tree)
{
    bool fits = true;
    const auto split = [](const BspNode* node) { return BspChildren{node->front.get(), node->back.get()}; };
    const auto leaf = [&](const BspLeaf* leaf) {
        int32_t count;
        if (leaf->faceCount < 0 || (leaf->faceCount > 0 && !Collide_LeafFaces(terrain, leaf, &count)))
            fits = false;
        return !fits;
    };
    // fits is tested beside the walk's result, so a bad leaf refuses the tree whatever the walk
    // itself returns.
    return Collide_WalkTree(tree, split, leaf) == BSP_WALK_DONE && fits;
}

} // namespace

// A level without terrain passes; otherwise the first fault is logged and ends the check.
int32_t Collide_CheckTerrain(const Level* level, uint32_t size)
{
    const Terrain* terrain = level->terrain;
    if (!terrain)
        return 1;
    const Block block{ConsoleAddressOf(level), ConsoleAddressOf(level) + size};
    for (int32_t f = 0; f < terrain->faceCount; ++f) {
        if (const char* fault = FaceFault(block, level, terrain, f)) {
            EngineLog_Print(LOG_COLLISION, "terrain face %d is refused: %s", f, fault);
            return 0;
        }
    }
    for (int32_t b = 0; b < terrain->bspCount; ++b) {
        if (!TreeFits(terrain, &terrain->bsps.get()[b])) {
            EngineLog_Print(
                LOG_COLLISION,
                "BSP tree %d is refused: it is deeper than %d, cyclic, or points outside its records or faces", b,
                BSP_STACK_LIMIT);
            return 0;
        }
    }
    return 1;
}
