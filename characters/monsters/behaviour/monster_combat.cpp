/*
 * Decides how a monster fights: which attack it readies, whether a melee blow, missile, dodge or
 * jump may start now, and which way it steps around its target. The tests read the monster's own
 * data and a sense record holding the target's distance, its position in the monster's frame and
 * its state bits. The melee test's result code can be passed on to the move choice, which turns
 * "too near" and "too far" into steps back and forward. Angles count 4096 to a full turn, and the
 * chance tests compare against a number stored in the monster's data, which is only read here.
 */
#include "characters/monsters/behaviour/monster_combat.h"

#include "characters/monsters/behaviour/monster_movement.h"
#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/behaviour/planning.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/player_modes.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/query_ids.h"
#include "engine/level/stream_units.h"
#include "world/collision_probe.h"
#include "world/physics.h"

#include <algorithm>
#include <cstdlib>

namespace {

constexpr uint32_t MON2_IGNORES_FREE_DISTANCE = 0x20000000;
constexpr int32_t LEASH_MARGIN = 640;
constexpr int32_t HEIGHT_BAND = 100;
constexpr int32_t RANGE_BAND = 150;
constexpr int32_t PREY_BAND = 1000;
constexpr int32_t PLAYER_AIM_SEGMENT = 14;
constexpr int32_t FACING_CONE = 681; // about 60 degrees
constexpr int32_t IN_THE_WAY_X = 200;
constexpr int32_t SPIKE_UPRIGHT = 128;
constexpr int32_t SPIKE_TILT_SPAN = 896;
constexpr int16_t DEFAULT_VISION_YAW = 2048; // the default vision limits: no cone
constexpr int16_t DEFAULT_VISION_PITCH = 1024;
constexpr int32_t SIDE_BAND = 64;
constexpr int32_t FLOOR_MARKER = 0;
constexpr int32_t LEADER_NEAR = 700;
constexpr int32_t MOVE_ROOM = 750;
constexpr int32_t LEASH_STEP_MARGIN = 320;
constexpr int16_t DROP_DEPTH = 200, DROP_SLOPE = 2048, DROP_ABOVE = 400;
constexpr uint32_t DROP_MODE = 4;
constexpr int32_t FOLLOWER_WEAK = 8192;

int32_t Abs(int32_t v)
{
    return v < 0 ? -v : v;
}

// The height of the segment above the monster, or 256 without matrices.
int32_t SegmentHeight(const Instance* target, int32_t segment, const Instance* monster)
{
    const MathMatrix* matrix = Collide_SegmentMatrix(target, segment);
    return matrix ? matrix->t[2] - monster->position.z : 256;
}

// Only guards that have an intro and matrices are leashed. The distance runs from the guard's
// intro, not from where it stands: with a leashRadius of 2000, a player more than 2640 away from
// the intro is out.
bool OutOfLeash(Instance* monster, const MonsterData* data, const Instance* player)
{
    if (data->behaviourType != TYPE_GUARDS || !monster->intro || !monster->matrices)
        return false;
    return Math_Distance(&monster->intro->position, &player->position) > data->leashRadius + LEASH_MARGIN;
}

// The player's state refuses attacks, or a guard would leave its leash.
bool PlayerRefuses(Instance* monster, const MonsterData* data, Instance* player)
{
    const uint32_t mode = Instance_Query(player, QUERY_MODE);
    if (mode & MODE_REFUSES_ATTACK)
        return true;
    // While the player is locked on to one instance, other monsters hold back; the one locked on
    // to may still attack.
    const uint32_t holder = Instance_Query(player, QUERY_LOCK_ON_TARGET);
    if (holder && holder != ConsoleAddressOf(monster) && (mode & MODE_LOCK_ON))
        return true;
    return Instance_Query(player, QUERY_DAMAGE_COOLDOWN) != 0 || OutOfLeash(monster, data, player);
}

// A null instance counts as not the player, so callers can pass an empty target.
bool IsPlayer(const Instance* instance)
{
    return instance && instance == Game_GetTracker()->player;
}

// A move slot from a heading relative to the facing, with the half-octant offset or without.
int32_t MoveOfTurn(int32_t turn)
{
    turn &= 0xFFF;
    return turn < 1024 ? MOVE_FORWARD : turn < 2048 ? MOVE_LEFT : turn < 3072 ? MOVE_BACK : MOVE_RIGHT;
}

// The result is not wrapped: facing 500 with MOVE_RIGHT gives -524, so the caller masks it before
// use. A value that is none of the three cases counts as forward.
int32_t HeadingOfMove(int32_t facing, int32_t move)
{
    switch (move) {
    case MOVE_BACK:
        return facing + 2048;
    case MOVE_LEFT:
        return facing + 1024;
    case MOVE_RIGHT:
        return facing - 1024;
    default:
        return facing;
    }
}

// The move's step as an offset in the monster's frame: forward is -y, left +x.
MathVector StepOfMove(int32_t move, int16_t root)
{
    switch (move) {
    case MOVE_FORWARD:
        return {0, int16_t(-root), 0};
    case MOVE_BACK:
        return {0, root, 0};
    case MOVE_LEFT:
        return {root, 0, 0};
    default:
        return {int16_t(-root), 0, 0};
    }
}

// A guard's move that would leave its leash turns toward its intro instead.
int32_t KeepInLeash(Instance* instance, const MonsterData* data, int32_t move)
{
    const MathMatrix* frame = Collide_SegmentMatrix(instance, 0);
    if (data->behaviourType != TYPE_GUARDS || !instance->intro || !frame)
        return move;
    const MonsterAnimEntry* entry = Monster_SlotEntry(instance, move);
    const int32_t root = entry ? entry->rootDistance : 0;
    const int32_t along = move == MOVE_BACK || move == MOVE_LEFT ? root : -root;
    const MathVector to{int16_t(instance->position.x + (frame->m[0][1] * along >> 12)),
                        int16_t(instance->position.y + (frame->m[1][1] * along >> 12)),
                        int16_t(instance->position.z + (frame->m[2][1] * along >> 12))};
    const MathVector& home = instance->intro->position;
    // The step may end up to 320 past the radius, half the margin that the player's distance gets
    // in OutOfLeash, so a guard can refuse a step while the player is still a valid target.
    if (Math_Distance(&to, &home) <= data->leashRadius + LEASH_STEP_MARGIN)
        return move;
    // The replacement move comes from the turn between the facing and the way home. It is not
    // tested against the leash again.
    return MoveOfTurn((Math_HeadingTo(&instance->position, &home) - instance->rotation.z) & 0xFFF);
}

// A row for the right unit in any state but STREAM_LOADED is passed over, so the result is null
// until loading is done; callers must check it.
Level* LoadedLevelOfUnit(int32_t unitId)
{
    StreamUnit* rows = Stream_Units();
    for (int32_t i = 0; i < STREAM_UNIT_COUNT; ++i)
        if (rows[i].state == STREAM_LOADED && rows[i].unitId == unitId)
            return rows[i].level;
    return nullptr;
}

} // namespace

