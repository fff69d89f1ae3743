#include "tests/support/ronin_skinner_area.h"

#include "tests/support/game_disc.h"
#include "tests/support/put_words.h"

#include <cstring>

namespace {

constexpr uint32_t MODULE_HEAD_BYTES = 32;
constexpr uint16_t MARKER_TYPE_5 = 0x1000;
constexpr int16_t ACTIVATION_RADIUS = 12000;

ObjectDescription BossObject(const std::string& name, std::vector<uint8_t> tuning, std::vector<int8_t> slots)
{
    MonsterObjectOptions options;
    options.name = name;
    options.segments = BOSS_OBJECT_SEGMENTS;
    options.attributes.kindTuning = std::move(tuning);
    options.attributes.kindSlots = std::move(slots);
    // The attack sphere reaches past the attack's range, as a boss that strikes from that range
    // (its body and the player's held apart) must meet the body standing there.
    options.attackRadius = BOSS_OBJECT_ATTACK_RADIUS;
    options.attackAhead = MonsterAttackRow{}.range;
    // Bytes 27-31: the segments of the death emitters.
    for (int32_t byte = 27; byte <= 31; ++byte)
        options.attributes.segments[size_t(byte - 24)] = 1;
    ObjectDescription object = MonsterObject_Description(options);
    object.moduleBytes = MODULE_HEAD_BYTES;
    // Awake wherever the camera is in its unit.
    object.activationRadius[0] = object.activationRadius[1] = ACTIVATION_RADIUS;
    return object;
}

} // namespace

std::vector<uint8_t> RoninTuning_Bytes(const RoninTuningRecord& t)
{
    std::vector<uint8_t> bytes(44, 0);
    const int16_t halves[] = {t.sightDistance,  t.rangedNear,        t.rangedFar,      t.circleFrames,
                              t.circleTurnRate, t.drainRange,        t.partnerDistance, t.rangedStrikeFrame,
                              t.rangedStun,     t.rangedCooldown,    t.strikeStun,     t.ribbonFirst,
                              t.ribbonLast,     t.spectralMarker,    t.circleImpact,   t.drainPerFrame,
                              t.rangedWindUp};
    for (size_t i = 0; i < std::size(halves); ++i)
        Put16(bytes, 2 * i, uint16_t(halves[i]));
    std::memcpy(bytes.data() + 36, t.partner.data(), std::min<size_t>(t.partner.size(), 8));
    return bytes;
}

std::vector<uint8_t> SkinnerTuning_Bytes(const SkinnerTuningRecord& t)
{
    std::vector<uint8_t> bytes(30, 0);
    const int16_t halves[] = {t.halfDepth,      t.beforeDepth, t.afterDepth, t.gatesNeeded, t.amplitude,
                              t.spectralFrames, t.noise[0],    t.noise[1],   t.noise[2]};
    for (size_t i = 0; i < std::size(halves); ++i)
        Put16(bytes, 2 * i, uint16_t(halves[i]));
    for (size_t set = 0; set < 2; ++set) {
        const SkinnerGateSet& g = t.gates[set];
        const uint8_t ids[] = {g.a, g.c, g.d, g.b};
        for (size_t i = 0; i < 4; ++i)
            bytes[18 + 4 * set + i] = ids[i];
    }
    bytes[26] = t.arenaCentre;
    bytes[27] = t.arenaInner;
    Put16(bytes, 28, uint16_t(t.arenaOuter));
    return bytes;
}

std::vector<int8_t> RoninBoss_KindSlots()
{
    // 3 (ranged start) and 8 (ranged strike) differ; 4 is the dormant pose.
    return {MONSTER_ENTRY_REACT, MONSTER_ENTRY_REACT, MONSTER_ENTRY_STAND, MONSTER_ENTRY_REACT, MONSTER_ENTRY_STAND,
            MONSTER_ENTRY_REACT, MONSTER_ENTRY_REACT, MONSTER_ENTRY_REACT, MONSTER_ENTRY_ATTACK};
}

std::vector<int8_t> SkinnerBoss_KindSlots()
{
    return std::vector<int8_t>(13, MONSTER_ENTRY_REACT);
}

ObjectDescription RoninBossObject_Description(const RoninTuningRecord& tuning)
{
    return BossObject("roninbss", RoninTuning_Bytes(tuning), RoninBoss_KindSlots());
}

