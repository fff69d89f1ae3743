#include "characters/player/character_anim.h"
#include "characters/player/glyph.h"
#include "characters/player/player.h"
#include "characters/player/player_input.h"
#include "characters/player/scratch_records.h"
#include "engine/core/flags4.h"
#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/level/message_ids.h"
#include "render/character_calls.h"
#include "engine/level/instances.h"
#include "engine/level/objects.h"
#include "render/effects/fx_records.h"
#include "render/effects/rings.h"
#include "tests/support/posted_messages.h"
#include "tests/support/character_fixture.h"
#include "tests/support/fx_scene.h"
#include "tests/support/glyph_object.h"
#include "tests/support/instance_world.h"
#include "tests/support/player_object.h"
#include "world/animation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <string>
#include <vector>

namespace {

constexpr uint32_t GLYPH_1 = 0x40000; // glyph g's ability bit is 1 << (g + 17)
constexpr uint32_t GLYPH_3 = 0x100000;
constexpr uint32_t GLYPH_4 = 0x200000;
constexpr uint32_t GLYPH_7 = 0x1000000;

uint32_t s_kind = 0;

// The player's messages are seen on their way in.
uint32_t PlayerSpy(Instance* instance, uint32_t id, uint32_t data)
{
    Posted_Record(instance, id, data);
    return Player_Message(instance, id, data);
}

uint32_t TargetQuery(Instance*, uint32_t code)
{
    return code == 1 ? s_kind : 0;
}

class GlyphTest : public testing::Test {
protected:
    void SetUp() override { Start(); }
    // A test may start again with another ring object: the last scene's effects go first.
    void Start(const GlyphObjectOptions& options = {})
    {
        if (scene.tracker)
            FxScene_End(scene);
        targets.clear();
        scene = FxScene_Start();
        Font_Flush(); // the HUD's text of an earlier test
        Anim_InitPools();
        CharacterFixture_Reset();
        s_kind = 8;
        std::snprintf(scene.tracker->areaName, sizeof(scene.tracker->areaName), "%s", "city1");
        InstanceWorld_PlaceObject(ObjectWriter_Build(GlyphObject_Description(options)));
        player =
            InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(PlayerObject_Description())), 0, 0, 0);
        ASSERT_NE(player, nullptr);
        scene.tracker->player = player;
        player->messageHook = FunctionWordOf(PlayerSpy);
        ring = g_player.glyphRing;
        ASSERT_NE(ring, nullptr);
        record = reinterpret_cast<GlyphRing*>(ring->familyRecord.get());
        ASSERT_NE(record, nullptr);
        g_player.mana = 20;
        g_player.manaMax = 30;
        targetObject.name = "target";
        targetObject.models = {{std::vector<ObjectHitSegment>(1)}};
    }
    void TearDown() override
    {
        CharacterFixture_Reset();
        Font_Flush();
        FxScene_End(scene);
    }
    // One frame as the player's process and the FX step give it to the ring.
    void Frame()
    {
        ++g_posted.frame;
        for (Instance* target : targets)
            InstanceWorld_FollowMatrices(target);
        Glyph_FollowHolder(ring, scene.tracker);
        Fx_ProcessRecords(scene.fx);
        FxScene_ClearFrame(scene);
    }
    void Send(uint32_t id)
    {
        Glyph_Message(ring, id, 0);
        Frame();
    }
    // Frames until the ring has turned onto its target (bounded).
    void Settle()
    {
        for (int32_t i = 0; i < 100 && record->angle != record->target; ++i)
            Frame();
        ASSERT_EQ(record->angle, record->target);
    }
    Instance* Target(int16_t x, int16_t y, int16_t z)
    {
        Instance* target = InstanceWorld_Place(InstanceWorld_PlaceObject(ObjectWriter_Build(targetObject)), x, y, z);
        target->messageHook = FunctionWordOf(Posted_Record);
        target->queryHook = FunctionWordOf(TargetQuery);
        targets.push_back(target);
        return target;
    }
    bool Frozen() const { return (scene.tracker->flags4 & FLAGS4_FREEZE_WORLD) != 0; }
    // Open, cast the selected glyph and let the effect command release it.
    void Cast()
    {
        Send(MSG_BUTTON_DOWN);
        EXPECT_EQ(record->handler, Glyph_StateCast);
        Glyph_TriggerEffect();
        Frame();
    }

    FxScene scene;
    Instance* player = nullptr;
    Instance* ring = nullptr;
    GlyphRing* record = nullptr;
    ObjectDescription targetObject;
    std::vector<Instance*> targets;
};