// Picks the listed attack whose scaled range lies closest to the target's distance, among those at
// a fitting height. The choice is stored in the monster's data and its step restarts at 0, even
// when nothing fits and null is stored.
MonsterAttack* Monster_PickAttack(Instance* instance, SenseRecord* target)
{
    MonsterData* data = Monster_Data(instance);
    MonsterAttributes* attributes = Monster_Attributes(instance);
    MonsterCombat* combat = Monster_CombatOf(data);
    if (!data || !attributes || !combat)
        return nullptr;
    const bool prey = target->flags & SENSE_PREY;
    // Scripted monsters and prey targets keep these defaults. A distance of 0 makes the attack
    // with the shortest range win; a height of 256 limits a scripted monster facing a non-prey
    // target to attacks with heights from 157 to 355.
    int32_t height = 256, distance = 0;
    if (!(data->flags & MON_SCRIPTED) && !prey) {
        distance = target->distance;
        if (Instance* other = target->instance)
            height = SegmentHeight(other, IsPlayer(other) ? PLAYER_AIM_SEGMENT : MONSTER_BODY_SEGMENT, instance);
    }
    MonsterAttack* best = nullptr;
    int32_t closest = 99999;
    for (int32_t i = 0; i < combat->attackCount; ++i) {
        const int32_t index = combat->attackIndexes[i];
        if (index < 0 || index >= attributes->attackCount)
            continue;
        MonsterAttack* attack = &attributes->attacks.get()[index];
        if (!prey && Abs(height - attack->height) >= HEIGHT_BAND)
            continue;
        // The scale is a fraction of 4096: scale 6144 turns a range of 800 into 1200, which misses
        // a distance of 1000 by 200. On a tie the attack listed first stays, because the
        // comparison is strict.
        const int32_t miss = Abs(data->behaviour->scale * attack->range / 4096 - distance);
        if (miss < closest) {
            closest = miss;
            best = attack;
        }
    }
    data->attack = best;
    data->attackStep = 0;
    return best;
}

