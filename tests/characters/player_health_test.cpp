#include "characters/player/character_anim.h"
#include "characters/player/player.h"
#include "characters/player/player_health.h"
#include "characters/player/player_states.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/level/message_ids.h"
#include "tests/support/character_test.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

constexpr int32_t COOLDOWN_UNIT = 0x1E000;

std::vector<std::pair<uint32_t, uint32_t>> s_bladeMessages; // {id, data} the blade took
uint32_t s_bladeGlowAnswer;                                 // its query 40

uint32_t BladeMessage(Instance*, uint32_t id, uint32_t data)
{
    s_bladeMessages.push_back({id, data});
    if (id == MSG_BLADE_ON)
        s_bladeGlowAnswer = 3;
    if (id == MSG_BLADE_OFF)
        s_bladeGlowAnswer = 0;
    return 0;
}

uint32_t BladeQuery(Instance*, uint32_t code)
{
    return code == 1 ? 0x20000 : code == 40 ? s_bladeGlowAnswer : 0;
}

class PlayerHealthTest : public CharacterFixture {
protected:
    // Material drain 100 and spectral recovery 200 a 30 Hz frame; cooldowns of 2 and 3.
    static PlayerObjectOptions Rates(int16_t materialRate = -100)
    {
        PlayerObjectOptions options;
        options.materialRate = materialRate;
        options.spectralRate = 200;
        options.damageCooldown = 2;
        options.shiftCooldown = 3;
        return options;
    }
    void Born(int16_t worldPlane = TRACKER_PLANE_MATERIAL, const PlayerObjectOptions& options = Rates())
    {
        player = BornPlayer(worldPlane, "city1", options);
        ASSERT_NE(player, nullptr);
        tracker = Game_GetTracker();
        tracker->frameTimeMultiplier = 4096;
        tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
        tracker->flags4 = 0;
        s_bladeMessages.clear();
        s_bladeGlowAnswer = 0;
    }
    void TearDown() override
    {
        CharacterFixture::TearDown();
        Game_GetTracker()->currentLevel = nullptr;
    }
    Instance* Blade()
    {
        Instance* blade = PlaceProp(0, 0, 0);
        blade->messageHook = FunctionWordOf(BladeMessage);
        blade->queryHook = FunctionWordOf(BladeQuery);
        return blade;
    }
    bool BladeTook(uint32_t id)
    {
        for (auto [taken, data] : s_bladeMessages)
            if (taken == id)
                return true;
        return false;
    }

    GameTracker* tracker = nullptr;
};

TEST_F(PlayerHealthTest, DamageTakesTwentyThousandAHitAndTheCooldownShieldsTheNext)
{
    Born();
    ASSERT_EQ(g_player.health, 200000);
    Player_Damage(4096);
    EXPECT_EQ(g_player.health, 180000);
    EXPECT_EQ(g_player.pulseTimer, -20000);
    EXPECT_EQ(g_player.damageCooldown, 2 * COOLDOWN_UNIT);
    Player_Damage(4096);
    EXPECT_EQ(g_player.health, 180000);

    // Half a hit; and nothing while the health rules are suspended or below the spectral floor.
    struct Case {
        int32_t plane, health;
        uint32_t probe;
        int32_t after;
    };
    const Case cases[] = {
        {PLAYER_PLANE_MATERIAL, 150000, 0, 140000},
        {PLAYER_PLANE_MATERIAL, 150000, PROBE_NO_HEALTH, 150000},
        {PLAYER_PLANE_SPECTRAL, 526, 0, 526 - 10000},
        {PLAYER_PLANE_SPECTRAL, 525, 0, 525},
    };
    for (const Case& c : cases) {
        g_player.plane = c.plane;
        g_player.health = c.health;
        g_player.damageCooldown = 0;
        g_playerStatics.probeWord = c.probe;
        Player_Damage(2048);
        EXPECT_EQ(g_player.health, c.after) << c.health << " " << c.probe;
    }
}

TEST_F(PlayerHealthTest, MaterialDamageSheathesTheBladeAndTurnsItMaterial)
{
    Born();
    g_player.abilities |= ABILITY_BLADE;
    Player_AttachBlade(player, Blade());
    EXPECT_EQ(g_player.abilities & 0xC08, 0xC08u);
    EXPECT_EQ(g_player.bladeType, 2);
    EXPECT_EQ(g_playerWords.bladeTypeRequest, 0x800u);
    ASSERT_TRUE(Player_BladeOn(player));
    EXPECT_EQ(g_player.heldKind, 4096);
    s_bladeMessages.clear();
    Player_Damage(4096);
    EXPECT_TRUE(BladeTook(MSG_BLADE_OFF));
    EXPECT_EQ(g_player.heldKind, 0);
    // Below full material health the blade stays sheathed.
    EXPECT_FALSE(Player_BladeOn(player));
}