// The text the HUD drew this frame.
std::string HudText()
{
    Glyph_DrawHud();
    std::string text;
    for (int32_t i = 0; i < Font_BufferedCount(); ++i)
        text += char(Font_Buffered(i)->character);
    Font_Flush();
    return text;
}

TEST_F(GlyphTest, TheRingOpensFrozenOnTheSeventhGlyphAndClosesBack)
{
    g_player.abilities = GLYPH_1 | GLYPH_7;
    EXPECT_EQ(record->handler, Glyph_StateInitial);
    EXPECT_EQ(Glyph_IsOpen(ring), 0);
    player->position = {100, 200, 300};
    Frame();
    EXPECT_EQ(ring->position.x, 100);
    EXPECT_EQ(ring->position.z, 300);
    EXPECT_EQ(ring->flags & 0xC00, 0xC00u);
    EXPECT_FALSE(Frozen());

    Send(MSG_GLYPH_DOWN);
    EXPECT_EQ(record->handler, Glyph_StateMain);
    EXPECT_EQ(record->glyph, 7);
    EXPECT_EQ(record->angle, 6 * 585);
    EXPECT_EQ(record->amount, 0); // the entry frame is not laid out
    EXPECT_FALSE(Frozen());
    Frame();
    EXPECT_EQ(record->amount, 512);
    EXPECT_EQ(record->scale, 64);
    EXPECT_EQ(Glyph_IsOpen(ring), 1);
    EXPECT_TRUE(Frozen());
    EXPECT_EQ(g_glyphHud.costShown, 7);
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(record->amount, 4096);
    EXPECT_EQ(record->radius, 150);
    EXPECT_EQ(g_glyphHud.counterPosition, 24);

    Send(MSG_GLYPH_DOWN);
    EXPECT_EQ(record->handler, Glyph_StateInitial);
    EXPECT_EQ(Glyph_IsOpen(ring), 0);
    EXPECT_FALSE(Frozen());
    EXPECT_LT(record->amount, 4096);
    for (int32_t i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(record->amount, 0);
    EXPECT_EQ(g_glyphHud.costShown, GLYPH_COST_NONE);
    EXPECT_EQ(g_glyphHud.counterPosition, -64);
    // A restore message is not the ring's.
    Glyph_Message(ring, MSG_RESTORE_DATA, 0);
    EXPECT_EQ(record->queue.head, record->queue.tail);
}

TEST_F(GlyphTest, NextAndPreviousStepOverTheGlyphsNotAvailable)
{
    struct Case {
        uint32_t abilities, grant;
        uint32_t step;
        int16_t glyph;
    };
    const Case cases[] = {
        {GLYPH_3, 0, MSG_GLYPH_NEXT, 3},
        {GLYPH_3, 0, MSG_GLYPH_PREVIOUS, 3},
        {GLYPH_1 | GLYPH_3, 0, MSG_GLYPH_NEXT, 1}, // past the last icon to the first
        {GLYPH_1 | GLYPH_3, 0, MSG_GLYPH_PREVIOUS, 3},
        {0, GLYPH_4, MSG_GLYPH_NEXT, 4}, // the cheats' glyph word makes it available
        {0, 0, MSG_GLYPH_NEXT, 7},       // nothing available: the ring stays put
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << std::hex << c.abilities << " " << c.grant << " " << c.step);
        Start();
        g_player.abilities = c.abilities;
        g_playerWords.glyphWord = c.grant;
        Send(MSG_GLYPH_DOWN);
        Send(c.step);
        EXPECT_EQ(record->glyph, c.glyph);
        EXPECT_EQ(record->target, (c.glyph - 1) * 585);
        Settle();
        // Twice round: the same glyph again when it is the only one.
        if (c.abilities == GLYPH_3) {
            Send(c.step);
            EXPECT_EQ(record->glyph, 3);
        }
    }
}