// Each set bit of the target's otherState selects one percentage from the table. Positive entries
// add up as independent chances would, and negative ones scale the total down. With no bit set the
// threshold is 0, so a stored chance of 0 or more fails.
int32_t Monster_ChanceTest(Instance* instance, const SenseRecord* target, const int8_t* table)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data)
        return 0;
    int32_t a = 100, b = 100;
    for (int32_t bit = 0; bit < CHANCE_BITS; ++bit) {
        if (!((target->otherState >> bit) & 1))
            continue;
        const int32_t e = table[bit];
        if (e < 0)
            a = a * (e + 100) / 100;
        else
            b = (100 - e) * b / 100;
    }
    // Entries 40, 50 and -20 take b from 100 to 60 to 30 and a from 100 to 80, so the threshold is
    // 70 * 80 / 100 = 56 and a stored chance of 55 passes.
    return data->chance < (100 - b) * a / 100;
}

// Runs its checks in order and returns the code of the first that fails, so a later reason is
// reported only when the earlier ones hold. The chance table counts only against the player, and
// prey skips the tests for facing, sight, leader and free path.
int32_t Monster_MeleeTest(Instance* instance, SenseRecord* target, const MonsterAttack* attack)
{
    MonsterData* data = Monster_Data(instance);
    Instance* other = target->instance;
    if (!data || !other)
        return MELEE_REFUSED;
    const bool player = IsPlayer(other);
    if (player && PlayerRefuses(instance, data, other))
        return MELEE_REFUSED;
    if (!attack || (player && !Monster_ChanceTest(instance, target, attack->chances)))
        return MELEE_REFUSED;
    // Positive when the target is nearer than the attack's range. For range 600, a distance of 800
    // gives -200 and is too far, 400 gives 200 and is too near, and 450 to 750 is accepted.
    const int32_t diff = attack->range - target->distance;
    if (target->flags & SENSE_PREY) {
        if (Abs(diff) >= PREY_BAND)
            return MELEE_TOO_FAR;
    } else {
        if (diff < -RANGE_BAND)
            return MELEE_TOO_FAR;
        if (diff > RANGE_BAND)
            return MELEE_TOO_NEAR;
        const int32_t x = target->local[0], y = target->local[1];
        // Forward is -y, so this keeps a wedge of 45 degrees to either side of the facing: (200,
        // -250) passes and (300, -250) does not.
        if (y > 0 || Abs(x) > -y)
            return MELEE_NOT_IN_FRONT;
        if (!(target->flags & SENSE_SEEN))
            return MELEE_NOT_SEEN;
        // A follower waits while its leader is attacking.
        if (SenseRecord* leader = data->leader)
            if (leader->instance && (Instance_Query(leader->instance, QUERY_MODE) & MONSTER_MODE_ATTACKING))
                return MELEE_LEADER_ATTACKS;
        // The free distance toward the target must exceed the target's distance, so something
        // standing between them stops the attack.
        if (!(data->flags2 & MON2_IGNORES_FREE_DISTANCE) &&
            Sense_FreeDistance(instance, Math_HeadingTo(&instance->position, &other->position)) <= target->distance)
            return MELEE_REFUSED;
    }
    // Accepting uses up the target's state bits. Until new ones are set, the chance threshold is
    // 0, so the same player action does not trigger a second attack.
    target->otherState = 0;
    return MELEE_ATTACK;
}

// Only the player can refuse, so any other target, or a monster without data, gives 1.
int32_t Monster_CanAttack(Instance* monster, Instance* other)
{
    const MonsterData* data = Monster_Data(monster);
    if (!data || !IsPlayer(other))
        return 1;
    return !PlayerRefuses(monster, data, other);
}