// Hiding always reaches the blade; showing it only when nothing else is in the hands; without a
// blade neither posts anything.
TEST_F(PlayerHealthTest, TheBladeIsHiddenAlwaysAndShownOnlyWithEmptyHands)
{
    Born();
    g_player.abilities |= ABILITY_BLADE;
    Player_AttachBlade(player, Blade());
    Instance* item = PlaceProp(0, 0, 0);
    const struct {
        const char* name;
        bool holding;
        void (*call)(Instance*);
        uint32_t id;
        bool posted;
    } cases[] = {{"hide", false, Player_BladeHide, MSG_BLADE_HIDE, true},
                 {"hide while holding", true, Player_BladeHide, MSG_BLADE_HIDE, true},
                 {"show", false, Player_BladeShow, MSG_BLADE_SHOW, true},
                 {"show while holding", true, Player_BladeShow, MSG_BLADE_SHOW, false}};
    for (const auto& c : cases) {
        if (c.holding && !item->parent)
            Instance_AttachToParent(item, player, 0);
        else if (!c.holding && item->parent)
            Instance_DetachFromParent(item);
        s_bladeMessages.clear();
        c.call(player);
        EXPECT_EQ(BladeTook(c.id), c.posted) << c.name;
        EXPECT_EQ(s_bladeMessages.size(), c.posted ? 1u : 0u) << c.name;
    }
    g_player.blade = nullptr;
    s_bladeMessages.clear();
    Player_BladeHide(player);
    Player_BladeShow(player);
    EXPECT_TRUE(s_bladeMessages.empty());
}

TEST_F(PlayerHealthTest, MaterialHealthBelowOneHundredThousandShiftsToTheSpectralPlane)
{
    // No drain, so that the health stands where the case puts it.
    Born(TRACKER_PLANE_MATERIAL, Rates(0));
    for (int32_t health : {100000, 99999}) {
        g_player.plane = PLAYER_PLANE_MATERIAL;
        g_player.health = health;
        g_player.damageCooldown = 0;
        tracker->plane = TRACKER_PLANE_MATERIAL;
        tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
        Player_HealthProcess(player);
        SCOPED_TRACE(health);
        if (health == 100000) {
            EXPECT_EQ(g_player.plane, PLAYER_PLANE_MATERIAL);
            EXPECT_EQ(g_player.health, 100000);
        } else {
            EXPECT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
            EXPECT_EQ(g_player.health, PLAYER_HEALTH_SHIFTED);
            EXPECT_EQ(g_player.damageCooldown, 3 * COOLDOWN_UNIT);
            EXPECT_EQ(tracker->shiftProgress, 0); // the realm shift started
            EXPECT_NE(player->flags2 & INSTANCE2_SPECTRAL, 0u);
        }
    }
}

TEST_F(PlayerHealthTest, PlaneShiftAndBack)
{
    Born();
    // Full material health gives full spectral health; the world's shift starts with it.
    ASSERT_EQ(Player_PlaneShift(player), 1);
    EXPECT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
    EXPECT_EQ(g_player.health, 100000);
    EXPECT_EQ(tracker->shiftProgress, 0);
    // The player is stunned for a moment by its own shift (message 0x40005, deferred).
    bool stunned = false;
    for (const Message& m : g_player.state.section[0].deferred.entries)
        stunned = stunned || m.id == 0x40005;
    EXPECT_TRUE(stunned);

    tracker->plane = TRACKER_PLANE_SPECTRAL;
    tracker->shiftProgress = SHIFT_PROGRESS_IDLE;
    g_player.health = 99999;
    Player_ShiftToMaterial(player);
    EXPECT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
    g_player.health = 100000;
    g_player.pulseTimer = 77;
    ASSERT_EQ(Player_PlaneShift(player), 1);
    EXPECT_EQ(g_player.plane, PLAYER_PLANE_MATERIAL);
    EXPECT_EQ(g_player.health, 200000);
    EXPECT_EQ(g_player.pulseTimer, 0);
    EXPECT_EQ(player->flags2 & INSTANCE2_SPECTRAL, 0u);

    // Below full material health the spectral shift leaves 83334; the shift lock refuses both ways.
    g_player.health = 150000;
    Player_ShiftToSpectral(player);
    EXPECT_EQ(g_player.health, 83334);
    tracker->flags4 |= 0x40000;
    EXPECT_EQ(Player_PlaneShift(player), 0);
    EXPECT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
}

