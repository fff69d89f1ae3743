/*
 * Drives the debug menu as a frame loop would: pad words go into the shared game tracker, one
 * debug process step runs, and the tests read back the selection, the edited values or the
 * characters the font buffered. Frame, Select and Enter build on each other, so a test walks to an
 * item by the texts a player would see. Other tests skip the pads and call the drawing, warp,
 * reload or leave functions on tracker fields set by hand. Menus, tracker, stream units and font
 * buffer are shared state, so the fixture resets them before each test, and a test that reads
 * several draws flushes the font in between.
 */
#include "game/main/debug_menu.h"

#include "characters/player/player.h"
#include "game/main/debug.h"
#include "engine/core/font.h"
#include "game/main/game_main.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "extras/cut_content.h"
#include "platform/command_line.h"
#include "platform/api/gpu.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

class DebugMenu : public testing::Test {
protected:
    void SetUp() override
    {
        Test_MapConsoleMemory();
        Mem_Init();
        Stream_ClearUnits();
        tracker = Game_GetTracker();
        *tracker = {};
        // Must follow the zeroing of the tracker, which would drop the pointer again. The VRAM
        // viewer test reads its results from this array.
        tracker->displayEnvs = displays;
        tracker->gameMode = GAME_MODE_MENU;
        // Menus remember their selection, so without the reset a test could start on the row an
        // earlier one left.
        Debug_ResetMenus();
        *Debug_GetVramView() = {0, 0};
        Player_AbilityWord() = 0;
        Debug_OpenMenu(DEBUG_MENU_MAIN);
        // Tests that expect an empty buffer count on this flush and do none of their own.
        Font_Flush();
    }
    // The tracker outlives the fixture but may point at its display array, or at a test's local
    // instance list; zeroing it drops those pointers.
    void TearDown() override
    {
        Stream_ClearUnits();
        *tracker = {};
    }
    // One frame of the debug process with these pad-0 words.
    void Frame(uint32_t pressed, uint32_t held = 0)
    {
        tracker->pads[0].pressed = pressed;
        // A button pressed this frame is also down, so callers name only the extra buttons in
        // held.
        tracker->pads[0].held = held | pressed;
        Debug_Process(tracker);
    }
    // Moves the selection to the item with this text in the current menu.
    void Select(const char* text)
    {
        // The selection wraps, so a text that is not in the menu would keep this loop going for
        // ever; 64 steps bound it. The text is compared before the press, so an item already
        // selected costs no frame.
        for (int32_t guard = 0; guard < 64; ++guard) {
            if (std::string(Debug_MenuItems(Debug_CurrentMenu())[Debug_SelectedIndex()].text) == text)
                return;
            Frame(BUTTON_DOWN);
        }
        // FAIL returns from this helper only. The calling test goes on, so failures reported after
        // this one may merely follow from it.
        FAIL() << "no item " << text;
    }
    void Enter(const char* submenu)
    {
        Select(submenu);
        Frame(BUTTON_CROSS);
    }

    GameTracker* tracker = nullptr;
    DisplayEnv displays[2] = {};
};

// Covers how the bits change; the yes and no texts are checked in
// DrawingShowsTheSelectionAndEachItemsState.
TEST_F(DebugMenu, FlagItemsSetOnLeftClearOnRightAndShowYesOnlyWithEveryBit)
{
    Enter("TALVOR MENU...");
    Enter("Special Abilities...");
    Select("ALL");
    Frame(BUTTON_LEFT);
    EXPECT_EQ(Player_AbilityWord(), 0x3Fu); // six bits at once
    Select("WALL CRAWLING");
    // Clears three bits in one press: 0x3F without 0x0B leaves 0x34.
    Frame(BUTTON_RIGHT);
    EXPECT_EQ(Player_AbilityWord(), 0x34u);
}

