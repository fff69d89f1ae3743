#include "tests/support/swim_crawl_area.h"

#include "tests/support/game_disc.h"
#include "tests/support/module_monsters.h"

#include <algorithm>

namespace {

constexpr int16_t POOL_HALF = 500, POOL_DEPTH = 600;
constexpr int16_t AWAKE_RADIUS = 12000;
constexpr uint16_t PLANNER_MARKER_WATER = 0x4000;
constexpr int16_t FEEDING_BEHAVIOUR_TAG = 6; // an intro's tag: the behaviour index it is born with
constexpr uint32_t FEEDING_BEHAVIOUR = 2;
constexpr int16_t SWIM_BITE_AHEAD = 200;
constexpr uint16_t SWIM_BITE_RADIUS = 150;
// On land, out of its swim pose, its body stands high over the floor: it strikes low, with the jaws
// of a segment of its own at a standing player's height. The attack choice strikes from 150 short
// of the attack's range to 150 beyond it: the jaws lie at the near end and reach the far one
// (with the player's body), so that they meet the player wherever it strikes from.
constexpr int32_t SWIM_LAND_JAW_SEGMENT = 2;
constexpr int16_t SWIM_LAND_JAW_HEIGHT = 200, SWIM_LAND_JAW_AHEAD = MonsterAttackRow{}.range - 150;
constexpr uint16_t SWIM_LAND_JAW_RADIUS = 180;
// A snap at a player nearer than its bite strikes from: the choice takes the attack whose range
// lies nearest the player's distance, and strikes within 150 of it, so the snap (0 to 300) and the
// bite (250 to 550) leave no distance where it is too near to strike. Without it a swimmer landed
// with its pool behind it, too near to bite and with no floor to step back onto, stood beside the
// player for good. The same jaws strike.
constexpr int16_t SWIM_SNAP_RANGE = 150;

// A quad of two faces that take the floor's two texture records, as the area's walls do.
void AddQuad(LevelDescription& unit, const std::array<std::array<int16_t, 3>, 4>& c)
{
    unit.faces[size_t(LevelWriter_AddFace(unit, {{c[0], c[1], c[2]}}))].texture = 0;
    unit.faces[size_t(LevelWriter_AddFace(unit, {{c[0], c[2], c[3]}}))].texture = 1;
}

// The swimmer's pool: its water and bottom over x centre +- POOL_HALF, y from POOL_HALF short of
// the centre to `far` beyond it, and walls facing in from its bottom up to the floor. The unit's
// water is one height throughout, so under the floor is water too: the walls close the pool off
// from it.
void AddPool(LevelDescription& unit, const std::array<int16_t, 3>& centre, int16_t far = POOL_HALF)
{
    const int16_t px0 = int16_t(centre[0] - POOL_HALF), px1 = int16_t(centre[0] + POOL_HALF);
    const int16_t py0 = int16_t(centre[1] - POOL_HALF), py1 = int16_t(centre[1] + far);
    const int16_t pb = -POOL_DEPTH;
    // The water surface stays untextured, as the area's pool; the bottom and walls take the
    // floor's texture.
    const int32_t pit = int32_t(unit.faces.size());
    LevelWriter_AddFace(unit, {{{px0, py0, 0}, {px1, py0, 0}, {px1, py1, 0}}}, 0x08);
    LevelWriter_AddFace(unit, {{{px0, py0, 0}, {px1, py1, 0}, {px0, py1, 0}}}, 0x08);
    unit.faces[size_t(LevelWriter_AddFace(unit, {{{px0, py0, pb}, {px1, py0, pb}, {px1, py1, pb}}}))].texture = 0;
    unit.faces[size_t(LevelWriter_AddFace(unit, {{{px0, py0, pb}, {px1, py1, pb}, {px0, py1, pb}}}))].texture = 1;
    LevelWriter_AddLeafTree(unit, pit, int16_t(unit.trees.size()));
    const int32_t pool = int32_t(unit.faces.size());
    AddQuad(unit, {{{px0, py0, pb}, {px0, py0, 0}, {px1, py0, 0}, {px1, py0, pb}}}); // facing +y
    AddQuad(unit, {{{px0, py1, pb}, {px1, py1, pb}, {px1, py1, 0}, {px0, py1, 0}}}); // facing -y
    AddQuad(unit, {{{px0, py0, pb}, {px0, py1, pb}, {px0, py1, 0}, {px0, py0, 0}}}); // facing +x
    AddQuad(unit, {{{px1, py0, pb}, {px1, py0, 0}, {px1, py1, 0}, {px1, py1, pb}}}); // facing -x
    LevelWriter_AddLeafTree(unit, pool, int16_t(unit.trees.size()));
}

} // namespace