TEST_F(PlayerHealthTest, CanShiftToMaterialByPlaneHealthAndAbilities)
{
    Born();
    struct Case {
        int32_t plane, health;
        uint32_t abilities, contact;
        bool can;
    };
    const Case cases[] = {
        {PLAYER_PLANE_MATERIAL, 150000, 0, 0, true},
        {PLAYER_PLANE_SPECTRAL, 99999, ABILITY_SHIFT_ANY_TIME | ABILITY_SWIM, CONTACT_SHIFT_REQUEST, false},
        {PLAYER_PLANE_SPECTRAL, 100000, 0, 0, false},
        {PLAYER_PLANE_SPECTRAL, 100000, 0, CONTACT_SHIFT_REQUEST, true},
        {PLAYER_PLANE_SPECTRAL, 100000, ABILITY_SHIFT_ANY_TIME | ABILITY_SWIM, 0, true},
        {PLAYER_PLANE_SPECTRAL, 100000, ABILITY_SHIFT_ANY_TIME, CONTACT_SHIFT_REQUEST, false},
    };
    for (const Case& c : cases) {
        g_player.plane = c.plane;
        g_player.health = c.health;
        g_player.abilities = c.abilities;
        g_player.contactFlags = c.contact;
        EXPECT_EQ(Player_CanShiftToMaterial(), c.can) << c.health << " " << c.abilities << " " << c.contact;
    }
}

TEST_F(PlayerHealthTest, SpectralHealthRecoversByFrameTime)
{
    Born(TRACKER_PLANE_SPECTRAL);
    ASSERT_EQ(g_player.plane, PLAYER_PLANE_SPECTRAL);
    struct Case {
        int32_t multiplier, health, after;
    };
    // The rate of 200 is per 30 Hz frame: half of it in a 60 Hz frame; full health is a ceiling.
    const Case cases[] = {{4096, 90000, 90200}, {2048, 90000, 90100}, {4096, 99900, 100100}, {4096, 100100, 100000}};
    for (const Case& c : cases) {
        tracker->frameTimeMultiplier = c.multiplier;
        g_player.health = c.health;
        Player_HealthProcess(player);
        EXPECT_EQ(g_player.health, c.after) << c.multiplier << " " << c.health;
    }
}

TEST_F(PlayerHealthTest, SpectralCollapseAndMaterialDeath)
{
    PlayerObjectOptions options = Rates();
    options.animations = 215;
    Born(TRACKER_PLANE_SPECTRAL, options);
    // 524 falls by the rate, below the collapse floor: the player collapses at 525.
    g_player.health = 524;
    Player_HealthProcess(player);
    EXPECT_EQ(g_player.health, 525);
    EXPECT_EQ(g_playerStatics.probeWord & 0x804000, 0x804000u);
    for (int32_t section = 0; section < 3; ++section)
        EXPECT_EQ(State_CharAnimCurrent(&g_player.state, section), 214) << section;

    // With the scripted pad on there is no collapse; health below 0 is the material death.
    g_player.health = 100;
    Player_HealthProcess(player);
    EXPECT_EQ(g_player.health, 50000);
    EXPECT_NE(tracker->flags4 & 0x80000, 0u);
    EXPECT_NE(g_player.storyFlags & STORY_DIED_ONCE, 0u);
    EXPECT_EQ(tracker->plane, TRACKER_PLANE_SPECTRAL);
}

TEST_F(PlayerHealthTest, DrainsByPlaneAndFrameTime)
{
    Born();
    struct Case {
        int32_t plane, multiplier, cooldown, health, after;
    };
    // 40960 is ten 4096ths: ten times the material rate of -100, or the spectral rate of 200.
    const Case cases[] = {
        {PLAYER_PLANE_MATERIAL, 4096, 0, 150000, 149000}, {PLAYER_PLANE_MATERIAL, 2048, 0, 150000, 149500},
        {PLAYER_PLANE_SPECTRAL, 4096, 0, 90000, 88000},   {PLAYER_PLANE_SPECTRAL, 4096, 5, 90000, 90000},
        {PLAYER_PLANE_SPECTRAL, 4096, 0, 525, 525},
    };
    for (const Case& c : cases) {
        g_player.plane = c.plane;
        g_player.damageCooldown = c.cooldown;
        g_player.health = c.health;
        tracker->frameTimeMultiplier = c.multiplier;
        Player_Message(player, MSG_HEALTH_DRAIN, 40960);
        EXPECT_EQ(g_player.health, c.after) << c.plane << " " << c.multiplier << " " << c.health;
    }
}

