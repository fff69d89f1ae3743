/*
 * Tests the content that the -uncut option brings back: steering a monster through the pad, an
 * eighth glyph and more blade variants. A test feeds pad readings one at a time to the per-frame
 * update and then looks at what is left of the pad for the player, the messages queued for the
 * monster and the lines printed. Messages change a monster only when its queue is drained, so
 * sending and obeying are tested apart. Arguments, feature mask, pads and player words are global,
 * so the fixture sets the option first and undoes it at the end.
 */
#include "extras/cut_content.h"

#include "characters/monsters/behaviour/monster_damage.h"
#include "characters/monsters/behaviour/monster_messages.h"
#include "characters/monsters/body/monster_carry.h"
#include "characters/monsters/core/monster_family.h"
#include "characters/monsters/core/monster_states.h"
#include "characters/player/player_words.h"
#include "engine/core/fixed_math.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/core/instance_flags.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/level/world_calls.h"
#include "game/main/game_main.h"
#include "platform/command_line.h"
#include "tests/characters/monsters/monster_world_test.h"
#include "tests/support/blade_object.h"
#include "tests/support/fx_scene.h"
#include "tests/support/instance_world.h"
#include "tests/support/monster_object.h"
#include "world/camera.h"
#include "world/physical_objects.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

constexpr uint32_t AIM = BUTTON_L2 | BUTTON_R2;
constexpr uint32_t FEED = BUTTON_CIRCLE;
// Message ids as the monster receives them. Despite its name the RUN bit slows the monster: MOVE
// alone makes it pursue, and MOVE | RUN makes it walk.
constexpr uint32_t MOVE = 0x10000000, RUN = 0x1000, ATTACK = 0x80000000, MISSILE = 0x80000020;

// The program's arguments, with -uncut or without; they must outlive the test.
char s_program[] = "brenmoriat";
char s_uncut[] = "-uncut";
char* s_arguments[] = {s_program, s_uncut};

void SetOption(bool uncut)
{
    // The array always holds both arguments; the count decides whether -uncut is seen. The reset
    // comes after it, so that the restored content starts afresh under the new arguments.
    Port_SetArguments(uncut ? 2 : 1, s_arguments);
    Uncut_Reset();
}

// The lines the restored content said, without their prefix.
std::vector<std::string> UncutLines(const std::string& output)
{
    std::vector<std::string> lines;
    const std::string prefix = "[brenmoriat] -uncut: ";
    // For each prefix found, the text up to the end of its line is taken. If the last line has no
    // newline, find gives npos and substr stops at the end of the output.
    for (size_t at = output.find(prefix); at != std::string::npos; at = output.find(prefix, at + 1))
        lines.push_back(output.substr(at + prefix.size(), output.find('\n', at) - at - prefix.size()));
    return lines;
}

std::string Text(const MathVector& v)
{
    return std::to_string(v.x) + " " + std::to_string(v.y) + " " + std::to_string(v.z);
}