TEST_F(DebugMenu, ValueStepsByTheHeldButtonAndStayInRange)
{
    struct Case {
        const char* name;
        uint32_t press, held;
        int32_t start, expect;
    };
    // The shoulder buttons pick the step, and L2 wins when several are held. Results are cut to
    // the range -1 to 11500: 11495 + 10 gives 11500 and 500 - 1000 gives -1.
    const Case cases[] = {
        {"right adds 1", BUTTON_RIGHT, 0, 100, 101},
        {"left subtracts 1", BUTTON_LEFT, 0, 100, 99},
        {"L2 held: 10", BUTTON_RIGHT, 0x400, 100, 110},
        {"R2 held: 100", BUTTON_RIGHT, 0x800, 100, 200},
        {"R1 held: 1000", BUTTON_RIGHT, 0x200, 100, 1100},
        {"L2 beats R2 and R1", BUTTON_RIGHT, 0x400 | 0x800 | 0x200, 100, 110},
        {"stops at the highest", BUTTON_RIGHT, 0x400, 11495, 11500},
        {"stops at the lowest", BUTTON_LEFT, 0x200, 500, -1},
        {"select changes nothing", BUTTON_CROSS, 0x200, 500, 500},
    };
    Enter("FOG MENU...");
    Select("FOG FAR");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // Written straight into the edited value, so no case depends on the result of the one
        // before.
        Debug_GetFogValues()->far = c.start;
        Frame(c.press, c.held);
        EXPECT_EQ(Debug_GetFogValues()->far, c.expect);
    }
}

TEST_F(DebugMenu, UpAndDownWrapOverTheItemsAndSubMenusRememberTheirSelection)
{
    // A reset menu opens on item 0, so one Up wraps to the last row, and the Down after it wraps
    // back.
    Frame(BUTTON_UP);
    EXPECT_EQ(std::string(Debug_MenuItems(DEBUG_MENU_MAIN)[Debug_SelectedIndex()].text), "MUSIC ON");
    Frame(BUTTON_DOWN);
    EXPECT_EQ(Debug_SelectedIndex(), 0);
    Enter("LEVELS");
    EXPECT_EQ(Debug_CurrentMenu(), DEBUG_MENU_LEVELS);
    Enter("Skinner...");
    EXPECT_EQ(Debug_SelectedIndex(), 0);
    Frame(BUTTON_CROSS); // "AREA MENU...": back where LEVELS was left
    EXPECT_EQ(Debug_CurrentMenu(), DEBUG_MENU_LEVELS);
    EXPECT_EQ(std::string(Debug_MenuItems(DEBUG_MENU_LEVELS)[Debug_SelectedIndex()].text), "Skinner...");
    // Leaving through a row of the menu itself also counts: the main menu comes back on LEVELS,
    // the row it was left by.
    Select("MAIN MENU...");
    Frame(BUTTON_CROSS);
    EXPECT_EQ(std::string(Debug_MenuItems(DEBUG_MENU_MAIN)[Debug_SelectedIndex()].text), "LEVELS");
}

TEST_F(DebugMenu, TheCutContentRowShowsOnlyWithTheRestoredContent)
{
    static char program[] = "brenmoriat", uncut[] = "-uncut";
    static char* arguments[] = {program, uncut};
    // One Up reaches the last row only if the menu opens on its first, which is why the loop
    // resets the menus before each call.
    auto lastRow = [&] {
        Debug_OpenMenu(DEBUG_MENU_MAIN);
        Frame(BUTTON_UP);
        return std::string(Debug_MenuItems(DEBUG_MENU_MAIN)[Debug_SelectedIndex()].text);
    };
    // The order matters: the pass with the option comes last and leaves the "Cut Content..." row
    // selected for the Cross press after the loop.
    for (const bool option : {false, true}) {
        SCOPED_TRACE(option);
        Debug_ResetMenus();
        // A count of 1 hides "-uncut" from the reader, although the array still holds it.
        Port_SetArguments(option ? 2 : 1, arguments);
        Uncut_Reset();
        Uncut_Update(tracker);
        Uncut_Update(tracker);
        EXPECT_EQ(lastRow(), option ? "Cut Content..." : "MUSIC ON");
    }
    Frame(BUTTON_CROSS);
    ASSERT_EQ(Debug_CurrentMenu(), DEBUG_MENU_CUT_CONTENT);
    std::vector<std::string> rows;
    // Menus carry no length; a DEBUG_ITEM_END row closes them.
    for (const DebugMenuItem* item = Debug_MenuItems(DEBUG_MENU_CUT_CONTENT); item->type != DEBUG_ITEM_END; ++item)
        rows.push_back(item->text);
    EXPECT_EQ(rows, (std::vector<std::string>{"MAIN MENU...", "Possession", "Soul Glyph", "Sunlight Gravenmark",
                                              "Water Gravenmark", "Stone Gravenmark", "Spirit Gravenmark",
                                              "Sound Gravenmark"}));
    Select("Possession");
    Frame(BUTTON_RIGHT);
    EXPECT_EQ(Uncut_FeatureMask(), UNCUT_EIGHTH_GLYPH);
    Select("Spirit Gravenmark");
    Frame(BUTTON_LEFT);
    EXPECT_EQ(Uncut_VariantRequest(), 0x80u);
    // The fixture does not reset the arguments or the cut content state, so this test has to, or
    // the extra row could show up in later ones.
    Port_SetArguments(0, nullptr);
    Uncut_Reset();
}