int32_t Monster_DodgeTest(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    MonsterCombat* combat = Monster_CombatOf(data);
    if (!combat || (data->flags & MON_ATTACKING) || !data->target || !data->target->instance)
        return 0;
    SenseRecord* target = data->target;
    const Instance* other = target->instance;
    const int32_t heading = Math_HeadingTo(&other->position, &instance->position);
    // The heading runs from the target to the monster, so a dodge needs a target that is turned
    // toward the monster, not merely one the monster is facing.
    if (Abs(Math_AngleDiff(other->rotation.z, heading)) > FACING_CONE ||
        !Monster_ChanceTest(instance, target, combat->dodgeChances))
        return 0;
    target->otherState = 0;
    return 1;
}

// Fires only at a seen target within range and when the stored chance is below the missile's own
// threshold. A negative missile index means none and is rejected before it is used on the array.
int32_t Monster_MissileTest(Instance* instance, SenseRecord* target)
{
    MonsterData* data = Monster_Data(instance);
    MonsterAttributes* attributes = Monster_Attributes(instance);
    MonsterCombat* combat = Monster_CombatOf(data);
    if (!combat || !attributes || !attributes->missiles || !(data->flags & MON_HAS_MISSILE) ||
        !(target->flags & SENSE_SEEN) || combat->missile < 0)
        return 0;
    const MonsterMissile& missile = attributes->missiles.get()[combat->missile];
    // The range is stored low byte first: bytes 0x10 and 0x27 give 0x2710, which is 10000.
    const int16_t range = int16_t(missile.bytes[2] | missile.bytes[3] << 8);
    if (data->chance >= missile.bytes[12] || target->distance >= range)
        return 0;
    for (const SenseRecord* other = data->senses; other; other = other->next)
        if (other != target && other->distance < target->distance && other->local[1] > 0 &&
            other->local[0] < IN_THE_WAY_X)
            return 0;
    return MISSILE_FIRE;
}

// Tests whether a jump between two points is possible and, if so, launches it by setting the
// heading and velocity. The instance is written only after the last test, so a return of 0 leaves
// it unchanged.
int32_t Monster_JumpTest(Instance* instance, const MathVector* from, const MathVector* to, const MathVector* spike,
                         int32_t facingTest)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data || !data->behaviour)
        return 0;
    const int16_t* jump = data->behaviour->jump; // shortest, longest, angle, speed, spike speed, vertical limit
    // Coordinate differences can reach 65535, whose square does not fit 32 bits, hence the 64-bit
    // sums. Comparing squares also puts off the root until the distance is known to be allowed.
    const int64_t dx = to->x - from->x, dy = to->y - from->y, dz = to->z - from->z;
    const int64_t d2 = dx * dx + dy * dy + dz * dz;
    if (d2 < int64_t(jump[0]) * jump[0] || d2 > int64_t(jump[1]) * jump[1])
        return 0;
    const int32_t direction = Math_HeadingTo(from, to) & 0xFFF;
    if (facingTest && Abs(Math_AngleDiff(instance->rotation.z + 2048, direction)) > jump[2])
        return 0;
    int32_t heading = 0, speed = jump[3];
    if (spike) {
        const int32_t tilt = Math_AngleDiff(0, spike->x + 1024);
        // A spike whose x angle is within 128 of -1024 is treated like no spike, with the ordinary
        // speed and no extra facing test.
        if (Abs(tilt) >= SPIKE_UPRIGHT) {
            const int32_t turned = (direction + 2048) & 0xFFF;
            if (Abs(Math_AngleDiff(spike->z, turned)) > jump[2])
                return 0;
            heading = turned;
            speed = jump[4];
            const int32_t a = Math_AngleDiff(0, spike->x);
            // Blends linearly between the two speeds: a = 0 keeps the spike speed and a = -896
            // gives the ordinary one. With speeds 400 and 800, a = -448 gives 800 - 200 = 600.
            if (a <= 0)
                speed += a * (jump[4] - jump[3]) / SPIKE_TILT_SPAN;
        }
    }
    // The root takes a 32-bit value, so larger squares are clamped first. The distance is the
    // straight line, height included.
    const int64_t d = Math_Isqrt(int32_t(std::min<int64_t>(d2, INT32_MAX)));
    // A zero distance or no speed gives no jump rather than a division by zero.
    if (d == 0 || speed <= 0)
        return 0;
    const int64_t g = instance->physics.acceleration.z;
    if (dz != 0) {
        // At this squared speed the two terms of the vertical speed below are equal in size. For a
        // drop under downward gravity they cancel into a level launch: d 1000, dz -200 and g -10
        // give 25000, so speed 158 and a vertical speed of 0.
        const int64_t need = std::llabs(d2 * g / (2 * dz));
        if (need < int64_t(speed) * speed)
            speed = Math_Isqrt(int32_t(need)); // the smaller speed of the flatter arc
        if (speed <= 0)
            return 0;
    }
    // The flight lasts d / speed, and this is the start speed that covers dz in that time under g.
    // With d 1000, speed 100, dz 200 and g -10 it is 20 + 50 = 70, and after 10 ticks 700 - 500 =
    // 200.
    const int64_t vertical = dz * speed / d - g * d / (2 * speed);
    if (std::llabs(vertical) >= jump[5])
        return 0;
    instance->rotation.z = int16_t(heading);
    Physics_SetHeadingSpeed(instance, direction, speed + 1);
    instance->physics.velocity.z = int32_t(vertical);
    return 1;
}