// The player (a brute standing in) at the origin with the camera 3000 units behind it along +y,
// looking down -y; the other intros are the monsters.
class CutContent : public MonsterWorldTest {
protected:
    void SetUp() override
    {
        SetOption(true);
        Game_SetState(GAME_STATE_PLAY);
        tracker = Game_GetTracker();
    }
    // Clears what the next test would inherit, with the option switched off again before the world
    // is taken down.
    void TearDown() override
    {
        tracker->pads = {};
        Uncut_Reset();
        SetOption(false);
        Game_SetState(GameState(0));
        MonsterWorldTest::TearDown();
    }
    // Opens a world in which intro 0 is the player and the monsters follow, so monsters[i] is
    // born[i + 1]. The monster's object goes in front of the given objects. The queues are emptied
    // at the end, so that messages from birth do not show up in a test's counts.
    void OpenWith(const std::vector<MathVector>& monsters, const MonsterObjectOptions& options = {},
                  std::vector<ObjectDescription> objects = {})
    {
        std::vector<MonsterIntro> intros = {{"brute", {}, 0, 0, 0}};
        for (const MathVector& at : monsters)
            intros.push_back({"brute", {}, at.x, at.y, at.z});
        objects.insert(objects.begin(), MonsterObject_Description(options));
        Open(objects, intros);
        player = born[0];
        player->flags &= ~INSTANCE_HELD_STILL; // a monster's bit of its own: not a player's
        tracker->player = player;
        tracker->gameMode = GAME_MODE_PLAY;
        Camera_GetView()->position = {0, 3000, 0};
        for (Instance* monster : born)
            State_QueueClear(&Monster_Data(monster)->queue);
    }
    // One pad reading of these held buttons and stick; the lines said.
    std::vector<std::string> Pad(uint32_t held, int32_t x = 0, int32_t y = 0)
    {
        GamePad& pad = tracker->pads[0];
        // Presses and releases are worked out against the previous reading, so held must be
        // replaced after both. Going from AIM to AIM | FEED gives pressed = FEED alone. The update
        // may then change the pad, and what it leaves is what the player would get.
        pad.pressed = held & ~pad.held;
        pad.released = pad.held & ~held;
        pad.held = held;
        pad.horizontal = x;
        pad.vertical = y;
        testing::internal::CaptureStdout();
        Uncut_Update(tracker);
        return UncutLines(testing::internal::GetCapturedStdout());
    }
    // Two readings, because Feed has to be newly pressed while the aim is already held.
    std::vector<std::string> AimAndFeed()
    {
        Pad(AIM);
        return Pad(AIM | FEED);
    }
    // Takes over the monster, which must be the one the view picks, and leaves a clean start: its
    // queue is emptied, and the buttons are released so that a later Feed counts as a new press,
    // the one that ends a possession.
    void Possess(Instance* monster)
    {
        AimAndFeed();
        ASSERT_EQ(Uncut_PossessedMonster(), monster);
        State_QueueClear(&Monster_Data(monster)->queue);
        Pad(0);
    }

    static std::vector<uint32_t> QueuedIds(Instance* instance)
    {
        std::vector<uint32_t> ids;
        for (const Message& m : Queued(instance))
            ids.push_back(m.id);
        return ids;
    }

    GameTracker* tracker = nullptr;
    Instance* player = nullptr;
};

