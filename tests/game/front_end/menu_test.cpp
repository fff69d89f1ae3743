// The front-end menus driven by scripted pads: selection and its wrap, back, the layout of
// columns and wrapped lines read from the font's buffer, the item limits, and the title,
// options, pause and quit pages.
#include "game/front_end/menu.h"

#include "engine/core/gamepad.h"
#include "game/front_end/menu_faces.h"
#include "engine/core/random.h"
#include "tests/game/front_end/front_end_fixture.h"
#include "tests/support/gpu_packets.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

constexpr uint32_t UP = 0x1, DOWN = 0x2, LEFT = 0x4, RIGHT = 0x8, TRIANGLE = 0x10, CROSS = 0x80;
constexpr uint32_t L1 = 0x100, R1 = 0x200, START = 0x4000;

// A menu record where console words may point at it.
FrontEndMenu s_menu;

// A run of characters put together again from the font's buffer. Position and colour are those of
// its first character, so a change of colour inside a run does not show.
struct Line {
    int x, y;
    std::string text;
    int colour;
    bool operator==(const Line&) const = default;
};

// GoogleTest finds this by argument-dependent lookup, so it has to stay in the namespace of Line.
// Without it a failed comparison would not print the fields in readable form.
void PrintTo(const Line& l, std::ostream* out)
{
    *out << "{" << l.x << ", " << l.y << ", \"" << l.text << "\", " << l.colour << "}";
}

// The callbacks the test pages give their items: every call is noted.
struct Call {
    int32_t argument, action;
};
std::vector<Call> s_calls;

// Only a select is answered as handled. The other actions return 0, which leaves the menu to move
// the selection or go back after the item has been told.
int32_t NoteCall(GameTracker*, int32_t argument, int32_t action)
{
    s_calls.push_back({argument, action});
    return action == MENU_ACTION_SELECT ? MENU_SOUND_HANDLED : 0;
}

// What MixedPage answers when it is asked for its default selection; -1 makes the page select
// nothing.
int32_t s_default = 1;

// heading, item 1, text line, item 3, item 4.
int32_t MixedPage(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    Menu_AddItemFlags(menu, nullptr, 0, MENU_ITEM_HEADING, "head");
    Menu_AddItem(menu, NoteCall, 1, "one");
    Menu_AddItem(menu, nullptr, 2, "line");
    Menu_AddItem(menu, NoteCall, 3, "three");
    Menu_AddItem(menu, NoteCall, 4, "four");
    // A negative selection asks for the default. The -1 returned otherwise leaves the current
    // selection as it is; the other test pages keep the same rule.
    return selected < 0 ? s_default : -1;
}

// Neither entry can be selected: one has no callback and the other is a heading.
int32_t TextOnlyPage(GameTracker* tracker, int32_t selected)
{
    Menu_AddItem(tracker->menu, nullptr, 0, "a");
    Menu_AddItemFlags(tracker->menu, nullptr, 0, MENU_ITEM_HEADING, "b");
    return selected < 0 ? 0 : -1;
}

int32_t LayoutPage(GameTracker* tracker, int32_t selected)
{
    FrontEndMenu* menu = tracker->menu;
    // 256 is the centre, 50 the y of the first line and 200 the width. Wrapped lines step by 14,
    // and 2 more are added between items, so single-line items lie 16 apart.
    Menu_SetLayout(menu, 1, 256, 50, 200, 14, 2, 0);
    Menu_AddItemFlags(menu, nullptr, 0, MENU_ITEM_HEADING, "hh");
    Menu_AddItem(menu, NoteCall, 0, "aa\tbb");
    Menu_AddItem(menu, NoteCall, 0, "aaaa aaaa aaaa aaaa");
    Menu_AddItemFlags(menu, NoteCall, 0, MENU_ITEM_LEFT, "l\nm");
    return selected < 0 ? 1 : -1;
}

