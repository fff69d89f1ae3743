// The monsters and bosses of the players' disc reach what their attack rows make them swing at:
// at every distance where the attack choice swings (within 150 of the row's range, the row the
// nearest to the distance, and the two bodies no nearer than touching), the row's attack sphere
// meets the test player's body, and the player's blade, swung from there, meets the monster's
// body. The spheres are read from the objects' models at rest, the rows from the loaded objects.
#include "tests/support/blade_object.h"
#include "tests/support/boss_area.h"
#include "tests/support/game_disc.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/instance_world.h"
#include "tests/support/monster_area.h"
#include "tests/support/monster_object.h"
#include "tests/support/player_object.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/wall_boss_area.h"

#include "engine/level/objects.h"
#include "platform/console_ptr.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

namespace {

using Point = std::array<double, 3>;

int32_t S16(const uint8_t* at)
{
    return int16_t(at[0] | at[1] << 8);
}
const uint8_t* Follow(const uint8_t* at)
{
    uint32_t address;
    std::memcpy(&address, at, 4);
    return HostPointerOf<const uint8_t>(address);
}

// Where a segment of the model stands at rest (facing -y), its parents' rests added.
Point SegmentAt(const ObjectModelEntry& model, int32_t segment)
{
    Point at = {0, 0, 0};
    while (segment >= 0) {
        const ObjectHitSegment& s = model.segments.at(size_t(segment));
        for (size_t i = 0; i < 3; ++i)
            at[i] += s.rest[i];
        segment = s.parent == -2 ? segment - 1 : s.parent;
    }
    return at;
}

struct Sphere {
    Point centre;
    double radius;
    int32_t segment;
};

std::vector<Sphere> Spheres(const ObjectDescription& object, uint8_t id)
{
    std::vector<Sphere> spheres;
    const ObjectModelEntry& model = object.models.at(0);
    for (size_t s = 0; s < model.segments.size(); ++s)
        for (const ObjectHitSphere& sphere : model.segments[s].sphereShapes)
            if (sphere.id == id) {
                const Point at = SegmentAt(model, int32_t(s));
                spheres.push_back({{at[0] + sphere.centre[0], at[1] + sphere.centre[1], at[2] + sphere.centre[2]},
                                   double(sphere.radius),
                                   int32_t(s)});
            }
    return spheres;
}

double Distance(const Point& a, const Point& b)
{
    return std::hypot(a[0] - b[0], a[1] - b[1], a[2] - b[2]);
}

struct Row {
    int32_t range;
    int32_t segment;
    // Where the attack choice takes it, as target distance minus range (a wall head's tuning
    // window); the generic choice's band otherwise.
    int32_t smallest = -MONSTER_OBJECT_SWING_BAND, largest = MONSTER_OBJECT_SWING_BAND;
};

struct Fighter {
    std::string name;
    ObjectDescription object;
    std::vector<Row> rows;
    int32_t attackRange = 0x7FFF; // the attack group's range: it attacks only a target nearer
    int32_t bladeUpTo = 0x7FFF;   // the farthest distance of its bands the blade is to reach from
};

// The loaded object's attack rows and, for a wall head, its tuning windows and attack reach.
Fighter Read(const std::string& name, const ObjectDescription& description)
{
    InstanceWorld_Start();
    const Object* object = InstanceWorld_PlaceObject(ObjectWriter_Build(description));
    const auto* a = reinterpret_cast<const uint8_t*>(object->data.get());
    Fighter fighter{name, description, {}};
    const uint8_t* rows = Follow(a + MONSTER_ATTR_ATTACKS);
    for (int32_t r = 0; r < a[42]; ++r)
        fighter.rows.push_back({S16(rows + MONSTER_ATTACK_BYTES * r), rows[MONSTER_ATTACK_BYTES * r + 8]});
    if (description.name == "walbosb") {
        const uint8_t* tuning = Follow(a + MONSTER_ATTR_KIND_TUNING);
        for (size_t r = 0; r < fighter.rows.size(); ++r) {
            fighter.rows[r].largest = S16(tuning + 16 + 4 * r);
            fighter.rows[r].smallest = S16(tuning + 18 + 4 * r);
        }
    }
    // The attack group's range (of its behaviour's group), 0 for one set at load: the longest row's
    // and 200 more.
    const uint8_t* behaviour = Follow(Follow(a + MONSTER_ATTR_BEHAVIOURS) + 4 * a[22]);
    const uint8_t* group = Follow(behaviour + MONSTER_BEHAVIOUR_COMBAT);
    fighter.attackRange = S16(group + 10);
    if (fighter.attackRange == 0)
        for (const Row& row : fighter.rows)
            fighter.attackRange = std::max(fighter.attackRange, row.range + 200);
    return fighter;
}

const ObjectDescription& Named(const std::vector<ObjectDescription>& objects, const std::string& name)
{
    for (const ObjectDescription& object : objects)
        if (object.name == name)
            return object;
    throw std::runtime_error("no object " + name);
}

// Every monster and boss of the players' disc that strikes hand to hand. The flame hunter fights
// with its missile only, and the spinning boss strikes by sweeping its limb round, far off its
// rows' ranges; the souls do not fight.
std::vector<Fighter> Fighters()
{
    const GameDiscOptions disc = GameDisc_PlayerDisc();
    std::vector<Fighter> fighters;
    fighters.push_back(Read("the brute (under3, possess1)", GameDisc_MonsterObjects().at(0)));
    fighters.push_back(Read("the ghoul (mons1)", MonsterArea_Objects(*disc.monsterArea).at(0)));
    fighters.push_back(Read("the burrower (burrow1)", Named(HunterBurrowArea_Objects(), "skinner")));
    const std::vector<ObjectDescription> swimCrawl = SwimCrawl_Objects();
    fighters.push_back(Read("the swimmer on land (swim2)", Named(swimCrawl, "aluka")));
    // On land its body stands high over the player's hand, as narrow as its snap needs (a broader
    // one would hold the player off beyond the snap's band): the blade meets it from the near part
    // of its bite's band.
    fighters.back().bladeUpTo = 455;
    fighters.push_back(Read("the wall crawler (modmon1)", Named(swimCrawl, "wallcr")));
    fighters.push_back(Read("the teleporting boss (boss1)", Named(BossArea_Objects(), "vael")));
    fighters.push_back(Read("the wall boss (walfight1)", Named(WallBossArea_Objects(), "walboss")));
    fighters.push_back(Read("a wall boss head (walfight1)", Named(WallBossArea_Objects(), "walbosb")));
    const std::vector<ObjectDescription> bosses = RoninSkinnerArea_Objects();
    // The two bosses stand as high as the other monsters: the blade meets the circling boss's broad
    // body from all but the far end of its strike's band, the plane-walking boss's (as narrow as
    // its walk through its gates needs) from the near part.
    fighters.push_back(Read("the circling boss (ronin1, ronin2)", Named(bosses, "roninbss")));
    fighters.back().bladeUpTo = 500;
    fighters.push_back(Read("the plane-walking boss (skinb1)", Named(bosses, "skinbos")));
    fighters.back().bladeUpTo = 450;
    return fighters;
}

struct TestPlayer {
    double bodyRadius, bodyHeight, handHeight;
};

TestPlayer ThePlayer()
{
    const ObjectDescription player = GameDisc_PlayerObject(GameDisc_PlayerDisc());
    return {double(GAME_DISC_PLAYER_RADIUS), double(GAME_DISC_PLAYER_HEIGHT / 2),
            SegmentAt(player.models.at(0), PLAYER_OBJECT_HAND_SEGMENTS[0])[2]};
}

TEST(MonsterReach, EveryAttackRowsBandLiesInItsSpheresReachAndTheBladesReach)
{
    const TestPlayer player = ThePlayer();
    for (const Fighter& fighter : Fighters()) {
        SCOPED_TRACE(fighter.name);
        const std::vector<Sphere> bodies = Spheres(fighter.object, MONSTER_OBJECT_BODY_SPHERE);
        const std::vector<Sphere> attacks = Spheres(fighter.object, MONSTER_OBJECT_ATTACK_SPHERE);
        ASSERT_FALSE(bodies.empty());
        ASSERT_FALSE(attacks.empty());
        ASSERT_FALSE(fighter.rows.empty());
        double touching = 0;
        for (const Sphere& body : bodies)
            touching = std::max(touching, player.bodyRadius + body.radius + std::hypot(body.centre[0], body.centre[1]));
        for (size_t r = 0; r < fighter.rows.size(); ++r) {
            const Row& row = fighter.rows[r];
            // The row's spheres: those on its segment, else the model's first.
            std::vector<Sphere> striking;
            for (const Sphere& sphere : attacks)
                if (sphere.segment == row.segment)
                    striking.push_back(sphere);
            if (striking.empty())
                striking = {attacks.front()};
            int32_t swings = 0;
            std::vector<int32_t> short_of_player, beyond_blade; // the distances where each fails
            for (int32_t d = row.range + row.smallest; d <= row.range + row.largest; d += 5) {
                if (d < touching || d >= fighter.attackRange)
                    continue;
                // The choice takes the row whose range lies nearest the distance (the first of equals).
                bool nearest = true;
                for (size_t o = 0; o < fighter.rows.size(); ++o)
                    if (std::abs(fighter.rows[o].range - d) < std::abs(row.range - d) ||
                        (o < r && std::abs(fighter.rows[o].range - d) == std::abs(row.range - d)))
                        nearest = false;
                if (!nearest)
                    continue;
                ++swings;
                const Point body = {0, double(-d), player.bodyHeight}, hand = {0, double(-d), player.handHeight};
                bool struck = false;
                for (const Sphere& sphere : striking)
                    struck = struck || Distance(sphere.centre, body) <= sphere.radius + player.bodyRadius;
                if (!struck)
                    short_of_player.push_back(d);
                bool cut = false;
                for (const Sphere& sphere : bodies)
                    cut = cut || Distance(sphere.centre, hand) <= BLADE_OBJECT_LENGTH + sphere.radius;
                if (!cut && d <= fighter.bladeUpTo)
                    beyond_blade.push_back(d);
            }
            EXPECT_TRUE(short_of_player.empty()) << "row " << r << " (range " << row.range << ") falls short at "
                                                 << short_of_player.front() << " to " << short_of_player.back();
            EXPECT_TRUE(beyond_blade.empty())
                << "row " << r << " (range " << row.range << ") swings beyond the blade at " << beyond_blade.front()
                << " to " << beyond_blade.back();
            bool twin = false; // a row of an earlier one's range is never the choice's
            for (size_t o = 0; o < r; ++o)
                twin = twin || fighter.rows[o].range == row.range;
            if (!twin) {
                EXPECT_GT(swings, 0) << "row " << r << " (range " << row.range << ") is never swung";
            }
        }
    }
}

// The bosses whose body is not where their segment 1 is keep their body sphere on their body:
// the spinning boss's limb is held far out, and the blade meets its body beside it.
TEST(MonsterReach, TheSpinningBossesBodySphereIsOnItsBodyWithinTheBladesReach)
{
    const TestPlayer player = ThePlayer();
    const ObjectDescription spinner = Named(BossArea_Objects(), "alukabss");
    const std::vector<Sphere> bodies = Spheres(spinner, MONSTER_OBJECT_BODY_SPHERE);
    ASSERT_EQ(bodies.size(), 1u);
    EXPECT_EQ(bodies[0].segment, 0);
    EXPECT_EQ(bodies[0].centre[0], 0);
    EXPECT_EQ(bodies[0].centre[1], 0);
    EXPECT_EQ(bodies[0].centre[2], BOSS_AREA_SPIN_HEIGHT / 2);
    const double touching = player.bodyRadius + bodies[0].radius;
    EXPECT_LE(Distance(bodies[0].centre, {0, -touching, player.handHeight}), BLADE_OBJECT_LENGTH + bodies[0].radius);
    // Its limb's strike is still at the limb's tip.
    const std::vector<Sphere> attacks = Spheres(spinner, MONSTER_OBJECT_ATTACK_SPHERE);
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_LT(attacks[0].centre[1], -BOSS_AREA_SPIN_LIMB);
}

// A monster left to its rows swings its attack sphere where they make it strike: from the near end
// of the nearest row's band to the far end of the farthest's.
TEST(MonsterReach, TheDefaultAttackSphereReachesFromTheNearestRangesBandToTheFarthests)
{
    MonsterObjectOptions options;
    options.attributes.attacks.assign(2, MonsterAttackRow{});
    options.attributes.attacks[0].range = 300;
    options.attributes.attacks[1].range = 700;
    const ObjectDescription object = MonsterObject_Description(options);
    const std::vector<Sphere> attacks = Spheres(object, MONSTER_OBJECT_ATTACK_SPHERE);
    ASSERT_EQ(attacks.size(), 1u);
    EXPECT_EQ(attacks[0].centre[1], -(300 - 150));
    // 700 across to 850, 100 up: 707.1 to the target's middle, less its body.
    EXPECT_EQ(attacks[0].radius, 708 - 120);
    // Told where, it stays there.
    options.attackAhead = 120;
    options.attackRadius = 70;
    const std::vector<Sphere> told = Spheres(MonsterObject_Description(options), MONSTER_OBJECT_ATTACK_SPHERE);
    ASSERT_EQ(told.size(), 1u);
    EXPECT_EQ(told[0].centre[1], -120);
    EXPECT_EQ(told[0].radius, 70);
}

} // namespace
