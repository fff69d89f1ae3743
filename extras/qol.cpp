/*
 * Adds optional comforts to the running game: two chargers placed in under1 and shown or hidden by
 * the player's progress, puzzle blocks marked so as not to be revived, and warp faces pushed away
 * from the camera for a while. Qol_UpdateChargers drives the chargers, placing them first and then
 * walking the instance list, while Qol_OnChargerLoad gives the same answer to an intro.
 * Qol_HoldInstances and Qol_RestoreInstances work as a pair around the time the faces are to stand
 * further off. All of them but the load and block hooks keep what they remember in s_qol.
 */
#include "extras/qol.h"

#include "characters/monsters/core/monster_upper_calls.h"
#include "engine/core/engine_log.h"

#include "common/settings_record.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "extras/earlier_areas.h"
#include "platform/api/port_data.h"
#include "world/camera.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

// A charger to place: its object name, its intro id and its offset from the room's corner. The
// corner itself is the hint marker plus HINT_OFFSET, so the first row ends up 2807 - 2800 = 7 from
// the marker in x and -729 - 200 = -929 in y.
struct ChargerRow {
    const char* name;
    int32_t id;
    int16_t dx, dy, dz;
};
constexpr std::array<ChargerRow, 2> CHARGER_ROWS = {{
    {"eaggotr", 32512, -2800, -200, 0},
    {"healthr", 32513, -2800, -1000, 0},
}};
// From the hint marker to the first charger's corner of the room.
constexpr int16_t HINT_OFFSET[3] = {2807, -729, -100};
constexpr int32_t OWN_CHARGER_MAX_ID = 8191; // ids above are made at run time
constexpr std::array<const char*, 3> PUZZLE_ROOMS = {"cathy13", "cathy59", "cathy60"};
constexpr int16_t PLACED_HEADING = 1024;
constexpr int16_t PLACED_WORD38 = 302;
constexpr int32_t PLACED_WORD40 = 91204;
constexpr int16_t SAVED_VARIABLES = 2; // type of a saved event-variables record keeping shorts
constexpr uint32_t MONSTER_OBJECT = 0x80000;

// The answer last applied to an instance. The id is kept beside the pointer so that another
// instance at a reused address isn't taken for the old one.
struct ChargerSlot {
    Instance* instance;
    int32_t id;
    int32_t shown;
};

// A pushed face and the translation it had before the push.
struct HeldFace {
    Instance* instance;
    std::array<int32_t, 3> translation;
};

struct QolState {
    std::array<ChargerSlot, QOL_CHARGER_SLOTS> slots;
    Intro* placed; // two intros in the port data area, made once
    int32_t placedUnit;
    // Compared by address only, to notice that the unit now has another level in memory.
    const Level* placedLevel;
    std::array<HeldFace, QOL_WARP_FACES> held;
    int32_t heldCount;
};
QolState s_qol = {{}, nullptr, -1, nullptr, {}, 0};

bool LevelNamed(const Level* level, const char* name)
{
    return level && level->name && strcasecmp(level->name.get(), name) == 0;
}

bool ChargersOn()
{
    return g_PortSettings.underworldChargers && !Earlier_IsActive();
}

// The first record of that kind in a level's event list.
const uint8_t* EventOfKind(const Level* level, int16_t kind)
{
    // The table's first word is the number of records, and the pointers to them follow it. Each
    // record begins with its kind as a short.
    const int32_t* table = level->eventTable.get();
    if (!table)
        return nullptr;
    const auto* records = reinterpret_cast<const ConsolePtr<uint8_t>*>(table + 1);
    for (int32_t i = 0; i < table[0]; ++i) {
        const uint8_t* record = records[i].get();
        int16_t value;
        if (record && (std::memcpy(&value, record, 2), value == kind))
            return record;
    }
    return nullptr;
}

int16_t ShortAt(const uint8_t* bytes, uint32_t at)
{
    int16_t value;
    std::memcpy(&value, bytes + at, 2);
    return value;
}

// Changes flags only when the instance's hidden bit disagrees with the wanted state, so repeating
// the same answer leaves them alone. A monster object has extra flags2 bits, set and cleared along
// with the others.
void Apply(Instance* instance, int32_t shown)
{
    const Object* object = instance->object;
    EngineLog_Print(LOG_QOLS, "Underworld %.8s %s, at (%d, %d, %d)", Object_BoundedName(object),
                    shown ? "shown" : "hidden", instance->position.x, instance->position.y, instance->position.z);
    const bool hidden = instance->flags & QOL_INSTANCE_HIDDEN;
    const uint32_t flags2 = QOL_HIDE_FLAGS2 | ((object->flags2 & MONSTER_OBJECT) ? QOL_HIDE_MONSTER_FLAGS2 : 0);
    if (!shown && !hidden) {
        instance->flags |= QOL_HIDE_FLAGS;
        instance->flags2 |= flags2;
    } else if (shown && hidden) {
        instance->flags &= ~QOL_HIDE_FLAGS;
        instance->flags2 &= ~flags2;
    }
}