TEST_F(DebugMenu, FormatControls)
{
    struct Case {
        const char* controls;
        DebugDrawPosition expect;
    };
    // Controls apply from left to right, starting at (40, 20): "-rel 5 -3" gives (45, 17), while
    // after "-abs 10 10" a "-rel 1 2" counts from there and gives (11, 12).
    const Case cases[] = {
        {"-abs 160 40 -center", {160, 40, true}},
        {"-rel 5 -3", {45, 17, false}},
        {"-abs 10 10 -rel 1 2", {11, 12, false}},
        {"-abs 10 10 -bogus -rel 1 2", {10, 10, false}}, // the rest of the line is ignored
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.controls);
        DebugDrawPosition at{40, 20, false};
        testing::internal::CaptureStdout();
        Debug_ParseFormatLine(c.controls, &at);
        const std::string printed = testing::internal::GetCapturedStdout();
        EXPECT_EQ(at.x, c.expect.x);
        EXPECT_EQ(at.y, c.expect.y);
        EXPECT_EQ(at.centred, c.expect.centred);
        // The message must be the whole output, and the known controls must print nothing.
        EXPECT_EQ(printed, std::strstr(c.controls, "-bogus") ? "unknown format control: -bogus\n" : "");
    }
}

// The characters the font buffered on line y from x on, without the spaces, which take no entry.
std::string BufferedText(int32_t y, int32_t fromX = 0)
{
    // Characters come in the order they were buffered, not sorted by x, and only an exact y
    // counts. With fromX a caller can read the state column alone.
    std::string text;
    for (int32_t i = 0; i < Font_BufferedCount(); ++i) {
        const FontChar* c = Font_Buffered(i);
        if (c->character != '@' && c->y == y && c->x >= fromX)
            text += char(c->character);
    }
    return text;
}

TEST_F(DebugMenu, DrawingShowsTheSelectionAndEachItemsState)
{
    Enter("TALVOR MENU...");
    Enter("Special Abilities...");
    Select("ALL");
    Player_AbilityWord() = 0xF; // four of ALL's six bits, and every bit of FORCE
    // Drops whatever was buffered before, so the rows read below come from this one draw.
    Font_Flush();
    Debug_MenuDraw(tracker, Debug_MenuItems(DEBUG_MENU_SPECIAL_ABILITIES));
    // Items 12 apart from y 20; the state at x + 240; the marker at x - 20.
    EXPECT_EQ(BufferedText(20), "mainmenu...");
    // ALL is the third row, at 20 + 2 x 12 = 44. The text reads back in lower case and without
    // spaces, marker first and state last.
    EXPECT_EQ(BufferedText(44), ">allno");
    // Items start at x 40, so their states start at 40 + 240 = 280.
    EXPECT_EQ(BufferedText(44, 280), "no");
    EXPECT_EQ(BufferedText(80, 280), "yes"); // FORCE 0xF

    // Select looks only in the current menu, so this uses the row of that text inside the special
    // abilities menu to go back up.
    Enter("TALVOR MENU...");
    Enter("HEALTH SYSTEM    ...");
    Debug_GetPlayerLevels()->mana = 5;
    Font_Flush();
    Debug_MenuDraw(tracker, Debug_MenuItems(DEBUG_MENU_HEALTH));
    EXPECT_EQ(BufferedText(56, 280), "5");
}

