// The wall-crawling monster: the ambush chance and the surface solver's blend at the edges of
// their arithmetic, its states as the overlay row binds them, clinging at birth, the climb from a
// wall onto a ceiling, the drop from the ceiling onto the player, and the let-go of a hit.
#include "characters/monsters/modules/wall_crawler.h"

#include "characters/monsters/behaviour/monster_senses.h"
#include "characters/monsters/body/monster_animation.h"
#include "characters/monsters/core/monster_kinds.h"
#include "characters/monsters/core/monster_states.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "engine/level/overlay_modules.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/module_monsters.h"
#include "world/animation_controllers.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <cstdlib>

namespace {

// The expected chances follow 32767 / (|rarity| + 1) in whole numbers: a rarity of 1 or -1 gives
// 32767 / 2 = 16383, and at 32767 the divisor of 32768 outgrows the dividend, so the chance is 0.
TEST(MonsterWallCrawlerModule, TheAmbushChanceOfEveryRarityStaysInRange)
{
    // The extremes are where plain 32-bit arithmetic breaks: INT_MAX + 1 overflows, and INT_MIN
    // has no positive counterpart. Both must still give 0 and not a negative chance.
    const std::pair<int32_t, int32_t> cases[] = {{0, 32767},       {1, 16383}, {-1, 16383},     {32767, 0},
                                                 {INT_MAX, 0},     {INT_MIN, 0}, {-32768, 0}};
    for (const auto& [rarity, chance] : cases)
        EXPECT_EQ(MonKind_WallcrAmbushChance(rarity), chance) << rarity;
}

TEST(MonsterWallCrawlerModule, TwoFacesBlendByDistanceAndOppositeOnesOfEqualWeightKeepTheFirst)
{
    // Near faces weigh a flat 100. From a distance of 100 on, the weights follow 201 - distance,
    // so 150 gives 51, and they stop at 1: even a face 900 away keeps a little weight instead of
    // dropping to zero or below.
    const std::pair<int32_t, int32_t> weights[] = {{-5, 100}, {50, 100}, {100, 101}, {150, 51}, {200, 1}, {900, 1}};
    for (const auto& [distance, weight] : weights)
        EXPECT_EQ(MonKind_WallcrFaceWeight(distance), weight) << distance;
    // Normals are fixed point with 4096 as one. The wall and its back face each other exactly, the
    // ceiling stands at a right angle to both.
    const MathVector wall = {0, -4096, 0}, ceiling = {0, 0, -4096}, back = {0, 4096, 0};
    int32_t tilt = -1;
    const MathVector n = MonKind_WallcrBlendNormals(wall, 50, ceiling, 150, &tilt);
    // The blend is scaled back to unit length; the margin of 8 allows for whole-number rounding.
    EXPECT_NEAR(std::sqrt(double(n.x) * n.x + double(n.y) * n.y + double(n.z) * n.z), 4096, 8);
    EXPECT_LT(n.y, n.z); // nearer the wall, which weighs 100 against 51
    EXPECT_GT(tilt, 0);
    // An even blend of two perpendicular faces would tilt by 45 degrees, 512 of the 4096 units in
    // a turn. Weights of 100 and 51 give about 27 degrees, some 307 units.
    EXPECT_LT(tilt, 512); // measured from the wall's normal
    // At equal distances the two opposed normals cancel to a zero vector, which has no direction
    // to scale. The first normal is returned as it came, with no tilt.
    const MathVector opposite = MonKind_WallcrBlendNormals(wall, 50, back, 50, &tilt);
    EXPECT_EQ(opposite.y, wall.y);
    EXPECT_EQ(tilt, 0);
    // With unequal weights opposed faces still leave a direction: the wall at 180 weighs 21, the
    // back at 20 weighs 100, so y sums to a positive 79 parts and the result faces the back's way.
    const MathVector heavierSecond = MonKind_WallcrBlendNormals(wall, 180, back, 20, &tilt);
    EXPECT_GT(heavierSecond.y, 0);
}

// A room corner in the intros' unit: a wall across y = 1000 facing -y from the floor up to a
// ceiling at 1500 facing down, over the physics scene's floor at 0.
constexpr int16_t WALL_Y = 1000, CEILING_Z = 1500, ROOM_HALF = 1000;

// Builds the level unit of the corner. A wallAttribute of 0 leaves the wall without any attribute;
// another value goes into the unit's attribute list and both wall triangles refer to it. The
// ceiling is left as the writer makes it.
LevelDescription Corner(uint16_t wallAttribute = 0)
{
    LevelDescription unit;
    const int16_t l = -ROOM_HALF, h = ROOM_HALF, y = WALL_Y, c = CEILING_Z;
    if (wallAttribute)
        unit.attributes.push_back(wallAttribute);
    // Two triangles make up the wall's rectangle. The order of the corners decides the facing: the
    // edges of the first are (2000, 0, 0) and (0, 0, 1500), whose cross product points to -y, into
    // the room. Swapping two corners would turn the face away from the crawler.
    for (const auto& corners : {std::array<std::array<int16_t, 3>, 3>{{{l, y, 0}, {h, y, 0}, {h, y, c}}},
                                std::array<std::array<int16_t, 3>, 3>{{{l, y, 0}, {h, y, c}, {l, y, c}}}}) {
        const int32_t face = LevelWriter_AddFace(unit, corners);
        // A face names its attribute by index, so 0 is the entry just pushed and -1 stands for
        // none.
        unit.faces[size_t(face)].attribute = wallAttribute ? 0 : -1;
    }
    // The ceiling's corners run the other way round from a floor's, which turns both triangles
    // downward.
    LevelWriter_AddFace(unit, {{{l, l, c}, {h, h, c}, {h, l, c}}});
    LevelWriter_AddFace(unit, {{{l, l, c}, {l, h, c}, {h, h, c}}});
    LevelWriter_AddLeafTree(unit, 0);
    return unit;
}

// Each test builds a world of its own around one crawler at a chosen point, then reads the cling
// from two independent signs: the WALLCR_ON_WALL flag and the pose controller.
class MonsterWallCrawlerWorld : public MonsterWorldTest {
protected:
    Instance* Crawler(int16_t x, int16_t y, int16_t z, const MonsterObjectOptions& options = WallcrObject_Options(),
                      const LevelDescription& unit = Corner())
    {
        // The assignment to world below destroys an earlier world, so the list is emptied of its
        // instances first.
        born.clear();
        testing::internal::CaptureStdout();
        world = std::make_unique<MonsterWorld>(std::vector<ObjectDescription>{ModuleObject_Description(options)},
                                               std::vector<MonsterIntro>{{"wallcr", {}, x, y, z}}, "monsters", unit);
        born.push_back(world->Birth(0));
        // What the birth printed is kept, so that a failed assertion can show it.
        lines = testing::internal::GetCapturedStdout();
        return born[0];
    }
    // The entry of the new state takes effect within this call, so callers may check flags and
    // rotation right after it without stepping the world.
    void Enter(Instance* monster, int32_t state)
    {
        testing::internal::CaptureStdout();
        Monster_SwitchStateNow(monster, state);
        testing::internal::GetCapturedStdout();
    }
    // The cling pose is a controller that adds a translation; letting go has to switch it off as
    // well as clear the flag.
    bool PoseOn(Instance* monster) { return Anim_IsControllerActive(&monster->anim, 1, CONTROLLER_TRANSLATION_ADD); }
};

TEST_F(MonsterWallCrawlerWorld, BornInMidAirBesideAWallItClingsUnlessItLurksOrStandsOnAFloor)
{
    // 150 from the wall and 700 above the floor: near enough to cling to the one, too high to
    // stand on the other.
    Instance* crawler = Crawler(0, 850, 700);
    MonsterData* data = Monster_Data(crawler);
    ASSERT_NE(data, nullptr) << lines;
    const MonsterKindTable* table = Monster_KindTable(crawler->object.get());
    // The cast is for comparing addresses only: the kind must point at this very table, not at an
    // equal copy.
    ASSERT_EQ(table->overrides.get(), reinterpret_cast<const MonsterStateOverride*>(WallCrawler_StateOverrides));
    // Each of these states must resolve to a row outside the generic table; state 6 below has no
    // override and falls through to the generic row.
    for (const int32_t state : {1, 2, 5, 21, 12, 16, 8, 3, 25, 24, 9, 11, 26})
        EXPECT_NE(MonKind_FindState(crawler, state), &Monster_GenericStates()[state]) << state;
    EXPECT_EQ(MonKind_FindState(crawler, 6), &Monster_GenericStates()[6]);
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
    EXPECT_TRUE(data->flags2 & WALLCR_ON_WALL);
    EXPECT_TRUE(PoseOn(crawler));
    // Clinging also moves the crawler, from y = 850 to the gap's distance from the wall, and lifts
    // it by the pose's offset.
    EXPECT_EQ(crawler->position.y, WALL_Y - WALLCR_SURFACE_GAP);
    EXPECT_EQ(crawler->position.z, 700 + WALLCR_POSE_LIFT);
    Close();

    MonsterObjectOptions lurker = WallcrObject_Options();
    // With start type 16 the same spot beside the wall no longer makes it cling.
    lurker.attributes.behaviours[0].startType = 16;
    crawler = Crawler(0, 850, 700, lurker);
    EXPECT_FALSE(Monster_Data(crawler)->flags2 & WALLCR_ON_WALL);
    EXPECT_FALSE(PoseOn(crawler));
    Close();

    crawler = Crawler(0, 850, 200); // the floor lies within reach below
    EXPECT_FALSE(Monster_Data(crawler)->flags2 & WALLCR_ON_WALL);
    // An unchanged y shows that it was not even drawn toward the wall.
    EXPECT_EQ(crawler->position.y, 850);
}

TEST_F(MonsterWallCrawlerWorld, ClimbsFromTheWallOntoTheCeiling)
{
    Instance* crawler = Crawler(0, 850, 1000);
    ASSERT_TRUE(Monster_Data(crawler)->flags2 & WALLCR_ON_WALL);
    // Up the wall as its crawl would carry it, the solver holding it to the surfaces it meets,
    // until it hangs upside down under the ceiling; then on along the ceiling away from the wall.
    const auto hanging = [&] { return (crawler->rotation.y & 0xFFF) == 3072 && (crawler->rotation.z & 0xFFF) == 3072; };
    // From 1000 the cap is some eight steps of 60 away; the rest of the twenty leave time to turn.
    // The cap keeps the crawler 20 short of the ceiling face, so no step carries it through.
    for (int32_t step = 0; step < 20 && !hanging(); ++step) {
        crawler->position.z = int16_t(std::min(crawler->position.z + 60, CEILING_Z - 20));
        // The call both corrects the position and rotation and reports whether a surface still
        // holds, so it has to follow each move.
        ASSERT_TRUE(MonKind_WallcrStick(crawler)) << "lost the wall at step " << step;
    }
    // The loop also ends when its steps run out, hence the check that it really turned over. Both
    // angles at 3072 are three quarters of a turn.
    ASSERT_TRUE(hanging()) << crawler->rotation.x << ", " << crawler->rotation.y << ", " << crawler->rotation.z;
    for (int32_t step = 0; step < 10; ++step) {
        crawler->position.y = int16_t(crawler->position.y - 60);
        ASSERT_TRUE(MonKind_WallcrStick(crawler)) << "lost the ceiling at step " << step;
        // Only y is moved here, so a steady z shows the solver holding the gap to the ceiling.
        EXPECT_NEAR(crawler->position.z, CEILING_Z - WALLCR_SURFACE_GAP, 2);
        EXPECT_TRUE(hanging());
    }
    EXPECT_LT(crawler->position.y, WALL_Y - 600);
}

TEST_F(MonsterWallCrawlerWorld, FromTheCeilingItDropsOnThePlayerPassingBelow)
{
    MonsterObjectOptions options = WallcrObject_Options();
    options.attributes.behaviours[0].attackReach = 2000;
    options.attributes.behaviours[0].senseMasks->enemy = 0; // it waits for the player to pass
    // 100 under the ceiling and 1000 from the wall, so it is the ceiling that it clings to.
    Instance* crawler = Crawler(0, 0, 1400, options);
    MonsterData* data = Monster_Data(crawler);
    ASSERT_TRUE(data->flags2 & WALLCR_ON_WALL);
    Instance* player = InstanceWorld_Place(crawler->object.get(), 1200, 300, 0);
    player->flags2 |= 0x24000000; // a stand-in for the player: nothing collides with it
    Game_GetTracker()->player = player;
    Steps(2);
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH) << "the player is still too far";
    // From about 1240 away along the floor to about 630, which is close enough for the drop.
    player->position = {600, 200, 0};
    bool jumped = false;
    // The jump is a passing state, so it is latched when seen; the wait ends once pursuit follows
    // it, or after 120 frames.
    for (int32_t frame = 0; frame < 120 && !(jumped && data->state == MONSTER_STATE_PURSUE); ++frame) {
        Steps(1);
        jumped = jumped || data->state == MONSTER_STATE_SPECIAL_ATTACK;
    }
    EXPECT_TRUE(jumped);
    EXPECT_EQ(data->state, MONSTER_STATE_PURSUE);
    EXPECT_FALSE(data->flags2 & (WALLCR_ON_WALL | WALLCR_AIRBORNE));
    EXPECT_LT(crawler->position.z, 200);
    // The player stands 600 + 200 = 800 from the crawler's starting point by this measure, so a
    // drop straight down would fail here.
    EXPECT_LT(std::abs(crawler->position.x - player->position.x) + std::abs(crawler->position.y - player->position.y),
              600);
    // The record is followed below, so its address is checked first.
    ASSERT_NE(data->target.address, 0u);
    EXPECT_EQ(data->target->instance.get(), player);
}

