/*
 * Sorts what the player has near it into sense slots and derives hints and the action choice from
 * them. Player_Senses handles one candidate per call: it queries type, flags and status, and
 * helpers test ground distance, height and cone before Player_SenseOffer keeps the nearest
 * instance for a slot. Some candidates act at once instead, with no slot: pick-ups change the
 * player's counters, updrafts post their lift, and constrictable ones are tested against the
 * position ring. Player_CheckPickup and Player_UpdateHints read the slots afterwards, so they
 * belong after the frame's reports. The slots, masks and flags live in the player record; only the
 * loop count is kept here.
 */
#include "characters/player/player_senses.h"

#include "characters/player/player.h"
#include "characters/player/player_modes.h"
#include "characters/player/player_states.h"
#include "characters/player/scratch_records.h"
#include "engine/core/engine_log.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "engine/level/query_ids.h"
#include "engine/level/use_records.h"
#include "engine/sound/sound.h"
#include "platform/api/gte.h"
#include "render/effects/ribbons.h"
#include "world/animation_controllers.h"
#include "world/physics.h"

#include <cstdlib>

namespace {

// Property bits of objects (QUERY_PROPERTIES).
constexpr uint32_t KIND_LIFTABLE = 0x1;
constexpr uint32_t KIND_LOW = 0x2;
constexpr uint32_t KIND_FACE = 0x4;
constexpr uint32_t KIND_BLOCK = 0x8;
constexpr uint32_t KIND_DEVICE = 0x40;
constexpr uint32_t KIND_USABLE = 0x80;
constexpr uint32_t KIND_UPDRAFT = 0x100;
constexpr uint32_t WEAPON_THROWN_KIND = 0x20;
// A weapon's state flag (QUERY_OBJECT_FLAGS).
constexpr uint32_t WEAPON_LIGHT = 0x10000;
// Object flag word.
constexpr uint32_t OBJECT_WARP_GATE = 0x20;
constexpr uint32_t OBJECT_DISTANT_TARGET = 0x100000;
constexpr uint32_t OBJECT_LOOK_TARGET = 0x400000;
constexpr uint32_t OBJECT_SHIFT_POINT = 0x1000000;
constexpr uint32_t OBJECT_CONSTRICTABLE = 0x4000000;
constexpr uint32_t OBJECT_NEVER_DISTANT = 0x80000000;
// Instance flag words.
constexpr uint32_t INSTANCE2_ENEMY = 0x20; // the low byte of the second flag word marks enemies
constexpr uint32_t INSTANCE2_UNCOLLECTABLE = 0x800;

constexpr uint32_t FLAGS4_CONSTRICT = 0x4;
constexpr uint32_t RING_COMPLETE = 0x20;
constexpr uint32_t RING_CLOSED = 0x10;
constexpr uint32_t RING_RESTART = 0x1;
constexpr int32_t MOUTH_SEGMENT = 17;
constexpr int32_t FOOT_SEGMENT = 18;

// Hint request bits of hintFlags.
constexpr uint32_t HINT_BLOCK = 0x1;
constexpr uint32_t HINT_CROUCH = 0x2;
constexpr uint32_t HINT_DEVICE = 0x4;
constexpr uint32_t HINT_DEVICE_9 = 0x8;
constexpr uint32_t HINT_LIFT = 0x10;
constexpr uint32_t HINT_LOCK_ON = 0x20;
constexpr uint32_t HINT_GRAB = 0x40;
constexpr uint32_t HINT_FINISH = 0x80;
constexpr uint32_t HINT_TAKE = 0x100;
constexpr uint32_t HINT_THROW = 0x200;
constexpr uint32_t HINT_FORCE = 0x400;
constexpr uint32_t HINT_WARP_GATE = 0x800;
constexpr uint32_t HINT_FEED = 0x1000;
constexpr uint32_t HINT_SHIFT = 0x2000;

struct Cone {
    int32_t yaw, pitch;
};
// Limits to either side of straight ahead, in 4096ths of a turn: 967 is about 85 degrees, 682
// about 60, 1365 about 120 and 910 about 80.
constexpr Cone CONE_AHEAD = {967, 967};
constexpr Cone CONE_NARROW = {682, 682};
constexpr Cone CONE_GRAB = {1365, 910};
// The device record holds no cone: a device is worked from within a quarter turn of facing it.
constexpr Cone CONE_DEVICE = {1024, 1024};

// A band of ground distance below reach and height difference inside [low, high].
struct Reach {
    int32_t ground;
    int32_t low, high;
};

// The senses' own state: the constrict ring's loops round the enclosed enemy.
struct SensesState {
    // One count serves whichever candidate is being tested; it is not kept per enemy. Zero means
    // no loop is under way.
    int32_t loops; // signed: the direction of the loops
};
SensesState s_senses;

bool Within(int32_t g, int32_t h, const Reach& r)
{
    return g < r.ground && h >= r.low && h <= r.high;
}

bool InCone(const MathVector& local, const Cone& cone)
{
    return Player_InCone(local, cone.yaw, cone.pitch);
}

// Nothing of the terrain within 320 ahead of the player's root. Instances do not count: the
// block sensed stands there itself.
bool ClearAhead(Instance* player)
{
    // The segment is in the player's own frame, where ahead is -y, as in Player_InCone.
    const MathVector start = {0, 0, 0};
    const MathVector end = {0, -320, 0};
    return !Physics_ProbeTerrainFromSegment(player, &start, &end, 0);
}

bool IsEnemy(const Instance* candidate)
{
    return candidate->flags2 & INSTANCE2_ENEMY;
}

// Hidden in the second flag word (a part put away, a monster destroyed but kept, a sleeper):
// nothing to lock on to, aim at, grab or strike.
bool IsHidden(const Instance* candidate)
{
    return candidate->flags2 & INSTANCE2_HIDDEN;
}

const MathMatrix* SegmentMatrix(const Instance* instance, int32_t segment)
{
    // The matrices can be absent, so callers must handle null. The segment index is not
    // range-checked.
    const auto* matrices = static_cast<const MathMatrix*>(instance->matrices.get());
    return matrices ? &matrices[segment] : nullptr;
}

int64_t SquaredDistance(const MathVector& a, const MathMatrix* segment)
{
    // 64-bit because a difference above 46340 would overflow a signed 32-bit square.
    const int64_t dx = a.x - segment->t[0], dy = a.y - segment->t[1], dz = a.z - segment->t[2];
    return dx * dx + dy * dy + dz * dz;
}

int32_t HeadingTo(const Instance* from, const Instance* to)
{
    // The quarter turn makes -y heading 0: a target straight along -y has angle 3072, and 3072 +
    // 1024 wraps to 0, while one along +x gets 1024.
    return (Gte_Atan2(to->position.y - from->position.y, to->position.x - from->position.x) + 1024) & 0xFFF;
}

void Updraft(Instance* player, Instance* candidate, int32_t g, int32_t h)
{
    const auto* lift = HostPointerOf<const SenseLiftRecord>(Instance_Query(candidate, QUERY_OBJECT_RECORD));
    // Reach and depth are divisors below, so a zero must stop here.
    if (!lift || lift->reach == 0 || lift->depth <= 0)
        return;
    // Leaves g in 0..reach and h in -depth..0, which keeps both ratios below between 0 and 4096.
    if (g >= lift->reach || h > 0 || -h >= lift->depth)
        return;
    const int32_t value = lift->value;
    const int32_t fade = lift->fade;
    // The lift is split by fade: one part weakens as h nears -depth, the other as g nears reach.
    // With value 100, reach 1000, depth 2000, fade 1024, g 500 and h -1000, both ratios are one
    // half: the height part is 50 * 3072 / 4096 = 37, the ground part 1024 * 50 / 4096 = 12, and
    // 49 is posted. Each division truncates, so the sum can fall slightly short of the exact
    // value.
    const int32_t byHeight = value * (h * 4096 / lift->depth + 4096) / 4096 * (4096 - fade) / 4096;
    const int32_t byGround = fade * ((4096 - g * 4096 / lift->reach) * value / 4096) / 4096;
    Instance_Post(player, MSG_UPDRAFT, State_MakeFiveShorts(byHeight + byGround, lift->reach, fade, lift->depth, 0));
}

// Builds a set of bits for what the player can bring to the object and matches it against the
// record's two requirement words. A match with the first word takes SENSE_USE_FIRST even when the
// second matches too.
void UseObject(PlayerRecord* p, const ProximityRecord* sense, Instance* candidate)
{
    const auto* use = HostPointerOf<const UseRecord>(Instance_Query(candidate, QUERY_USE_RECORD));
    if (!use || use->kind == USE_KIND_NEVER)
        return;
    Instance* player = p->state.instance;
    uint32_t offer = 0;
    // Full hands offer only the held thing. If that is not a physical object the offer stays 0 and
    // nothing can match.
    if (Instance* held = Player_HeldObject(player)) {
        if (Instance_Query(held, QUERY_TYPE) & TYPE_PHYSICAL)
            offer = (Instance_Query(held, QUERY_OBJECT_FLAGS) & WEAPON_LIGHT) ? 512 : 1024;
    } else if (p->health != Player_MaxHealth()) {
        offer = 2048;
    } else {
        // Shifting by 9 brings ability bits 10 to 17 down to offer bits 1 to 8; bit 17, for
        // instance, becomes 0x100. Masking with the first requirement means an ability can lead
        // only to SENSE_USE_FIRST.
        offer = 2048 | 0x800 | ((p->abilities >> 9) & UseRecord_Requirement(*use, 0) & 0x1FE);
        // 0x200 is the same bit as the 512 of a light held weapon, so this blade type meets the
        // same requirement.
        if (p->blade && p->bladeType == 6)
            offer |= 0x200;
    }
    if (!(offer & (UseRecord_Requirement(*use, 0) | UseRecord_Requirement(*use, 1))))
        return;
    if (!Within(sense->groundDistance, sense->height, {use->reach, use->low, use->high}) ||
        !InCone(sense->local, {use->cone, use->cone}))
        return;
    Player_SenseOffer(p, sense, (offer & UseRecord_Requirement(*use, 0)) ? SENSE_USE_FIRST : SENSE_USE_SECOND);
}

// Offers a physical object to the slots its property bits allow. The bits are tested
// independently, so one object can fill several slots.
void ObjectSlots(PlayerRecord* p, const ProximityRecord* sense, Instance* candidate, uint32_t type)
{
    Instance* player = p->state.instance;
    const uint32_t kind = Instance_Query(candidate, QUERY_PROPERTIES);
    int32_t g = sense->groundDistance;
    int32_t h = sense->height;
    const bool ahead = InCone(sense->local, CONE_AHEAD);
    // The terrain probe comes last, so it runs only for a block already in reach and ahead.
    if ((kind & KIND_BLOCK) && Within(g, h, {525, -255, 255}) && ahead && ClearAhead(player))
        Player_SenseOffer(p, sense, SENSE_BLOCK);
    // Both kinds share one test: nearly level with the player, within 15 either way, and nothing
    // of the terrain in between.
    for (auto [bit, slot] : {std::pair{KIND_FACE, SENSE_BLOCK_FACE}, std::pair{KIND_LOW, SENSE_CROUCH_OBJECT}})
        if ((kind & bit) && Within(g, h, {640, -15, 15}) && ahead && ClearAhead(player))
            Player_SenseOffer(p, sense, slot);
    if (kind & KIND_DEVICE) {
        const auto* device = HostPointerOf<const DeviceRecord>(Instance_Query(candidate, QUERY_DEVICE_RECORD));
        if (device && Within(g, h, {device->reach, device->low, device->high}) && InCone(sense->local, CONE_DEVICE) &&
            Player_SenseOffer(p, sense, SENSE_DEVICE))
            Instance_Query(candidate, QUERY_SWITCH_WORD);
    }
    if (kind & KIND_USABLE)
        UseObject(p, sense, candidate);
    if (kind & KIND_LIFTABLE) {
        // Halving the distances doubles the reach in water: a ground distance of 1023 becomes 511
        // and passes the limit of 512, and heights from -511 to 1279 pass instead of -255 to 639.
        if (p->mode & MODE_SWIMMING) {
            g /= 2;
            h /= 2;
        }
        Instance* holder = candidate->parent.get();
        // An object with a parent can be lifted only once that parent is dead.
        const bool free = !holder || (Instance_Query(holder, QUERY_STATUS) & STATUS_DEAD);
        if (free && Within(g, h, {512, -255, 639}))
            Player_SenseOffer(p, sense, SENSE_LIFT);
    }
    (void)type;
}

void EnemySlots(PlayerRecord* p, const ProximityRecord* sense, Instance* candidate)
{
    // A dead or dying enemy cannot be locked on to, though SharedSlots may still offer it to other
    // slots.
    if (Instance_Query(candidate, QUERY_STATUS) & (STATUS_DEAD | STATUS_DYING))
        return;
    if (!Within(sense->groundDistance, sense->height, {1920, -511, 511}))
        return;
    // Held lock-on keeps its target; a target just let go is not taken again at once.
    if (g_playerStatics.probeWord & PROBE_LOCK_ON_HELD) {
        if (candidate != p->lockTarget)
            return;
    } else if (candidate == p->lockTargetOther) {
        return;
    }
    // The heading is written only when the slot takes the candidate, so it belongs to the instance
    // now in SENSE_LOCK_ON and not to the last one reported.
    if (Player_SenseOffer(p, sense, SENSE_LOCK_ON))
        g_playerWords.lockOnHeading = int16_t(HeadingTo(p->state.instance, candidate));
}

// shown: the candidate is not hidden in the second flag word, read once for these slots and the
// enemy slots alike.
void SharedSlots(PlayerRecord* p, const ProximityRecord* sense, Instance* candidate, uint32_t type,
                 uint32_t objectFlags, bool shown)
{
    const int32_t d = sense->distance, g = sense->groundDistance, h = sense->height;
    const bool enemy = IsEnemy(candidate);
    // OBJECT_DISTANT_TARGET admits a candidate of whatever kind; OBJECT_NEVER_DISTANT only holds
    // back an enemy that lacks it. Distances up to 640 are left to the nearer slots.
    if (shown && ((objectFlags & OBJECT_DISTANT_TARGET) || (enemy && !(objectFlags & OBJECT_NEVER_DISTANT))) &&
        d > 640 && InCone(sense->local, CONE_NARROW))
        Player_SenseOffer(p, sense, SENSE_DISTANT);
    if (shown && (type & (TYPE_GRABBABLE | TYPE_HEAVY)) && InCone(sense->local, CONE_GRAB)) {
        // The grab range lies inside the attack range: at ground distance 600 and level height a
        // candidate is offered to both slots, at 800 only to SENSE_ATTACK.
        if (Within(g, h, {640, -255, 255}))
            Player_SenseOffer(p, sense, SENSE_GRAB);
        if (Within(g, h, {960, -255, 255}))
            Player_SenseOffer(p, sense, SENSE_ATTACK);
    }
    if ((objectFlags & OBJECT_LOOK_TARGET) && d < 3200 && InCone(sense->local, CONE_AHEAD))
        Player_SenseOffer(p, sense, SENSE_LOOK);
    // A player without a blade who has the ability gets it attached on the report itself, with no
    // range test here; otherwise the blade must be in reach and goes to a slot. A blade whose
    // parent is already the player is skipped.
    if ((type & TYPE_BLADE) && !p->blade && candidate->parent.get() != p->state.instance) {
        if (p->abilities & ABILITY_BLADE)
            Player_AttachBlade(p->state.instance, candidate);
        else if (Within(g, h, {512, -99, 639}))
            Player_SenseOffer(p, sense, SENSE_FREE_BLADE);
    }
    if ((Instance_Query(candidate, QUERY_STATUS) & STATUS_WEAK) && Within(g, h, {512, -99, 639}) &&
        InCone(sense->local, CONE_NARROW))
        Player_SenseOffer(p, sense, SENSE_FEED);
    if ((objectFlags & OBJECT_WARP_GATE) && d < 256)
        Player_SenseOffer(p, sense, SENSE_WARP_GATE);
}

void Collected(Instance* candidate, int32_t count)
{
    Instance_Post(candidate, MSG_PHYSOBJ_COLLECT, uint32_t(count));
}

// Applies a pick-up's effect straight to the player record and tells the object with Collected.
// Without that message the object is not told it was taken, which is how mana is left in place
// when the player is full.
void Pickup(PlayerRecord* p, const ProximityRecord* sense, Instance* candidate)
{
    const auto* pickup = HostPointerOf<const SensePickupRecord>(Instance_Query(candidate, QUERY_PICKUP_RECORD));
    if (!pickup || (candidate->flags2 & INSTANCE2_UNCOLLECTABLE))
        return;
    Instance* player = p->state.instance;
    const int64_t radius = pickup->radius;
    // The reported distance is tried first; failing that, the object's sensed point is measured
    // against the player's root and foot segments, and one of them within the radius is enough.
    bool near = sense->distance < pickup->radius;
    const auto* at = HostPointerOf<const MathVector>(Instance_Query(candidate, QUERY_SENSED_POINT));
    if (!near && at)
        for (int32_t segment : {ROOT_SEGMENT, FOOT_SEGMENT})
            if (const MathMatrix* m = SegmentMatrix(player, segment))
                near = near || SquaredDistance(*at, m) < radius * radius;
    if (!near)
        return;
    const int32_t amount = pickup->amount;
    switch (pickup->kind) {
    case 1:
        ++p->healthPieces;
        // Each five pieces are worth a level: at level 1 the fourth piece gives 4 / 5 + 1 = 1 and
        // changes nothing, the fifth gives 2 and raises the level. One pick-up raises it by one at
        // most.
        if (p->healthLevel < p->healthPieces / 5 + 1) {
            ++p->healthLevel;
            p->health = Player_MaxHealth();
        }
        Collected(candidate, p->healthPieces);
        return;
    case 2:
        if (p->mana < p->manaMax) {
            // Added in 32 bits and capped before narrowing, so the sum cannot wrap: 90 + 20 with a
            // maximum of 100 gives 100.
            p->mana = uint16_t(std::min(int32_t(p->mana) + amount, int32_t(p->manaMax)));
            Collected(candidate, p->mana);
        }
        return;
    case 3: {
        // Posted before the ownership test, so a glyph the player already has is still collected
        // but adds neither ability nor mana.
        Collected(candidate, 0);
        // The low byte is shifted as a mask, the high byte is extra mana: amount 0x0502 gives
        // ability bit 0x40000 and raises the maximum by 5.
        const uint32_t bit = uint32_t(amount & 0xFF) << 17;
        if (p->abilities & bit)
            return;
        p->abilities |= bit;
        g_playerWords.abilityMirror |= bit;
        p->manaMax = uint16_t(p->manaMax + ((amount >> 8) & 0xFF));
        p->mana = p->manaMax;
        return;
    }
    case 4:
        Collected(candidate, 0);
        return;
    case 5:
        p->manaMax = uint16_t(p->manaMax + amount);
        p->mana = p->manaMax;
        Collected(candidate, 0);
        return;
    case 6:
        Collected(candidate, p->mana);
        Player_RefillHealth();
        return;
    case 7:
        // The message carries the mana from before the refill, unlike kind 2, which sends the new
        // total.
        Collected(candidate, p->mana);
        p->mana = p->manaMax;
        return;
    default:
        EngineLog_UnknownCode(LOG_PLAYER, "pickup kind", pickup->kind, "nothing is collected");
        return;
    }
}

// Twice the signed area of the triangle (a, b, c).
int64_t Area(const PlayerRingEntry& a, const PlayerRingEntry& b, int32_t cx, int32_t cy)
{
    // Positive or negative by the order of the points: (0,0), (10,0), (0,10) gives 100, and
    // swapping the last two gives -100.
    return int64_t(b.x - a.x) * (cy - a.y) - int64_t(b.y - a.y) * (cx - a.x);
}

// The winding of the ring's 32 edges round the point: each edge whose triangle with the centre
// holds the point counts by the sign of its area.
int32_t Winding(const PlayerRecord* p, int32_t x, int32_t y)
{
    const PlayerRingEntry centre = {p->ringCentre.x, p->ringCentre.y};
    int32_t winding = 0;
    for (int32_t i = 0; i < PLAYER_RING_ENTRIES; ++i) {
        const PlayerRingEntry& a = p->ring[i];
        // The modulo joins the last entry to the first, which closes the ring.
        const PlayerRingEntry& b = p->ring[(i + 1) % PLAYER_RING_ENTRIES];
        const int64_t area = Area(centre, a, b.x, b.y);
        // An edge in line with the centre makes a flat triangle with no direction to count.
        if (area == 0)
            continue;
        const int64_t s1 = Area(centre, a, x, y), s2 = Area(a, b, x, y), s3 = Area(b, centre, x, y);
        // Points on a border count as inside, so one on a line shared by two triangles is counted
        // twice, and one exactly on the centre is counted for each edge that is not flat. Callers
        // should rely on the sign and on zero, not on the size.
        const bool inside = area > 0 ? (s1 >= 0 && s2 >= 0 && s3 >= 0) : (s1 <= 0 && s2 <= 0 && s3 <= 0);
        if (inside)
            winding += area > 0 ? 1 : -1;
    }
    return winding;
}

// Counts loops of the position ring round a candidate: the first starts the ribbon and announces
// the constriction, the second in the same direction strikes. It needs a complete ring whose
// centre is within 640 of the candidate on the ground; height is ignored.
void Constrict(PlayerRecord* p, Instance* candidate)
{
    if (!p->ring || !(p->ringFlags & RING_COMPLETE))
        return;
    const int32_t dx = candidate->position.x - p->ringCentre.x;
    const int32_t dy = candidate->position.y - p->ringCentre.y;
    if (int64_t(dx) * dx + int64_t(dy) * dy >= 640 * 640)
        return;
    const int32_t winding = Winding(p, candidate->position.x, candidate->position.y);
    // An open ring, or a candidate outside it, breaks the sequence, so the next loop counts as the
    // first again.
    if (!(p->ringFlags & RING_CLOSED) || winding == 0) {
        s_senses.loops = 0;
        Fx_EndSoleRibbon(0, nullptr);
        return;
    }
    const int32_t direction = winding > 0 ? 1 : -1;
    // A change of direction starts over: with loops at 1 and a negative winding the count drops to
    // 0 and then becomes -1, a first loop the other way. A count of 0 reads as negative here, but
    // resetting it changes nothing.
    if ((s_senses.loops > 0 ? 1 : -1) != direction)
        s_senses.loops = 0;
    // Each call that gets this far counts as one loop, and RING_CLOSED is not cleared here.
    s_senses.loops += direction;
    Instance* player = p->state.instance;
    if (std::abs(s_senses.loops) == 1) {
        Fx_StartSoleRibbon(player, &p->ringCentre, ROOT_SEGMENT, FOOT_SEGMENT);
        Instance_Post(candidate, MSG_CONSTRICTED, 0);
        return;
    }
    // Reached from the second loop on. The count is left standing, so a further loop in the same
    // direction strikes again.
    Game_GetTracker()->flags4 |= FLAGS4_CONSTRICT;
    Fx_EndSoleRibbon(1, candidate);
    p->ringFlags |= RING_RESTART;
    Instance_Post(candidate, MSG_IMPACT, State_MakeImpact(player, nullptr, 0x3000, 0, 0));
    Sound_PlayAt({candidate->position.x, candidate->position.y, candidate->position.z}, 48, 100, 100, 3500);
}

// Raises the feed hint for a clinging candidate, but posts the feed message only while
// PROBE_MARKED_FACES is set.
void Feeding(PlayerRecord* p, Instance* candidate, uint32_t type)
{
    if (!(type & TYPE_CLINGS))
        return;
    p->hintFlags |= HINT_FEED;
    if (!(g_playerStatics.probeWord & PROBE_MARKED_FACES))
        return;
    Instance* player = p->state.instance;
    const MathMatrix* mouth = SegmentMatrix(player, MOUTH_SEGMENT);
    // Aims at the mouth segment, or at the player's position when there are no matrices.
    const MathVector at =
        mouth ? MathVector{int16_t(mouth->t[0]), int16_t(mouth->t[1]), int16_t(mouth->t[2])} : player->position;
    Instance_Post(candidate, MSG_FEED, State_MakeInstancePoint(player, at.x, at.y, at.z));
}

void ShiftPoint(PlayerRecord* p, const ProximityRecord* sense, Instance* candidate, uint32_t objectFlags)
{
    if (!(objectFlags & OBJECT_SHIFT_POINT) || (candidate->flags & INSTANCE_HIDDEN))
        return;
    // Both the tracker and the player must be in the spectral plane; either one alone does not
    // count.
    if (Game_GetTracker()->plane != TRACKER_PLANE_SPECTRAL || p->plane != PLAYER_PLANE_SPECTRAL)
        return;
    if (!Within(sense->groundDistance, sense->height, {450, -63, 63}))
        return;
    // No distances are compared, so with two points in range the one reported last is remembered.
    // Player_UpdateHints turns the flag into HINT_SHIFT.
    p->contactFlags |= CONTACT_SHIFT_REQUEST;
    p->remembered = candidate;
}

} // namespace

