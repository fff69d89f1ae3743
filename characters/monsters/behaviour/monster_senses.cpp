/*
 * Keeps each monster's memory of the instances around it and picks from it whom to fight, flee and
 * follow. Sense_Add prepares the record store and joins the shared list, through which
 * Sense_Update hands out at most one sense turn per frame. On its turn a monster's Sense_BeginPass
 * must run before the reports, as it clears the perception bits that Sense_Report sets again.
 * Records outlast perception until their memory runs out, and Sense_ChooseTargets reads them on
 * every update. Octant probes and obstacle marks share one ring of free distances for choosing a
 * way, and the alarm functions turn whole groups against the player.
 */
#include "characters/monsters/behaviour/monster_senses.h"

#include "characters/monsters/core/monster_family.h"
#include "characters/player/player_modes.h"
#include "engine/core/engine_log.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "engine/level/model.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/save_data.h"
#include "world/collision.h"
#include "world/collision_probe.h"
#include "world/physical_objects.h"
#include "world/physics.h"

#include <algorithm>
#include <array>
#include <cstdlib>
#include <cstring>

namespace {

constexpr uint32_t SENSE_MASK_EXTRA = 0xb;
constexpr int32_t OBSTACLE_HEIGHT_BAND = 400;   // above or below the monster
constexpr int32_t OBSTACLE_WIDEST_ARC = 1024;
constexpr uint32_t MON2_NO_OCTANT_PROBE = 0x20000000;
constexpr int32_t CLASS_LIMIT = 6; // more of one class away from their birth unit are let go
constexpr int32_t CONE_HALF_WIDTH = 500;
constexpr uint32_t IDLE_LONG_MS = 4950;
constexpr int32_t LEADER_SLACK = 300;
constexpr int32_t FACING_AWAY = 1024;
constexpr int32_t FACING_TOWARD = 512;

constexpr int32_t OCTANTS = 8;
constexpr int16_t OCTANT_REACH = 1280;
constexpr int16_t PROBE_RISE = 100;
constexpr int16_t PROBE_DROP = 256;
constexpr uint32_t OCTANT_PROBE_FLAGS = 319;
constexpr uint8_t FACE_NO_STAND = 0x2;
// A 12-bit heading, 4096 to the circle, with its offset at the full reach. Heading 0 points along
// negative y and 1024 along positive x; the diagonals use 905, which is 1280 times cos 45.
struct Octant {
    int16_t heading, x, y;
};
constexpr std::array<Octant, OCTANTS> OCTANT_TABLE = {{{0, 0, -1280},
                                                       {512, 905, -905},
                                                       {1024, 1280, 0},
                                                       {1536, 905, 905},
                                                       {2048, 0, 1280},
                                                       {2560, -905, 905},
                                                       {3072, -1280, 0},
                                                       {3584, -905, -905}}};
// Opposite directions are probed in pairs, the four straight ones before the diagonals, so a few
// turns already give a rough picture all round.
constexpr std::array<uint8_t, OCTANTS> OCTANT_ORDER = {0, 4, 6, 2, 7, 3, 5, 1};

constexpr int16_t ALARM_HOSTILE = -40;
constexpr int16_t ALARM_STEP = 5;
constexpr int16_t ALARM_FLOOR = -32767;

// The one list of sensing monsters. A monster past its capacity is refused (it gets no turns)
// rather than written past the list.
struct SenseList {
    std::array<MonsterData*, SENSE_LIST_CAPACITY> entries;
    // Runs parallel to entries: 1 once that monster has had its turn in the present round. Both
    // are indexed by the monster's listIndex.
    std::array<uint8_t, SENSE_LIST_CAPACITY> done;
    int32_t count;
    int64_t lastTurn; // frame number; -1 before any
    bool busy;
    // Listed monsters by ClassOf: index 1 for the large class, 0 for the others.
    std::array<int32_t, 2> classCount;
};
SenseList s_list = {{}, {}, 0, -1, false, {0, 0}};

// Laid directly over the behaviour's tuning bytes, so the order and width of the fields are fixed
// by that data. The assert checks only the total size and would not notice two swapped fields.
struct SenseTuning {
    int16_t sightYaw;
    uint16_t sightRange;
    int16_t sightPitch;
    int16_t hearingYaw;
    uint16_t hearingRange;
    int16_t hearingPitch;
    uint16_t closeRange;
    int16_t noticeRange;
    int16_t allyRange;
};
static_assert(sizeof(SenseTuning) == MONSTER_SENSE_TUNING_SIZE);

struct SenseMasks {
    uint32_t enemy, ally, prey, fourth;
};
static_assert(sizeof(SenseMasks) == MONSTER_SENSE_MASKS_SIZE);

const SenseTuning* TuningOf(const MonsterData* data)
{
    return data->behaviour ? reinterpret_cast<const SenseTuning*>(data->behaviour->senseTuning.get()) : nullptr;
}

// Returned writable because Alarm_AllHostile changes the masks in place, inside the behaviour's
// own block.
SenseMasks* MasksOf(const MonsterData* data)
{
    return data->behaviour ? reinterpret_cast<SenseMasks*>(data->behaviour->senseMasks.get()) : nullptr;
}

int32_t ClassOf(const Instance* instance)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    return a && (a->type & TYPE_LARGE_CLASS) ? 1 : 0;
}

