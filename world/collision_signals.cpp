// Signal faces crossed by instances, and the unit the camera stands in.
#include "engine/level/event_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/core/memory_pool.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "engine/level/warp_gates.h"
#include "engine/level/model.h"
#include "world/camera.h"
#include "world/collision.h"
#include "world/collision_local.h"
#include "world/collision_probe.h"

#include <array>
#include <cstring>

namespace {

// Byte offset from the start of the record, not from the signal list that follows its header. The
// value there is 16 bits wide.
constexpr uint32_t SIGNAL_RECORD_FLAGS = 6;
constexpr uint32_t SIGNAL_RECORD_UNIT = 16; // a stream signal's target unit id

// Narrows the matrix translation to the 16-bit coordinates of MathVector. The array must be
// non-null and hold the segment asked for, as nothing is checked here.
MathVector Translation(const void* matrices, int32_t segment)
{
    const MathMatrix& matrix = static_cast<const MathMatrix*>(matrices)[segment];
    return {int16_t(matrix.t[0]), int16_t(matrix.t[1]), int16_t(matrix.t[2])};
}

// More than one segment means that index 1 exists, which the callers rely on before they read
// matrix 1.
bool HasSegments(const Instance* instance)
{
    const Model* model = Collide_CurrentModel(instance);
    return model && model->segmentCount > 1;
}

// The move of the instance that crosses signal faces.
void MoveOf(Instance* instance, MathVector* start, MathVector* end)
{
    // A monster moves by its position, other instances by segment 1 when they have one. Monsters
    // that answer TYPE_SWIMMER_WORD take the same path as non-monsters.
    const Object* object = instance->object;
    if (object && (object->flags2 & OBJECT2_MONSTER) &&
        Instance_Query(instance, QUERY_TYPE) != TYPE_SWIMMER_WORD) {
        *start = instance->oldPosition;
        *end = instance->position;
        // Both ends get the same raise, so the direction and length of the move stay as they were.
        start->z = int16_t(start->z + SIGNAL_MONSTER_RAISE);
        end->z = int16_t(end->z + SIGNAL_MONSTER_RAISE);
    } else if (HasSegments(instance)) {
        *start = Translation(instance->oldMatrices, 1);
        *end = Translation(instance->matrices, 1);
    } else {
        *start = instance->oldPosition;
        *end = instance->position;
    }
}

// The state is tested before the level pointer, and a null row simply counts as not loaded.
bool IsLoadedRow(const StreamUnit* row)
{
    return row && row->state == STREAM_LOADED && Mem_IsValidBlock(row->level);
}

// The unit a stream signal of the record leads to, when it is loaded.
StreamUnit* StreamUnitOf(const uint8_t* record)
{
    int32_t isWarpGate = 0;
    if (!Signal_FindStreamTarget(record + SIGNAL_LIST_HEADER, &isWarpGate))
        return nullptr;
    StreamUnit* unit;
    if (isWarpGate) {
        // A warp gate leads to the room selected at this moment, so the id in the record is not
        // read. With warping inactive there is no unit.
        unit = Warp_IsActive() ? Stream_WarpRooms()[Stream_SelectedWarpRoom()].unit.get() : nullptr;
    } else {
        int32_t unitId;
        // Copied bytewise because a uint8_t pointer promises no alignment for an int32_t.
        std::memcpy(&unitId, record + SIGNAL_RECORD_UNIT, sizeof(unitId));
        unit = Stream_FindUnitRow(unitId);
    }
    return IsLoadedRow(unit) ? unit : nullptr;
}

} // namespace

// Writes at most max pointers to out and returns how many. They point into the level's own signal
// data, and two crossed faces with the same attribute give the same record twice. The level must
// not be null.
int32_t Collide_CollectSignalFaces(const MathVector* start, const MathVector* end, uint8_t** out, int32_t max,
                                   Level* level)
{
    const Terrain* terrain = level->terrain;
    if (!terrain)
        return 0;
    return Collide_TerrainSignalFaces(terrain, start, end, out, max, Collide_PlaneMode(Game_GetTracker()));
}

void Collide_InstancesWithSignals(InstanceList* list)
{
    const Instance* player = Game_GetTracker()->player;
    for (Instance* instance = list->first; instance; instance = instance->next) {
        Level* level = Collide_UnitLevel(instance);
        // MoveOf reads segment 1 from the old and the current matrices without a test, so both
        // must exist here.
        if ((instance->flags2 & INSTANCE2_NOT_COLLIDING) || !level || !instance->matrices || !instance->oldMatrices)
            continue;
        MathVector start, end;
        MoveOf(instance, &start, &end);
        std::array<uint8_t*, SIGNAL_FACES_PER_MOVE> records;
        // All crossings are collected before the first signal runs. Entries past found are
        // uninitialised.
        const int32_t found = Collide_CollectSignalFaces(&start, &end, records.data(), SIGNAL_FACES_PER_MOVE, level);
        for (int32_t i = 0; i < found; ++i) {
            uint8_t* record = records[i];
            // For the player the fired flag is already in the record when its list runs. Other
            // instances leave this field alone here.
            if (instance == player) {
                uint16_t flags;
                std::memcpy(&flags, record + SIGNAL_RECORD_FLAGS, sizeof(flags));
                flags |= SIGNAL_LIST_FIRED;
                std::memcpy(record + SIGNAL_RECORD_FLAGS, &flags, sizeof(flags));
            }
            Signal_RunList(instance, record + SIGNAL_LIST_HEADER);
            Event_MarkSignalFired(record);
        }
    }
}

// Follows the line from the camera's focus to the camera and looks at the loaded units its stream
// signals lead to. A sole candidate is returned even if it is the focus's own unit. Among several,
// the first with another id wins: from unit 5, candidates 5 and 9 give 9, while 5 and 5 give null.
StreamUnit* Collide_FindCameraUnit(const CameraState* camera)
{
    const Instance* target = Camera_Focus();
    if (!target)
        return nullptr;
    const GameTracker* tracker = Game_GetTracker();
    // While a warp is pending, the player's unit is taken from the tracker instead of the
    // instance.
    StreamUnit* row =
        Stream_FindUnitRow(target == tracker->player && tracker->warpPending ? tracker->warpUnit : target->currentUnit);
    if (!IsLoadedRow(row))
        return nullptr;
    const MathVector from =
        HasSegments(target) && target->matrices ? Translation(target->matrices, 1) : target->position;
    std::array<uint8_t*, SIGNAL_FACES_PER_MOVE> records;
    const int32_t found =
        Collide_CollectSignalFaces(&from, &camera->position, records.data(), SIGNAL_FACES_PER_MOVE, row->level);
    std::array<StreamUnit*, SIGNAL_FACES_PER_MOVE> units;
    int32_t kept = 0;
    for (int32_t i = 0; i < found; ++i)
        if (StreamUnit* unit = StreamUnitOf(records[i]))
            units[kept++] = unit;
    if (kept <= 1)
        return kept == 1 ? units[0] : nullptr;
    for (int32_t i = 0; i < kept; ++i)
        if (units[i]->unitId != row->unitId)
            return units[i];
    return nullptr;
}