bool Player_InCone(const MathVector& local, int32_t yawLimit, int32_t pitchLimit)
{
    // 3072 is the angle of -y, straight ahead. A point at (100, -100, 0) has angle 3584 and is 512
    // off, inside a limit of 682.
    const int32_t yaw = Math_AngleDiff(3072, Gte_Atan2(local.y, local.x));
    // Pitch is measured against the horizontal length, so a point straight above or below is 1024
    // off and fails a limit of 967. Both limits are inclusive.
    const int32_t pitch = Math_AngleDiff(0, Gte_Atan2(local.z, Math_ApproxLength2D(local.x, local.y)));
    return std::abs(yaw) <= yawLimit && std::abs(pitch) <= pitchLimit;
}

bool Player_SenseOffer(PlayerRecord* player, const ProximityRecord* sense, int32_t slot)
{
    if (!player->senseSlots || slot < 0 || slot >= PLAYER_SENSE_SLOTS)
        return false;
    const uint32_t bit = 1u << slot;
    PlayerSenseSlot& entry = player->senseSlots[slot];
    // The stored distance counts only while the mask bit is set, so clearing senseMask is enough
    // to empty the slots. On equal distances the first instance reported stays.
    if ((player->senseMask & bit) && sense->distance >= entry.distance)
        return false;
    entry = {sense->other.get(), sense->distance};
    player->senseMask |= bit;
    return true;
}