// The menu record and the call list are statics that outlive a test, so SetUp resets them, while
// each test gets a FrontEndWorld of its own. The tracker has to name the record before a page
// runs, because the pages reach their menu through it.
class MenuTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_calls.clear();
        s_default = 1;
        Gamepad_Reset(); // no lost-pad message among the pages' lines
        tracker = Game_GetTracker();
        tracker->menu = &s_menu;
        tracker->musicVolume = tracker->effectsVolume = tracker->voiceVolume = 0;
        Menu_Reset(&s_menu, tracker);
        // Characters still buffered from before would otherwise be read as part of the first
        // frame's lines.
        Font_Flush();
    }
    void TearDown() override { tracker->menu = nullptr; }

    // One menu frame with these buttons pressed; returns the lines it drew.
    std::vector<Line> Frame(uint32_t pressed = 0, uint32_t held = 0)
    {
        tracker->pads[0].pressed = pressed;
        // A button counts as held in the frame it goes down.
        tracker->pads[0].held = held | pressed;
        Menu_Run(&s_menu);
        tracker->pads[0] = {};
        std::vector<Line> lines;
        int32_t end = 0;
        for (int32_t i = 0; i < Font_BufferedCount(); ++i) {
            const FontChar* c = Font_Buffered(i);
            // A new line begins when y changes, when x falls back before the end of the last
            // character, or when the gap is wider than a space. The columns of LayoutPage split
            // this way: "aa" ends at 218 and "bb" starts at 297. A smaller gap is read as one
            // space.
            if (lines.empty() || lines.back().y != c->y || c->x < end || c->x > end + FONT_SPACE_WIDTH) {
                lines.push_back({c->x, c->y, "", c->colour});
            } else if (c->x > end) {
                lines.back().text += ' ';
            }
            lines.back().text += static_cast<char>(c->character);
            end = c->x + Font_CharWidth(c->character, FONT_SPACE_WIDTH);
        }
        // Flushing turns the buffered characters into packets, so it has to follow the loop that
        // reads them and precede the reset of the pool and the ordering table.
        Font_Flush();
        // The pool is taken again from its start every frame.
        tracker->primPool->next = reinterpret_cast<uint8_t*>(tracker->primPool) + sizeof(PrimPool);
        // The table must be emptied along with the pool, or its links would lead into memory that
        // the next frame writes over.
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
        return lines;
    }
    // A frame's lines are drawn before its input is read: the frame after shows what it did.
    std::vector<Line> After(uint32_t pressed)
    {
        Frame(pressed);
        return Frame();
    }
    // The text of the line drawn in the selected colour.
    std::string Selected(const std::vector<Line>& lines)
    {
        // Colour 0 marks the selected item. An item of several columns or lines has several
        // entries in that colour, and only the first is returned; a page that shows none gives an
        // empty text.
        for (const Line& line : lines) {
            if (line.colour == 0)
                return line.text;
        }
        return "";
    }
    // The pages form a stack with the current one at depth - 1, so at least one page must be
    // there.
    int32_t Selection() const { return s_menu.pages[s_menu.depth - 1].selected; }

    FrontEndWorld world;
    GameTracker* tracker = nullptr;
};

TEST_F(MenuTest, PadButtonsGiveActionsFirstMatchFirst)
{
    struct Case {
        uint32_t pressed, held;
        int32_t action;
    };
    // Two buttons at once show the order: up wins over down, and down over cross. A held L1 blocks
    // cross, and with R1 held cross is passed over so that start is found. A button that is held
    // but not newly pressed gives nothing.
    const Case cases[] = {
        {0, 0, MENU_ACTION_NONE},      {UP | DOWN, 0, MENU_ACTION_UP},         {DOWN | CROSS, 0, MENU_ACTION_DOWN},
        {LEFT, 0, MENU_ACTION_LEFT},   {RIGHT, 0, MENU_ACTION_RIGHT},          {CROSS, 0, MENU_ACTION_SELECT},
        {CROSS, L1, MENU_ACTION_NONE}, {CROSS | START, R1, MENU_ACTION_START}, {TRIANGLE, 0, MENU_ACTION_BACK},
        {START, 0, MENU_ACTION_START}, {0, CROSS, MENU_ACTION_NONE},
    };
    for (const Case& c : cases) {
        tracker->pads[0].pressed = c.pressed;
        tracker->pads[0].held = c.held | c.pressed;
        EXPECT_EQ(Menu_ActionFromPad(tracker), c.action) << std::hex << c.pressed << " held " << c.held;
    }
    tracker->pads[0] = {};
}

TEST_F(MenuTest, UpAndDownSkipTextLinesAndWrapAround)
{
    Menu_ReplacePage(&s_menu, MixedPage);
    EXPECT_EQ(Selected(Frame()), "one");
    EXPECT_EQ(Selected(After(UP)), "four") << "up on the first item wraps to the last";
    EXPECT_EQ(Selected(After(DOWN)), "one") << "down on the last wraps to the first";
    EXPECT_EQ(Selected(After(DOWN)), "three") << "the text line is skipped";
    Frame(CROSS);
    // The four calls are up, down, down and select. Frames without a button add none.
    ASSERT_EQ(s_calls.size(), 4u) << "every action reaches the selected item first";
    EXPECT_EQ(s_calls.back().argument, 3);
    EXPECT_EQ(s_calls.back().action, MENU_ACTION_SELECT);
    EXPECT_EQ(Selection(), 3);
}