bool IsCurrent(const SenseRecord* record)
{
    const Instance* other = record->instance.get();
    // The serial was copied when the record was made, so a mismatch means that the instance behind
    // the pointer is no longer the one remembered.
    return other && other->serial == record->stamp;
}

uint32_t MemoryMs(const MonsterData* data)
{
    // Without a behaviour the memory is 0 ms, and a record counts as expired as soon as it is not
    // perceived.
    const int32_t seconds = data->behaviour ? data->behaviour->memorySeconds : 0;
    return uint32_t(seconds) * 1000;
}

bool Passed(uint32_t timer, uint32_t clock)
{
    // The signed difference keeps this right when the clock wraps: a timer of 0x10 against a clock
    // of 0xFFFFFFF0 gives 32, still to come. It holds for spans under 2^31 ms.
    return int32_t(timer - clock) <= 0;
}

// Every MonsterData pointer to the record let go, so that none outlives it.
void ForgetPointers(MonsterData* data, const SenseRecord* record)
{
    if (data->target.get() == record)
        data->target = nullptr;
    if (data->leader.get() == record)
        data->leader = nullptr;
    if (data->fledFrom.get() == record)
        data->fledFrom = nullptr;
}

// The record moves from the sensed list to the free list.
void FreeRecord(MonsterData* data, SenseRecord* record)
{
    // Walking the links rather than the records lets the head and a middle record be unlinked
    // alike. A record that is not in the list changes nothing.
    ConsolePtr<SenseRecord>* link = &data->senses;
    while (link->get() && link->get() != record)
        link = &link->get()->next;
    if (!link->get())
        return;
    *link = record->next;
    record->next = data->senseFree;
    data->senseFree = record;
    ForgetPointers(data, record);
}

uint32_t ModeOf(Instance* other)
{
    uint32_t mode = Instance_Query(other, QUERY_MODE);
    // A stunned attacker is treated as not attacking, so WatchAttack sees its attack end.
    if ((mode & MONSTER_MODE_ATTACKING) && (mode & MONSTER_MODE_STUNNED))
        mode &= ~MONSTER_MODE_ATTACKING;
    return mode;
}

// The angle that the given half-width subtends at the distance.
int32_t SubtendedAngle(int32_t halfWidth, int32_t distance)
{
    return Math_Atan2Fast(halfWidth, distance > 0 ? distance : 1);
}

bool InCone(const MathVector* local, int32_t distance, int32_t yaw, int32_t pitch)
{
    // Widens a narrow cone at close range, so that something wide is not missed because its centre
    // lies just outside. At distance 500 the least half-angle is 45 degrees, or 512; farther off
    // it shrinks and the tuned angle takes over.
    const int32_t least = SubtendedAngle(CONE_HALF_WIDTH, distance);
    return Math_InCone(local, std::max(yaw, least), std::max(pitch, least));
}

// A point of a segment as the monster sees it: its matrix's origin, or the position without
// matrices.
MathVector SegmentPoint(const Instance* instance, int32_t segment)
{
    if (const MathMatrix* m = Collide_SegmentMatrix(instance, segment))
        return {int16_t(m->t[0]), int16_t(m->t[1]), int16_t(m->t[2])};
    return instance->position;
}

bool LineClear(Instance* instance, Instance* other)
{
    const MonsterAttributes* a = Monster_Attributes(instance);
    MathVector from = SegmentPoint(instance, a ? a->headSegment : 0);
    MathVector to = SegmentPoint(other, MONSTER_BODY_SEGMENT);
    return Physics_IsSegmentClear(instance, &from, &to) != 0;
}

