// A level's own pointers moved with its block: the records, the terrain with its trees' records,
// the event list and the signal lists. Nothing here touches the machine's state, so the level fuzz target moves every
// level it accepts.
#include "engine/level/event_calls.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "platform/console_ptr.h"

namespace {

constexpr uint32_t BSP_NODE_FRONT = 20, BSP_NODE_BACK = 24; // the children of a node record
constexpr uint32_t BSP_LEAF_FACES = 8;                      // the first face of a leaf record

template <typename T> void Move(ConsolePtr<T>& pointer, uint32_t oldAddress, uint32_t size, int32_t distance)
{
    if (pointer.address >= oldAddress && pointer.address - oldAddress <= size)
        pointer.address += static_cast<uint32_t>(distance);
}

// A tree's records point at each other and at the terrain's faces: a node's children at +20
// and +24, a leaf's faces at +8. A tree whose bounds are out of order has no records to move.
void MoveTreeRecords(const BspTree& tree, uint32_t oldAddress, uint32_t size, int32_t distance)
{
    const uint32_t root = tree.root.address, leaves = tree.leaves.address, end = tree.leavesEnd.address;
    if (!root || leaves < root || end < leaves)
        return;
    for (uint32_t node = root; leaves - node >= BSP_NODE_SIZE; node += BSP_NODE_SIZE)
        for (uint32_t field : {BSP_NODE_FRONT, BSP_NODE_BACK})
            Move(*HostPointerOf<ConsolePtr<uint8_t>>(node + field), oldAddress, size, distance);
    for (uint32_t leaf = leaves; end - leaf >= BSP_LEAF_SIZE; leaf += BSP_LEAF_SIZE)
        Move(*HostPointerOf<ConsolePtr<uint8_t>>(leaf + BSP_LEAF_FACES), oldAddress, size, distance);
}

} // namespace

void Stream_RelocateLevelPointers(Level* level, uint32_t oldAddress, uint32_t size, int32_t distance)
{
    auto move = [&](auto& pointer) { Move(pointer, oldAddress, size, distance); };
    move(level->terrain);
    move(level->positioned);
    move(level->linkedA);
    move(level->linkedB);
    move(level->pointLists);
    move(level->twoPoints);
    move(level->intros);
    move(level->objectNames);
    move(level->name);
    move(level->materialExitSignals);
    move(level->spectralExitSignals);
    move(level->loadSignals);
    move(level->enterSignals);
    move(level->waterEntrySignals);
    move(level->waterExitSignals);
    move(level->firstSignalList);
    move(level->signalListEnd);
    move(level->eventTable);
    move(level->markers);
    move(level->soundSources);
    move(level->musicCode);
    if (Terrain* terrain = level->terrain) {
        move(terrain->sections);
        move(terrain->vertices);
        move(terrain->faces);
        move(terrain->normals);
        move(terrain->attributes);
        move(terrain->signals);
        move(terrain->portals);
        move(terrain->bsps);
        for (int32_t s = 0; s < terrain->sectionCount; ++s) {
            TerrainSection& section = terrain->sections.get()[s];
            move(section.pointList);
            if (section.pointList) {
                move(*section.pointList.get());
                if (TerrainPoints* points = *section.pointList.get())
                    move(points->points);
            }
        }
        move(terrain->morphList);
        move(terrain->spectralColours);
        move(terrain->alternateNormals);
        for (int32_t b = 0; b < terrain->bspCount; ++b) {
            BspTree& tree = terrain->bsps.get()[b];
            move(tree.root);
            move(tree.leaves);
            move(tree.leavesEnd);
            // Rows may share their records: those are moved once.
            bool shared = false;
            for (int32_t earlier = 0; earlier < b && !shared; ++earlier)
                shared = terrain->bsps.get()[earlier].root.address == tree.root.address;
            if (!shared)
                MoveTreeRecords(tree, oldAddress, size, distance);
        }
    }
    for (int32_t p = 0; p < level->pointListCount; ++p)
        move(level->pointLists.get()[p].points);
    for (int32_t i = 0; i < level->introCount; ++i) {
        move(level->intros.get()[i].data);
        move(level->intros.get()[i].multiSpline);
    }
    Event_RelocateList(reinterpret_cast<EventList*>(level->eventTable.get()), static_cast<uint32_t>(distance));
    for (uint32_t list = level->firstSignalList.address; list && list < level->signalListEnd.address;)
        list = Signal_RelocateList(HostPointerOf<uint8_t>(list), distance);
}