LevelDescription SwimCrawl_Unit()
{
    // The area's textured, lit floor; the crawler's wall and ceiling take its texture too.
    LevelDescription unit = GameDisc_FloorUnit(SWIM_CRAWL_UNIT, SWIM_CRAWL_UNIT_ID);
    AddPool(unit, SWIM_CRAWL_SWIMMER_AT);
    const int32_t first = int32_t(unit.faces.size());
    const int16_t x0 = SWIM_CRAWL_WALL_X0, x1 = SWIM_CRAWL_WALL_X1, y = SWIM_CRAWL_WALL_Y, c = SWIM_CRAWL_CEILING_Z;
    AddQuad(unit, {{{x0, y, 0}, {x1, y, 0}, {x1, y, c}, {x0, y, c}}}); // facing -y
    AddQuad(unit, {{{x0, SWIM_CRAWL_CEILING_Y0, c}, {x0, y, c}, {x1, y, c}, {x1, SWIM_CRAWL_CEILING_Y0, c}}}); // down
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
    unit.intros = {"talvor", "aluka", "wallcr"};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, SWIM_CRAWL_SWIMMER_INTRO, SWIM_CRAWL_CRAWLER_INTRO};
    unit.introPositions = {SWIM_CRAWL_START_AT, SWIM_CRAWL_SWIMMER_AT, SWIM_CRAWL_CRAWLER_AT};
    unit.objectNames = {"aluka", "wallcr"};
    return unit;
}

LevelDescription SwimCrawl_PoolUnit()
{
    LevelDescription unit = GameDisc_FloorUnit(SWIM_POOL_UNIT, SWIM_POOL_UNIT_ID);
    AddPool(unit, SWIM_POOL_SWIMMER_AT, SWIM_POOL_FAR);
    unit.intros = {"talvor", "aluka"};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, SWIM_POOL_SWIMMER_INTRO};
    unit.introPositions = {SWIM_POOL_START_AT, SWIM_POOL_SWIMMER_AT};
    unit.objectNames = {"aluka"};
    return unit;
}

LevelDescription SwimCrawl_LeapUnit()
{
    LevelDescription unit = SwimCrawl_PoolUnit();
    unit.name = SWIM_LEAP_UNIT;
    unit.unitId = SWIM_LEAP_UNIT_ID;
    const auto marker = [](const std::array<int16_t, 3>& at, uint16_t flags) {
        return LevelPlannerMarker{at[0], at[1], at[2], flags};
    };
    unit.plannerMarkers = {marker(SWIM_LEAP_WATER_MARKER, PLANNER_MARKER_WATER | 1), marker(SWIM_LEAP_FLOOR_MARKER, 2)};
    return unit;
}