// Sends one report through the slot helpers and the direct effects. Hidden candidates skip the
// enemy slots and some shared ones, but still reach the pick-up, feeding and constrict steps.
void Player_Senses(const ProximityRecord* sense, PlayerRecord* player)
{
    if (!sense || !player->state.instance)
        return;
    Instance* candidate = sense->other.get();
    if (!candidate)
        return;
    const uint32_t type = Instance_Query(candidate, QUERY_TYPE);
    const Object* object = candidate->object.get();
    // Without an object the flags read as 0, which turns off the tests that need an object flag.
    const uint32_t objectFlags = object ? object->flags : 0;
    const bool isObject = type & TYPE_PHYSICAL;
    const bool shown = !IsHidden(candidate);
    // This tests INSTANCE_HIDDEN in the first flag word, not the second-word flag behind shown.
    if (isObject && (Instance_Query(candidate, QUERY_PROPERTIES) & KIND_UPDRAFT) &&
        !(candidate->flags & INSTANCE_HIDDEN))
        Updraft(player->state.instance, candidate, sense->groundDistance, sense->height);
    if (isObject)
        ObjectSlots(player, sense, candidate, type);
    if (IsEnemy(candidate) && shown)
        EnemySlots(player, sense, candidate);
    SharedSlots(player, sense, candidate, type, objectFlags, shown);
    Pickup(player, sense, candidate);
    if (IsEnemy(candidate) && sense->distance < 7680 && Instance_Query(candidate, QUERY_MUSIC_ENEMY))
        player->contactFlags |= CONTACT_ENEMY_NEAR;
    Feeding(player, candidate, type);
    if (objectFlags & OBJECT_CONSTRICTABLE)
        Constrict(player, candidate);
    ShiftPoint(player, sense, candidate, objectFlags);
}

