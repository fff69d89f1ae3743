#include "tests/support/ronin_skinner_area.h"

#include "tests/support/game_disc.h"
#include "tests/support/put_words.h"

#include <cstring>

namespace {

constexpr uint32_t MODULE_HEAD_BYTES = 32;
constexpr uint16_t MARKER_TYPE_5 = 0x1000;
constexpr int16_t ACTIVATION_RADIUS = 12000;

ObjectDescription BossObject(const std::string& name, std::vector<uint8_t> tuning, std::vector<int8_t> slots,
                             int8_t health = MonsterCombatRecord{}.health,
                             uint16_t body = MonsterObjectOptions{}.bodyRadius)
{
    MonsterObjectOptions options;
    options.attributes.combats.at(0).health = health;
    options.name = name;
    options.segments = BOSS_OBJECT_SEGMENTS;
    options.attributes.kindTuning = std::move(tuning);
    options.attributes.kindSlots = std::move(slots);
    // The attack sphere reaches past the attack's range, as a boss that strikes from that range
    // (its body and the player's held apart) must meet the body standing there.
    options.attackRadius = BOSS_OBJECT_ATTACK_RADIUS;
    options.attackAhead = MonsterAttackRow{}.range;
    options.bodyRadius = body;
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
    // Its body is broad: the blade swung at it from where it strikes meets it.
    return BossObject("roninbss", RoninTuning_Bytes(tuning), RoninBoss_KindSlots(), MonsterCombatRecord{}.health,
                      RONIN_OBJECT_BODY);
}

ObjectDescription SkinnerBossObject_Description(const SkinnerTuningRecord& tuning)
{
    ObjectDescription object =
        BossObject("skinbos", SkinnerTuning_Bytes(tuning), SkinnerBoss_KindSlots(), SKINNER_BOSS_HEALTH);
    // Between the planes: its fade follows its plane weight, and its timers the global clock.
    object.flags |= BOSS_OBJECT_BETWEEN_PLANES;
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

std::string BossRef(int32_t unit, int32_t intro)
{
    return "ref boss instance unit=" + std::to_string(unit) + " intro=" + std::to_string(intro) + "\n";
}

// The circling boss's fight: woken a moment after the player is in its arena (the player's unit,
// attribute 151; loaded beside a neighbour the player stands in, it stays dormant), it is taken by
// the sun when the player, awake boss and all, steps over the sunlit threshold.
std::string RoninFightScript()
{
    return "event 1\n" + BossRef(RONIN_AREA_UNIT_ID, RONIN_AREA_BOSS_INTRO) +
           "pair\n"
           "if player.151 " +
           std::to_string(RONIN_AREA_UNIT_ID) +
           " == ;\n"
           "do game.49(" +
           std::to_string(BOSS_AREA_FIRST_WAIT) +
           ") ; @boss.51 4 = ; finish\n"
           "event 2\n" +
           BossRef(RONIN_AREA_UNIT_ID, RONIN_AREA_BOSS_INTRO) +
           "ref sun signals unit=" + std::to_string(RONIN_AREA_UNIT_ID) + " id=" + std::to_string(RONIN_AREA_SUN_LIST) +
           "\n"
           "pair\n"
           "if @sun.50 ; @boss.56 1 == ;\n"
           "do @boss.51 0 = ; finish\n"
           "event 3\n" +
           BossRef(RONIN_AREA_UNIT_ID, RONIN_AREA_BOSS_INTRO) +
           "ref call signals unit=" + std::to_string(RONIN_AREA_UNIT_ID) +
           " id=" + std::to_string(RONIN_AREA_CALL_LIST) +
           "\n"
           "pair\n"
           "if @call.50 ;\n"
           "do @boss.51 3 = ; finish\n";
}

// The spectral arena: the boss lies dormant until the player steps into the rift, which shifts
// them into the spectral plane; a while later the boss is let act there.
std::string RoninSpectralScript()
{
    const std::string unit = std::to_string(RONIN_SPECTRAL_UNIT_ID);
    return "event 1\n" + BossRef(RONIN_SPECTRAL_UNIT_ID, RONIN_SPECTRAL_BOSS_INTRO) + "ref rift signals unit=" + unit +
           " id=" + std::to_string(RONIN_SPECTRAL_RIFT_LIST) +
           "\n"
           "pair\n"
           "if @rift.50 ;\n"
           "do player.20 1 = ; game.49(" +
           std::to_string(RONIN_SPECTRAL_STAND_WAIT) + ") ; @boss.51 5 = ; finish\n";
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

// An upright signal face from a to b on the floor, at the height of a walker, in the unit's signal
// tree: the player's move through it runs the list.
void AddSignalLine(LevelDescription& unit, std::array<int16_t, 2> a, std::array<int16_t, 2> b, int32_t list)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t low = -200, high = 1200;
    LevelWriter_AddFace(unit, {{{a[0], a[1], low}, {b[0], b[1], low}, {b[0], b[1], high}}});
    LevelWriter_AddFace(unit, {{{a[0], a[1], low}, {b[0], b[1], high}, {a[0], a[1], high}}});
    unit.faces[size_t(first)].signalList = list;
    unit.faces[size_t(first) + 1].signalList = list;
    LevelWriter_AddLeafTree(unit, first, GAME_DISC_SIGNAL_TREE);
}

// Across the whole floor at y.
void AddSignalAcross(LevelDescription& unit, int16_t y, int32_t list)
{
    const int16_t h = GAME_DISC_FLOOR_CELLS * GAME_DISC_FLOOR_CELL / 2;
    AddSignalLine(unit, {int16_t(-h), y}, {h, y}, list);
}

// The plane-walking boss's gates: a textured wall of phasing faces from a to b (its face toward
// the right of a -> b, the side the boss comes from), and the gate set's markers: the plane
// through the wall's middle whose normal points the way the boss goes through (to the face's back),
// the gate's width from c to d along it.
void AddGateWall(LevelDescription& unit, const SkinnerArenaGate& gate)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t ax = gate.wallFrom[0], ay = gate.wallFrom[1], bx = gate.wallTo[0], by = gate.wallTo[1];
    const int16_t h = SKINNER_AREA_GATE_HEIGHT;
    LevelWriter_AddFace(unit, {{{ax, ay, 0}, {bx, by, 0}, {bx, by, h}}});
    LevelWriter_AddFace(unit, {{{ax, ay, 0}, {bx, by, h}, {ax, ay, h}}});
    for (size_t f = size_t(first); f < unit.faces.size(); ++f) {
        unit.faces[f].texture = int32_t(f - size_t(first)) % 2;
        unit.faces[f].attribute = 0;
    }
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

void AddGateMarkers(std::vector<LevelPlannerMarker>& markers, const SkinnerGateSet& ids, const SkinnerArenaGate& gate)
{
    const int16_t mx = int16_t((gate.wallFrom[0] + gate.wallTo[0]) / 2),
                  my = int16_t((gate.wallFrom[1] + gate.wallTo[1]) / 2);
    // The gate test answers "before" on the normal's negative side: the normal is the wall's
    // direction turned a quarter to the left (away from its face), 500 long, so the zone before the
    // gate is where the boss comes from and the zone beyond, where it goes on, is after it.
    const int32_t dx = gate.wallTo[0] - gate.wallFrom[0], dy = gate.wallTo[1] - gate.wallFrom[1];
    const int32_t length = std::max<int32_t>(1, std::abs(dx) + std::abs(dy));
    markers.push_back(BossMarker(ids.a, mx, my));
    markers.push_back(BossMarker(ids.b, int16_t(mx - dy * 500 / length), int16_t(my + dx * 500 / length)));
    markers.push_back(BossMarker(ids.c, gate.widthFrom[0], gate.widthFrom[1]));
    markers.push_back(BossMarker(ids.d, gate.widthTo[0], gate.widthTo[1]));
}

// The boss keeps to its arena while the player is elsewhere: loaded beside a neighbour the player
// stands in, it would see them there and walk after them, its arena's bounds its own only once it
// has phased. So it is held scripted (standing where it is) each frame the player is in another
// unit, and let go once as the player comes in; the event's variable 0 remembers that it was held.
// The hold is asked each frame rather than once, as the boss is born anew, unheld, when the unit
// loads again, while the variable is kept with the unit's saved ones. Asking the boss's progress
// (query 30) keeps the pairs from running once it is gone.
std::string SkinnerPresenceScript()
{
    const std::string unit = std::to_string(SKINNER_AREA_UNIT_ID);
    return "event " + std::to_string(SKINNER_AREA_PRESENCE_EVENT) + "\n" +
           BossRef(SKINNER_AREA_UNIT_ID, SKINNER_AREA_BOSS_INTRO) + "ref self event unit=" + unit +
           " id=" + std::to_string(SKINNER_AREA_PRESENCE_EVENT) +
           "\n"
           "pair\n"
           "if player.151 " +
           unit +
           " != ; @boss.56 0 >= ;\n"
           "do @boss.78 1 = ; @self.3(0) 1 = ;\n"
           "pair\n"
           "if player.151 " +
           unit +
           " == ; @self.3(0) 1 == ; @boss.56 0 >= ;\n"
           "do @boss.78 0 = ; @self.3(0) 0 = ;\n";
}

// Its fight: until a gate test finds the boss in its gate (query 30 bit 1), the gate watch tests
// the gate every SKINNER_AREA_GATE_WATCH frames; a boss held in a gate (bit 3) that is not yet its
// last is let go SKINNER_AREA_GATE_HOLD later, the next gate set is named and tested at once (which
// clears bit 1 where the boss is not in it); held in its last gate (bits 0 and 3) it is shattered.
// The release pair waits a moment after its orders: the boss leaves its hold (bit 3) at its next
// frame, and a pair that ended at once was taken again, its second gate test landing in the
// boss's wait before the next gate, which the boss answered with another wait once free.
std::string SkinnerFightScript()
{
    const std::string boss = BossRef(SKINNER_AREA_UNIT_ID, SKINNER_AREA_BOSS_INTRO);
    const std::string wait = std::to_string(SKINNER_AREA_GATE_WATCH);
    return "event 1\n" + boss +
           "pair\n"
           "if @boss.56 2 & 0 == ;\n"
           "do game.49(" +
           wait +
           ") ; @boss.51 3 = ;\n"
           "event 2\n" +
           boss +
           "pair\n"
           "if @boss.56 8 & ; @boss.56 1 & 0 == ;\n"
           "do game.49(" +
           std::to_string(SKINNER_AREA_GATE_HOLD) +
           ") ; @boss.51 4 = ; @boss.51 2 = ; @boss.51 3 = ; game.49(" +
           std::to_string(SKINNER_AREA_RELEASE_SETTLE) +
           ") ;\n"
           "event 3\n" +
           boss +
           "pair\n"
           "if @boss.56 8 & ; @boss.56 1 & ;\n"
           "do @boss.51 0 = ; finish\n" +
           SkinnerPresenceScript();
}

} // namespace

SkinnerTuningRecord SkinnerArena_Tuning()
{
    SkinnerTuningRecord tuning;
    tuning.halfDepth = SKINNER_AREA_GATE_HALF_DEPTH;
    return tuning;
}

RoninTuningRecord RoninArena_Tuning()
{
    RoninTuningRecord tuning;
    tuning.drainRange = RONIN_AREA_DRAIN_RANGE;
    tuning.drainPerFrame = RONIN_AREA_DRAIN_PER_FRAME;
    tuning.partner = "torch___"; // the partner object's name as objects carry it
    tuning.rangedNear = RONIN_AREA_RANGED_NEAR;
    return tuning;
}

std::vector<ObjectDescription> RoninSkinnerArea_Objects()
{
    std::vector<ObjectDescription> objects = {RoninBossObject_Description(RoninArena_Tuning()),
                                              SkinnerBossObject_Description(SkinnerArena_Tuning())};
    // The circling boss stands and acts in the spectral plane too, seen by its plane's fade.
    objects[0].flags |= BOSS_OBJECT_BETWEEN_PLANES;
    for (ObjectDescription& object : objects)
        MonsterObject_MakeSolid(object, MONSTER_OBJECT_BOSS_COLOUR);
    return objects;
}

std::vector<LevelDescription> RoninSkinnerArea_Units()
{
    LevelDescription ronin = FightUnit(RONIN_AREA_UNIT, RONIN_AREA_UNIT_ID, "roninbss", RONIN_AREA_BOSS_INTRO,
                                       RONIN_AREA_START, RONIN_AREA_BOSS_AT);
    ronin.plannerMarkers = {BossMarker(RoninArena_Tuning().spectralMarker, 0, 1500), PatrolMarker(1, 0, 1200),
                            PatrolMarker(2, 500, 1200), PatrolMarker(3, 500, 600)};
    ronin.signalLists = {{RONIN_AREA_SUN_LIST, {}}};
    AddSignalAcross(ronin, RONIN_AREA_SUN_Y, 0);
    // Its partner, and the line on the left whose crossing sends the boss to it.
    ronin.intros.push_back("torch");
    ronin.introIds.push_back(RONIN_AREA_PARTNER_INTRO);
    ronin.introPositions.push_back(RONIN_AREA_PARTNER_AT);
    ronin.objectNames.push_back("torch");
    ronin.signalLists.push_back({RONIN_AREA_CALL_LIST, {}});
    AddSignalLine(ronin, {RONIN_AREA_CALL_X, -2000}, {RONIN_AREA_CALL_X, 2000}, 1);
    ronin.events = RoninFightScript();

    LevelDescription spectral = FightUnit(RONIN_SPECTRAL_UNIT, RONIN_SPECTRAL_UNIT_ID, "roninbss",
                                          RONIN_SPECTRAL_BOSS_INTRO, RONIN_AREA_START, RONIN_AREA_BOSS_AT);
    spectral.plannerMarkers = {
        BossMarker(RoninArena_Tuning().spectralMarker, RONIN_SPECTRAL_STAND[0], RONIN_SPECTRAL_STAND[1]),
        PatrolMarker(1, 0, 1200), PatrolMarker(2, 500, 1200), PatrolMarker(3, 500, 600)};
    spectral.signalLists = {{RONIN_SPECTRAL_RIFT_LIST, {}}};
    AddSignalAcross(spectral, RONIN_SPECTRAL_RIFT_Y, 0);
    spectral.events = RoninSpectralScript();
    // The boss stands in the spectral plane's nearer fog: lit from above as its floor is, its body
    // shows there.
    GameDisc_LightFromAbove(spectral);

    LevelDescription skinner =
        FightUnit(SKINNER_AREA_UNIT, SKINNER_AREA_UNIT_ID, "skinbos", SKINNER_AREA_BOSS_INTRO, GAME_DISC_START_AT,
                  BOSS_AREA_BOSS_AT);
    const SkinnerTuningRecord skinners = SkinnerArena_Tuning();
    skinner.attributes = {SKINNER_AREA_PHASING};
    for (size_t set = 0; set < 2; ++set) {
        AddGateWall(skinner, SKINNER_AREA_GATES[set]);
        AddGateMarkers(skinner.plannerMarkers, skinners.gates[set], SKINNER_AREA_GATES[set]);
    }
    skinner.plannerMarkers.push_back(BossMarker(skinners.arenaCentre, 0, 0));
    skinner.plannerMarkers.push_back(BossMarker(skinners.arenaInner, 0, SKINNER_AREA_INNER));
    skinner.plannerMarkers.push_back(BossMarker(skinners.arenaOuter, 0, SKINNER_AREA_OUTER));
    skinner.events = SkinnerFightScript();
    return {ronin, skinner, spectral};
}