TEST_F(PlayerHealthTest, CooldownCountsDownByFrameTimeAndHoldsTheRules)
{
    Born();
    g_player.damageCooldown = 3 * 4096;
    g_player.health = 150000;
    tracker->frameTimeMultiplier = 2048;
    for (int32_t frame = 0; frame < 6; ++frame)
        Player_HealthProcess(player);
    EXPECT_EQ(g_player.damageCooldown, 0);
    EXPECT_EQ(g_player.health, 150000); // no drain while it ran
    Player_HealthProcess(player);
    EXPECT_EQ(g_player.health, 150000 - 50);
}

TEST_F(PlayerHealthTest, TheFrameDrainsMaterialHealthToTheShiftByFrameTime)
{
    // 100550 less 100 a 30 Hz frame: below 100000 on the sixth frame, the twelfth at 60 Hz.
    for (int32_t multiplier : {4096, 2048}) {
        Born();
        tracker->frameTimeMultiplier = multiplier;
        g_player.health = 100550;
        GamePad pad{};
        int32_t frames = 0;
        while (g_player.plane == PLAYER_PLANE_MATERIAL && frames < 30) {
            Player_Process(player, tracker, &pad);
            ++frames;
        }
        EXPECT_EQ(frames, multiplier == 4096 ? 6 : 12) << multiplier;
        EXPECT_EQ(g_player.health, PLAYER_HEALTH_SHIFTED);
        EXPECT_EQ(g_player.damageCooldown, 3 * COOLDOWN_UNIT);
    }
}

TEST_F(PlayerHealthTest, TickTimerPostsItsOvershootAtBothRates)
{
    Born();
    for (int32_t multiplier : {4096, 2048}) {
        tracker->frameTimeMultiplier = multiplier;
        g_player.tickTimer = 2 * 4096 - 100;
        State_QueueClear(&g_player.state.section[0].deferred);
        int32_t frames = 0;
        while (g_player.tickTimer > 0 && frames < 10) {
            Player_Timers(player);
            ++frames;
        }
        EXPECT_EQ(frames, multiplier == 4096 ? 2 : 4);
        const Message* tick = nullptr;
        for (const Message& m : g_player.state.section[0].deferred.entries)
            if (m.id == MSG_PLAYER_TICK)
                tick = &m;
        ASSERT_NE(tick, nullptr);
        EXPECT_EQ(tick->data, 100u);
    }
}

TEST_F(PlayerHealthTest, SoundRampMovesLinearlyAndALostSoundFreesTheSlot)
{
    Born();
    // A slot as a started ramp leaves it: pitch 0 to 400, volume 100 to 0 over four frames.
    Player_StartSoundRamp(player, 1, 51, 0, 400, 100, 0, 4 * 4096, 3500);
    PlayerSoundSlot& slot = g_player.soundSlots[1];
    EXPECT_EQ(slot.elapsed, 0);
    slot.handle = 0x1234; // a sound the engine no longer plays
    EXPECT_EQ(Player_StepSoundRamp(1), 75);
    EXPECT_EQ(slot.handle, 0u);
    EXPECT_EQ(Player_StepSoundRamp(1), 0);
    // A one-shot forgets its handle at once; a ramp row past the table is ignored.
    Player_StartSoundRamp(player, 0, 8, -260, -260, 90, 90, 0, 3500);
    EXPECT_EQ(g_player.soundSlots[0].handle, 0u);
    const PlayerRecord before = g_player;
    Player_StartRampRow(4);
    Player_StartRampRow(-1);
    EXPECT_EQ(g_player.fadeFlags, before.fadeFlags);
}