TEST_F(GlyphTest, AStepWaitsUntilTheRingHasTurnedOntoTheLastOne)
{
    g_player.abilities = GLYPH_1 | GLYPH_3 | GLYPH_4;
    Send(MSG_GLYPH_DOWN);
    Send(MSG_GLYPH_NEXT);
    EXPECT_EQ(record->glyph, 1);
    Send(MSG_GLYPH_NEXT); // still turning: not taken
    EXPECT_EQ(record->glyph, 1);
    Settle();
    Send(MSG_GLYPH_NEXT);
    EXPECT_EQ(record->glyph, 3);
    EXPECT_EQ(record->direction, 1);
    Settle();
    Send(MSG_GLYPH_PREVIOUS);
    EXPECT_EQ(record->glyph, 1);
    EXPECT_EQ(record->direction, -1);
    // Turning the short way back: 64 a frame at the full frame time.
    const int16_t before = record->angle;
    Frame();
    EXPECT_EQ(record->angle, before - 64);
}

TEST_F(GlyphTest, ACastSpendsItsManaAndItsWaveHitsWhatItsFrontPasses)
{
    g_player.abilities = GLYPH_1;
    Instance* near = Target(700, 0, 0);
    Instance* far = Target(0, -1500, 100);
    Instance* outside = Target(2600, 0, 0);
    Instance* above = Target(800, 0, 1800);
    Send(MSG_GLYPH_DOWN);
    Send(MSG_GLYPH_NEXT);
    Settle();
    ASSERT_EQ(record->glyph, 1);
    Send(MSG_BUTTON_DOWN);
    EXPECT_EQ(record->handler, Glyph_StateCast);
    EXPECT_EQ(Posted_To(player, MsgGlyphCast(1)).size(), 1u);
    EXPECT_EQ(Glyph_PendingGlyph(), 0);
    // Nothing is spent before the effect command releases the cast.
    EXPECT_EQ(g_player.mana, 20);
    EXPECT_EQ(Glyph_TriggerEffect(), 1);
    Frame();
    EXPECT_EQ(g_player.mana, 19);
    ASSERT_EQ(Posted_To(player, MSG_GLYPH_COST).size(), 1u);
    EXPECT_EQ(Glyph_PendingGlyph(), 1);
    ASSERT_NE(Glyph_Wave(), nullptr);
    EXPECT_EQ(Glyph_Wave()->endRadius, 2000 << 12);
    EXPECT_EQ(Glyph_Wave()->colour, 0xC0C0C0u);

    for (int32_t i = 0; i < 20 && Glyph_PendingGlyph(); ++i)
        Frame();
    EXPECT_EQ(Glyph_PendingGlyph(), 0);
    const std::vector<PostedMessage> nearHits = Posted_To(near, MsgGlyphCast(1));
    const std::vector<PostedMessage> farHits = Posted_To(far, MsgGlyphCast(1));
    ASSERT_EQ(nearHits.size(), 1u); // standing still inside, hit only as the front passed
    ASSERT_EQ(farHits.size(), 1u);
    EXPECT_LT(nearHits[0].frame, farHits[0].frame);
    EXPECT_TRUE(Posted_To(outside, MsgGlyphCast(1)).empty());
    EXPECT_TRUE(Posted_To(above, MsgGlyphCast(1)).empty());
    // The wave's ring is told to end.
    EXPECT_TRUE([] {
        for (FxRecord* r = Fx_FirstRecord(); r; r = r->next)
            if (r->type == FX_RECORD_FLASH_RING && r->time == FX_RING_FOREVER)
                return false;
        return true;
    }());
}