TEST_F(DebugMenu, ThePlaceholdersCentreTheFrontEndsText)
{
    DebugMenuItem* placeholder = Debug_MenuItems(DEBUG_MENU_PAUSE_PLACEHOLDER);
    // The control text is consumed as a position and not drawn, which is why the buffer stays
    // empty.
    Debug_MenuDraw(tracker, placeholder);
    EXPECT_STREQ(placeholder[0].text, "-abs 160 40 -center");
    EXPECT_EQ(Font_BufferedCount(), 0);
}

TEST_F(DebugMenu, StatisticsOverlay)
{
    InstanceList list{};
    list.liveCount = 4;
    tracker->instanceList = &list;
    tracker->instanceCounter = 9;
    tracker->frameMilliseconds = 33;
    std::strcpy(tracker->areaName, "under1");
    tracker->timeOfDay = 730;

    // Assigned, not added, so each draw below shows the output of one flag alone. The instance
    // part pairs the counter 9 with 5, one more than the live count of 4.
    tracker->debugFlags = DEBUG_SHORT_STATS;
    Debug_DrawStats(tracker);
    EXPECT_EQ(BufferedText(28), "frte31ins9/5"); // "$" homes to (10, 16), "\n" goes one line down
    EXPECT_EQ(BufferedText(40), "focusxyz(0,0,0)");
    EXPECT_EQ(BufferedText(52), "");

    Font_Flush();
    tracker->debugFlags = DEBUG_PRINT_CAMERA_UNIT;
    Debug_DrawStats(tracker);
    EXPECT_EQ(BufferedText(28), "frte31");
    EXPECT_EQ(BufferedText(52), "idlezero");
    // The time is padded to four digits: 730 is shown as 0730.
    EXPECT_EQ(BufferedText(100), "militarytime0730");
    EXPECT_EQ(BufferedText(124), "areadrm=under1");

    Font_Flush();
    tracker->debugFlags = 0;
    Debug_DrawStats(tracker);
    EXPECT_EQ(Font_BufferedCount(), 0);
}

// Every warp item of the LEVELS tree, depth first.
void CollectWarps(DebugMenuId id, std::vector<const DebugMenuItem*>* out, std::vector<DebugMenuId>* seen)
{
    // Submenu rows also lead back to menus above, so a menu already visited ends the recursion;
    // without this check it would never finish.
    for (DebugMenuId s : *seen)
        if (s == id)
            return;
    // Entered before its rows are walked, so that a row below leading back here is stopped.
    seen->push_back(id);
    for (const DebugMenuItem* item = Debug_MenuItems(id); item->type != DEBUG_ITEM_END; ++item) {
        // The action is compared as well as the type, since an action row may run something other
        // than a warp.
        if (item->type == DEBUG_ITEM_ACTION && item->action == Debug_Warp)
            out->push_back(item);
        else if (item->type == DEBUG_ITEM_SUBMENU)
            CollectWarps(item->submenu, out, seen);
    }
}