TEST_F(MenuTest, ASelectionPastTheItemsOrOnATextLineSelectsNothing)
{
    // MixedPage has items 0 to 4, so 7 and 5 lie past the end, 2 is the text line and 0 the
    // heading.
    for (const int32_t selection : {7, 5, 2, 0}) {
        s_calls.clear();
        s_default = selection;
        Menu_ReplacePage(&s_menu, MixedPage);
        Frame(CROSS);
        EXPECT_TRUE(s_calls.empty()) << "selection " << selection;
        // From past the end, down goes round to the start and skips the heading to reach item 1.
        // From 2 the next selectable item is 3, and from 0 it is 1.
        EXPECT_EQ(Selected(After(DOWN)), selection == 7 || selection == 5 ? "one"
                                         : selection == 2                 ? "three"
                                                                          : "one")
            << selection;
    }
    Menu_ReplacePage(&s_menu, TextOnlyPage);
    // Both directions are tried, as a search without a limit of one lap would never end on this
    // page.
    Frame(UP);
    Frame(DOWN);
    EXPECT_EQ(Selection(), 0) << "no selectable item: one lap and the selection stays";
    // A page that selects nothing stops the frame before any input.
    s_calls.clear();
    s_default = -1;
    Menu_ReplacePage(&s_menu, MixedPage);
    Frame(CROSS);
    Frame(DOWN);
    EXPECT_TRUE(s_calls.empty());
    EXPECT_EQ(Selection(), -1);
}

TEST_F(MenuTest, BackReturnsToThePageBelowAndDoesNothingOnTheOnlyPage)
{
    Menu_ReplacePage(&s_menu, MixedPage);
    Frame(TRIANGLE);
    EXPECT_EQ(s_menu.depth, 1);
    Menu_PushPage(&s_menu, TextOnlyPage);
    EXPECT_EQ(s_menu.depth, 2);
    Frame(TRIANGLE);
    EXPECT_EQ(s_menu.depth, 1);
    // The record keeps a page as a console word, which has to be turned back into a function
    // before it can be compared.
    EXPECT_EQ(FunctionFromWord<MenuPage>(s_menu.pages[0].page), MixedPage);
    // One page is already there, so these pushes run three past the limit. The captured error
    // output is thrown away; what counts is that the depth stops at the maximum.
    for (int i = 0; i < MENU_MAX_PAGES + 2; ++i) {
        testing::internal::CaptureStderr();
        Menu_PushPage(&s_menu, TextOnlyPage);
        testing::internal::GetCapturedStderr();
    }
    EXPECT_EQ(s_menu.depth, MENU_MAX_PAGES);
}

TEST_F(MenuTest, ItemsAreLaidOutInColumnsAndWrappedLinesWithTheirColours)
{
    Menu_ReplacePage(&s_menu, LayoutPage);
    // Down the page, the heading at 50 is followed by 14 + 2 + 7 to give 73, then 16 to 89. The
    // wrapped rest is 14 lower at 103, the next item 16 lower at 119, and its second line at 133.
    // Three groups of "aaaa" with two spaces are 160 wide, so they start at 256 - 80 = 176.
    const std::vector<Line> expected = {
        {256 - 10, 50, "hh", 3}, // the heading, half a line more below it
        {206 - 12, 73, "aa", 0},
        {306 - 9, 73, "bb", 0}, // columns of 100 centred on 206 and 306
        {176, 89, "aaaa aaaa aaaa", 1},
        {232, 103, "aaaa", 1}, // 216 would pass the width of 200
        {156, 119, "l", 1},
        {156, 133, "m", 1}, // left-aligned at the column's edge, newline
    };
    EXPECT_EQ(Frame(), expected);
}

