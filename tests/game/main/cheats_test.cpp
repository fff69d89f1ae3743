/*
 * Plays button sequences into the cheat code one frame at a time and checks what they unlock. A
 * sequence is read from its row, turned into press and release frames and handed to Cheat_Process,
 * which moves the rows' progress on. The outcome is read back from the ability, imbue and glyph
 * words, the debug levels and the sound engine's command ring. All of these outlast a single
 * sequence, so they have to be cleared before a result can be put down to one row.
 */
#include "game/main/cheats.h"

#include "characters/player/blade.h"
#include "characters/player/player.h"
#include "game/main/debug_menu.h"
#include "engine/core/gamepad.h"
#include "engine/core/game_tracker.h"
#include "tests/engine/sound/seq_fixture.h"

namespace {

// Indexed by the button numbers stored in a row, so the order here must match them.
constexpr uint32_t MASKS[] = {BUTTON_UP,       BUTTON_DOWN,   BUTTON_LEFT,   BUTTON_RIGHT,
                              BUTTON_TRIANGLE, BUTTON_SQUARE, BUTTON_CIRCLE, BUTTON_CROSS};

class Cheats : public SeqTest {
protected:
    void SetUp() override
    {
        SeqTest::SetUp();
        Game_GetTracker()->effectsOn = 1;
        ForgetCheats();
    }
    // Clears the progress of the rows as well as what they gave. Bits are only ever added, so
    // leftovers would hide a row that does nothing.
    static void ForgetCheats()
    {
        Cheat_Reset();
        Player_AbilityWord() = Player_GlyphWord() = Blade_ImbueWord() = 0;
        *Debug_GetPlayerLevels() = {};
    }
    // One frame of pad 0.
    void Frame(uint32_t held, uint32_t pressed) { Cheat_Process(Game_GetTracker(), held, pressed); }
    // A press and its release, with `hold` held throughout.
    void Press(uint32_t mask, uint32_t hold = BUTTON_L1)
    {
        Frame(hold | mask, mask);
        // The release frame is needed: a second press that follows without one is not counted. The
        // shoulder button stays down through both frames.
        Frame(hold, 0);
    }
    void Enter(int32_t row, uint32_t hold = BUTTON_L1)
    {
        const CheatRow& r = Cheat_Row(row);
        const int32_t length = r.length;
        uint8_t buttons[CHEAT_MAX_PRESSES];
        // The presses are copied out first, so what is entered does not depend on anything
        // Cheat_Process changes in the row meanwhile.
        std::copy(r.buttons, r.buttons + length, buttons);
        for (int32_t i = 0; i < length; ++i)
            Press(MASKS[buttons[i]], hold);
    }
    // The sounds asked for since the engine started.
    std::vector<SoundCommand> Played() const
    {
        std::vector<SoundCommand> played;
        // Reads from the start of the ring, which holds only while a test has not filled it and
        // gone round.
        for (int32_t i = 0; i < e->ringWrite; ++i)
            if (e->ring[i].command == SEQ_CMD_PLAY)
                played.push_back(e->ring[i]);
        return played;
    }
};

TEST_F(Cheats, EachRowGivesItsEffect)
{
    struct Case {
        int32_t row;
        uint32_t abilities, imbue, glyphs;
        int32_t healthLevel, manaLevel;
    };
    // The levels stand at 1 after a reset. Rows 13, 16 and 19 are expected to change none of the
    // five values.
    const Case cases[] = {
        {0, 0xF, 0, 0, 1, 1},       {1, 0x5F, 0, 0, 1, 1},     {2, 0x8000, 0, 0, 1, 1},    {3, 0, 0x10000, 0, 1, 1},
        {4, 0x3F, 0, 0, 1, 1},      {5, 0, 0x1000, 0, 1, 1},   {6, 0, 0, 0x800000, 1, 1},  {7, 0, 0, 0, 1, 6},
        {8, 0x1, 0, 0, 1, 1},       {9, 0x1F, 0, 0, 1, 1},     {10, 0, 0, 0x80000, 1, 1},  {11, 0, 0, 0x100000, 1, 1},
        {12, 0, 0, 0x400000, 1, 1}, {13, 0, 0, 0, 1, 1},       {14, 0, 0, 0, 2, 1},        {15, 0, 0, 0, 4, 1},
        {16, 0, 0, 0, 1, 1},        {17, 0x3, 0, 0, 1, 1},     {18, 0x7, 0, 0, 1, 1},      {19, 0, 0, 0, 1, 1},
        {20, 0, 0x8000, 0, 1, 1},   {21, 0, 0, 0x40000, 1, 1}, {22, 0, 0, 0x200000, 1, 1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.row);
        ForgetCheats();
        // Odd rows are entered with R1 and even ones with L1, so both shoulder buttons are
        // covered.
        Enter(c.row, c.row % 2 ? BUTTON_R1 : BUTTON_L1);
        // Row 1 extends row 0, so entering it also completes row 0.
        EXPECT_EQ(Player_AbilityWord(), c.row == 1 ? 0x5Fu | 0xFu : c.abilities);
        EXPECT_EQ(Blade_ImbueWord(), c.imbue);
        EXPECT_EQ(Player_GlyphWord(), c.glyphs);
        EXPECT_EQ(Debug_GetPlayerLevels()->health, c.healthLevel);
        EXPECT_EQ(Debug_GetPlayerLevels()->mana, c.manaLevel);
    }
}

TEST_F(Cheats, ACompletedSequencePlaysTheConfirmationOnce)
{
    Enter(19);
    Press(BUTTON_UP); // a wrong start plays nothing
    const std::vector<SoundCommand> played = Played();
    ASSERT_EQ(played.size(), 1u);
    EXPECT_EQ(played[0].handle & 0xFFFF, 21);
    EXPECT_EQ(played[0].volume, 80);
    EXPECT_EQ(played[0].pan, 64);
}

TEST_F(Cheats, BitsAreOnlySetAndTheHealthLevelStopsAtFour)
{
    // A bit that neither row sets, to show that it survives; rows 8 and 17 then add 0x1 and 0x3.
    Player_AbilityWord() = 0x80000000;
    Enter(8);
    Enter(17);
    EXPECT_EQ(Player_AbilityWord(), 0x80000003u);
    // From level 1, three entries reach 4 and the last two must leave it there.
    for (int i = 0; i < 5; ++i)
        Enter(14);
    EXPECT_EQ(Debug_GetPlayerLevels()->health, 4);
}

TEST_F(Cheats, PressesThatDoNotCount)
{
    ASSERT_EQ(Cheat_Row(8).length, 6); // right right left left cross cross
    struct Case {
        const char* name;
        std::vector<std::pair<uint32_t, uint32_t>> frames; // held, pressed; right after the fifth press
        bool counted;                                      // a counted wrong press starts the row over
    };
    // Each case starts with cross still down from the fifth press, so it brings its own release
    // frame, except the one that tests a missing release. An ignored press leaves five presses
    // standing, and the last cross completes the row; a counted one loses them, and that cross
    // gives nothing.
    const Case cases[] = {
        {"no shoulder button held", {{BUTTON_L1, 0}, {BUTTON_CROSS, BUTTON_CROSS}}, false},
        {"L2 is not a shoulder button here", {{BUTTON_L1, 0}, {0x400 | BUTTON_CROSS, BUTTON_CROSS}}, false},
        {"no release before the press", {{BUTTON_L1 | BUTTON_CROSS, BUTTON_CROSS}}, false},
        {"a face button held meanwhile",
         {{BUTTON_L1, 0}, {BUTTON_L1 | BUTTON_SQUARE | BUTTON_CROSS, BUTTON_CROSS}},
         true},
        {"two buttons in one frame",
         {{BUTTON_L1, 0}, {BUTTON_L1 | BUTTON_SQUARE | BUTTON_CROSS, BUTTON_SQUARE | BUTTON_CROSS}},
         true},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cheat_Reset();
        Player_AbilityWord() = 0;
        for (uint32_t mask : {BUTTON_RIGHT, BUTTON_RIGHT, BUTTON_LEFT, BUTTON_LEFT})
            Press(mask);
        Frame(BUTTON_L1 | BUTTON_CROSS, BUTTON_CROSS);
        for (const auto& [held, pressed] : c.frames)
            Frame(held, pressed);
        Frame(BUTTON_L1, 0);
        EXPECT_EQ(Player_AbilityWord(), 0u);
        Press(BUTTON_CROSS);
        EXPECT_EQ(Player_AbilityWord(), c.counted ? 0u : 0x1u);
    }
}

TEST_F(Cheats, SequencesSharingAPrefixAdvanceTogether)
{
    // Row 1 goes on after row 0 completes on the same presses.
    const CheatRow& extended = Cheat_Row(1);
    for (int32_t i = 0; i < 8; ++i)
        Press(MASKS[extended.buttons[i]]);
    EXPECT_EQ(Player_AbilityWord(), 0xFu);
    // A completed row goes back to 0, while the longer row keeps its eight presses and needs only
    // the ninth.
    EXPECT_EQ(Cheat_Row(0).progress, 0);
    EXPECT_EQ(Cheat_Row(1).progress, 8);
    Press(BUTTON_CROSS);
    EXPECT_EQ(Player_AbilityWord(), 0x5Fu);
}

} // namespace
