/*
 * Matches the buttons pressed during pause against fixed sequences and applies the effect of each
 * one completed. Cheat_Process filters the frame's presses, then offers the press that counts to
 * every row; a row keeps its own progress, so sequences with a common start advance side by side.
 * CHEATS and SEQUENCES are parallel tables: the row at an index unlocks the effect at the same
 * index. Effects go through the player, the blade and the debug menu's level values, so cheats and
 * menu work on the same numbers.
 */
#include "game/main/cheats.h"

#include "characters/player/blade.h"
#include "characters/player/player.h"
#include "game/main/debug_menu.h"
#include "engine/core/gamepad.h"
#include "engine/sound/sound.h"

#include <algorithm>
#include <array>

namespace {

constexpr uint32_t SHOULDER_BUTTONS = BUTTON_L1 | BUTTON_R1;
constexpr int32_t CONFIRM_SOUND = 21;

// The engine pad bit of each CheatButton.
constexpr uint32_t BUTTON_MASKS[] = {BUTTON_UP,       BUTTON_DOWN,   BUTTON_LEFT,   BUTTON_RIGHT,
                                     BUTTON_TRIANGLE, BUTTON_SQUARE, BUTTON_CIRCLE, BUTTON_CROSS};

enum CheatEffect : uint8_t {
    ABILITIES, // bits into the player's ability word
    IMBUE,     // bits into the blade's imbue word
    GLYPHS,    // bits into the player's glyph word
    MANA_LEVEL_6,
    FILL_HEALTH_AND_MANA,
    HEALTH_LEVEL_UP,
    HEALTH_LEVEL_4,
    FILL_MANA,
    HURT,
};

// The bits are read only by the three word effects, which OR them in; the other effects leave them
// 0.
struct Cheat {
    CheatEffect effect;
    uint32_t bits;
};

constexpr Cheat CHEATS[CHEAT_COUNT] = {
    {ABILITIES, 0xF},    {ABILITIES, 0x5F},  {ABILITIES, 0x8000}, {IMBUE, 0x10000},          {ABILITIES, 0x3F},
    {IMBUE, 0x1000},     {GLYPHS, 0x800000}, {MANA_LEVEL_6, 0},   {ABILITIES, 0x1},          {ABILITIES, 0x1F},
    {GLYPHS, 0x80000},   {GLYPHS, 0x100000}, {GLYPHS, 0x400000},  {FILL_HEALTH_AND_MANA, 0}, {HEALTH_LEVEL_UP, 0},
    {HEALTH_LEVEL_4, 0}, {FILL_MANA, 0},     {ABILITIES, 0x3},    {ABILITIES, 0x7},          {HURT, 0},
    {IMBUE, 0x8000},     {GLYPHS, 0x40000},  {GLYPHS, 0x200000},
};

// Unused places stay 0, which is also CHEAT_UP, so length alone tells where a row ends. As
// SEQUENCES is constexpr, a row of more than CHEAT_MAX_PRESSES buttons fails to compile.
constexpr CheatRow Row(std::initializer_list<CheatButton> buttons)
{
    CheatRow row{};
    for (CheatButton button : buttons)
        row.buttons[row.length++] = button;
    return row;
}

// The sequences; README.md lists them for players. Rows 0 and 1 share their first eight presses.
constexpr std::array<CheatRow, CHEAT_COUNT> SEQUENCES = {
    Row({CHEAT_UP, CHEAT_UP, CHEAT_DOWN, CHEAT_DOWN, CHEAT_LEFT, CHEAT_RIGHT, CHEAT_LEFT, CHEAT_RIGHT}),
    Row({CHEAT_UP, CHEAT_UP, CHEAT_DOWN, CHEAT_DOWN, CHEAT_LEFT, CHEAT_RIGHT, CHEAT_LEFT, CHEAT_RIGHT, CHEAT_CROSS}),
    Row({CHEAT_CIRCLE, CHEAT_CIRCLE, CHEAT_SQUARE, CHEAT_SQUARE, CHEAT_TRIANGLE, CHEAT_CROSS}),
    Row({CHEAT_SQUARE, CHEAT_CIRCLE, CHEAT_SQUARE, CHEAT_CIRCLE, CHEAT_UP, CHEAT_DOWN}),
    Row({CHEAT_TRIANGLE, CHEAT_TRIANGLE, CHEAT_CROSS, CHEAT_CROSS, CHEAT_LEFT, CHEAT_RIGHT, CHEAT_UP, CHEAT_DOWN}),
    Row({CHEAT_SQUARE, CHEAT_SQUARE, CHEAT_CIRCLE, CHEAT_CIRCLE, CHEAT_DOWN, CHEAT_UP}),
    Row({CHEAT_LEFT, CHEAT_CIRCLE, CHEAT_RIGHT, CHEAT_CIRCLE, CHEAT_UP, CHEAT_TRIANGLE}),
    Row({CHEAT_TRIANGLE, CHEAT_UP, CHEAT_TRIANGLE, CHEAT_UP, CHEAT_TRIANGLE, CHEAT_UP}),
    Row({CHEAT_RIGHT, CHEAT_RIGHT, CHEAT_LEFT, CHEAT_LEFT, CHEAT_CROSS, CHEAT_CROSS}),
    Row({CHEAT_DOWN, CHEAT_DOWN, CHEAT_UP, CHEAT_UP, CHEAT_CROSS, CHEAT_SQUARE}),
    Row({CHEAT_LEFT, CHEAT_SQUARE, CHEAT_RIGHT, CHEAT_SQUARE, CHEAT_UP, CHEAT_TRIANGLE}),
    Row({CHEAT_UP, CHEAT_CIRCLE, CHEAT_DOWN, CHEAT_CIRCLE, CHEAT_LEFT, CHEAT_SQUARE}),
    Row({CHEAT_DOWN, CHEAT_CROSS, CHEAT_UP, CHEAT_TRIANGLE, CHEAT_DOWN, CHEAT_CROSS}),
    Row({CHEAT_CIRCLE, CHEAT_UP, CHEAT_CIRCLE, CHEAT_DOWN, CHEAT_CIRCLE, CHEAT_LEFT, CHEAT_CIRCLE, CHEAT_RIGHT}),
    Row({CHEAT_UP, CHEAT_TRIANGLE, CHEAT_UP, CHEAT_TRIANGLE, CHEAT_RIGHT, CHEAT_CIRCLE}),
    Row({CHEAT_TRIANGLE, CHEAT_TRIANGLE, CHEAT_TRIANGLE, CHEAT_TRIANGLE, CHEAT_UP, CHEAT_UP}),
    Row({CHEAT_SQUARE, CHEAT_UP, CHEAT_SQUARE, CHEAT_DOWN, CHEAT_SQUARE, CHEAT_LEFT}),
    Row({CHEAT_RIGHT, CHEAT_LEFT, CHEAT_RIGHT, CHEAT_LEFT, CHEAT_CROSS, CHEAT_TRIANGLE}),
    Row({CHEAT_LEFT, CHEAT_RIGHT, CHEAT_LEFT, CHEAT_RIGHT, CHEAT_CROSS, CHEAT_TRIANGLE, CHEAT_CIRCLE}),
    Row({CHEAT_CROSS, CHEAT_CROSS, CHEAT_CROSS, CHEAT_SQUARE, CHEAT_SQUARE, CHEAT_SQUARE}),
    Row({CHEAT_CIRCLE, CHEAT_SQUARE, CHEAT_CIRCLE, CHEAT_SQUARE, CHEAT_RIGHT, CHEAT_LEFT}),
    Row({CHEAT_RIGHT, CHEAT_CROSS, CHEAT_LEFT, CHEAT_TRIANGLE, CHEAT_RIGHT, CHEAT_CROSS}),
    Row({CHEAT_DOWN, CHEAT_SQUARE, CHEAT_UP, CHEAT_CIRCLE, CHEAT_DOWN, CHEAT_SQUARE}),
};

struct CheatState {
    // A writable copy of the table, because each row's progress lives beside its buttons.
    std::array<CheatRow, CHEAT_COUNT> rows = SEQUENCES;
    uint32_t previousPresses = 0;
};

CheatState s_cheats;

// The word effects only add bits, so entering such a cheat again changes nothing.
void Apply(GameTracker* tracker, const Cheat& cheat)
{
    DebugPlayerLevels* levels = Debug_GetPlayerLevels();
    switch (cheat.effect) {
    case ABILITIES:
        Player_AbilityWord() |= cheat.bits;
        break;
    case IMBUE:
        Blade_ImbueWord() |= cheat.bits;
        break;
    case GLYPHS:
        Player_GlyphWord() |= cheat.bits;
        break;
    case MANA_LEVEL_6:
        levels->mana = 6;
        Debug_SetManaLevel(&levels->mana);
        break;
    case FILL_HEALTH_AND_MANA:
        // Debug_FillHealth uses neither argument, so no menu item is needed.
        Debug_FillHealth(tracker, nullptr);
        break;
    case HEALTH_LEVEL_UP:
        // Counts from the debug menu's level and stops at 4: 3 becomes 4, and 4 stays 4.
        levels->health = std::min(levels->health + 1, 4);
        Debug_SetHealthLevel(&levels->health);
        break;
    case HEALTH_LEVEL_4:
        levels->health = 4;
        Debug_SetHealthLevel(&levels->health);
        break;
    case FILL_MANA:
        Player_RefillMana();
        break;
    case HURT:
        Player_DebugHurt();
        break;
    }
}

} // namespace