TEST_F(MenuTest, TheRecordHoldsTwelveItemsAndTextsThatFitTheArena)
{
    Menu_ReplacePage(&s_menu, TextOnlyPage);
    // The record is emptied by hand so that the counts below start from nothing, whatever the page
    // has added.
    s_menu.itemCount = 0;
    s_menu.arenaFill = 0;
    // The result is the room the text takes: "abc 42" has six characters and a terminator.
    EXPECT_EQ(Menu_AddItem(&s_menu, NoteCall, 0, "%s %d", "abc", 42), 7);
    // A null text still makes an item and returns 1 for success, but takes nothing from the arena:
    // the fill is still 7 further down.
    EXPECT_EQ(Menu_AddItem(&s_menu, NoteCall, 0, nullptr), 1);
    EXPECT_EQ(s_menu.items[1].text.get(), nullptr);
    const std::string big(MENU_ARENA_SIZE, 'x');
    // The text alone is as long as the whole arena, so it cannot fit with its terminator. The
    // refusal returns 0 and must leave both the item count and the fill untouched.
    EXPECT_EQ(Menu_AddItem(&s_menu, NoteCall, 0, "%s", big.c_str()), 0);
    EXPECT_EQ(s_menu.itemCount, 2);
    EXPECT_EQ(s_menu.arenaFill, 7);
    for (int i = 2; i < MENU_MAX_ITEMS; ++i)
        EXPECT_GT(Menu_AddItem(&s_menu, NoteCall, i, "i%d", i), 0);
    EXPECT_EQ(Menu_AddItem(&s_menu, NoteCall, 99, "over"), 0);
    EXPECT_EQ(s_menu.itemCount, MENU_MAX_ITEMS);
    EXPECT_EQ(Menu_RecordSize(), 904);
}

TEST_F(MenuTest, TheTitleFadesOutOnceAndGivesWayToTheMainMenu)
{
    Menu_ReplacePage(&s_menu, Menu_PageTitle);
    std::vector<Line> lines = Frame();
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0], (Line{366 - 13, 144, "s34", 4})) << "the prompt, in the pulsing colour";
    EXPECT_EQ(tracker->frameWord, 1);
    Frame(START);
    EXPECT_EQ(tracker->fadeValue, -20);
    EXPECT_EQ(tracker->fadeSpeed, 20);
    EXPECT_EQ(tracker->fadeKind, 10);
    // Set by hand to tell a running fade from a new one: a second start would put -20 back. At -5
    // the title is still waiting.
    tracker->fadeValue = -5;
    Frame(CROSS);
    EXPECT_EQ(tracker->fadeValue, -5) << "the fade starts only once";
    // At -1 the fade out is over. The next frame replaces the title instead of pushing onto it, so
    // the depth stays 1, and sets 20 for the fade in. The main menu's own lines only show in the
    // frame after that.
    tracker->fadeValue = -1;
    Frame();
    EXPECT_EQ(s_menu.depth, 1);
    EXPECT_EQ(FunctionFromWord<MenuPage>(s_menu.pages[0].page), Menu_PageMain);
    EXPECT_EQ(tracker->fadeValue, 20);
    lines = Frame();
    EXPECT_EQ(lines, (std::vector<Line>{{135 - 13, 30, "s45", 0}, {135 - 11, 46, "s31", 1}}));
}

TEST_F(MenuTest, TheTitlePromptPulsesBetweenItsTwoColours)
{
    Menu_ReplacePage(&s_menu, Menu_PageTitle);
    // Draws one character in colour 4 and reads the word after the packet's tag, which holds the
    // primitive code in its top byte and then blue, green and red. The table is cleared so that
    // each call finds only its own packet.
    const auto colourWord = [this] {
        Font_SetColour(4);
        Font_Layout("a");
        Font_Flush();
        const uint32_t word = FrontEndWorld::HeadPackets().front()[1];
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
        return word;
    };
    std::vector<uint32_t> words;
    for (int frame = 0; frame < 60; ++frame) {
        Frame();
        words.push_back(colourWord());
    }
    // Counter 0: brightness 0; 30: full. Red 192, green and blue from 210 down to 192 and 64.
    EXPECT_EQ(words[0], 0x2CD2D2C0u);
    EXPECT_EQ(words[30], 0x2C40C0C0u);
    // Frame 20 is half way, not two thirds: green 201 lies midway between 210 and 192, and blue
    // 137 midway between 210 and 64. The brightness does not rise in a straight line.
    EXPECT_EQ(words[20], 0x2C89C9C0u);
}