void WatchAttack(SenseRecord* record, Instance* other, uint32_t mode, const MonsterCombat* combat,
                 const Instance* instance)
{
    const bool attacks = (mode & MONSTER_MODE_ATTACKING) != 0;
    if (record->flags & SENSE_ATTACKING) {
        // The threat is judged once, on the report where the attack begins; later reports of the
        // same attack leave that verdict alone.
        if (attacks)
            return;
        record->flags &= uint16_t(~SENSE_ATTACKING);
        record->otherState &= uint16_t(~(OTHER_ATTACKER_WALKS | OTHER_THREATENS));
        // Only an enemy whose attack ended without the hit bit being set is marked, which tells a
        // missed attack from one that landed.
        if ((record->flags & SENSE_ENEMY) && !(record->otherState & OTHER_HIT_US))
            record->otherState |= OTHER_ATTACK_ENDED;
        return;
    }
    if (!attacks)
        return;
    // What was noted about the previous attack is dropped before the new one is judged.
    record->otherState &=
        uint16_t(~(OTHER_ATTACK_ENDED | OTHER_ATTACKER_WALKS | OTHER_GRAB_MISSED | OTHER_FINISH_MISSED));
    record->flags |= SENSE_ATTACKING;
    if (!combat)
        return;
    const bool walks = (mode & MONSTER_MODE_WALKING) != 0;
    const int32_t dodge = walks ? combat->dodge[1] : combat->dodge[0];
    const int32_t toMonster = Math_HeadingTo(&other->position, &instance->position);
    const int32_t off = Math_AngleDiff(other->rotation.z, toMonster);
    // Threatened means inside the dodge distance for the attacker's gait and within 45 degrees of
    // its facing, so an attack aimed elsewhere does not count.
    if (record->distance < dodge && off >= -FACING_TOWARD && off <= FACING_TOWARD)
        record->otherState |= uint16_t(OTHER_THREATENS | (walks ? OTHER_ATTACKER_WALKS : 0));
}

void WatchIdle(SenseRecord* record, uint32_t mode, uint32_t clock)
{
    if (record->flags & SENSE_IDLE) {
        // The mode must equal idle exactly; one more bit ends the spell, and the next idle report
        // starts the 4950 ms afresh.
        if (mode != MONSTER_MODE_IDLE)
            record->flags &= uint16_t(~SENSE_IDLE), record->otherState &= uint16_t(~OTHER_IDLE_LONG);
        else if (Passed(record->idleTimer, clock))
            record->otherState |= OTHER_IDLE_LONG;
    } else if (mode == MONSTER_MODE_IDLE) {
        record->flags |= SENSE_IDLE;
        record->idleTimer = clock + IDLE_LONG_MS;
    }
}

void WatchLeader(SenseRecord* record, Instance* other, const MonsterCombat* combat)
{
    const int32_t follow = combat ? combat->followDistance : 0;
    if (record->flags & SENSE_NEAR_LEADER) {
        // The slack stops the flag from flickering at the border. With a follow distance of 1000
        // an ally becomes near at 1000 and stays so until it is beyond 1300, or dead or dying.
        if (record->distance > follow + LEADER_SLACK || (Instance_Query(other, QUERY_STATUS) & (STATUS_DEAD | STATUS_DYING)))
            record->flags &= uint16_t(~SENSE_NEAR_LEADER);
    } else if ((record->flags & SENSE_ALLY) && record->distance <= follow) {
        record->flags |= SENSE_NEAR_LEADER;
    }
}

// Files one report in the monster's memory. With no perception bits it makes no record and does
// not extend an existing one's life, but it still refreshes that record's distance, position and
// state.
void KeepRecord(Instance* instance, const ProximityRecord* report, uint16_t f)
{
    MonsterData* data = Monster_Data(instance);
    Instance* other = report->other.get();
    const uint32_t clock = Monster_Clock(instance);
    SenseRecord* record = Sense_FindRecord(data, other);
    if (record) {
        if (f)
            record->expiry = clock + MemoryMs(data);
    } else if (f) {
        record = Sense_NewRecord(instance, other);
    }
    if (!record)
        return;
    record->flags |= f;
    // The report's distance is wider than the field, so it is capped at 32767 rather than wrapping
    // to a negative value that would look nearest of all.
    record->distance = int16_t(std::min<int32_t>(report->distance, INT16_MAX));
    record->local[0] = report->local.x;
    record->local[1] = report->local.y;
    record->local[2] = report->local.z;

    const MonsterCombat* combat = Monster_CombatOf(data);
    const uint32_t mode = ModeOf(other);
    // These three bits describe this moment only and are rebuilt from each report. The attack,
    // idle and leader bits carry over, since the Watch functions compare them with the new mode.
    record->otherState &= uint16_t(~(OTHER_IN_RANGE | OTHER_FACES_AWAY | OTHER_WALKS));
    if (combat && record->distance < combat->range)
        record->otherState |= OTHER_IN_RANGE;
    const int32_t toMonster = Math_HeadingTo(&other->position, &instance->position);
    const int32_t off = Math_AngleDiff(other->rotation.z, toMonster);
    // More than a quarter turn between the other's facing and the direction to the monster. An
    // other facing 0 with the monster at heading 2048 has its back turned.
    if (off > FACING_AWAY || off < -FACING_AWAY)
        record->otherState |= OTHER_FACES_AWAY;
    if (mode & MONSTER_MODE_WALKING)
        record->otherState |= OTHER_WALKS;
    WatchAttack(record, other, mode, combat, instance);
    WatchIdle(record, mode, clock);
    WatchLeader(record, other, combat);
}