void Cheat_Process(GameTracker* tracker, uint32_t held, uint32_t pressed)
{
    // Each button counts only after the one before was released, and only with a shoulder held.
    const bool counts = s_cheats.previousPresses == 0 && pressed != 0 && (held & SHOULDER_BUTTONS) != 0;
    // Stored before the early return, so that presses that do not count still block the next
    // frame's. A press that is dropped here leaves the rows' progress alone.
    s_cheats.previousPresses = pressed;
    if (!counts)
        return;
    bool applied = false;
    for (int32_t i = 0; i < CHEAT_COUNT; ++i) {
        CheatRow& row = s_cheats.rows[i];
        // progress is below length here, since a finished row goes back to 0 at once.
        const uint32_t mask = BUTTON_MASKS[row.buttons[row.progress]];
        const bool matches = (pressed & mask) != 0 && (held & ~(mask | SHOULDER_BUTTONS)) == 0;
        // A wrong press is not tried again as the row's first. Row 0 begins up, up, down: a third
        // up drops it from 2 to 0, and only a fourth makes it 1.
        row.progress = matches ? uint16_t(row.progress + 1) : 0;
        if (row.progress == row.length) {
            row.progress = 0;
            // The eighth press completes row 0 while row 1 stands at 8; a cross then completes row
            // 1 as well.
            Apply(tracker, CHEATS[i]);
            applied = true;
        }
    }
    // One sound for the press, however many rows it finished.
    if (applied)
        Sound_Play(CONFIRM_SOUND, 80, 64, 0);
}

const CheatRow& Cheat_Row(int32_t row)
{
    // The reference is to the live row, so its progress changes with later presses.
    return s_cheats.rows[row];
}

void Cheat_Reset()
{
    s_cheats = CheatState{};
}