TEST_F(MenuTest, VolumesAreShownInTenthsAndStoredBack)
{
    struct Shown {
        int32_t volume, shown;
    };
    // The tenths are cut off, not rounded: 12 * 10 / 127 is 0.94 and shows 0, 13 gives 1.02 and
    // shows 1, and 126 gives 9.92 and shows 9.
    for (const Shown& c : {Shown{127, 10}, {0, 0}, {12, 0}, {13, 1}, {64, 5}, {126, 9}})
        EXPECT_EQ(Menu_ShownVolume(c.volume), c.shown) << c.volume;
    struct Stored {
        int32_t shown, volume;
    };
    // Storing rounds up so that a value reads back as it was set. One tenth is 12.7 and becomes
    // 13, which shows 1 again; 12 would show 0.
    for (const Stored& c : {Stored{10, 127}, {1, 13}, {0, 0}, {5, 64}, {9, 115}}) {
        Menu_SetVolume(0, c.shown);
        EXPECT_EQ(tracker->musicVolume, c.volume) << c.shown;
        Menu_SetVolume(1, c.shown);
        EXPECT_EQ(tracker->effectsVolume, c.volume) << c.shown;
        Menu_SetVolume(2, c.shown);
        EXPECT_EQ(tracker->voiceVolume, c.volume) << c.shown;
    }
}

TEST_F(MenuTest, TheOptionsPageChangesVolumesWithLeftAndRight)
{
    tracker->musicVolume = 64;
    tracker->effectsVolume = 0;
    tracker->voiceVolume = 127;
    Menu_ReplacePage(&s_menu, Menu_PageMain);
    Frame();
    Frame(DOWN);
    Frame(CROSS);
    ASSERT_EQ(s_menu.depth, 2);
    // Below the heading half a line more; each line centred on 135 by its width.
    const std::vector<Line> expected = {{135 - 11, 30, "s31", 3},
                                        {135 - 22, 53, "s44 5", 0},
                                        {135 - 23, 69, "s24 0", 1},
                                        {135 - 22, 85, "s51 10", 1},
                                        {135 - 11, 101, "s14", 1}};
    std::vector<Line> lines = Frame();
    EXPECT_EQ(lines, expected) << "options keep the main menu's layout";
    Frame(RIGHT);
    // 64 shows as 5; one step right makes 6, and 76.2 is stored as 77.
    EXPECT_EQ(tracker->musicVolume, 77);
    Frame(DOWN);
    Frame(LEFT);
    EXPECT_EQ(tracker->effectsVolume, 0) << "not below 0";
    Frame(DOWN);
    Frame(RIGHT);
    EXPECT_EQ(tracker->voiceVolume, 127) << "not above 10";
    Frame(LEFT);
    EXPECT_EQ(tracker->voiceVolume, 115);
    lines = Frame();
    EXPECT_EQ(lines[1].text, "s44 6");
    EXPECT_EQ(lines[3].text, "s51 9");
    Frame(DOWN);
    Frame(CROSS);
    EXPECT_EQ(s_menu.depth, 1) << "back to the main menu";
}

TEST_F(MenuTest, ThePauseMenuLeadsToTheQuitConfirmation)
{
    Menu_ReplacePage(&s_menu, Menu_PagePause);
    std::vector<Line> lines = Frame();
    ASSERT_EQ(lines.size(), 5u);
    EXPECT_EQ(lines[0].text, "s33");
    EXPECT_EQ(Selected(lines), "s39");
    Frame(DOWN);
    Frame(DOWN);
    EXPECT_EQ(Selected(After(DOWN)), "s38");
    Frame(CROSS);
    lines = Frame();
    EXPECT_EQ(lines.size(), 3u);
    EXPECT_EQ(lines[0].text, "s37");
    EXPECT_EQ(Selected(lines), "s26") << "no is the default";
    Frame(CROSS);
    EXPECT_EQ(s_menu.depth, 1);
    EXPECT_EQ(Selected(Frame()), "s38") << "the pause page keeps its selection";
    Frame(CROSS);
    // The confirmation opens again on its default, and one step moves to the other answer.
    Frame(DOWN);
    // Set so that the change to play mode below can be seen to come from quitting.
    tracker->gameMode = GAME_MODE_PAUSE;
    Frame(CROSS);
    EXPECT_EQ(tracker->levelDone, 2);
    EXPECT_EQ(tracker->gameMode, GAME_MODE_PLAY);
    EXPECT_NE(tracker->gameFlags & GAME_FLAG_LEVEL_RESET, 0u);
}

TEST_F(MenuTest, WhileAShiftRunsThePauseMenuOnlyResumes)
{
    tracker->flags4 = FLAGS4_QUERY47;
    Menu_ReplacePage(&s_menu, Menu_PagePause);
    const std::vector<Line> lines = Frame();
    // The full page has five lines; here two are left, and the select below acts on the default
    // selection.
    ASSERT_EQ(lines.size(), 2u);
    Frame(CROSS);
    EXPECT_NE(tracker->gameFlags & GAME_FLAG_LEAVE_MENU, 0u);
}