TEST_F(CutContent, AimAndFeedPossessTheMonsterNearestTheViewsCentreWithinReach)
{
    // The angle is seen from the camera at y 3000, the distance from the player. The monster at
    // (467, -14) is 467 across and 3014 ahead of the camera, about 8.8 degrees or 100 of 4096
    // units, enough for its score to lose against one twice as far but straight ahead. (3000,
    // 3000) lies at a right angle to the view.
    struct Case {
        const char* name;
        std::vector<MathVector> monsters;
        int32_t chosen; // index into monsters, -1 none
    };
    // The distance is the engine's approximation (30/32 along an axis): straight ahead at 1000
    // scores about 940; at about 470 but 100 angle units off the view, about 1240.
    const Case cases[] = {
        {"ahead beats nearer but off the view", {{467, -14, 0}, {0, -1000, 0}}, 1},
        {"alone off the view", {{467, -14, 0}}, 0},
        {"beyond reach", {{0, -9000, 0}}, -1},
        {"outside the cone", {{3000, 3000, 0}}, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWith(c.monsters);
        // Feed without the aim must do nothing here, and the release after it makes the Feed in
        // AimAndFeed a new press.
        Pad(FEED);
        Pad(0);
        EXPECT_EQ(Uncut_PossessedMonster(), nullptr) << "Feed alone is the player's";
        const std::vector<std::string> lines = AimAndFeed();
        if (c.chosen < 0) {
            EXPECT_EQ(Uncut_PossessedMonster(), nullptr);
            EXPECT_EQ(tracker->pads[0].pressed, FEED) << "the player keeps its press";
            EXPECT_FALSE(player->flags & INSTANCE_HELD_STILL);
        } else {
            Instance* monster = born[size_t(c.chosen) + 1];
            EXPECT_EQ(Uncut_PossessedMonster(), monster);
            EXPECT_EQ(Uncut_IsPossessed(monster), 1);
            EXPECT_EQ(lines.back(), "Talvor possesses brute");
            EXPECT_EQ(tracker->pads[0].pressed, 0u);
            EXPECT_TRUE(player->flags & INSTANCE_HELD_STILL);
            EXPECT_TRUE(Monster_Data(monster)->flags & MON_SCRIPTED) << "told that it is steered";
        }
        Close();
        // The next case opens a new world, so no monster of this one may remain possessed.
        Uncut_ResetPossession();
    }
}

TEST_F(CutContent, ThePossessedMonsterIsSteeredAndThePlayerSeesOnlyStartAndSelect)
{
    OpenWith({{0, -1000, 0}});
    Instance* monster = born[1];
    Possess(monster);
    MonsterData* data = Monster_Data(monster);

    // Start, two action buttons and the stick pushed forward in a single reading. Start is left
    // for the player, the stick becomes a move and Triangle a missile, and Cross sends no message.
    Pad(BUTTON_START | BUTTON_TRIANGLE | BUTTON_CROSS, 0, -128);
    const GamePad& pad = tracker->pads[0];
    EXPECT_EQ(pad.pressed, BUTTON_START);
    EXPECT_EQ(pad.horizontal, 0);
    EXPECT_EQ(pad.vertical, 0);
    std::vector<Message> queued = Queued(monster);
    ASSERT_EQ(queued.size(), 2u);
    EXPECT_EQ(queued[0].id, MOVE);
    EXPECT_EQ(queued[1].id, MISSILE);
    // The goal lies 1500 ahead along the heading sent.
    EXPECT_NEAR(Math_Distance(&monster->position, &data->goal), 1500, 3);
    // The move's data is the heading, and it has to agree with the goal to within 2 of 4096 units.
    EXPECT_NEAR(Math_AngleDiff(int32_t(queued[0].data), Math_HeadingTo(&monster->position, &data->goal)), 0, 2);

    State_QueueClear(&data->queue);
    Pad(BUTTON_RIGHT | BUTTON_R1);
    ASSERT_EQ(QueuedIds(monster), std::vector<uint32_t>{MOVE | RUN}) << "the directions stand in for the stick";
    State_QueueClear(&data->queue);
    // The first empty reading after the move sends message 0, the stop; the second must not send
    // it again.
    Pad(0);
    Pad(0);
    EXPECT_EQ(QueuedIds(monster), std::vector<uint32_t>{0}) << "one stop after a move";
    State_QueueClear(&data->queue);
    Pad(BUTTON_SQUARE);
    EXPECT_EQ(QueuedIds(monster), std::vector<uint32_t>{ATTACK}) << "no switch to work: an attack";

    Pad(0);
    // Empties the queue just before the Feed, so the single 0 found afterwards is the stop sent by
    // the end of the possession. No aim is needed to end it.
    State_QueueClear(&data->queue);
    EXPECT_EQ(Pad(FEED), std::vector<std::string>{"Talvor is himself again"});
    EXPECT_EQ(Uncut_PossessedMonster(), nullptr);
    EXPECT_EQ(QueuedIds(monster), std::vector<uint32_t>{0}) << "the stop queued, the scripting ended at once";
    EXPECT_FALSE(data->flags & MON_SCRIPTED);
    EXPECT_FALSE(player->flags & INSTANCE_HELD_STILL);
    EXPECT_EQ(tracker->pads[0].pressed, 0u) << "the Feed that ended it is not the player's";
}

TEST_F(CutContent, ThePossessionsMessagesDriveTheMonstersStates)
{
    // Each case gives the state before, the message and the state after, with the turn made in
    // that one step. Turns are limited: 1024 asked while watching gives 128, and -1000 while
    // walking gives -160, but 100 lies within the walking rate and is made in full.
    struct Case {
        const char* name;
        int32_t state;
        uint32_t id;
        int32_t turn; // heading sent, from the monster's yaw
        int32_t apiMode;
        int32_t after;
        int32_t yawAfter; // from the yaw before
    };
    // The writer's turn rates: 128 watching, 160 walking.
    const Case cases[] = {
        {"a move from watching runs", MONSTER_STATE_WATCH, MOVE, 0, 0, MONSTER_STATE_PURSUE, 0},
        {"with R1 it walks", MONSTER_STATE_WATCH, MOVE | RUN, 0, 0, MONSTER_STATE_WANDER, 0},
        {"a run slows to a walk", MONSTER_STATE_PURSUE, MOVE | RUN, 100, 0, MONSTER_STATE_WANDER, 100},
        {"a wide turn while watching only turns", MONSTER_STATE_WATCH, MOVE, 1024, 0, MONSTER_STATE_WATCH, 128},
        {"a walk turns at its rate", MONSTER_STATE_WANDER, MOVE, -1000, 0, MONSTER_STATE_PURSUE, -160},
        {"the stop", MONSTER_STATE_PURSUE, 0, 0, 0, MONSTER_STATE_WATCH, 0},
        {"an attack", MONSTER_STATE_WATCH, ATTACK, 0, 0, MONSTER_STATE_ATTACK, 0},
        {"no missile to throw", MONSTER_STATE_WATCH, MISSILE, 0, 0, MONSTER_STATE_WATCH, 0},
        {"held by a script", MONSTER_STATE_WATCH, MOVE, 0, 0x80000, MONSTER_STATE_WATCH, 0},
    };
    OpenWith({{0, -1000, 0}});
    Instance* monster = born[1];
    Possess(monster);
    MonsterData* data = Monster_Data(monster);
    // At this multiplier one step turns by the full rates of the table, so the yaw can be compared
    // exactly.
    tracker->frameTimeMultiplier = 4096;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Monster_SwitchState(monster, c.state);
        data->apiMode = c.apiMode;
        monster->rotation.z = 200;
        // Headings wrap at 4096: a turn of -1000 from yaw 200 is -800, sent as 3296, and the
        // monster has to take the short way round, down to 200 - 160 = 40.
        Monster_Message(monster, c.id, uint32_t((200 + c.turn) & 0xFFF));
        Monster_AlertDrain(monster);
        EXPECT_EQ(data->state, c.after);
        EXPECT_EQ(monster->rotation.z, 200 + c.yawAfter);
    }
    data->apiMode = 0;

    // A monster not possessed leaves them to its own handling.
    Pad(0);
    // Ends the possession. The same ATTACK that worked in the table now leaves the monster
    // watching.
    Pad(FEED);
    Monster_SwitchState(monster, MONSTER_STATE_WATCH);
    Monster_Message(monster, ATTACK, 0);
    Monster_AlertDrain(monster);
    EXPECT_EQ(data->state, MONSTER_STATE_WATCH);
}