// Picks the action from the plane, the held kind, the nearest instances in SENSE_ATTACK and
// SENSE_GRAB, and their status. The branches are in order of priority, with throwing and the force
// push last. Some paths return 0 without writing *data, and others write it before returning 0, so
// callers should initialise it and ignore it when the result is 0.
uint32_t Player_CheckPickup(Instance* instance, uint32_t* data)
{
    PlayerRecord& p = g_player;
    uint32_t ignored = 0;
    uint32_t& out = data ? *data : ignored;
    Instance* weapon = Player_HeldWeapon(instance);
    Instance* inReach = Player_SensedInstance(SENSE_ATTACK);
    Instance* grabbable = Player_SensedInstance(SENSE_GRAB);
    const bool bladeDrawn = p.heldKind == 4096;
    const bool force = p.abilities & ABILITY_FORCE;
    if (p.plane == PLAYER_PLANE_SPECTRAL) {
        out = 1;
        if (inReach)
            return MSG_BUTTON_DOWN;
        if (bladeDrawn && force)
            return MSG_LAUNCH;
        return 0;
    }
    uint32_t message = 0;
    if (inReach && (Instance_Query(inReach, QUERY_TYPE) & TYPE_HEAVY)) {
        out = 1;
        message = bladeDrawn ? MSG_BLADE_FINISH : MSG_BUTTON_DOWN;
    } else if (inReach && weapon && p.heldKind != 3 && p.heldKind != 8) {
        const uint32_t status = Instance_Query(inReach, QUERY_STATUS);
        // A still enemy can be finished only with the blade; another weapon gives no action at
        // all.
        if (status & STATUS_STILL) {
            if (weapon != p.blade)
                return 0;
            out = 1;
            message = MSG_BLADE_FINISH;
        } else if (weapon == p.blade) {
            out = (status & (STATUS_STUNNED | STATUS_BOSS_AWAKE)) ? 1 : 0;
            message = MSG_BLADE_FINISH;
        } else if (Instance_Query(weapon, QUERY_PROPERTIES) & WEAPON_THROWN_KIND) {
            // Bit 16 is WEAPON_LIGHT, so the data is 1 only for a light weapon against an idle
            // enemy.
            out = (status & STATUS_IDLE) ? (Instance_Query(weapon, QUERY_OBJECT_FLAGS) >> 16) & 1 : 0;
            message = MSG_FINISH_WEAPON;
        } else {
            out = (status >> 28) & 1;
            message = MSG_FINISH;
        }
    } else if (grabbable && !weapon) {
        // The signed comparison tests bit 31 of the status word.
        out = int32_t(Instance_Query(grabbable, QUERY_STATUS)) < 0 ? 1 : 0;
        message = MSG_GRAB;
    } else if (inReach && p.heldKind == 3) {
        out = 1;
        // Returns directly because the check at the end would drop this message for held kind 3.
        return MSG_BUTTON_DOWN;
    } else if ((weapon && weapon != p.blade) || (weapon && force)) {
        out = 0;
        message = MSG_LAUNCH;
    } else if (!weapon && force) {
        out = 0;
        message = MSG_FORCE_PUSH;
    }
    // Carrying something heavy only throws it.
    if (p.heldKind == 3 && message != MSG_LAUNCH)
        return 0;
    return message;
}