TEST_F(GlyphTest, ChoosingIsRefusedWhileAWaveRunsOrWithoutTheMeans)
{
    struct Case {
        const char* what;
        uint32_t abilities, grant;
        uint16_t mana;
        bool waveRunning;
    };
    const Case cases[] = {
        {"a wave runs", GLYPH_1, 0, 20, true},
        {"too little mana", GLYPH_1, 0, 0, false},
        {"granted but not owned", 0, GLYPH_1, 20, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Start();
        g_player.abilities = c.abilities;
        g_playerWords.glyphWord = c.grant;
        g_player.mana = c.mana;
        Send(MSG_GLYPH_DOWN);
        Send(MSG_GLYPH_NEXT);
        Settle();
        if (c.waveRunning) {
            Cast();
            ASSERT_EQ(Glyph_PendingGlyph(), 1);
            Send(MSG_BUTTON_DOWN); // back to closed
            Send(MSG_GLYPH_DOWN);
            Send(MSG_GLYPH_NEXT);
            Settle();
        }
        g_posted.all.clear();
        Send(MSG_BUTTON_DOWN);
        EXPECT_EQ(record->handler, Glyph_StateMain);
        EXPECT_TRUE(Posted_To(player, MsgGlyphCast(1)).empty());
    }
}

TEST_F(GlyphTest, TheSeventhGlyphIsCastWithoutAWave)
{
    g_player.abilities = GLYPH_7;
    Send(MSG_GLYPH_DOWN);
    Frame();
    Cast();
    EXPECT_EQ(Posted_To(player, MsgGlyphCast(7)).size(), 1u);
    const std::vector<PostedMessage> cost = Posted_To(player, MSG_GLYPH_COST);
    ASSERT_EQ(cost.size(), 1u);
    EXPECT_EQ(cost[0].data, 7u);
    EXPECT_EQ(Glyph_PendingGlyph(), 0);
    EXPECT_EQ(Glyph_Wave(), nullptr);
    // Choose again from the cast state: closed.
    Send(MSG_BUTTON_DOWN);
    EXPECT_EQ(record->handler, Glyph_StateInitial);
}

TEST_F(GlyphTest, TheEighthGlyphsWaveShrinksAndHitsWhatItLeavesBehind)
{
    Instance* inside = Target(6000, 0, 0);
    Instance* beyond = Target(11500, 0, 0);
    Glyph_CastEffect(ring, GLYPH_EIGHTH);
    ASSERT_EQ(Glyph_PendingGlyph(), GLYPH_EIGHTH);
    EXPECT_EQ(Glyph_Wave()->radius, GLYPH_EIGHTH_RADIUS << 12);
    EXPECT_EQ(Glyph_Wave()->colour, 0x00FF00u);
    for (int32_t i = 0; i < 200 && Glyph_PendingGlyph(); ++i)
        Frame();
    EXPECT_EQ(Glyph_PendingGlyph(), 0);
    EXPECT_EQ(Posted_To(inside, MsgGlyphCast(8)).size(), 1u);
    EXPECT_TRUE(Posted_To(beyond, MsgGlyphCast(8)).empty());
}

TEST_F(GlyphTest, AWaveSkipsKindsItDoesNotStrikeAndWaitsOutThePause)
{
    s_kind = 0x4; // not a kind the wave strikes
    Instance* other = Target(700, 0, 0);
    Glyph_CastEffect(ring, 1);
    // Paused, the wave is neither stepped nor ended, though its ring has grown past its reach.
    scene.tracker->gameMode = GAME_MODE_PAUSE;
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_GT(Glyph_Wave()->radius, 2000 << 12);
    EXPECT_EQ(Glyph_PendingGlyph(), 1);
    scene.tracker->gameMode = GAME_MODE_PLAY;
    Frame();
    EXPECT_EQ(Glyph_PendingGlyph(), 0);
    EXPECT_TRUE(Posted_To(other, MsgGlyphCast(1)).empty());

    // A wave whose ring the effects let go (as a level start does) ends instead of being read.
    Glyph_CastEffect(ring, 1);
    ASSERT_EQ(Glyph_PendingGlyph(), 1);
    while (FxRecord* r = Fx_FirstRecord())
        Fx_FreeRecord(r);
    Frame();
    EXPECT_EQ(Glyph_PendingGlyph(), 0);
    EXPECT_EQ(Glyph_Wave(), nullptr);
}

TEST_F(GlyphTest, WithoutItsGlyphTableTheRingCastsNothing)
{
    GlyphObjectOptions options;
    options.dataBytes = 0;
    Start(options);
    g_player.abilities = GLYPH_1 | GLYPH_7;
    Send(MSG_GLYPH_DOWN);
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    Send(MSG_BUTTON_DOWN);
    EXPECT_EQ(record->handler, Glyph_StateMain);
    EXPECT_TRUE(Posted_To(player, MsgGlyphCast(7)).empty());
}

TEST_F(GlyphTest, TheCounterShowsTheCostAndTheMana)
{
    g_player.abilities = GLYPH_7;
    Send(MSG_GLYPH_DOWN);
    for (int32_t i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(HudText(), "7/20");

    // Closed: the counter slides away and shows nothing.
    Send(MSG_GLYPH_DOWN);
    for (int32_t i = 0; i < 30; ++i)
        Frame();
    EXPECT_EQ(HudText(), "");
    // A collected item shows it for a while, with the mana alone.
    Glyph_ShowCounter();
    EXPECT_EQ(HudText(), "20");
}

TEST_F(GlyphTest, APickupAddsAPieceToTheWheelAndAFullSetStartsAgain)
{
    Glyph_SetPieceCount(9);
    EXPECT_EQ(g_glyphHud.pieces, 4);
    EXPECT_EQ(g_glyphHud.total, 9);
    Instance* item = Target(0, 0, 3000);
    Glyph_StartPickup(item);
    EXPECT_NE(item->flags & 0x20, 0u); // killed
    EXPECT_EQ(g_glyphHud.pickupState, 1);
    EXPECT_EQ(g_glyphHud.piece.z, 3000);
    std::vector<int32_t> states = {1};
    for (int32_t i = 0; i < 400 && g_glyphHud.pickupState != 0; ++i) {
        Glyph_DrawHud();
        FxScene_ClearFrame(scene);
        if (g_glyphHud.pickupState != states.back())
            states.push_back(g_glyphHud.pickupState);
    }
    // With pieces already on the wheel it turns first; the piece may land as the turn ends.
    EXPECT_TRUE(std::is_sorted(states.begin(), states.end() - 1)) << testing::PrintToString(states);
    for (int32_t state : {2, 4, 5, 6})
        EXPECT_NE(std::find(states.begin(), states.end(), state), states.end()) << state;
    EXPECT_EQ(states.back(), 0);
    EXPECT_EQ(g_glyphHud.total, 10);
    Glyph_DrawHud(); // at rest a full set is emptied
    EXPECT_EQ(g_glyphHud.pieces, 0);
    EXPECT_EQ(g_glyphHud.wheelLevel, -1000);

    // The pause brings the wheel in and takes it out again.
    scene.tracker->gameMode = GAME_MODE_PAUSE;
    for (int32_t i = 0; i < 100 && g_glyphHud.pickupState != 11; ++i)
        Glyph_DrawHud();
    EXPECT_EQ(g_glyphHud.pickupState, 11);
    EXPECT_EQ(g_glyphHud.wheelLevel, 0);
    // Shown, the wheel's five pieces are drawn (one triangle each); at rest, off the screen, none.
    FxScene_ClearFrame(scene);
    const uint32_t empty = scene.pool->next.address;
    Glyph_DrawHud();
    const uint32_t shown = scene.pool->next.address - empty;
    scene.tracker->gameMode = GAME_MODE_PLAY;
    Glyph_DrawHud();
    EXPECT_EQ(g_glyphHud.pickupState, 12);
    for (int32_t i = 0; i < 100 && g_glyphHud.pickupState != 0; ++i)
        Glyph_DrawHud();
    EXPECT_EQ(g_glyphHud.pickupState, 0);
    FxScene_ClearFrame(scene);
    Glyph_DrawHud();
    EXPECT_EQ(shown - (scene.pool->next.address - empty), 5u * 40);
}

} // namespace