// Applies an answer when it differs from the remembered one or the instance has no slot yet, which
// keeps the flags and the log from being written on every pass.
void ShowOrHide(Instance* instance, int32_t allowed)
{
    ChargerSlot* slot = nullptr;
    for (ChargerSlot& s : s_qol.slots)
        if (!slot && s.instance == instance && s.id == instance->id)
            slot = &s;
    if (slot && slot->shown == allowed)
        return;
    if (!slot) {
        for (ChargerSlot& s : s_qol.slots)
            if (!slot && !s.instance)
                slot = &s;
        // With all slots taken, the id picks one to overwrite. The instance that loses its slot is
        // merely applied again when next met. The unsigned cast keeps the index in range for a
        // negative id.
        if (!slot)
            slot = &s_qol.slots[size_t(uint32_t(instance->id) % QOL_CHARGER_SLOTS)];
        slot->instance = instance;
        slot->id = instance->id;
    }
    slot->shown = allowed;
    Apply(instance, allowed);
}

// The two placed intros for the hint marker of the level; false without the marker or room.
bool BuildPlacedIntros(const Level* level)
{
    const Intro* hint = nullptr;
    for (int32_t i = 0; i < level->introCount && !hint; ++i) {
        const Intro& intro = level->intros.get()[i];
        if (strncasecmp(intro.name, "hint", 4) == 0 && intro.id == QOL_HINT_ID)
            hint = &intro;
    }
    if (!hint)
        return false;
    // Allocated once and then reused for every later level; Qol_Reset carries the pointer over for
    // the same reason.
    if (!s_qol.placed)
        s_qol.placed = HostPointerOf<Intro>(MemMap_AllocPortData(sizeof(Intro) * CHARGER_ROWS.size()));
    if (!s_qol.placed)
        return false;
    for (size_t r = 0; r < CHARGER_ROWS.size(); ++r) {
        const ChargerRow& row = CHARGER_ROWS[r];
        auto* bytes = reinterpret_cast<uint8_t*>(&s_qol.placed[r]);
        // The fields are written at fixed byte offsets, and everything not written below stays
        // zero.
        std::memset(bytes, 0, sizeof(Intro));
        std::snprintf(reinterpret_cast<char*>(bytes), 16, "%s", row.name);
        const int16_t position[3] = {int16_t(hint->position.x + row.dx + HINT_OFFSET[0]),
                                     int16_t(hint->position.y + row.dy + HINT_OFFSET[1]),
                                     int16_t(hint->position.z + row.dz + HINT_OFFSET[2])};
        std::memcpy(bytes + 20, &row.id, 4);
        std::memcpy(bytes + 28, &PLACED_HEADING, 2);
        std::memcpy(bytes + 32, position, 6);
        std::memcpy(bytes + 38, &PLACED_WORD38, 2);
        std::memcpy(bytes + 40, &PLACED_WORD40, 4);
    }
    return true;
}

} // namespace

int32_t Qol_IsCharger(const char* name)
{
    return name && (strncasecmp(name, "healthr", 7) == 0 || strncasecmp(name, "eaggotr", 7) == 0);
}

int32_t Qol_InUnder1(int32_t unitId)
{
    return LevelNamed(Stream_GetLevelOfUnit(unitId), "under1");
}

// Asks the progress unit's level when there is one, and the saved record otherwise. A level
// without the event record means no, without a look at the save.
int32_t Qol_ChargersAllowed()
{
    if (const Level* level = Stream_GetLevelOfUnit(QOL_PROGRESS_UNIT)) {
        const uint8_t* record = EventOfKind(level, QOL_PROGRESS_EVENT);
        return record && ShortAt(record, 10) >= 1;
    }
    const uint8_t* saved = Save_FindRecord(QOL_PROGRESS_UNIT, QOL_PROGRESS_EVENT);
    if (!saved)
        return 0;
    // A record of shorts holds the value at byte 10, any other type as a signed byte at 7. There
    // 0xFF reads as -1 and so doesn't allow the chargers.
    return saved[0] == SAVED_VARIABLES ? ShortAt(saved, 10) >= 1 : int8_t(saved[7]) >= 1;
}