// Hazard objects are the physical objects' own business to report; a monster only learns of
// them while it is hit or thrown, through the mask bit the generic states set.
// The octant a heading falls in: headings are 12-bit angles, so a negative one (a facing minus a
// quarter turn) is taken round the circle first rather than divided toward zero.
int32_t OctantOf(int32_t heading)
{
    // Adding 256, half an octant, rounds to the nearest one. A heading of -1024 becomes 3072 and
    // gives octant 6; 3900 gives 8, which the last mask wraps to octant 0.
    return (((heading & 0xFFF) + 256) >> 9) & 7;
}

bool IsHazardReport(Instance* other)
{
    return (Instance_Query(other, QUERY_TYPE) & TYPE_PHYSICAL) != 0;
}

// An attachable object's property bits and the hazard each posts.
struct ObjectHazard {
    uint32_t property;
    uint32_t kind;
};
constexpr ObjectHazard OBJECT_HAZARDS[] = {{0x40, 32}, {0x8, 64}, {0x10, 16}};

// A monster over a hazard object (within half its radius across, and inside its bounding sphere's
// height) is told of each hazard the object's properties carry, whoever's sense turn it is.
void PostObjectHazards(Instance* instance, const Instance* other, const ProximityRecord& report)
{
    if (!PhysObj_IsType(other, PHYSOBJ_ATTACHABLE))
        return;
    const Model* model = nullptr;
    if (other->object && other->object->models && other->modelIndex >= 0 &&
        other->modelIndex < other->object->modelCount)
        model = other->object->models.get()[other->modelIndex];
    // Without a model the radius is 0 and the height test below rejects every value, so nothing is
    // posted.
    const int32_t radius = model ? uint16_t(model->boundingRadius) : 0;
    if (report.groundDistance >= radius / 2 || report.height <= -radius || report.height >= radius)
        return;
    // There is no early exit: an object with several of the properties posts one message for each.
    for (const ObjectHazard& hazard : OBJECT_HAZARDS)
        if (PhysObj_HasProperty(other, hazard.property))
            Instance_Post(instance, MSG_HAZARD, hazard.kind);
}

} // namespace

void Sense_ResetList()
{
    s_list = {{}, {}, 0, -1, false, {0, 0}};
}

int32_t Sense_ListCount()
{
    return s_list.count;
}

void Sense_Add(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    data->senses = nullptr;
    data->senseFree = nullptr;
    // Built from the back, so that the free list hands out record 0 first. The records live inside
    // the monster's own data and are only relinked, never allocated.
    for (int32_t i = MONSTER_SENSE_RECORDS - 1; i >= 0; --i) {
        SenseRecord& record = data->senseStore[size_t(i)];
        record = SenseRecord{};
        record.next = data->senseFree;
        data->senseFree = &record;
    }
    instance->flags2 |= INSTANCE2_PROXIMITY_SENSOR;
    uint32_t mask = SENSE_MASK_EXTRA;
    // Only types in the proximity mask are asked for, so each type that the behaviour has a
    // relation to must be included.
    if (const SenseMasks* masks = MasksOf(data))
        mask |= masks->enemy | masks->ally | masks->prey | masks->fourth;
    instance->proximityMask = mask;
    instance->proximityRadius = SENSE_RANGE;
    data->target = nullptr;
    data->fledFrom = nullptr;
    data->leader = nullptr;
    // The index must be set even for a refused monster: Sense_Update and Sense_Remove use it to
    // leave the list alone. Such a monster still chooses targets from the records it has.
    if (s_list.count >= SENSE_LIST_CAPACITY) {
        data->listIndex = SENSE_NOT_LISTED;
        EngineLog_Print(LOG_OBJECTS, "monster %d: the sense list is full (%d): it gets no sense turns", instance->id,
                        SENSE_LIST_CAPACITY);
        return;
    }
    // The first monster of a new list can take a turn at once, whatever frame the previous list
    // ended on.
    if (s_list.count == 0)
        s_list.lastTurn = -1;
    data->listIndex = uint8_t(s_list.count);
    s_list.entries[size_t(s_list.count)] = data;
    s_list.done[size_t(s_list.count)] = 0;
    ++s_list.count;
    const int32_t kind = ClassOf(instance);
    // From the seventh of a class on, a monster that nobody created and that stands outside its
    // birth unit is flagged dead. It is already listed and counted here, so Sense_Remove still has
    // to take it off.
    if (++s_list.classCount[size_t(kind)] > CLASS_LIMIT && !instance->creator &&
        instance->currentUnit != instance->birthUnit) {
        instance->flags |= INSTANCE_DEAD;
        instance->flags2 |= INSTANCE2_SAVED;
    }
}

