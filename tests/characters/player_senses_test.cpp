#include "characters/player/player.h"
#include "characters/player/player_senses.h"
#include "characters/player/player_states.h"
#include "engine/core/game_tracker.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/objects.h"
#include "tests/support/character_test.h"
#include "world/animation_controllers.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <map>
#include <tuple>
#include <vector>

namespace {

// What a prop answers to the player's queries, by code; records live in static storage.
struct Answers {
    std::map<uint32_t, uint32_t> query;
};
std::map<const Instance*, Answers> s_answers;
std::vector<std::pair<uint32_t, uint32_t>> s_taken; // {id, data} the props took

uint32_t PropQuery(Instance* instance, uint32_t code)
{
    const auto it = s_answers.find(instance);
    if (it == s_answers.end())
        return 0;
    const auto answer = it->second.query.find(code);
    return answer == it->second.query.end() ? 0 : answer->second;
}

uint32_t PropMessage(Instance*, uint32_t id, uint32_t data)
{
    s_taken.push_back({id, data});
    return 0;
}

// Sense reports live in static storage: the message data is their console address.
ProximityRecord s_reports[8];

class PlayerSensesTest : public CharacterFixture {
protected:
    void Born(int16_t worldPlane = TRACKER_PLANE_MATERIAL)
    {
        player = BornPlayer(worldPlane);
        ASSERT_NE(player, nullptr);
        s_answers.clear();
        s_taken.clear();
        Game_GetTracker()->shiftProgress = SHIFT_PROGRESS_IDLE;
        Game_GetTracker()->flags4 = 0;
    }
    Instance* Prop(std::map<uint32_t, uint32_t> answers, int16_t x = 0, int16_t y = -300, int16_t z = 0)
    {
        Instance* prop = PlaceProp(x, y, z);
        prop->queryHook = FunctionWordOf(PropQuery);
        prop->messageHook = FunctionWordOf(PropMessage);
        s_answers[prop].query = std::move(answers);
        return prop;
    }
    // A report of the prop straight ahead (the eye frame faces -y) unless the direction is given.
    const ProximityRecord* Report(Instance* prop, int32_t distance, int32_t ground, int32_t height,
                                  MathVector local = {0, 0, 0}, int32_t slot = 0)
    {
        if (local.x == 0 && local.y == 0 && local.z == 0)
            local = {0, int16_t(-std::max(ground, 1)), int16_t(height)};
        s_reports[slot] = {prop, distance, local, 0, ground, height};
        return &s_reports[slot];
    }
    void Sense(Instance* prop, int32_t distance, int32_t ground, int32_t height, MathVector local = {0, 0, 0})
    {
        Player_Senses(Report(prop, distance, ground, height, local), &g_player);
    }
    bool Took(uint32_t id, uint32_t data)
    {
        for (auto [taken, value] : s_taken)
            if (taken == id && value == data)
                return true;
        return false;
    }
};

constexpr uint32_t OBJECT = 0x20;

TEST_F(PlayerSensesTest, ASlotKeepsTheNearerCandidateAndATieKeepsTheFirst)
{
    Born();
    Instance* first = Prop({});
    Instance* second = Prop({});
    EXPECT_TRUE(Player_SenseOffer(&g_player, Report(first, 300, 300, 0), SENSE_BLOCK));
    EXPECT_TRUE(Player_SenseOffer(&g_player, Report(second, 200, 200, 0), SENSE_BLOCK));
    EXPECT_FALSE(Player_SenseOffer(&g_player, Report(first, 200, 200, 0), SENSE_BLOCK));
    EXPECT_EQ(Player_SensedInstance(SENSE_BLOCK), second);
    EXPECT_FALSE(Player_SenseOffer(&g_player, Report(first, 1, 1, 0), PLAYER_SENSE_SLOTS));
    EXPECT_EQ(g_player.senseMask, 1u << SENSE_BLOCK);
}

TEST_F(PlayerSensesTest, ABlockIsSensedForPushingOnlyInsideItsBandAndCone)
{
    Born();
    Instance* block = Prop({{1, OBJECT}, {2, 0x8}});
    struct Case {
        int32_t ground, height;
        MathVector local; // 0: straight ahead
        bool sensed;
    };
    const Case cases[] = {
        {300, 255, {}, true},
        {300, 256, {}, false},
        {300, -255, {}, true},
        {300, -256, {}, false},
        {524, 0, {}, true},
        {525, 0, {}, false},
        // Beside the player (90 degrees off its facing) is outside the 967 cone.
        {300, 0, {300, 0, 0}, false},
    };
    for (const Case& c : cases) {
        g_player.senseMask = 0;
        Sense(block, c.ground, c.ground, c.height, c.local);
        EXPECT_EQ((g_player.senseMask & 0x1) != 0, c.sensed) << c.ground << " " << c.height;
    }
}

// The device record: u16 reach at byte 26, the height band in the signed bytes 28 and 29.
TEST_F(PlayerSensesTest, ADeviceIsSensedInsideTheReachAndBandOfItsRecord)
{
    Born();
    static uint8_t s_device[30];
    std::memset(s_device, 0, sizeof(s_device));
    const uint16_t reach = 600;
    std::memcpy(s_device + 26, &reach, 2);
    s_device[28] = uint8_t(-100);
    s_device[29] = 100;
    Instance* device = Prop({{1, OBJECT}, {2, 0x40}, {23, ConsoleAddressOf(s_device)}});
    struct Case {
        int32_t ground, height;
        MathVector local; // 0: straight ahead
        bool sensed;
    };
    const Case cases[] = {
        {599, 0, {}, true},   {600, 0, {}, false},   {300, -100, {}, true},        {300, -101, {}, false},
        {300, 100, {}, true}, {300, 101, {}, false}, {300, 0, {0, 300, 0}, false}, // behind the player
    };
    for (const Case& c : cases) {
        g_player.senseMask = 0;
        Sense(device, c.ground, c.ground, c.height, c.local);
        EXPECT_EQ((g_player.senseMask & (1u << SENSE_DEVICE)) != 0, c.sensed) << c.ground << " " << c.height;
    }
}

// A physical object worked by its animation answers the device query with its definition: the
// player senses it by the reach and band written there. Without the mechanism's property it is no
// device.
TEST_F(PlayerSensesTest, AMechanismIsSensedAsADeviceByTheRecordInItsDefinition)
{
    for (const bool mechanism : {true, false}) {
        SCOPED_TRACE(mechanism ? "mechanism" : "plain switch");
        Born();
        ObjectDescription lever;
        lever.name = "lever";
        lever.models = {{std::vector<ObjectHitSegment>(1)}};
        PhysObjDataDescription data;
        data.type = 2;
        data.properties = mechanism ? 0x40 : 0;
        data.word10 = 6;
        data.device = PhysObjDataDescription::Device{.reach = 600, .low = -100, .high = 100};
        ObjectWriter_AddPhysObjData(lever, data);
        Instance* device = CharacterFixture_Birth(lever, 0, -400, 0);
        ASSERT_NE(device, nullptr);
        if (!device->familyRecord)
            PhysObj_Init(device, Game_GetTracker());
        for (const auto& [ground, height, sensed] : {std::tuple{599, 0, true}, std::tuple{600, 0, false},
                                                     std::tuple{300, 100, true}, std::tuple{300, 101, false}}) {
            g_player.senseMask = 0;
            Sense(device, ground, ground, height);
            EXPECT_EQ((g_player.senseMask & (1u << SENSE_DEVICE)) != 0, sensed && mechanism) << ground << " " << height;
        }
    }
}

// The use record: the requirement words, reach, band and cone, then the time, the alignment kind
// (2: never used from here) and the animation bytes the use state reads.
TEST_F(PlayerSensesTest, AUsableObjectIsSensedByItsRecordUnlessItsKindIsTwo)
{
    Born();
    struct Case {
        uint8_t kind, animation;
        int32_t ground;
        bool sensed;
    };
    const Case cases[] = {{0, 2, 300, true}, {4, 255, 599, true}, {2, 0, 300, false}, {0, 0, 600, false}};
    for (const Case& c : cases) {
        static uint8_t s_use[26];
        std::memset(s_use, 0, sizeof(s_use));
        const uint32_t first = 0xFFFFFFFF;
        const int16_t shorts[4] = {600, -100, 100, 1024}; // reach, band, cone
        std::memcpy(s_use, &first, 4);
        std::memcpy(s_use + 8, shorts, sizeof(shorts));
        s_use[16] = 3;
        s_use[17] = c.kind;
        s_use[18] = s_use[19] = c.animation;
        Instance* object = Prop({{1, OBJECT}, {2, 0x80}, {21, ConsoleAddressOf(s_use)}});
        g_player.senseMask = 0;
        Sense(object, c.ground, c.ground, 0);
        EXPECT_EQ((g_player.senseMask & (1u << SENSE_USE_FIRST)) != 0, c.sensed) << int(c.kind) << " " << c.ground;
    }
}

TEST_F(PlayerSensesTest, TheSensePassWaitsForHealthAndTheResetClearsTheMask)
{
    Born();
    Instance* block = Prop({{1, OBJECT}, {2, 0x8}});
    const uint32_t report = ConsoleAddressOf(Report(block, 300, 300, 0));
    for (auto [health, sensed] : {std::pair{100099, false}, std::pair{100100, true}}) {
        g_player.health = health;
        g_player.senseMask = 0;
        Player_Message(player, MSG_PROXIMITY, report);
        EXPECT_EQ(g_player.senseMask != 0, sensed) << health;
    }
    g_player.contactFlags = CONTACT_ENEMY_NEAR | CONTACT_SHIFT_REQUEST | CONTACT_GROUND;
    Player_Message(player, MSG_PROXIMITY_START, 0);
    EXPECT_EQ(g_player.senseMask, 0u);
    EXPECT_EQ(g_player.contactFlags, CONTACT_GROUND);
}

// The sight pass tells the player only of the types its sense mask holds: of two feeding
// sources ahead, the one of a type outside the mask is not sensed, even nearer.
TEST_F(PlayerSensesTest, TheSightPassTellsThePlayerOnlyOfTheTypesItSenses)
{
    Born();
    g_player.health = 100100; // the senses run at full health
    constexpr uint32_t FEEDING_SOURCE = 0x8000000;
    Instance* sensed = Prop({{0, FEEDING_SOURCE}, {1, OBJECT}}, 0, -300, 0);
    Instance* outside = Prop({{0, FEEDING_SOURCE}, {1, 0x1}}, 0, -200, 0);
    for (Instance* prop : {sensed, outside})
        InstanceWorld_FollowMatrices(prop);
    Instance_ProximityAll(Game_GetTracker()->instanceList);
    EXPECT_EQ(Player_SensedInstance(SENSE_FEED), sensed);
}

TEST_F(PlayerSensesTest, PickupsByKind)
{
    Born();
    static SensePickupRecord s_pickup;
    struct Case {
        int16_t kind, amount;
        int16_t pieces, level;
        uint16_t mana, manaMax;
        uint32_t abilities;
        int16_t wantPieces, wantLevel;
        int32_t wantHealth;
        uint16_t wantMana, wantManaMax;
        uint32_t wantAbilities;
        uint32_t told; // the data of 0x800026, ~0 when not told
    };
    const Case cases[] = {
        // The fifth piece of level 1 raises the level and refills to its new maximum.
        {1, 0, 4, 1, 0, 0, 0, 5, 2, 300000, 0, 0, 0, 5},
        {1, 0, 2, 1, 0, 0, 0, 3, 1, 150000, 0, 0, 0, 3},
        {2, 5, 0, 1, 3, 6, 0, 0, 1, 150000, 6, 6, 0, 6},
        {2, 5, 0, 1, 6, 6, 0, 0, 1, 150000, 6, 6, 0, ~0u},
        // A glyph: ability 2 << 17, the maximum raised by the second byte.
        {3, 0x0302, 0, 1, 1, 4, 0, 0, 1, 150000, 7, 7, 0x40000, 0},
        {3, 0x0302, 0, 1, 1, 4, 0x40000, 0, 1, 150000, 1, 4, 0x40000, 0},
        {5, 4, 0, 1, 1, 4, 0, 0, 1, 150000, 8, 8, 0, 0},
        {6, 0, 0, 1, 2, 4, 0, 0, 1, 200000, 2, 4, 0, 2},
        {7, 0, 0, 1, 2, 4, 0, 0, 1, 150000, 4, 4, 0, 2},
    };
    for (const Case& c : cases) {
        s_pickup = {c.kind, c.amount, 400};
        Instance* pickup = Prop({{29, ConsoleAddressOf(&s_pickup)}});
        g_player.healthPieces = c.pieces;
        g_player.healthLevel = c.level;
        g_player.health = 150000;
        g_player.mana = c.mana;
        g_player.manaMax = c.manaMax;
        g_player.abilities = c.abilities;
        s_taken.clear();
        Sense(pickup, 399, 399, 0);
        SCOPED_TRACE(testing::Message() << "kind " << c.kind << " amount " << c.amount);
        EXPECT_EQ(g_player.healthPieces, c.wantPieces);
        EXPECT_EQ(g_player.healthLevel, c.wantLevel);
        EXPECT_EQ(g_player.health, c.wantHealth);
        EXPECT_EQ(g_player.mana, c.wantMana);
        EXPECT_EQ(g_player.manaMax, c.wantManaMax);
        EXPECT_EQ(g_player.abilities, c.wantAbilities);
        if (c.told == ~0u)
            EXPECT_TRUE(s_taken.empty());
        else
            EXPECT_TRUE(Took(MSG_PHYSOBJ_COLLECT, c.told));
    }
}

TEST_F(PlayerSensesTest, APickupFarByTheReportIsCollectedNearTheFeetOrNotAtAll)
{
    Born();
    static SensePickupRecord s_pickup = {7, 0, 100};
    static MathVector s_near = {0, 50, 0}; // 50 from segments 1 and 18, which stand at the player's origin
    static MathVector s_far = {0, 150, 0};
    g_player.manaMax = 4;
    for (MathVector* at : {&s_far, &s_near}) {
        Instance* pickup = Prop({{29, ConsoleAddressOf(&s_pickup)}, {14, ConsoleAddressOf(at)}});
        g_player.mana = 0;
        Sense(pickup, 1000, 1000, 0);
        EXPECT_EQ(g_player.mana, at == &s_near ? 4 : 0) << at->y;
    }
    // A pick-up whose second flag word has 0x800 stays where it is.
    Instance* held = Prop({{29, ConsoleAddressOf(&s_pickup)}});
    held->flags2 |= 0x800;
    g_player.mana = 0;
    Sense(held, 10, 10, 0);
    EXPECT_EQ(g_player.mana, 0);
}

TEST_F(PlayerSensesTest, LiftableObjectsAndTheActionChoice)
{
    Born();
    Instance* stone = Prop({{1, OBJECT}, {2, 0x1}});
    Sense(stone, 400, 400, 600);
    EXPECT_EQ(Player_SensedInstance(SENSE_LIFT), stone);
    g_player.senseMask = 0;
    Sense(stone, 400, 400, 640);
    EXPECT_EQ(Player_SensedInstance(SENSE_LIFT), nullptr);
    // Swimming halves the distances first.
    g_player.mode = 0x40000;
    Sense(stone, 1000, 1000, 1200);
    EXPECT_EQ(Player_SensedInstance(SENSE_LIFT), stone);

    // The action buttons: an enemy in grabbing reach with empty hands is grabbed; the force
    // with nothing at hand; in the spectral plane the blade is thrown.
    g_player.mode = 1;
    g_player.senseMask = 0;
    Instance* enemy = Prop({{0, 0x80000000}, {1, 0x2}});
    enemy->flags2 |= 0x20;
    uint32_t data = 0;
    EXPECT_EQ(Player_CheckPickup(player, &data), 0u);
    g_player.abilities = ABILITY_FORCE;
    EXPECT_EQ(Player_CheckPickup(player, &data), 0x80000u);
    Sense(enemy, 500, 500, 0);
    ASSERT_EQ(Player_SensedInstance(SENSE_GRAB), enemy);
    EXPECT_EQ(Player_CheckPickup(player, &data), 0x1000002u);
    EXPECT_EQ(data, 1u); // its status word is negative
    Player_UpdateHints();
    EXPECT_NE(g_player.hintFlags & 0x40, 0u);
    g_player.plane = PLAYER_PLANE_SPECTRAL;
    EXPECT_EQ(Player_CheckPickup(player, &data), 0x80000000u); // in attack reach too
    g_player.senseMask = 0;
    EXPECT_EQ(Player_CheckPickup(player, &data), 0u);
    g_player.heldKind = 4096;
    static Instance* s_blade;
    s_blade = Prop({{1, 0x20000}});
    g_player.blade = s_blade;
    EXPECT_EQ(Player_CheckPickup(player, &data), 0x800010u);
    // Carrying something heavy (kind 3) in the material plane only throws it.
    g_player.plane = PLAYER_PLANE_MATERIAL;
    g_player.blade = nullptr;
    g_player.heldKind = 3;
    g_player.abilities = ABILITY_FORCE;
    EXPECT_EQ(Player_CheckPickup(player, &data), 0u);
}

TEST_F(PlayerSensesTest, TheLockOnTargetHeldIsKeptAndOneLetGoIsNotRetaken)
{
    Born();
    Instance* east = Prop({}, 1000, 0, 0);
    Instance* north = Prop({}, 0, 800, 0);
    for (Instance* enemy : {east, north})
        enemy->flags2 |= 0x20;
    Sense(east, 1000, 1000, 0);
    EXPECT_EQ(Player_SensedInstance(SENSE_LOCK_ON), east);
    EXPECT_EQ(g_playerWords.lockOnHeading, 1024);
    // Held on the east one: the nearer north one is not taken.
    g_player.lockTarget = east;
    g_playerStatics.probeWord |= PROBE_LOCK_ON_HELD;
    Sense(north, 800, 800, 0);
    EXPECT_EQ(Player_SensedInstance(SENSE_LOCK_ON), east);
    // Let go of north: it is not taken again at once.
    g_playerStatics.probeWord &= ~PROBE_LOCK_ON_HELD;
    g_player.lockTargetOther = north;
    Sense(north, 800, 800, 0);
    EXPECT_EQ(Player_SensedInstance(SENSE_LOCK_ON), east);
    // Out of reach or unwilling (status 0x4000000) is no target.
    g_player.senseMask = 0;
    g_player.lockTargetOther = nullptr;
    Sense(north, 1920, 1920, 0);
    EXPECT_EQ(Player_SensedInstance(SENSE_LOCK_ON), nullptr);
    s_answers[north].query[0] = 0x4000000;
    Sense(north, 800, 800, 0);
    EXPECT_EQ(Player_SensedInstance(SENSE_LOCK_ON), nullptr);
}

// A foe hidden in the second flag word (a boss's head destroyed but kept) is passed by: no lock-on,
// no distant target for an aimed throw, nothing to grab or strike in reach; shown, it is each.
TEST_F(PlayerSensesTest, AHiddenFoeIsNeitherTargetedNorInReach)
{
    Born();
    Instance* head = Prop({{1, 0x2}});
    head->flags2 |= 0x20;
    for (const bool hidden : {false, true}) {
        head->flags2 = hidden ? head->flags2 | INSTANCE2_HIDDEN : head->flags2 & ~INSTANCE2_HIDDEN;
        for (const int32_t distance : {500, 900}) {
            g_player.senseMask = 0;
            Sense(head, distance, distance, 0);
            const bool near = distance < 640;
            EXPECT_EQ(Player_SensedInstance(SENSE_LOCK_ON), hidden ? nullptr : head) << distance;
            EXPECT_EQ(Player_SensedInstance(SENSE_DISTANT), hidden || near ? nullptr : head) << distance;
            EXPECT_EQ(Player_SensedInstance(SENSE_GRAB), hidden || !near ? nullptr : head) << distance;
            EXPECT_EQ(Player_SensedInstance(SENSE_ATTACK), hidden ? nullptr : head) << distance;
        }
    }
}

TEST_F(PlayerSensesTest, AShiftPointIsMarkedOnlyInTheSpectralPlane)
{
    Born(TRACKER_PLANE_SPECTRAL);
    Instance* point = Prop({});
    point->object->flags |= 0x1000000;
    Sense(point, 400, 400, 63);
    EXPECT_NE(g_player.contactFlags & CONTACT_SHIFT_REQUEST, 0u);
    EXPECT_EQ(g_player.remembered, point);
    Player_UpdateHints();
    EXPECT_NE(g_player.hintFlags & 0x2000, 0u);
    g_player.contactFlags = 0;
    Sense(point, 400, 400, 64);
    EXPECT_EQ(g_player.contactFlags & CONTACT_SHIFT_REQUEST, 0u);
    g_player.plane = PLAYER_PLANE_MATERIAL;
    Sense(point, 400, 400, 0);
    EXPECT_EQ(g_player.contactFlags & CONTACT_SHIFT_REQUEST, 0u);
}

TEST_F(PlayerSensesTest, AFreeBladeIsTakenAtOnceWithTheAbility)
{
    Born();
    Instance* blade = Prop({{1, 0x20000}}, 0, -2000, 0);
    Sense(blade, 2000, 2000, 0);
    EXPECT_EQ(g_player.blade, nullptr);
    Sense(blade, 500, 500, 0);
    EXPECT_EQ(Player_SensedInstance(SENSE_FREE_BLADE), blade);
    g_player.abilities = ABILITY_BLADE;
    Sense(blade, 2000, 2000, 0);
    EXPECT_EQ(g_player.blade, blade);
    EXPECT_TRUE(Took(MSG_PHYSOBJ_PICK_UP, ConsoleAddressOf(player)));
}

// The target quaternion of the head controller {17, 8} after a blend to these angles.
std::array<int16_t, 8> HeadBlendTo(Instance* instance, MathVector angles)
{
    Anim_BlendControllerToVector(&instance->anim, 17, 8, &angles, 300);
    std::array<int16_t, 8> value;
    const AnimController* controller = Anim_FindController(&instance->anim, 17, 8);
    std::copy(std::begin(controller->value), std::end(controller->value), value.begin());
    return value;
}

TEST_F(PlayerSensesTest, TheHeadTurnStopsAt512EitherSideOfTheHeading)
{
    Born();
    static MathMatrix s_head;
    Instance* target = Prop({{12, ConsoleAddressOf(&s_head)}});
    struct Case {
        int32_t x, y, z;
        MathVector angles; // pitch, 0, heading
    };
    // The player faces -y (heading 0); its head stands at its origin.
    const Case cases[] = {
        {1000, 0, 0, {0, 0, 512}},    {-1000, 0, 0, {0, 0, 3584}},    {0, -1000, 0, {0, 0, 0}},
        {0, -100, 1000, {512, 0, 0}}, {0, -100, -1000, {3438, 0, 0}},
    };
    for (const Case& c : cases) {
        s_head.t = {c.x, c.y, c.z};
        Player_HeadTrack(player, target);
        const AnimController* controller = Anim_FindController(&player->anim, 17, 8);
        ASSERT_NE(controller, nullptr);
        std::array<int16_t, 8> tracked;
        std::copy(std::begin(controller->value), std::end(controller->value), tracked.begin());
        EXPECT_EQ(tracked, HeadBlendTo(player, c.angles)) << c.x << " " << c.y << " " << c.z;
    }
    EXPECT_TRUE(Anim_IsControllerActive(&player->anim, 17, 8));
    // A look point counts while it is within 3200 and inside the 967 cone (85 degrees either side)
    // ahead of the player's last root matrix.
    g_player.contactFlags |= CONTACT_LOOK_POINT;
    struct Look {
        int32_t x, y;
        bool inView;
    };
    for (const Look& look : {Look{0, -1000, true}, Look{0, 1000, false}, Look{0, -3200, false}, Look{900, -1000, true},
                             Look{1500, 200, false}}) {
        g_player.lookPoint = {look.x, look.y, 0};
        Player_HeadTrack(player, nullptr);
        EXPECT_EQ((g_player.contactFlags & CONTACT_LOOK_IN_VIEW) != 0, look.inView) << look.x << " " << look.y;
    }
    g_player.contactFlags &= ~CONTACT_LOOK_POINT;
    // With neither a target nor a look point in view the controller fades out.
    Player_HeadTrack(player, nullptr);
    EXPECT_NE(Anim_FindController(&player->anim, 17, 8)->flags & CONTROLLER_FADE_OUT, 0);
}

TEST_F(PlayerSensesTest, TheLookTurnIsSpreadOverBodyNeckAndHead)
{
    Born();
    Player_LookOn(player);
    struct Case {
        int32_t pitch, yaw;
        MathVector body, neck, head;
    };
    // Clamped to -768..512 and -1024..1024; divisions round toward zero.
    const Case cases[] = {
        {100, 101, {-50, 0, 50}, {-30, 0, 30}, {-20, 0, 20}},
        {-33, -33, {16, 0, -16}, {9, 0, -9}, {6, 0, -6}},
        {2000, -2000, {-256, 0, -512}, {-153, 0, -307}, {-102, 0, -204}},
        {-1000, 1100, {384, 0, 512}, {230, 0, 307}, {153, 0, 204}},
    };
    for (const Case& c : cases) {
        Player_SpreadHeadTurn(player, c.pitch, c.yaw);
        for (auto [segment, want] : {std::pair{14, c.body}, std::pair{16, c.neck}, std::pair{17, c.head}}) {
            const AnimController* controller = Anim_FindController(&player->anim, segment, 14);
            ASSERT_NE(controller, nullptr);
            EXPECT_EQ(controller->value[0], want.x) << segment << " " << c.pitch;
            EXPECT_EQ(controller->value[2], want.z) << segment << " " << c.yaw;
        }
    }
    // The API's angles come back wrapped to -2047..2048.
    int16_t pitch = 3000, yaw = 2048;
    Player_TurnHead(player, &pitch, &yaw, Game_GetTracker());
    EXPECT_EQ(pitch, 3000 - 4096);
    EXPECT_EQ(yaw, 2048);
}

TEST_F(PlayerSensesTest, WalkingARoundLoopTwiceConstricts)
{
    Born();
    GameTracker* tracker = Game_GetTracker();
    tracker->flags4 = 0;
    g_player.ringFlags = 0x1;
    // A circle of radius 600 in 32 steps: the ring is complete after the 32nd, closed by the 33rd.
    auto step = [&](int32_t i) {
        const double angle = 2 * M_PI * (i % 32) / 32;
        player->position = {int16_t(std::lround(600 * std::cos(angle))), int16_t(std::lround(600 * std::sin(angle))),
                            0};
        Player_RecordPosition(player);
    };
    for (int32_t i = 0; i < 31; ++i)
        step(i);
    EXPECT_EQ(g_player.ringFlags & 0x20, 0u);
    // Complete, and closed at once: the newest entry meets the oldest; it fills afresh.
    step(31);
    EXPECT_EQ(g_player.ringFlags & 0xFFFF, 0x3Cu);
    EXPECT_EQ(g_player.ringCentre.x, 0);
    EXPECT_EQ(g_player.ringCentre.z, 256);
    EXPECT_EQ(g_player.ringFlags >> 16, 1u);
    EXPECT_EQ(tracker->flags4 & 0x4, 0u);
    for (int32_t i = 32; i < 64; ++i)
        step(i);
    EXPECT_NE(tracker->flags4 & 0x4, 0u);
    EXPECT_EQ(g_player.ringFlags, 0x1u);

    // A path that strays past about 905 from the centre is no loop.
    g_player.ringFlags = 0x1;
    for (int32_t i = 0; i < 32; ++i) {
        player->position = {int16_t(i * 60), 0, 0};
        Player_RecordPosition(player);
    }
    EXPECT_EQ(g_player.ringFlags & 0x10, 0u);
    EXPECT_EQ(g_player.ringFlags >> 16, 0u);
}

TEST_F(PlayerSensesTest, AnEnemyInsideTheClosedRingIsStruckOnItsSecondLoop)
{
    Born();
    for (int32_t i = 0; i < PLAYER_RING_ENTRIES; ++i) {
        const double angle = 2 * M_PI * i / 32;
        g_player.ring[i] = {int16_t(std::lround(600 * std::cos(angle))), int16_t(std::lround(600 * std::sin(angle)))};
    }
    g_player.ringCentre = {0, 0, 256};
    g_player.ringFlags = 0x10 | 0x20;
    Instance* inside = Prop({}, 100, 50, 0);
    inside->object->flags |= 0x4000000;
    Sense(inside, 200, 200, 0);
    EXPECT_TRUE(Took(MSG_CONSTRICTED, 0));
    EXPECT_EQ(Game_GetTracker()->flags4 & 0x4, 0u);
    s_taken.clear();
    Sense(inside, 200, 200, 0);
    EXPECT_NE(Game_GetTracker()->flags4 & 0x4, 0u);
    ASSERT_FALSE(s_taken.empty());
    EXPECT_EQ(s_taken[0].first, 0x1000000u);
    EXPECT_EQ(HostPointerOf<ImpactRecord>(s_taken[0].second)->strength, 0x3000);
    EXPECT_NE(g_player.ringFlags & 0x1, 0u);
    // Outside the ring nothing happens.
    s_taken.clear();
    Instance* outside = Prop({}, 630, 0, 0);
    outside->object->flags |= 0x4000000;
    Sense(outside, 630, 630, 0);
    EXPECT_TRUE(s_taken.empty());
}

} // namespace