void Qol_PlaceChargers()
{
    const StreamUnit* unit = nullptr;
    for (int32_t i = 0; i < STREAM_UNIT_COUNT && !unit; ++i) {
        const StreamUnit& row = Stream_Units()[i];
        if (row.state == STREAM_LOADED && LevelNamed(row.level, "under1"))
            unit = &row;
    }
    // Forgetting the unit and level here makes the intros be built afresh when under1 is next
    // loaded.
    if (!unit) {
        s_qol.placedUnit = -1;
        s_qol.placedLevel = nullptr;
        return;
    }
    const Level* level = unit->level;
    for (int32_t i = 0; i < level->introCount; ++i) {
        const Intro& intro = level->intros.get()[i];
        // A level that has a charger of its own gets no placed ones.
        if (Qol_IsCharger(intro.name) && intro.id <= OWN_CHARGER_MAX_ID)
            return;
    }
    // Building zeroes both intros whole, flags included, so it is done only for a new unit or
    // level and not on each call. When the marker isn't found nothing is remembered, and the next
    // call tries again.
    if (unit->unitId != s_qol.placedUnit || level != s_qol.placedLevel) {
        if (!BuildPlacedIntros(level))
            return;
        s_qol.placedUnit = unit->unitId;
        s_qol.placedLevel = level;
    }
    for (size_t r = 0; r < CHARGER_ROWS.size(); ++r) {
        Intro* intro = &s_qol.placed[r];
        if (Instance_TestIntroBirth(intro, unit->unitId))
            continue;
        const TrackedObject* row = Tracker_GetObject(intro->name);
        // A row whose object isn't loaded yet, or whose birth fails, is passed over and tried
        // again on the next call.
        if (!row || row->state != TRACKED_LOADED || !Instance_BirthFromIntro(intro, unit->unitId))
            continue;
        EngineLog_Print(LOG_QOLS, "%s placed in under1 at (%d, %d, %d)", intro->name, intro->position.x,
                        intro->position.y, intro->position.z);
    }
}

void Qol_UpdateChargers()
{
    const GameTracker* tracker = Game_GetTracker();
    if (!ChargersOn() || !tracker->instanceList)
        return;
    Qol_PlaceChargers();
    // -1 means not asked yet: progress is looked up at the first charger found, at most once a
    // pass, and not at all when there is none.
    int32_t allowed = -1;
    for (Instance* instance = tracker->instanceList->first; instance; instance = instance->next) {
        if (!instance->object || !Qol_IsCharger(Object_BoundedName(instance->object)) ||
            !Qol_InUnder1(instance->currentUnit))
            continue;
        if (allowed < 0)
            allowed = Qol_ChargersAllowed();
        ShowOrHide(instance, allowed);
    }
}

void Qol_OnChargerLoad(Intro* intro, int32_t unitId)
{
    if (!ChargersOn() || !Qol_IsCharger(intro->name) || !Qol_InUnder1(unitId))
        return;
    // Both branches write the flag, so a value left from an earlier load is corrected either way.
    if (Qol_ChargersAllowed())
        intro->flags &= ~INTRO_HIDDEN;
    else
        intro->flags |= INTRO_HIDDEN;
}

void Qol_OnPuzzleBlock(Instance* instance)
{
    if (!g_PortSettings.noPuzzleRespawn || !instance->intro || strncasecmp(instance->name, "wallcr", 6) != 0)
        return;
    const Level* level = Stream_GetLevelOfUnit(instance->currentUnit);
    // The mark goes on the block's intro, not on the instance.
    for (const char* room : PUZZLE_ROOMS)
        if (LevelNamed(level, room))
            instance->intro->flags |= QOL_INTRO_NOT_REVIVED;
}

// Moves each visible warp face QOL_WARP_FACE_PUSH further along the line from the camera, after
// saving its translation. Qol_RestoreInstances must run before the next call: a second hold would
// save the pushed place as well, and restoring in order would leave the face there.
void Qol_HoldInstances()
{
    const Object* face = nullptr;
    for (const NamedObject& row : Object_NamedRows())
        if (std::strcmp(row.name, "wrpface_") == 0)
            face = row.object;
    const GameTracker* tracker = Game_GetTracker();
    if (!face || !tracker->instanceList)
        return;
    const MathVector camera = Camera_GetState()->position;
    for (Instance* instance = tracker->instanceList->first; instance && s_qol.heldCount < QOL_WARP_FACES;
         instance = instance->next) {
        if (instance->object.get() != face || !instance->matrices || (instance->flags & QOL_INSTANCE_HIDDEN))
            continue;
        auto& t = static_cast<MathMatrix*>(instance->matrices.get())->t;
        const double d[3] = {double(t[0] - camera.x), double(t[1] - camera.y), double(t[2] - camera.z)};
        const double length = std::sqrt(d[0] * d[0] + d[1] * d[1] + d[2] * d[2]);
        // A face at the camera's own place has no direction to be pushed in, and the division
        // below would be by zero.
        if (length < 1.0)
            continue;
        // t refers to the matrix itself, so this copy has to be taken before the loop changes it.
        s_qol.held[size_t(s_qol.heldCount++)] = {instance, t};
        for (int axis = 0; axis < 3; ++axis)
            t[size_t(axis)] += int32_t(std::trunc(QOL_WARP_FACE_PUSH * d[axis] / length));
    }
}

// Writes through the saved instance pointers, so the held instances and their matrices must still
// exist.
void Qol_RestoreInstances()
{
    for (int32_t i = 0; i < s_qol.heldCount; ++i) {
        const HeldFace& held = s_qol.held[size_t(i)];
        static_cast<MathMatrix*>(held.instance->matrices.get())->t = held.translation;
    }
    s_qol.heldCount = 0;
}

// Drops held faces without putting them back, as it touches no instance.
void Qol_Reset()
{
    Intro* placed = s_qol.placed;
    s_qol = {{}, placed, -1, nullptr, {}, 0};
}