void Sense_Remove(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    // The entry must really be this monster: Sense_ResetList empties the list without touching the
    // monsters, so an old index may now be out of range or belong to another.
    if (!data || data->listIndex == SENSE_NOT_LISTED || data->listIndex >= s_list.count ||
        s_list.entries[data->listIndex] != data)
        return;
    const int32_t at = data->listIndex;
    // Closing the gap keeps the order of turns. The done marks move with their entries and each
    // moved monster learns its new index, or turns would be charged to the wrong one.
    for (int32_t i = at; i + 1 < s_list.count; ++i) {
        s_list.entries[size_t(i)] = s_list.entries[size_t(i + 1)];
        s_list.done[size_t(i)] = s_list.done[size_t(i + 1)];
        s_list.entries[size_t(i)]->listIndex = uint8_t(i);
    }
    --s_list.count;
    // The class is worked out again here, so it must be the same as when the monster was added for
    // the counts to stay right.
    int32_t& counter = s_list.classCount[size_t(ClassOf(instance))];
    if (counter > 0)
        --counter;
    data->listIndex = SENSE_NOT_LISTED;
}

void Sense_Update(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    // Runs for every monster on every update, turn or not, so targets follow records that changed
    // outside a sense turn.
    Sense_ChooseTargets(instance);
    data->senseTurn = 0;
    if (data->listIndex == SENSE_NOT_LISTED)
        return;
    const int64_t frame = Game_GetTracker()->frameCounter;
    if (s_list.lastTurn < frame) {
        // A whole frame without a turn means that all are done, and a new round starts. Three
        // monsters take turns in frames 10, 11 and 12, frame 13 passes with none, and in frame 14
        // the marks are cleared and the first caller goes again.
        if (s_list.lastTurn < frame - 1) {
            s_list.done.fill(0);
            s_list.lastTurn = frame - 1;
        }
        s_list.busy = false;
    } else if (s_list.busy) {
        // Another monster has already had this frame's turn.
        return;
    }
    if (s_list.done[data->listIndex])
        return;
    s_list.done[data->listIndex] = 1;
    s_list.lastTurn = frame;
    s_list.busy = true;
    data->senseTurn = 1;
    if (!(data->flags2 & MON2_NO_OCTANT_PROBE))
        Sense_ProbeOctant(instance);
}

// Measures one of the eight directions per sense turn, so a full ring takes eight turns and a
// stored distance can be that old.
void Sense_ProbeOctant(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    const int32_t c = OCTANT_ORDER[data->octantCursor % OCTANTS];
    const Octant& o = OCTANT_TABLE[size_t(c)];
    const MathVector& at = instance->position;
    MathVector start = {at.x, at.y, int16_t(at.z + PROBE_RISE)};
    MathVector end = {int16_t(at.x + o.x), int16_t(at.y + o.y), int16_t(at.z + PROBE_RISE)};
    CollideProbe probe = {};
    probe.start = &start;
    probe.end = &end;
    probe.flags = OCTANT_PROBE_FLAGS;
    Physics_Probe(instance, &probe);
    if (probe.kind == COLLIDE_NONE) {
        // Nothing in the way: is there floor out there to go to?
        start = {int16_t(at.x + o.x), int16_t(at.y + o.y), int16_t(at.z - PROBE_DROP)};
        // Runs back from the far point to beneath the monster, 256 below its position. Where the
        // ground drops away this meets the side of the ledge, giving the distance to the edge;
        // over unbroken ground it meets nothing and the full 1280 stands.
        end = {at.x, at.y, int16_t(at.z - PROBE_DROP)};
        probe = {};
        probe.start = &start;
        probe.end = &end;
        probe.flags = OCTANT_PROBE_FLAGS;
        Physics_Probe(instance, &probe);
    }
    int16_t distance = OCTANT_REACH;
    if (probe.kind != COLLIDE_NONE) {
        const auto* face = static_cast<const TerrainFace*>(probe.what);
        // A face that cannot be stood on closes the direction completely, however far off it is.
        if (probe.kind == COLLIDE_TERRAIN_FACE && face && (face->flags & FACE_NO_STAND))
            distance = 0;
        else
            distance = int16_t(Math_ApproxDistance2D(end.x - at.x, end.y - at.y));
    }
    data->freeDistance[size_t(c)] = distance;
    data->octantCursor = (data->octantCursor + 1) % OCTANTS;
}

void Sense_BeginPass(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !data->senseTurn)
        return;
    const uint32_t clock = Monster_Clock(instance);
    for (SenseRecord* record = data->senses.get(); record;) {
        // Read first because FreeRecord relinks the record into the free list, after which its
        // next pointer leads there.
        SenseRecord* next = record->next.get();
        // These bits are still those of the last pass. A record perceived then survives this pass
        // even if its timer has run out, and is dropped only after a pass without perception.
        const bool perceived = record->flags & (SENSE_SEEN | SENSE_HEARD | SENSE_CLOSE);
        if (!IsCurrent(record) || (!perceived && Passed(record->expiry, clock)))
            FreeRecord(data, record);
        else
            record->flags &= uint16_t(~(SENSE_SEEN | SENSE_HEARD | SENSE_CLOSE));
        record = next;
    }
}