TEST_F(PlayerHealthTest, MusicStatusFollowsTheLevelAndThePlayer)
{
    Born();
    static Level s_level;
    tracker->currentLevel = &s_level;
    struct Case {
        uint32_t levelFlags;
        uint16_t timeOfDay;
        uint32_t mode, contact;
        uint32_t bits; // status bits 5-14 and the intensity
    };
    const Case cases[] = {
        {0, 1200, 0, 0, 1u << 0},
        {0x2, 1200, 0, 0, (1u << 6) | (1u << 7) | (1u << 0)},
        {0x2, 2200, 0, 0, (1u << 6) | (1u << 8) | (1u << 0)},
        {0x2 | 0x40, 2200, 0, 0, (1u << 6) | (1u << 7) | (1u << 0)},
        {0x4 | 0x8, 1200, 0, 0, 1u << 2},
        {0x4, 1200, 0x40000, 0, (1u << 5) | (1u << 1)},
        {0x20, 1200, 0, CONTACT_ENEMY_NEAR, 1u << 2},
        {0x20 | 0x4000, 1200, 0x2000000, 0, (1u << 14) | (1u << 3)},
        {0x20, 1200, 0, 0, 1u << 4},
    };
    for (const Case& c : cases) {
        s_level.flags = c.levelFlags;
        tracker->timeOfDay = c.timeOfDay;
        g_player.mode = c.mode;
        g_player.contactFlags = c.contact;
        Player_UpdateMusicStatus();
        EXPECT_EQ(g_player.statusBits, c.bits) << std::hex << c.levelFlags << " " << c.mode;
    }
    g_player.plane = PLAYER_PLANE_SPECTRAL;
    Player_UpdateMusicStatus();
    EXPECT_NE(g_player.statusBits & (1u << 12), 0u);
    Player_SetStatusBit(40, 1); // past the word: ignored
}

TEST_F(PlayerHealthTest, BladeUpkeepFollowsTheAbilityAndTheTypeRequest)
{
    Born();
    g_player.abilities = ABILITY_BLADE;
    Instance* blade = Blade();
    Player_AttachBlade(player, blade);
    // A request for the fire type besides the material one: the current type's bit goes.
    g_playerWords.bladeTypeRequest = 0x800 | 0x8000;
    s_bladeMessages.clear();
    Player_BladeUpkeep(player);
    EXPECT_EQ(g_playerWords.bladeTypeRequest, 0x8000u);
    EXPECT_EQ(g_player.bladeType, 6);
    ASSERT_FALSE(s_bladeMessages.empty());
    EXPECT_EQ(s_bladeMessages.back(), (std::pair<uint32_t, uint32_t>{MSG_BLADE_TYPE, 6}));
    // Without the ability the blade goes.
    g_player.abilities = 0;
    Player_BladeUpkeep(player);
    EXPECT_EQ(g_player.blade, nullptr);
    EXPECT_EQ(g_player.bladeType, 0);
    EXPECT_EQ(g_playerWords.bladeTypeRequest, 0u);
    EXPECT_NE(blade->flags & INSTANCE_DEAD, 0u);
    EXPECT_EQ(g_player.heldKind, 0);
    // With no blade to remove, what the hands carry stays theirs.
    g_player.heldKind = 1;
    Player_BladeUpkeep(player);
    EXPECT_EQ(g_player.heldKind, 1);
}

// The request word's highest type bit chooses the blade, the restored Spirit and Sound types (7
// and 8, which the cut content asks for by bits 0x10000 and 0x20000) as much as the others.
TEST_F(PlayerHealthTest, BladeUpkeepGivesEveryRequestedTypeUpToTheEighth)
{
    struct Case {
        uint32_t request;
        int32_t type;
    };
    for (const Case c : {Case{0x400, 1}, Case{0x8000, 6}, Case{0x10000, 7}, Case{0x20000, 8}, Case{0x20000 | 0x1000, 8},
                         Case{0x40000, 0}}) {
        SCOPED_TRACE(c.request);
        EXPECT_EQ(Player_BladeTypeOfMask(c.request), c.type);
        if (c.type < 7)
            continue;
        Born();
        g_player.abilities = ABILITY_BLADE;
        Player_AttachBlade(player, Blade());
        g_playerWords.bladeTypeRequest = c.request;
        s_bladeMessages.clear();
        Player_BladeUpkeep(player);
        EXPECT_EQ(g_player.bladeType, c.type);
        ASSERT_FALSE(s_bladeMessages.empty());
        EXPECT_EQ(s_bladeMessages.back(), (std::pair<uint32_t, uint32_t>{MSG_BLADE_TYPE, uint32_t(c.type)}));
    }
}

// An ability grant chooses the blade's type by its blade-type bits only: the force glyph's bit
// (just above them) with a type's bit, or alone, chooses no type of its own.
TEST_F(PlayerHealthTest, AnAbilityGrantChoosesTheBladeTypeByItsBladeTypeBitsOnly)
{
    constexpr uint32_t FORCE_GLYPH = 0x40000;
    for (const auto& [grant, type] : {std::pair{0x800u | FORCE_GLYPH, 2}, std::pair{0x8000u, 6}}) {
        SCOPED_TRACE(grant);
        Born();
        g_player.abilities = ABILITY_BLADE;
        Player_AttachBlade(player, Blade());
        Player_Message(player, MSG_ABILITY_GAIN, grant);
        EXPECT_EQ(g_player.bladeType, type);
    }
}

} // namespace