// Tells whether the target can be attacked from here. A monster with default vision in its birth
// unit also reaches anything close to its marker, even without a sensed target, in which case the
// player is measured.
int32_t Monster_InReach(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data)
        return 0;
    const bool defaultVision = data->visionYaw == DEFAULT_VISION_YAW && data->visionPitch == DEFAULT_VISION_PITCH;
    Instance* aim = data->target && data->target->instance ? data->target->instance.get() : Game_GetTracker()->player;
    if (defaultVision && data->markerId && instance->currentUnit == instance->birthUnit && aim) {
        Level* birth = LoadedLevelOfUnit(instance->birthUnit);
        MathVector marker;
        // Near its marker it reaches; otherwise its own reach and sight decide.
        if (birth && Plan_ExactMarker(birth, &marker, data->markerId, FLOOR_MARKER) &&
            Math_Distance(&marker, &aim->position) < data->attackReach)
            return 1;
    }
    SenseRecord* target = data->target;
    // A lurking monster ignores a target it has not heard, however near it is.
    if (!target || (data->state == MONSTER_STATE_LURK && !(target->flags & SENSE_HEARD)))
        return 0;
    if (target->distance >= data->attackReach)
        return 0;
    if (defaultVision)
        return 1;
    const MathVector direction{target->local[0], target->local[1], target->local[2]};
    return Math_InCone(&direction, data->visionYaw, data->visionPitch);
}

// Returns -1 for left, 1 for right and 0 for no preference. The side follows from where the
// monster stands relative to the target's facing; within 64 of that line, about 6 degrees, the
// side with more free room wins, so 300 left and 900 right gives 1.
int32_t Monster_SideChoice(Instance* instance, const SenseRecord* target)
{
    const MonsterData* data = Monster_Data(instance);
    if (!data || !target || !target->instance)
        return 0;
    const Instance* other = target->instance;
    const int32_t away = Math_AngleDiff(other->rotation.z, Math_HeadingTo(&other->position, &instance->position));
    if (away < -SIDE_BAND)
        return -1;
    if (away > SIDE_BAND)
        return 1;
    const int32_t left = Sense_FreeDistance(instance, instance->rotation.z + 1024);
    const int32_t right = Sense_FreeDistance(instance, instance->rotation.z - 1024);
    return left == right ? 0 : left < right ? 1 : -1;
}

// Always yields a step: no preference, which includes a missing target, is settled at random.
int32_t Monster_SideStep(Instance* instance)
{
    const MonsterData* data = Monster_Data(instance);
    switch (Monster_SideChoice(instance, data ? data->target.get() : nullptr)) {
    case 1:
        return SIDE_STEP_RIGHT;
    case -1:
        return SIDE_STEP_LEFT;
    default:
        return (Random_Next() & 1) ? SIDE_STEP_RIGHT : SIDE_STEP_LEFT;
    }
}