TEST_F(DebugMenu, TheWarpTreeHoldsEveryAreaWithTheNumberOfItsText)
{
    // In the order of the depth-first walk, as entries are compared by index; moving a row in a
    // menu means moving it here too.
    const std::vector<std::string> expected = {
        "ALUKA 1",   "ALUKA 4",   "ALUKA 6",   "ALUKA 8",   "ALUKA 12",  "ALUKA 19",  "ALUKA 27",  "ALUKA 29",
        "NIGHTA 1",  "NIGHTA 2",  "NIGHTA 4",  "NIGHTB 3",  "NIGHTB 5",  "ORACLE 3",  "ORACLE 5",  "ORACLE 10",
        "ORACLE 13", "ORACLE 15", "ORACLE 17", "ORACLE 18", "ORACLE 22", "Pillars 3", "Pillars 4", "Pillars 9",
        "Tompil 3",  "Cathy 1",   "Cathy 3",   "Cathy 5",   "Cathy 8",   "Cathy 19",  "Cathy 42",  "Cathy 47",
        "Cathy 49",  "Cathy 68",  "OUT 1",     "OUT 4",     "SKINNR 7",  "SKINNR 1",  "SKINNR 9",  "STONE 1",
        "STONE 5",   "STONE 10",  "FILL 1",    "INTVALY 1", "SUNRM 1",   "PISTON 1",  "HTORM 1",   "BOSS 2",
        "TOMB 1",    "CONECTC 1", "Add 1",     "TOWER 1",   "TOWER 7",   "CITY 2",    "CITY 9",    "CITY 14",
        "CLIFF 1",   "UNDER 1",   "Mrlock 1",  "Huba 1",    "Huba 6",    "Huba 10",   "Hubb 1",    "Train 1",
        "Train 7",   "Train 9",   "Fire 3",    "Skinnr 12", "Cathy 54",  "Pillars 2", "Aluka 46",  "Nightb 8",
        "Chrono 2",  "Skinnr 9",  "Cathy 55",  "Pillars 1", "Aluka 6",   "Nightb 3",  "Chrono 1",
    };
    std::vector<const DebugMenuItem*> warps;
    // The main menu counts as visited from the start, which keeps the walk from climbing out of
    // LEVELS into the other menus.
    std::vector<DebugMenuId> seen = {DEBUG_MENU_MAIN};
    CollectWarps(DEBUG_MENU_LEVELS, &warps, &seen);
    // Has to stop the test on a mismatch, because the loop indexes the expected list by the number
    // of warps found.
    ASSERT_EQ(warps.size(), 79u);
    for (size_t i = 0; i < warps.size(); ++i) {
        SCOPED_TRACE(expected[i]);
        EXPECT_EQ(warps[i]->text, expected[i]);
        // The number after the space must equal the item's min: "ALUKA 12" needs 12.
        EXPECT_EQ(warps[i]->min, std::stoi(expected[i].substr(expected[i].find(' ') + 1)));
    }
}

TEST_F(DebugMenu, WarpAndReloadEndTheLevel)
{
    // Built by hand with just the type, text and number; "Cathy 42" has to become the area name
    // "Cathy42", without the space.
    DebugMenuItem warp = {};
    warp.type = DEBUG_ITEM_ACTION;
    warp.text = "Cathy 42";
    warp.min = 42;
    Debug_Warp(tracker, &warp);
    EXPECT_STREQ(tracker->areaName, "Cathy42");
    EXPECT_EQ(tracker->levelDone, GAME_LEVEL_RELOAD);
    EXPECT_EQ(tracker->changePending, 1);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);

    // A change already pending this frame: the reload leaves it alone.
    tracker->levelDone = GAME_LEVEL_CHANGE;
    // Back to the menu mode, so that the play mode checked below can only come from the reload.
    tracker->gameMode = GAME_MODE_MENU;
    Debug_ReloadLevel(tracker, nullptr);
    EXPECT_EQ(tracker->levelDone, GAME_LEVEL_CHANGE);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);

    // With nothing pending the same call does request the reload, replacing the level state left
    // from above.
    tracker->changePending = 0;
    tracker->gameFlags = 0;
    Debug_ReloadLevel(tracker, nullptr);
    EXPECT_EQ(tracker->levelDone, GAME_LEVEL_RELOAD);
    EXPECT_EQ(tracker->changePending, 1);
    EXPECT_EQ(tracker->gameFlags & GAME_FLAG_LEVEL_RESET, GAME_FLAG_LEVEL_RESET);
}

TEST_F(DebugMenu, AnAreaNameThatDoesNotFitIsRefused)
{
    testing::internal::CaptureStdout();
    // Name and number together would take 22 characters. The refusal prints a message and leaves
    // the level state and the pending mark as they were.
    Game_ChangeLevel("averyverylongname", 12345, tracker);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("too long"), std::string::npos);
    EXPECT_EQ(tracker->levelDone, GAME_LEVEL_RUNNING);
    EXPECT_EQ(tracker->changePending, 0);
}