TEST_F(MonsterWallCrawlerWorld, SlammedAgainstAStickyWallItClingsElseItTakesTheGenericSlam)
{
    // The second wall carries an attribute too, only a different one: it must be the sticky one
    // that makes it cling.
    for (const uint16_t attribute : {WALLCR_STICKY_FACE, uint16_t(0x200)}) {
        // Kept off the wall at birth: it lurks until slammed.
        MonsterObjectOptions lurker = WallcrObject_Options();
        lurker.attributes.behaviours[0].startType = 16;
        Instance* crawler = Crawler(0, 850, 700, lurker, Corner(attribute));
        MonsterData* data = Monster_Data(crawler);
        ASSERT_FALSE(data->flags2 & WALLCR_ON_WALL);
        Enter(crawler, MONSTER_STATE_SLAMMED);
        const bool sticky = attribute == WALLCR_STICKY_FACE;
        // The slam's entry decides at once, by the flag and by the animation it picks; the hold on
        // the wall itself is checked after ten frames.
        EXPECT_EQ(bool(data->flags & MON_OFF_GROUND_OK), sticky) << attribute;
        EXPECT_EQ(Monster_ListEntryIsCurrent(crawler, Monster_Attributes(crawler)->kindSlots.get(), 2), sticky);
        Steps(10);
        if (sticky) {
            EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
            EXPECT_TRUE(data->flags2 & WALLCR_ON_WALL);
        }
        Close();
    }
}