TEST_F(CutContent, APossessedMonsterThrowsItsKnifeAtAPointAheadOfIt)
{
    constexpr int16_t SPEED = 120;
    MonsterObjectOptions options;
    // One missile row, which the first combat row names by its index 0. Without that link the
    // monster would have nothing to throw, as in the table of the test before.
    options.attributes.missiles = {MonsterMissileRow{.launchValue = SPEED, .segment = 1}};
    options.attributes.combats[0].missile = 0;
    OpenWith({{0, -1000, 0}}, options, {KnifeObject_Description()});
    Instance* monster = born[1];
    Instance* knife = Monster_CarryObject(monster, REGISTRY_KNIFE, 1);
    ASSERT_NE(knife, nullptr);
    Possess(monster);
    // A quarter turn of 4096. It is set again after each step, because the monster's own behaviour
    // may turn it while the throw is under way, and the flight is checked against this facing.
    monster->rotation.z = 1024; // facing +x, away from everyone
    Pad(BUTTON_TRIANGLE);
    // The knife has the monster as its parent until it leaves the hand. The limit of 60 frames
    // keeps a throw that never comes from looping forever.
    for (int32_t frame = 0; frame < 60 && knife->parent; ++frame) {
        Steps(1);
        monster->rotation.z = 1024;
    }
    ASSERT_EQ(knife->parent.get(), nullptr) << "thrown";
    EXPECT_EQ(knife->processHook, FunctionWordOf(Missile_Process));
    // Along the facing, toward a point 4000 ahead and 300 above the monster's feet: the hand is
    // lower, so the flight climbs.
    EXPECT_EQ(knife->physics.velocity.x, SPEED);
    EXPECT_NEAR(knife->physics.velocity.y, 0, 1);
    EXPECT_GT(knife->physics.velocity.z, 0);
}