void Sense_Report(Instance* instance, uint32_t reportAddress)
{
    MonsterData* data = Monster_Data(instance);
    const auto* report = HostPointerOf<const ProximityRecord>(reportAddress);
    if (!data || !report || !report->other || (data->flags & MON_DEAD))
        return;
    Instance* other = report->other.get();
    // Off its sense turn, as it is for nearly every report of a pass, a monster learns only of
    // an attachable object's hazards: that test is cheaper than asking the other's type.
    if (!data->senseTurn) {
        if (PhysObj_IsType(other, PHYSOBJ_ATTACHABLE) && IsHazardReport(other))
            PostObjectHazards(instance, other, *report);
        return;
    }
    if (IsHazardReport(other)) {
        PostObjectHazards(instance, other, *report);
        return;
    }
    const SenseTuning* tuning = TuningOf(data);
    if (!tuning)
        return;
    const int32_t distance = report->distance;
    uint16_t f = distance < tuning->closeRange ? SENSE_CLOSE : 0;
    // The line test comes last, so its trace is made only for a player already within range and
    // cone. Other instances are seen through walls.
    if (distance < tuning->sightRange && InCone(&report->local, distance, tuning->sightYaw, tuning->sightPitch) &&
        (!(Instance_Query(other, QUERY_TYPE) & TYPE_PLAYER) || LineClear(instance, other)))
        f |= SENSE_SEEN;
    const uint32_t mode = Instance_Query(other, QUERY_MODE);
    // A silent mode cannot be heard unless the other is attacking. The raw mode is used here, so
    // even a stunned attacker counts as making noise.
    if ((!(mode & MODE_SILENT) || (mode & MONSTER_MODE_ATTACKING)) && distance < tuning->hearingRange &&
        InCone(&report->local, distance, tuning->hearingYaw, tuning->hearingPitch))
        f |= SENSE_HEARD;
    const SenseMasks* masks = MasksOf(data);
    if (masks && (Instance_Query(other, QUERY_TYPE) & masks->ally) && distance < tuning->allyRange)
        f |= SENSE_ALLY;
    // Called even with no bits set, so that a known instance out of perception keeps its distance
    // up to date.
    KeepRecord(instance, report, f);
}

int32_t Sense_NoticeRange(const MonsterData* data)
{
    const SenseTuning* tuning = TuningOf(data);
    return tuning ? tuning->noticeRange : 0;
}

// Files a report whatever the sense turn, with the perception bits chosen by the caller instead of
// tested against the tuning.
void Sense_UpdateRecord(Instance* instance, uint32_t report, uint32_t flags)
{
    const auto* record = HostPointerOf<const ProximityRecord>(report);
    if (Monster_Data(instance) && record && record->other)
        KeepRecord(instance, record, uint16_t(flags));
}

SenseRecord* Sense_FindRecord(MonsterData* data, const Instance* other)
{
    for (SenseRecord* record = data->senses.get(); record; record = record->next.get())
        if (record->instance.get() == other)
            return record;
    return nullptr;
}

// Takes a record from the free list and puts it at the head of the sensed list, so the head is the
// newest. Null when the fixed store is used up. The relation bits are set here from the other's
// type, so later mask changes do not reach existing records by themselves.
SenseRecord* Sense_NewRecord(Instance* instance, Instance* other)
{
    MonsterData* data = Monster_Data(instance);
    SenseRecord* record = data ? data->senseFree.get() : nullptr;
    if (!record)
        return nullptr;
    data->senseFree = record->next;
    *record = SenseRecord{};
    record->flags = SENSE_NEW;
    record->instance = other;
    record->stamp = other->serial;
    record->expiry = Monster_Clock(instance) + MemoryMs(data);
    record->next = data->senses;
    data->senses = record;
    const SenseMasks* masks = MasksOf(data);
    if (!masks)
        return record;
    const uint32_t type = Instance_Query(other, QUERY_TYPE);
    // A corpse met for the first time does not become an enemy through the enemy mask.
    if ((type & masks->enemy) && !(Instance_Query(other, QUERY_STATUS) & (STATUS_DEAD | STATUS_DYING)))
        record->flags |= SENSE_ENEMY;
    if (type & masks->ally) {
        const MonsterData* otherData = Monster_Data(other);
        // The ally's own flag decides this: it makes the monsters that count it as an ally flee
        // from it as well.
        record->flags |= (otherData && (otherData->flags & MON_ALLIES_FLEE)) ? SENSE_ALLY | SENSE_FLEE : SENSE_ALLY;
    }
    if (type & masks->prey)
        record->flags |= SENSE_PREY | SENSE_ENEMY;
    if (type & masks->fourth)
        record->flags |= SENSE_FOURTH;
    return record;
}