// Runs the faces until one has passed its first picture frame; returns it, or -1.
int32_t FirstShownFace()
{
    // The bound keeps a face that never starts from hanging the test. The callers seed the random
    // numbers first, so the wait is the same in each run.
    for (int frame = 0; frame < 5000; ++frame) {
        Menu_FacesUpdate();
        for (int32_t face = 0; face < MENU_FACES; ++face) {
            if (Menu_Face(face).counter >= 2)
                return face;
        }
    }
    return -1;
}

TEST(MenuFaces, LoadedFacesDrawTheirCurrentFrameAtTheirPlace)
{
    const std::vector<uint8_t> faces = FacesFile_Write();
    FrontEndWorld world(FrontEnd_Strings(), true, &faces);
    Vram_SplitPages();
    Random_Seed(0);
    Menu_FacesFree();
    Menu_FacesLoad();
    const int32_t face = FirstShownFace();
    ASSERT_GE(face, 0);
    Menu_FacesDraw();
    // In a cleared reverse table each entry links to the one before it, so another link in the
    // last entry means that a packet was put there.
    uint32_t* last = &Game_GetTracker()->orderingTable[ORDERING_TABLE_ENTRIES - 1];
    ASSERT_NE(PacketTag_Link(*last), ConsoleAddressOf(last - 1) & 0xFFFFFF) << "a sprite was linked";
    const auto* sprite = HostPointerOf<uint32_t>(PacketTag_LinkAddress(PacketTag_Link(*last)));
    EXPECT_EQ(sprite[2], PacketXY(Menu_Face(face).x, Menu_Face(face).y));
    Menu_FacesFree();
}

TEST(MenuFaces, AMissingOrShortFacesFileLeavesFacesOff)
{
    const std::vector<uint8_t> full = FacesFile_Write();
    // One picture of 48 by 48 at two pixels a byte is 1152 bytes. With 64 and 100 more the file
    // has 1316, which ends inside the second picture, number 1 in the message.
    const std::vector<uint8_t> shortFile(full.begin(), full.begin() + 48 * 48 / 2 + 64 + 100);
    for (const std::vector<uint8_t>* file : {static_cast<const std::vector<uint8_t>*>(nullptr), &shortFile}) {
        FrontEndWorld world(FrontEnd_Strings(), true, file);
        Vram_SplitPages();
        Random_Seed(0);
        Menu_FacesFree();
        testing::internal::CaptureStdout();
        Menu_FacesLoad();
        const std::string out = testing::internal::GetCapturedStdout();
        if (file) {
            EXPECT_NE(out.find("[brenmoriat] faces.tim ends before picture 1"), std::string::npos) << out;
        }
        // The faces go on counting without their pictures, so a face is due to be drawn and the
        // empty table proves that drawing was held back.
        ASSERT_GE(FirstShownFace(), 0);
        Menu_FacesDraw();
        const uint32_t* table = Game_GetTracker()->orderingTable;
        EXPECT_EQ(PacketTag_Link(table[ORDERING_TABLE_ENTRIES - 1]),
                  ConsoleAddressOf(&table[ORDERING_TABLE_ENTRIES - 2]) & 0xFFFFFF)
            << "nothing drawn";
        Menu_FacesFree();
    }
}

TEST(MenuFaces, AFaceRunsThroughItsFramesAndRests)
{
    FrontEndWorld world;
    Random_Seed(0);
    Menu_FacesFree();
    Menu_FacesLoad();
    int32_t moving = -1;
    for (int frame = 0; frame < 5000 && moving < 0; ++frame) {
        Menu_FacesUpdate();
        for (int32_t face = 0; face < MENU_FACES; ++face) {
            if (Menu_Face(face).step != 0)
                moving = face;
        }
    }
    ASSERT_GE(moving, 0) << "one in 500 a frame: some face starts";
    EXPECT_EQ(Menu_Face(moving).step, 1) << "from the first frame it runs forward";
    // These updates take the face through its whole run: it stops with its counter at 13, its step
    // back at 0 and a delay of 200 before it.
    for (int frame = 0; frame < 14; ++frame)
        Menu_FacesUpdate();
    EXPECT_EQ(Menu_Face(moving).counter, 13);
    EXPECT_EQ(Menu_Face(moving).step, 0);
    EXPECT_EQ(Menu_Face(moving).delay, 200);
}

} // namespace