// Turns the filled slots, the player's state and the action choice into hint bits. A filled slot
// is not enough by itself, since several hints also depend on the current state handler or on what
// is held.
void Player_UpdateHints()
{
    PlayerRecord& p = g_player;
    Instance* instance = p.state.instance;
    if (!instance)
        return;
    const uint32_t mask = p.senseMask;
    StateHandler* handler = p.state.section[0].handler;
    const bool standing = handler == Player_StateStand;
    uint32_t hints = 0;
    if (p.heldKind != 3) {
        if ((mask & (1u << SENSE_BLOCK)) && standing)
            hints |= HINT_BLOCK;
        if ((mask & (1u << SENSE_CROUCH_OBJECT)) && handler == Player_StateCrouch)
            hints |= HINT_CROUCH;
        if ((mask & (1u << SENSE_DEVICE)) && standing)
            hints |=
                Instance_Query(Player_SensedInstance(SENSE_DEVICE), QUERY_CLASS) == 9 ? HINT_DEVICE_9 : HINT_DEVICE;
    }
    const bool liftStates = standing || handler == Player_StateMoveStart || handler == Player_StateLocomotion ||
                            handler == Player_StateJump || handler == Player_StateFall || handler == Player_StateSwim ||
                            handler == Player_StateLockOn;
    // SENSE_LIFT is filled whatever the player holds, so empty hands and the material plane are
    // checked here.
    if ((mask & (1u << SENSE_LIFT)) && !Player_HeldObject(instance) && p.plane == PLAYER_PLANE_MATERIAL && liftStates)
        hints |= HINT_LIFT;
    if ((mask & (1u << SENSE_LOCK_ON)) &&
        !(Instance_Query(Player_SensedInstance(SENSE_LOCK_ON), QUERY_TYPE) & TYPE_CLINGS))
        hints |= HINT_LOCK_ON;
    uint32_t data = 0;
    // Only the message matters here and its data is dropped. Launching, the blade finish and the
    // plain button message raise no hint.
    switch (Player_CheckPickup(instance, &data)) {
    case MSG_GRAB:
        hints |= HINT_GRAB;
        break;
    case MSG_FINISH:
        hints |= HINT_FINISH;
        break;
    case MSG_FINISH_WEAPON:
        hints |= HINT_TAKE;
        break;
    case MSG_FORCE_PUSH:
        hints |= HINT_FORCE;
        break;
    default:
        break;
    }
    if ((p.mode & MODE_THROWING) && p.heldKind >= 1 && p.heldKind <= 3)
        hints |= HINT_THROW;
    if (mask & (1u << SENSE_WARP_GATE))
        hints |= HINT_WARP_GATE;
    if (p.contactFlags & CONTACT_SHIFT_REQUEST)
        hints |= HINT_SHIFT;
    // Added, not assigned, so that HINT_FEED, set earlier by Feeding, survives.
    p.hintFlags |= hints;
}

void Player_StopFootControl(Instance* instance)
{
    Anim_DisableController(&instance->anim, 0, 34);
    // Cleared together with the controller, so the probe word no longer reports a foot on an edge
    // once foot control has stopped.
    g_playerStatics.probeWord &= ~PROBE_FOOT_ON_EDGE;
}

void Player_ForgetSenses()
{
    // With the count back at 0, the next closed loop round an enemy is a first one.
    s_senses = {};
}