// Makes the other an enemy without any perception, evicting a record if the store is full. A new
// record has distance 0 until a report fills it in, so it counts as the nearest when targets are
// chosen.
SenseRecord* Sense_Force(Instance* instance, Instance* other)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !other)
        return nullptr;
    Instance* player = Game_GetTracker()->player;
    SenseRecord* record = Sense_FindRecord(data, other);
    if (!record) {
        if (!data->senseFree && data->senses)
            FreeRecord(data, data->senses.get()); // the newest makes room
        record = Sense_NewRecord(instance, other);
        if (!record)
            return nullptr;
        const int32_t facing = Math_AngleDiff(instance->rotation.z, other->rotation.z);
        // No report has given a local position yet, so only the sign of y is made up: positive
        // when the two face the same way to within a quarter turn, negative otherwise.
        record->local[1] = (facing < FACING_AWAY && facing > -FACING_AWAY) ? 100 : -100;
    }
    record->flags |= SENSE_ENEMY;
    // The player replaces an existing target; anyone else only fills an empty place.
    if (!data->target || other == player)
        data->target = record;
    return record;
}

void Sense_ChooseTargets(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return;
    Instance* player = Game_GetTracker()->player;
    const MonsterCombat* combat = Monster_CombatOf(data);
    SenseRecord *enemy = nullptr, *flee = nullptr, *leader = nullptr, *playerRecord = nullptr;
    for (SenseRecord* record = data->senses.get(); record; record = record->next.get()) {
        // An outdated record may linger until the next sense turn frees it, so it must not be
        // chosen meanwhile.
        if (!IsCurrent(record))
            continue;
        Instance* other = record->instance.get();
        if (record->flags & SENSE_ENEMY) {
            if (!enemy || record->distance < enemy->distance)
                enemy = record;
            if (other == player)
                playerRecord = record;
            // The new mark is cleared at the end of this loop body, so each record announces its
            // enemy once. The message carries the record's address, not the instance's.
            if (record->flags & SENSE_NEW) {
                const bool near = combat && record->distance < combat->nearNotice;
                Instance_Post(instance, near ? MSG_ENEMY_NEAR : MSG_ENEMY_SENSED, ConsoleAddressOf(record));
            }
        }
        if ((record->flags & SENSE_FLEE) && (!flee || record->distance < flee->distance))
            flee = record;
        if ((record->flags & SENSE_ALLY) && !(Instance_Query(other, QUERY_TYPE) & TYPE_CLINGS) &&
            (!leader || record->distance < leader->distance))
            leader = record;
        record->flags &= uint16_t(~SENSE_NEW);
    }
    data->fledFrom = flee;
    data->leader = leader;
    const bool undamageable = !combat || combat->health == 0;
    // The player is preferred even over a nearer enemy, except by a monster that can be damaged
    // and has no health left, which takes the nearest.
    data->target = (playerRecord && (undamageable || data->health > 0)) ? playerRecord : enemy;
}

// Returns the wanted heading unchanged if its octant is free far enough, otherwise the centre of
// the nearest free octant. For heading 600, octant 1, needing 800 with only 300 free there, an
// open octant 2 gives 1024.
int32_t Sense_FreeDirection(Instance* instance, int32_t heading, int32_t needed)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data)
        return heading & 0xFFF;
    auto at = [&](int32_t octant) { return int32_t(data->freeDistance[size_t(octant & 7)]); };
    const int32_t i = OctantOf(heading);
    // A fully closed direction with room behind turns the monster right round before the
    // neighbours are tried.
    if (at(i) == 0 && at(i + 4) > needed)
        return OCTANT_TABLE[size_t((i + 4) & 7)].heading;
    if (at(i) >= needed)
        return heading & 0xFFF;
    static constexpr int32_t NEIGHBOURS[] = {1, -1, 2, -2, 3, -3};
    for (int32_t step : NEIGHBOURS)
        if (at(i + step) >= needed)
            return OCTANT_TABLE[size_t((i + step) & 7)].heading;
    // Nothing is free enough: some heading must still be returned, and it is that of the last
    // neighbour tried, with no promise of room.
    return OCTANT_TABLE[size_t((i - 3) & 7)].heading;
}

int16_t Sense_FreeDistance(Instance* instance, int32_t heading)
{
    const MonsterData* data = Monster_Data(instance);
    return data ? data->freeDistance[size_t(OctantOf(heading))] : 0;
}

int32_t Monster_UnitAllowed(Instance* instance, int32_t unit)
{
    const MonsterData* data = Monster_Data(instance);
    // The unit list ends at the first 0, so a list that starts with 0 allows every unit. With 12,
    // 15, 0 the monster may enter 15 but not 20.
    if (!data || data->units[0] == 0)
        return 1;
    for (int16_t listed : data->units) {
        if (listed == 0)
            break;
        if (listed == unit)
            return 1;
    }
    return 0;
}