TEST_F(DebugMenu, TheVramViewerStepsOnceBeyondAnEdgeAndShowsOnlyVram)
{
    // In this mode the direction buttons move the view instead of the menu selection.
    tracker->gameMode = GAME_MODE_VRAM_VIEW;
    Frame(BUTTON_LEFT);
    EXPECT_EQ(Debug_GetVramView()->x, -32);
    Frame(BUTTON_LEFT);
    EXPECT_EQ(Debug_GetVramView()->x, -32);
    // The view may stand one step outside at -32, but the displayed area is held at the edge.
    EXPECT_EQ(displays[0].display.x, 0);
    for (int i = 0; i < 12; ++i)
        Frame(BUTTON_DOWN);
    // Below the lowest start line that still fits a 240-line picture, so both environments are
    // held at VRAM_HEIGHT - 240.
    EXPECT_EQ(Debug_GetVramView()->y, 288);
    for (const DisplayEnv& d : displays) {
        EXPECT_EQ(d.display.y, VRAM_HEIGHT - 240);
        EXPECT_EQ(d.display.w, 512);
        EXPECT_EQ(d.display.h, 240);
    }
    Debug_VramViewAreas();
    EXPECT_EQ(displays[0].display.y, 0);
    EXPECT_EQ(displays[1].display.y, 256);
}

TEST_F(DebugMenu, FogIsTakenFromTheUnitEditedAndRestored)
{
    auto* level = static_cast<Level*>(Mem_Alloc(sizeof(Level), MEM_TYPE_LEVEL));
    *level = {};
    StreamUnit* row = &Stream_Units()[0];
    row->unitId = 7;
    row->state = STREAM_LOADED;
    row->level = level;
    // Current and target distances agree, so the expected values do not depend on which of them is
    // read.
    row->fogFar = row->targetFogFar = 9000;
    row->fogNear = row->targetFogNear = 3000;
    // Red is the low byte: 0x10 red, 0x20 green, 0x30 blue.
    row->fogColour = 0x00302010;
    // Selects the row by its unit id, and must be set before the fog menu is entered, as that is
    // when the values are taken.
    tracker->currentUnitId = 7;

    Enter("FOG MENU...");
    EXPECT_EQ(Debug_GetFogValues()->far, 9000);
    EXPECT_EQ(Debug_GetFogValues()->nearValue, 3000);
    EXPECT_EQ(Debug_GetFogValues()->red, 0x10);
    EXPECT_EQ(Debug_GetFogValues()->blue, 0x30);
    Select("FOG RED");
    // L2 makes the step 10: 0x10 + 10 = 0x1A in the low byte. The edit reaches both the row and
    // its level, along with the unchanged distances.
    Frame(BUTTON_RIGHT, 0x400);
    EXPECT_EQ(row->fogColour, 0x0030201Au);
    EXPECT_EQ(level->fogColour, 0x0030201Au);
    EXPECT_EQ(level->fogFar, 9000);
    EXPECT_EQ(level->materialFogNear, 3000);
    // Brings back the colour from before the edit, in the row as well as in the values shown by
    // the menu.
    Select("RESTORE FOG");
    Frame(BUTTON_CROSS);
    EXPECT_EQ(row->fogColour, 0x00302010u);
    EXPECT_EQ(Debug_GetFogValues()->red, 0x10);
}

} // namespace

namespace {

TEST_F(DebugMenu, LeavingRemembersTheSelectionAndTakesTheMusicSwitch)
{
    Select("VIEW VRAM");
    const int32_t selected = Debug_SelectedIndex();
    // Set opposite to the menu's switch, so that the hand-over on leaving is visible.
    tracker->musicOn = 1;
    tracker->debugFlags2 = 0; // "MUSIC ON" switched off in the menu
    Debug_MenuLeave();
    EXPECT_EQ(tracker->musicOn, 0);
    // Switch and music differ again, but in the pause mode musicOn must stay 0.
    tracker->debugFlags2 = DEBUG2_MUSIC_ON;
    tracker->gameMode = GAME_MODE_PAUSE; // only the menu mode hands the switch over
    Debug_MenuLeave();
    EXPECT_EQ(tracker->musicOn, 0);
    // Another menu is opened in between, so the index compared below has to come from what was
    // remembered for the main menu.
    Debug_OpenMenu(DEBUG_MENU_LEVELS);
    Debug_OpenMenu(DEBUG_MENU_MAIN);
    EXPECT_EQ(Debug_SelectedIndex(), selected);
}

} // namespace