ObjectDescription SkinnerBossObject_Description(const SkinnerTuningRecord& tuning)
{
    ObjectDescription object = BossObject("skinbos", SkinnerTuning_Bytes(tuning), SkinnerBoss_KindSlots());
    return object;
}

LevelPlannerMarker BossMarker(int32_t id, int16_t x, int16_t y, int16_t z)
{
    return {x, y, z, uint16_t(MARKER_TYPE_5 | id)};
}

LevelPlannerMarker PatrolMarker(int32_t id, int16_t x, int16_t y, int16_t z)
{
    return {x, y, z, uint16_t(id)};
}

std::vector<LevelPlannerMarker> SkinnerBoss_Markers(const SkinnerTuningRecord& t, int16_t gateX, int16_t width,
                                                    int16_t inner, int16_t outer)
{
    std::vector<LevelPlannerMarker> markers;
    for (size_t set = 0; set < 2; ++set) {
        const int16_t x = set == 0 ? gateX : int16_t(-gateX);
        const SkinnerGateSet& g = t.gates[set];
        markers.push_back(BossMarker(g.a, x, 0));
        markers.push_back(BossMarker(g.b, int16_t(x + 500), 0));
        markers.push_back(BossMarker(g.c, x, int16_t(-width)));
        markers.push_back(BossMarker(g.d, x, width));
    }
    markers.push_back(BossMarker(t.arenaCentre, 0, 0));
    markers.push_back(BossMarker(t.arenaInner, 0, inner));
    markers.push_back(BossMarker(t.arenaOuter, 0, outer));
    return markers;
}

namespace {

// The event that gives the boss its first order after a wait, and its defeat after the next.
std::string FightScript(int32_t unit, int32_t intro, int32_t firstOrder)
{
    return "event 1\n"
           "ref boss instance unit=" +
           std::to_string(unit) + " intro=" + std::to_string(intro) +
           "\n"
           "pair\n"
           "do game.49(" +
           std::to_string(BOSS_AREA_FIRST_WAIT) + ") ; @boss.51 " + std::to_string(firstOrder) + " = ; game.49(" +
           std::to_string(BOSS_AREA_DEFEAT_WAIT) + ") ; @boss.51 0 = ; finish\n";
}

LevelDescription FightUnit(const std::string& name, int32_t id, const std::string& boss, int32_t intro,
                           std::array<int16_t, 3> start, std::array<int16_t, 3> at)
{
    LevelDescription unit = GameDisc_FloorUnit(name, id);
    unit.intros = {"talvor", boss};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, intro};
    unit.introPositions = {start, at};
    unit.objectNames = {boss};
    return unit;
}

} // namespace

std::vector<ObjectDescription> RoninSkinnerArea_Objects()
{
    std::vector<ObjectDescription> objects = {RoninBossObject_Description(), SkinnerBossObject_Description()};
    for (ObjectDescription& object : objects)
        MonsterObject_MakeSolid(object, MONSTER_OBJECT_BOSS_COLOUR);
    return objects;
}

std::vector<LevelDescription> RoninSkinnerArea_Units()
{
    LevelDescription ronin = FightUnit(RONIN_AREA_UNIT, RONIN_AREA_UNIT_ID, "roninbss", RONIN_AREA_BOSS_INTRO,
                                       RONIN_AREA_START, RONIN_AREA_BOSS_AT);
    const RoninTuningRecord ronins;
    ronin.plannerMarkers = {BossMarker(ronins.spectralMarker, 0, 1500), PatrolMarker(1, 0, 1200),
                            PatrolMarker(2, 500, 1200), PatrolMarker(3, 500, 600)};
    ronin.events = FightScript(RONIN_AREA_UNIT_ID, RONIN_AREA_BOSS_INTRO, 4);

    LevelDescription skinner =
        FightUnit(SKINNER_AREA_UNIT, SKINNER_AREA_UNIT_ID, "skinbos", SKINNER_AREA_BOSS_INTRO, GAME_DISC_START_AT,
                  BOSS_AREA_BOSS_AT);
    skinner.plannerMarkers = SkinnerBoss_Markers({}, 1500, 400, 1500, 3000);
    skinner.events = FightScript(SKINNER_AREA_UNIT_ID, SKINNER_AREA_BOSS_INTRO, 3);
    return {ronin, skinner};
}