int32_t Monster_InTerritory(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !Monster_UnitAllowed(instance, instance->currentUnit))
        return 0;
    // The test has a side effect: each call inside the territory moves home here, so home is the
    // last allowed place at which it was asked.
    data->home = instance->position;
    return 1;
}

int32_t Alarm_AllHostile()
{
    int32_t turned = 0;
    Instance* player = Game_GetTracker()->player;
    for (Instance* instance = Game_GetTracker()->instanceList->first; instance; instance = instance->next) {
        MonsterData* data = Monster_Data(instance);
        if (!data || !(Instance_Query(instance, QUERY_TYPE) & TYPE_ALARM))
            continue;
        if (SenseMasks* masks = MasksOf(data)) {
            // The masks are changed before the record is forced, so that a record made now gets
            // the new relations. The proximity mask must include the player too, or no reports of
            // it would be asked for.
            masks->enemy |= TYPE_PLAYER;
            masks->ally &= ~TYPE_PLAYER;
            masks->fourth &= ~TYPE_PLAYER;
            instance->proximityMask |= TYPE_PLAYER;
        }
        if (SenseRecord* record = player ? Sense_Force(instance, player) : nullptr)
            record->flags &= uint16_t(~(SENSE_ALLY | SENSE_FOURTH));
        ++turned;
    }
    return turned;
}

void Alarm_OnKill(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    SaveGlobal* global = Save_GlobalRecord();
    Instance* player = Game_GetTracker()->player;
    if (!data || !global || !data->target || data->target->instance.get() != player ||
        !(Instance_Query(instance, QUERY_TYPE) & TYPE_ALARM))
        return;
    // Tested before the counter is lowered: the kill that ends a positive standing is the one that
    // turns the others hostile.
    if (global->monsterCounter > 0)
        Alarm_AllHostile();
    const int16_t counter = global->monsterCounter;
    // Anything from -40 up lands on -40, so 3 goes there in one kill and -40 stays. Lower values
    // lose 5 more, -50 becoming -55, and the floor is tested before subtracting so that the 16-bit
    // counter cannot wrap.
    if (counter >= ALARM_HOSTILE)
        global->monsterCounter = ALARM_HOSTILE;
    else if (counter < ALARM_FLOOR + ALARM_STEP)
        global->monsterCounter = ALARM_FLOOR;
    else
        global->monsterCounter = int16_t(counter - ALARM_STEP);
}

void Alarm_Raise(Instance* instance)
{
    if (!(Instance_Query(instance, QUERY_TYPE) & TYPE_ALARM))
        return;
    if (SaveGlobal* global = Save_GlobalRecord())
        if (global->monsterCounter < INT16_MAX)
            ++global->monsterCounter;
}

// Closes the octants that nearby mechanisms cover by setting their free distance to 0. The marks
// share the ring with Sense_ProbeOctant and last only until that octant is probed again, so they
// have to be renewed while the obstacle matters.
void Sense_MarkObstacles(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    GameTracker* tracker = Game_GetTracker();
    if (!data || !tracker->instanceList)
        return;
    for (Instance* other = tracker->instanceList->first; other; other = other->next) {
        if (other == instance || !PhysObj_IsType(other, PHYSOBJ_ATTACHABLE) ||
            !PhysObj_HasProperty(other, PHYSOBJ_PROP_MECHANISM) ||
            std::abs(other->position.z - instance->position.z) >= OBSTACLE_HEIGHT_BAND)
            continue;
        const Model* model = nullptr;
        if (other->object && other->object->models && other->modelIndex >= 0 &&
            other->modelIndex < other->object->modelCount)
            model = other->object->models.get()[other->modelIndex];
        const int32_t radius = model ? uint16_t(model->boundingRadius) : 0;
        const int32_t distance = Math_ApproxDistance2D(other->position.x - instance->position.x,
                                                       other->position.y - instance->position.y);
        // Even the near edge of the object lies beyond the reach of the octants.
        if (distance >= radius + OCTANT_REACH)
            continue;
        const int32_t h = Math_HeadingTo(&instance->position, &other->position);
        const int32_t a = std::min(SubtendedAngle(radius, distance), OBSTACLE_WIDEST_ARC);
        // The arc's low end can be negative, and the mask wraps it. With heading 0 and a half-arc
        // of 300, first is -44 >> 9 = -1, which becomes 7, and last is 556 >> 9 = 1, so octants 7,
        // 0 and 1 are closed.
        const int32_t first = ((h - a + 256) >> 9) & 7;
        const int32_t last = ((h + a + 256) >> 9) & 7;
        // An arc that runs past octant 0 covers both ends of the ring.
        for (int32_t octant = 0; octant < OCTANTS; ++octant)
            if (first <= last ? (octant >= first && octant <= last) : (octant <= last || octant >= first))
                data->freeDistance[size_t(octant)] = 0;
    }
}