std::vector<ObjectDescription> SwimCrawl_Objects()
{
    MonsterObjectOptions crawler = WallcrObject_Options();
    crawler.attributes.behaviours[0].attackReach = SWIM_CRAWL_AMBUSH_REACH;
    // It senses the player as any monster does, but short-sighted and deaf to a player standing
    // beyond its reach through the wall: from its wall the player at the start is out of its
    // senses, so it waits for the ambush; down beside the player it sees them and fights.
    MonsterSenseTuningRecord& senses = *crawler.attributes.behaviours[0].senseTuning;
    senses.sightRange = SWIM_CRAWL_CRAWLER_SIGHT;
    senses.closeRange = SWIM_CRAWL_CRAWLER_SIGHT / 2;
    // It drops onto its victim and strikes from there: its bite reaches from where it lands (about
    // 240 off), without a step back first.
    crawler.attributes.attacks[0].range = SWIM_CRAWL_CRAWLER_BITE;
    // It roams within its pool.
    AlukaTuningRecord swimmer;
    swimmer.roamRadius = POOL_HALF;
    // Its body (segment 1) stands as high above its root as the swim pose lowers it, so that
    // swimming its body is where its position is, which it steers onto the bite's goal.
    MonsterObjectOptions aluka = AlukaObject_Options(AlukaTuning_Bytes(swimmer));
    aluka.height = SWIM_POOL_SWIMMER_HEIGHT;
    // Its jaws: the bite's sphere ahead of its snout, as wide as its head.
    aluka.attackAhead = SWIM_BITE_AHEAD;
    aluka.attackRadius = SWIM_BITE_RADIUS;
    aluka.attributes.attacks[0].segment = SWIM_LAND_JAW_SEGMENT;
    MonsterAttackRow snap = aluka.attributes.attacks[0];
    snap.range = SWIM_SNAP_RANGE;
    aluka.attributes.attacks.push_back(snap);
    // The bite is the attack group's last: the water bite takes it.
    aluka.attributes.combats[0].attacks = {1, 0};
    // Behaviour 2 feeds (the type word's 0x2 with the index 2), with an attack group of its own.
    MonsterAttributesDescription& a = aluka.attributes;
    a.behaviours.resize(3, a.behaviours[1]);
    a.behaviours[2].combat = 1;
    a.combats.resize(2, a.combats[0]);
    a.combats[1].feedStrength = SWIM_FEED_STRENGTH;
    a.combats[1].feedRange = SWIM_FEED_RANGE;
    ObjectDescription swimmerObject = ModuleObject_Description(aluka);
    // Its land jaws hang from the root (the swim pose moves only segment 1 and what hangs from it);
    // in the water its bite is segment 1's, the first attack sphere.
    ObjectModelEntry& model = swimmerObject.models.at(0);
    ObjectHitSegment& jaw = model.segments.at(SWIM_LAND_JAW_SEGMENT);
    jaw.parent = 0;
    jaw.rest = {0, 0, SWIM_LAND_JAW_HEIGHT};
    ObjectHitSphere jaws;
    jaws.centre[1] = int16_t(-SWIM_LAND_JAW_AHEAD);
    jaws.radius = SWIM_LAND_JAW_RADIUS;
    jaws.id = MONSTER_OBJECT_ATTACK_SPHERE;
    // Jaws strike; they are not solid. A solid sphere shoves the player out of it (by the collide
    // and again by the frame's push along the floor), so a bite threw a player standing within the
    // jaws' reach 570 on, through the swimmer and into its pool.
    jaws.flags = 0;
    jaw.sphereShapes = {jaws};
    model.boundingRadius = int16_t(std::max<int32_t>(model.boundingRadius, SWIM_LAND_JAW_AHEAD + SWIM_LAND_JAW_RADIUS));
    std::vector<ObjectDescription> objects = {swimmerObject, ModuleObject_Description(crawler)};
    // Awake while the camera is anywhere in the unit.
    for (ObjectDescription& object : objects)
        object.activationRadius[0] = object.activationRadius[1] = AWAKE_RADIUS;
    return objects;
}

LevelDescription SwimCrawl_FeedUnit()
{
    LevelDescription unit = SwimCrawl_PoolUnit();
    unit.name = SWIM_FEED_UNIT;
    unit.unitId = SWIM_FEED_UNIT_ID;
    unit.introData = {{}, {{FEEDING_BEHAVIOUR_TAG, {FEEDING_BEHAVIOUR}}}};
    return unit;
}