// Tells whether the monster should stay away from its target. That needs a target that is not
// prey, is inside the pursuit range and is met within the monster's territory.
int32_t Monster_KeepDistance(Instance* instance)
{
    MonsterData* data = Monster_Data(instance);
    if (!data || !data->behaviour || !data->target)
        return 0;
    const SenseRecord* target = data->target;
    if ((target->flags & SENSE_PREY) || target->distance >= data->behaviour->pursuitRange ||
        !Monster_InTerritory(instance))
        return 0;
    if (data->behaviourType == TYPE_KEEPS_AWAY)
        return 1;
    const SenseRecord* leader = data->leader;
    // A weak follower keeps away only while it has no leader near; with one near, it stays in the
    // fight.
    if ((data->flags & MON_FOLLOWER) && (!leader || !(leader->flags & SENSE_NEAR_LEADER)) &&
        data->health < FOLLOWER_WEAK)
        return 1;
    return (data->flags & MON_FRAGILE) && data->health <= 0;
}

// Picks one step, or 0 for none. A close leader comes first, then the melee result code, then a
// target nearly level with the monster's side, and last circling a target that faces it. The wish
// is then bent by obstacles, the leash and drops.
int32_t Monster_ChooseMove(Instance* instance, int32_t code)
{
    MonsterData* data = Monster_Data(instance);
    const MonsterCombat* combat = Monster_CombatOf(data);
    if (!combat)
        return 0;
    const int32_t facing = instance->rotation.z;
    const SenseRecord* leader = data->leader;
    const SenseRecord* target = data->target;
    int32_t move = 0;
    // A side choice gives its heading directly; facing - 1024 is negative for a quarter of the
    // facings, so whether it did is kept apart from the heading.
    bool sideHeading = false;
    int32_t wanted = 0;
    if (leader && leader->distance < LEADER_NEAR) {
        // Left is +x, so the step goes away from the leader.
        move = leader->local[0] > 0 ? MOVE_RIGHT : MOVE_LEFT;
    } else if (code == MELEE_TOO_NEAR) {
        move = MOVE_BACK;
    } else if (code == MELEE_TOO_FAR) {
        move = MOVE_FORWARD;
    } else if (target && Abs(target->local[1]) < combat->sideBand) {
        move = target->local[1] < 0 ? MOVE_BACK : MOVE_FORWARD;
    } else if (target && target->instance) {
        const Instance* other = target->instance;
        if (Abs(Math_AngleDiff(other->rotation.z, Math_HeadingTo(&other->position, &instance->position))) > FACING_CONE)
            return 0;
        const int32_t side = Monster_SideChoice(instance, target);
        if (side != 0) {
            wanted = side < 0 ? facing + 1024 : facing - 1024;
            sideHeading = true;
        } else {
            // Three times in four the last sideways step is repeated, which keeps the monster
            // circling one way. A lastDodge of 0 ends in no move below.
            move = (Random_Next() & 3) ? data->lastDodge : MOVE_LEFT + (Random_Next() & 1);
        }
    }
    if (!sideHeading) {
        if (move == 0)
            return 0;
        wanted = HeadingOfMove(facing, move);
    }
    Sense_MarkObstacles(instance);
    // Adding 512 rounds the turn to the nearest quarter: a free direction 900 from the facing
    // becomes 1412 and means left, while 400 becomes 912 and means forward.
    move = MoveOfTurn(Sense_FreeDirection(instance, wanted & 0xFFF, MOVE_ROOM) - facing + 512);
    move = KeepInLeash(instance, data, move);
    const MonsterAnimEntry* entry = Monster_SlotEntry(instance, move);
    const MathVector step = StepOfMove(move, entry ? entry->rootDistance : 0);
    DropCheck drop{step.x, step.y, DROP_DEPTH, DROP_SLOPE, DROP_ABOVE};
    // This comes after the leash correction so that the step tested is the one returned.
    if (Physics_ProbeDropAhead(instance, &drop, DROP_MODE))
        return 0;
    // Only sideways steps that passed the drop test are remembered for repeating.
    if (move == MOVE_LEFT || move == MOVE_RIGHT)
        data->lastDodge = uint8_t(move);
    return move;
}