TEST_F(MonsterWallCrawlerWorld, LeapsFromTheFloorOntoTheWallReachingOutOnceAtThirtyOrTwentyFramesASecond)
{
    for (const int32_t ms : {33, 50}) {
        Instance* crawler = Crawler(0, 500, 0);
        MonsterData* data = Monster_Data(crawler);
        ASSERT_FALSE(data->flags2 & WALLCR_ON_WALL);
        Enter(crawler, MONSTER_STATE_PURSUE);
        // The point lies 500 away and 300 up, and its normal faces the crawler.
        const MathVector wall = {0, WALL_Y, 300}, normal = {0, -4096, 0};
        MonKind_WallcrLeapOntoWall(crawler, &wall, &normal);
        ASSERT_TRUE(data->flags2 & WALLCR_LEAPING_ONTO_WALL);
        const int8_t* slots = Monster_Attributes(crawler)->kindSlots.get();
        int32_t reaches = 0;
        bool reaching = false;
        for (int32_t frame = 0; frame < 100 && !(data->flags2 & WALLCR_ON_WALL); ++frame) {
            testing::internal::CaptureStdout();
            // The multiplier is 4096 for a 33 ms frame and grows with the frame: 50 * 4096 / 33 =
            // 6206.
            world->Step(ms, ms * 4096 / 33);
            testing::internal::GetCapturedStdout();
            const bool now = Monster_ListEntryIsCurrent(crawler, slots, 1);
            // Counts only the frames on which the reach begins. A reach held over several frames
            // counts once; one restarted after a break would count again.
            reaches += now && !reaching;
            reaching = now;
        }
        EXPECT_EQ(reaches, 1) << ms;
        EXPECT_TRUE(data->flags2 & WALLCR_ON_WALL) << ms;
        EXPECT_FALSE(data->flags2 & WALLCR_AIRBORNE) << ms;
        EXPECT_NEAR(crawler->position.y, WALL_Y - WALLCR_SURFACE_GAP, 2) << ms;
        Close();
    }
    // A wall point at or below its own height is refused.
    Instance* crawler = Crawler(0, 500, 0);
    const MathVector low = {0, WALL_Y, -10}, normal = {0, -4096, 0};
    testing::internal::CaptureStdout();
    MonKind_WallcrLeapOntoWall(crawler, &low, &normal);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "oh shit, too high\n");
    EXPECT_FALSE(Monster_Data(crawler)->flags2 & WALLCR_AIRBORNE);
}

TEST_F(MonsterWallCrawlerWorld, AHitLetsGoOfTheWall)
{
    // Every round bears a new crawler, since each of these states takes it off the wall.
    for (const int32_t state : {3, 8, 9, 11, 16, 24, 25}) {
        Instance* crawler = Crawler(0, 850, 700);
        MonsterData* data = Monster_Data(crawler);
        ASSERT_TRUE(data->flags2 & WALLCR_ON_WALL);
        Enter(crawler, state);
        EXPECT_FALSE(data->flags2 & WALLCR_ON_WALL) << state;
        EXPECT_FALSE(PoseOn(crawler)) << state;
        EXPECT_FALSE(data->flags & MON_OFF_GROUND_OK) << state;
        // The tilt it had taken from the wall must be gone too, or it would fall and stand askew.
        EXPECT_EQ(crawler->rotation.x, 0) << state;
        Close();
    }
}

} // namespace