TEST_F(CutContent, ThePossessionEndsWithTheMonsterTheToggleOrACutscene)
{
    struct Case {
        const char* name;
        // A plain function pointer, so the lambdas cannot capture anything; the one that frees the
        // monster therefore fetches the tracker itself.
        void (*end)(Instance* monster);
        std::vector<std::string> lines;
    };
    // Death, hiding and freeing are noticed by the next update, which names the cause before the
    // closing line. Switching the feature off gives the closing line alone.
    const Case cases[] = {
        {"dead",
         [](Instance* monster) { Monster_Data(monster)->state = MONSTER_STATE_DEAD; },
         {"brute is dead or gone", "Talvor is himself again"}},
        {"gone",
         [](Instance* monster) { monster->flags |= INSTANCE_MONSTER_HIDDEN; },
         {"brute is dead or gone", "Talvor is himself again"}},
        {"switched off", [](Instance*) { Uncut_FeatureMask() &= ~UNCUT_POSSESSION; }, {"Talvor is himself again"}},
        // Freed from the list, its slot's name no longer its own: the line still names it.
        {"freed",
         [](Instance* monster) {
             Instance_Remove(Game_GetTracker()->instanceList, monster, 0);
             std::memset(monster->name, 0, sizeof(monster->name));
         },
         {"brute is dead or gone", "Talvor is himself again"}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        OpenWith({{0, -1000, 0}});
        Instance* monster = born[1];
        Possess(monster);
        c.end(monster);
        // The ending is found by an ordinary reading with nothing pressed. In the freed case the
        // name in the slot is already wiped, so the line must come from a name kept since the
        // possession began.
        EXPECT_EQ(Pad(0), c.lines);
        EXPECT_EQ(Uncut_PossessedMonster(), nullptr);
        EXPECT_FALSE(player->flags & INSTANCE_HELD_STILL);
        EXPECT_TRUE(AimAndFeed().empty()) << "no new possession of it";
        Close();
        // Brings back the feature mask that one of the cases changed; the next case could not
        // possess anything without it.
        Uncut_Reset();
    }
}

TEST_F(CutContent, ACutsceneEndsThePossessionAndPutsThePlayerBackWhereItStood)
{
    OpenWith({{0, -1000, 0}});
    Instance* monster = born[1];
    player->position = {40, 50, 60};
    player->rotation = {1, 2, 300};
    Possess(monster);
    testing::internal::CaptureStdout();
    // The possession ends inside this call, without waiting for a pad reading, so the lines are
    // captured around it.
    Uncut_OnCutscene(1);
    EXPECT_EQ(UncutLines(testing::internal::GetCapturedStdout()),
              (std::vector<std::string>{"a cutscene starts", "Talvor is himself again"}));
    EXPECT_EQ(Uncut_PossessedMonster(), nullptr);
    // The cutscene moves the player; nothing of the possession runs meanwhile.
    player->position = {900, 900, 900};
    // Stands in for the cutscene's own movement. The place to return to is the one from before it,
    // (40, 50, 60) with rotation (1, 2, 300).
    player->rotation = {0, 0, 7};
    EXPECT_TRUE(AimAndFeed().empty());
    EXPECT_EQ(Uncut_PossessedMonster(), nullptr);
    Uncut_OnCutscene(0);
    // The first pass checks the return made by Uncut_OnCutscene(0) itself. The player is then
    // moved away before each reading: the first two readings put it back, which the second and
    // third passes see, and the third leaves it at 900.
    for (int32_t frame = 0; frame < 3; ++frame) {
        SCOPED_TRACE(frame);
        EXPECT_EQ(Text(player->position), "40 50 60");
        EXPECT_EQ(Text(player->oldPosition), "40 50 60");
        EXPECT_EQ(Text(player->rotation), "1 2 300");
        player->position = {900, 900, 900}; // the scene's last frames may still move it
        Pad(0);
    }
    EXPECT_EQ(Text(player->position), "900 900 900") << "put back on two frames after the end only";

    // A cutscene without a possession leaves the player where it is.
    Uncut_OnCutscene(1);
    Uncut_OnCutscene(0);
    EXPECT_EQ(Text(player->position), "900 900 900");
}

TEST_F(CutContent, TheEighthGlyphWithTheOptionAndItsToggleOnly)
{
    struct Case {
        bool option;
        uint32_t features;
        int32_t count, step;
        uint32_t bit;
    };
    // The step is a full turn of 4096 divided by the number of glyphs: 4096 / 7 = 585 and 4096 / 8
    // = 512. The last row has the option on but a mask without the glyph, which must look the same
    // as no option.
    const Case cases[] = {
        {false, UNCUT_FEATURES_AT_START, 7, 585, 0},
        {true, UNCUT_FEATURES_AT_START, 8, 512, 0x2000000},
        {true, UNCUT_POSSESSION, 7, 585, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.option << " " << c.features);
        SetOption(c.option);
        // Set after SetOption, whose reset would otherwise put the mask back to its starting
        // value.
        Uncut_FeatureMask() = c.features;
        testing::internal::CaptureStdout();
        EXPECT_EQ(Uncut_GlyphCount(), c.count);
        EXPECT_EQ(Uncut_GlyphAngleStep(), c.step);
        EXPECT_EQ(Uncut_EighthGlyphBit(), c.bit);
        const std::vector<std::string> lines = UncutLines(testing::internal::GetCapturedStdout());
        // Three calls above depend on the glyph, yet its line may appear once.
        if (c.bit)
            EXPECT_EQ(lines, std::vector<std::string>{"Soul Glyph (glyph menu, after the plane shift glyph)"});
        else
            EXPECT_TRUE(lines.empty());
    }
}

TEST_F(CutContent, ABladeVariantChosenInTheMenuIsAskedForAndOnlyTheLastChoiceStays)
{
    OpenWith({});
    // A reference to the word itself, so it still follows the global when the next line overwrites
    // the whole struct.
    uint32_t& blade = g_playerWords.bladeTypeRequest;
    g_playerWords = PlayerEngineWords{};
    tracker->plane = 0;
    // A choice is the bit with the type's number: 0x8 for type 3, 0x10 for type 4, 0x100 for type
    // 8.
    Uncut_VariantRequest() = 0x8;
    EXPECT_EQ(Pad(0), (std::vector<std::string>{"possession (aim, then Feed)", "gravenmark 3 (material realm)"}));
    EXPECT_EQ(g_playerWords.abilityMirror & 0x9u, 0x9u) << "the blade in hand";
    for (int32_t frame = 0; frame < 4; ++frame) {
        // The word is set back to 0x800 before each reading, as if the game had asked for another
        // blade. For four readings the chosen type wins; the fifth leaves the word alone, so the
        // choice is not forced for ever.
        blade = 0x800;
        Pad(0);
        EXPECT_EQ(blade, 0x1000u) << "type 3 asked for, frame " << frame;
    }
    blade = 0x800;
    Pad(0);
    EXPECT_EQ(blade, 0x800u) << "then the blade's own word again";

    // Adds a second bit to the first, as the menu does when another entry is ticked. Only the new
    // bit may stay.
    Uncut_VariantRequest() |= 0x10;
    EXPECT_EQ(Pad(0), std::vector<std::string>{"gravenmark 4 (material realm)"});
    EXPECT_EQ(Uncut_VariantRequest(), 0x10u) << "a radio button";
    Pad(0);
    EXPECT_EQ(blade, 0x2000u);

    // A shift to the spectral plane drops the restored type; the shift back brings it again.
    for (int32_t frame = 0; frame < 4; ++frame)
        Pad(0);
    // The four readings before this use up the repeated requests for type 4. What happens now
    // therefore comes from the change of plane: 0x2000 is replaced by 0x400.
    tracker->plane = 1;
    blade = 0x2000;
    Pad(0);
    EXPECT_EQ(blade, 0x400u);
    tracker->plane = 0;
    blade = 0x800;
    // The type is back by the second reading after the shift, although the word was set to 0x800
    // in between.
    Pad(0);
    Pad(0);
    EXPECT_EQ(blade, 0x2000u);

    tracker->plane = 1;
    Uncut_VariantRequest() = 0x100;
    EXPECT_EQ(Pad(0), std::vector<std::string>{"gravenmark 8 (spectral realm)"});
    EXPECT_EQ(blade, 0u);
    Uncut_VariantRequest() = 0;
    EXPECT_EQ(Pad(0), std::vector<std::string>{"plain gravenmark"});
    EXPECT_EQ(blade, 0u);
    tracker->plane = 0;
}

// The same actions as in the tests above, with the option off: the press and the stick stay with
// the player, no message reaches the monster, and the variant request leaves the blade's word as
// it was.
TEST_F(CutContent, WithoutTheOptionNothingChanges)
{
    SetOption(false);
    OpenWith({{0, -1000, 0}});
    Uncut_VariantRequest() = 0x8;
    g_playerWords.bladeTypeRequest = 0x800;
    Pad(AIM);
    EXPECT_TRUE(Pad(AIM | FEED, 20, 30).empty());
    EXPECT_EQ(Uncut_PossessedMonster(), nullptr);
    const GamePad& pad = tracker->pads[0];
    EXPECT_EQ(pad.pressed, FEED);
    EXPECT_EQ(pad.horizontal, 20);
    EXPECT_TRUE(Queued(born[1]).empty());
    EXPECT_EQ(g_playerWords.bladeTypeRequest, 0x800u);
    EXPECT_EQ(Uncut_GlyphCount(), 7);
    EXPECT_EQ(Uncut_EighthGlyphBit(), 0u);
}

// The blade's variant words: the restored types take their colours at the blade's birth.
TEST(CutContentBlade, TheRestoredTypesColoursWithTheOptionOnly)
{
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option);
        // Set before the blade is placed, because the colours are taken at birth; each option gets
        // its own scene and blade.
        SetOption(option);
        FxScene scene = FxScene_Start();
        Instance* blade =
            InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(BladeObject_Description())), 0, 0, 0);
        const uint32_t* words = blade->objectData.get();
        for (int32_t type = 1; type <= BLADE_OBJECT_TYPES; ++type) {
            SCOPED_TRACE(type);
            // Stays null for a type that is not in the table of restored blades. Such a type must
            // keep the object's own words even with the option on.
            const UncutBladeVariant* restored = nullptr;
            for (const UncutBladeVariant& variant : UNCUT_BLADES)
                if (variant.type == type)
                    restored = &variant;
            const size_t i = size_t(type - 1);
            const bool changed = option && restored;
            EXPECT_EQ(words[i], changed ? restored->colour : BLADE_OBJECT_COLOUR[i]);
            // The words lie in three runs of eight, with types counted from 1: type 3 has its
            // colour in word 2 and its two other values in words 10 and 18.
            EXPECT_EQ(words[i + 8], changed ? restored->value1 : BLADE_OBJECT_ARC1[i]);
            EXPECT_EQ(words[i + 16], changed ? restored->value2 : BLADE_OBJECT_ARC2[i]);
        }
        FxScene_End(scene);
    }
    // A plain TEST without the fixture's TearDown, so the option is switched off by hand.
    SetOption(false);
}

} // namespace
