/*
 * Drives the save and load pages of the card menu frame by frame, against a disc image holding the
 * card module and a card image file in a scratch folder. A test opens the disc and engine first,
 * then puts a card in slot 0, runs frames until the page state it wants, reads the items the page
 * put in the shared work block, and calls an item's callback as the menu would. Results are
 * checked in that work block, in the game tracker's flags, in captured output and in the card's
 * directory or file. Tracker, work block, command line and output capture are global, so the
 * fixture resets what its tests change. The last tests edit the stored save between two engine
 * starts to see what a load accepts.
 */
#include "game/front_end/memcard_menus.h"

#include "engine/core/flags4.h"
#include "engine/core/game_flags.h"
#include "engine/core/game_tracker.h"
#include "engine/core/gamepad.h"
#include "engine/level/instances.h"
#include "engine/level/level.h"
#include "engine/files/load_queue.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "engine/level/save_data.h"
#include "engine/level/stream_units.h"
#include "platform/command_line.h"
#include "platform/cradle/memory_card.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace {

// Folder and file repeat the object's name as set in Module, the same pattern as the chest's path
// in Open.
constexpr const char* MODULE_PATH = "\\vael2\\object\\mcardx\\mcardx.drm";
constexpr int32_t LOAD = 1;
constexpr int32_t SAVE = 0;
// The flags expected together while a save is being written. Tests compare the masked value with
// the whole mask, so one flag alone is not enough.
constexpr uint32_t SAVING = GAME_FLAG_KEEP_MENU | GAME_FLAG_HOLD_LOADS;

// Parent for the chest born in the save and load test. StartEngine clears it, so a second engine
// does not see what the first left in it.
Instance s_creator;

// Describes the card module with a head of the given size. A head of 36 bytes binds and is what
// Open uses by default; one of 16 bytes is refused.
ObjectDescription Module(uint32_t headBytes)
{
    ObjectDescription description;
    description.name = "mcardx";
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    description.moduleBytes = headBytes;
    return description;
}

// The card pages over a test disc holding the card module and a card image in a scratch folder.
class CardMenus : public ::testing::Test {
protected:
    // Builds the disc and starts an engine on it; needed before a card is used. Files are added to
    // the member archive, so a test that opens twice empties the archive first.
    void Open(const ObjectDescription& module = Module(36))
    {
        archive.AddFile(MODULE_PATH, ObjectWriter_Build(module));
        ObjectDescription chest;
        chest.name = "chest";
        chest.flags2 = OBJECT2_NO_SELF_ANIMATION | OBJECT2_MONSTER;
        archive.AddFile("\\vael2\\object\\chest\\chest.drm", ObjectWriter_Build(chest));
        archive.WriteTo(disc);
        // The engine starts after this because its instances and save data live in the memory the
        // session sets up.
        session = std::make_unique<ArchiveSession>(disc);
        StartEngine();
    }

    // A new engine on the same disc and card: its own instances, objects and saved info.
    void StartEngine()
    {
        s_creator = Instance{};
        InstanceWorld_Start(true);
        Stream_ClearUnits();
        // The test library allows one capture of standard output at a time. If the test is already
        // capturing, the start's output joins that capture and startOut keeps its earlier value.
        const bool own = !capturing;
        if (own)
            Capture();
        // Loads the card module and reports a refused one on standard output, which is why this
        // call is captured.
        Save_Init(tracker());
        if (own)
            startOut = Captured();
    }

    // Output checked by a test; an assertion that ends the test early leaves it to TearDown.
    void Capture()
    {
        testing::internal::CaptureStdout();
        capturing = true;
    }

    std::string Captured()
    {
        capturing = false;
        return testing::internal::GetCapturedStdout();
    }

    void TearDown() override
    {
        // A capture left open would make the next test's CaptureStdout abort the run.
        if (capturing)
            Captured();
        // The command line must not outlive the words it points at.
        static char program[] = "brenmoriat";
        // Static because the fixture's own words and argv are destroyed with it, while the
        // platform layer may still hold these pointers. The count of 1 leaves out the closing
        // null, so no card option remains set.
        static char* none[] = {program, nullptr};
        Port_SetArguments(1, none);
        Stream_ClearUnits();
        Save_Forget();
        // A test that stops in the middle of a save would otherwise hand the keep-menu and
        // hold-loads flags to the next one.
        Game_GetTracker()->gameFlags = 0;
        Gamepad_VibrationOff();
    }

    static GameTracker* tracker() { return Game_GetTracker(); }
    static McMenuWork* work() { return McMenu_Work(); }

    // Puts a card in slot 0. With an image the card file is written first; with null the path is
    // left as it is, whether it holds an edited card or nothing. An image of 16 bytes counts as no
    // card, a full-sized one of zeros as an unformatted card.
    void UseCard(const std::vector<uint8_t>* image)
    {
        // Makes the default folder even when a test has pointed cardPath elsewhere, so a bad path
        // fails at the card file and not here.
        std::filesystem::create_directories(cardFolder);
        if (image)
            WriteTextFile(cardPath, std::string(image->begin(), image->end()));
        words = {"brenmoriat", "-memcard1", cardPath};
        // The pointers refer to the strings in words, which were just replaced, so the list is
        // built anew each time.
        argv.clear();
        for (std::string& w : words)
            argv.push_back(w.data());
        argv.push_back(nullptr);
        Port_SetArguments(int(words.size()), argv.data());
        // Comes after the arguments are set, since they name the file that slot 0 reads.
        MemCard_LoadSlot(0);
    }

    // A formatted card holding files of `blocks` blocks each.
    void UseCardWith(const std::vector<std::pair<std::string, int32_t>>& files)
    {
        // The empty card is formatted in memory and stored as a file; its files are then made
        // through the card functions, so the directory is one the card code wrote itself.
        std::vector<uint8_t> image(MEMCARD_SIZE, 0);
        MemCard_FormatImage(image.data());
        UseCard(&image);
        MemCard_Open();
        for (const auto& [name, blocks] : files)
            ASSERT_EQ(MemCard_CreateFile(0, name.c_str(), blocks), MEMCARD_DONE) << name;
        MemCard_Close();
    }

    // Runs one frame of the chosen page. The result is the index of the item the page wants
    // selected, or -1 when it gives no new selection or the module was refused.
    int32_t Frame(int32_t page)
    {
        return page == LOAD ? McMenu_PageLoadEntry(tracker(), -1) : McMenu_PageSaveEntry(tracker(), -1);
    }

    // Runs frames until the page state is reached; false after 100 frames.
    bool RunUntil(int32_t page, int32_t which, int32_t state)
    {
        // The frame runs before the check, so a page already in the wanted state still gets one
        // frame. The limit turns a page that hangs into a failed test.
        for (int i = 0; i < 100; ++i) {
            Frame(which);
            if (work()->page == state)
                return true;
            (void)page;
        }
        return false;
    }

    // Stops on the frame that entered the state, which may still hold the items of the state
    // before. Tests therefore run one more Frame before they read the items.
    bool Reach(int32_t which, int32_t state) { return RunUntil(0, which, state); }

    // The localised texts of this frame's items (-1 for the page's own texts).
    static std::vector<int32_t> Entries()
    {
        std::vector<int32_t> entries;
        for (int32_t i = 0; i < work()->itemCount; ++i)
            entries.push_back(work()->items[i].entry);
        return entries;
    }

    // Finds an item that can be chosen by its localised text. Headings and messages have no
    // callback and are skipped. The pointer leads into the work block, so use it before the next
    // frame rebuilds the list.
    static const McMenuItem* ItemWith(int32_t entry)
    {
        for (int32_t i = 0; i < work()->itemCount; ++i)
            if (work()->items[i].entry == entry && work()->items[i].callback)
                return &work()->items[i];
        return nullptr;
    }

    // Finds a save by its shown name. Saves share the entry -1, as in the list 6, -1, -1, 10, 17,
    // so their text has to tell them apart.
    static const McMenuItem* ItemNamed(const std::string& text)
    {
        for (int32_t i = 0; i < work()->itemCount; ++i)
            if (work()->items[i].callback && text == work()->items[i].text)
                return &work()->items[i];
        return nullptr;
    }

    // Chooses an item as the menu's select action does; a result of 1 means the item took it.
    // Cancel closes the card inside the callback, while choosing a save or a new save shows in the
    // page state after a later frame. A null item fails the test here before it is used.
    static void Select(const McMenuItem* item)
    {
        ASSERT_NE(item, nullptr);
        EXPECT_EQ(item->callback(tracker(), item->argument, MENU_ACTION_SELECT), 1);
    }

    // Lists the card's files in directory order. It opens and closes the card itself, so tests
    // call it once the page has closed.
    std::vector<std::string> CardFiles()
    {
        MemCard_Open();
        MemCardDirEntry entries[MEMCARD_FILE_SLOTS];
        int32_t count = 0;
        MemCard_ListDirectory(0, "*", entries, &count, 0, MEMCARD_FILE_SLOTS);
        MemCard_Close();
        std::vector<std::string> names;
        // A name that fills its whole field may have no closing zero, so the length is bounded by
        // the field.
        for (int32_t i = 0; i < count; ++i)
            names.emplace_back(entries[i].name, strnlen(entries[i].name, MEMCARD_NAME_SIZE));
        return names;
    }

    ArchiveWriter archive;
    DiscWriter disc;
    // Members are destroyed in reverse order, so the session goes before the disc it was built
    // from.
    std::unique_ptr<ArchiveSession> session;
    TempFolder folder;
    // Initialised from folder, and cardPath from this, so the three must stay in this order.
    std::string cardFolder = folder / "cards";
    std::string cardPath = cardFolder + "/card1.mcd";
    // Owns the text that argv points into; both must last as long as the command line is in use.
    std::vector<std::string> words;
    std::vector<char*> argv;
    std::string startOut;
    bool capturing = false;
};

TEST_F(CardMenus, TheModuleWritesTheCardHeaderBeforeTheRecords)
{
    Open();
    EXPECT_EQ(McMenu_ModuleMissing(McMenu_Handle()), 0);
    EXPECT_EQ(McMenu_ModuleMissing(nullptr), 1);
    // The header fills bytes 0 to 383 and the first record follows it.
    EXPECT_EQ(Save_AreaStart(), 384u);
    const uint8_t* header = Save_Buffer();
    EXPECT_EQ(std::vector<uint8_t>(header, header + 4), (std::vector<uint8_t>{'S', 'C', 0x11, 3}));
    EXPECT_EQ(std::vector<uint8_t>(header + 4, header + 8), (std::vector<uint8_t>{0x81, 0x40, 0, 0})); // " "
    EXPECT_TRUE(std::all_of(header + 68, header + 96, [](uint8_t b) { return b == 0; }));
    EXPECT_TRUE(std::all_of(header + 256, header + 384, [](uint8_t b) { return b == 0; }));
    EXPECT_EQ(Save_Buffer()[384], SAVE_GLOBAL);
    EXPECT_EQ(McMenu_Handle()->table, nullptr); // freed again

    // A copy, because header points into the live buffer that the next calls change.
    std::vector<uint8_t> before(header, header + 384);
    Save_NewRecord(SAVE_EVENT_VARIABLES, 0);
    Save_Reset();
    EXPECT_EQ(std::vector<uint8_t>(header, header + 384), before);
    // Header 384, global record 120 and 836 bytes after it make 1340. The record added above no
    // longer counts, so the reset went back to the state of a new game without touching the
    // header.
    EXPECT_EQ(Save_EndMark(), 384u + 120u + 836u);
}

TEST_F(CardMenus, AModuleThatDoesNotFitOrIsNotOursIsRefused)
{
    struct Case {
        const char* what;
        ObjectDescription module;
        const char* line;
    } cases[] = {
        {"larger than its block", Module(36), "more than its block of 40000: not loaded"},
        {"a head too small to bind", Module(16), "the module is not this engine's: refused"},
    };
    // 10000 words of four bytes already fill the block of 40000, so the rest of the module takes
    // it over the limit.
    cases[0].module.data.assign(10000, 0x5A5A5A5A);
    for (const Case& c : cases) {
        archive = ArchiveWriter{};
        // Ends the old session before the new one is made. Assigning over it would build the
        // second while the first still stood.
        session.reset();
        Open(c.module);
        EXPECT_NE(startOut.find(c.line), std::string::npos) << c.what << startOut;
        EXPECT_EQ(McMenu_ModuleMissing(McMenu_Handle()), 1) << c.what;
        // Without the module there is no card header, so the records start at 0 instead of 384.
        EXPECT_EQ(Save_AreaStart(), 0u) << c.what;
        EXPECT_EQ(McMenu_Handle()->block, nullptr) << c.what;
        Capture();
        EXPECT_EQ(McMenu_PageSaveEntry(tracker(), -1), -1) << c.what;
        Captured();
    }
}

TEST_F(CardMenus, EachCardShowsItsOwnPage)
{
    Open();
    // A save takes 3 blocks and a card has 15 for files: 12 + 3 = 15 still fits, 13 + 3 = 16 does
    // not. With all 15 in use the page shows a different message, 28 in place of 29.
    std::vector<std::pair<std::string, int32_t>> other12 = {{"OTHER-GAME-A", 12}};
    struct Case {
        const char* what;
        int kind; // 0 absent, 1 unformatted, 2 formatted with files
        std::vector<std::pair<std::string, int32_t>> files;
        int32_t page;
        std::vector<int32_t> entries;
    } cases[] = {
        {"absent", 0, {}, MC_PAGE_NO_CARD, {27, 18, 17}},
        {"unformatted", 1, {}, MC_PAGE_UNFORMATTED, {48, 1, 17}},
        {"empty", 2, {}, MC_PAGE_LIST, {6, 10, 17}},
        {"12 blocks of another game: a save fits", 2, other12, MC_PAGE_LIST, {6, 10, 17}},
        {"13 blocks: no room", 2, {{"OTHER-GAME-A", 13}}, MC_PAGE_LIST, {29, 19, 17}},
        {"15 blocks: full", 2, {{"OTHER-GAME-A", 15}}, MC_PAGE_LIST, {28, 19, 17}},
    };
    Capture();
    for (const Case& c : cases) {
        if (c.kind == 0) {
            const std::vector<uint8_t> shortImage(16, 0);
            UseCard(&shortImage);
        } else if (c.kind == 1) {
            const std::vector<uint8_t> blank(MEMCARD_SIZE, 0);
            UseCard(&blank);
        } else {
            UseCardWith(c.files);
        }
        EXPECT_TRUE(Reach(SAVE, c.page)) << c.what << " at " << work()->page;
        Frame(SAVE);
        EXPECT_EQ(Entries(), c.entries) << c.what;
        EXPECT_TRUE(tracker()->gameFlags & GAME_FLAG_KEEP_MENU);
        // Entry 17, cancel, is on each page in the table. Choosing it closes the card and drops
        // the keep-menu flag, so the next case opens its page afresh.
        Select(ItemWith(17));
        EXPECT_EQ(McMenu_Handle()->opened, 0) << c.what;
        EXPECT_FALSE(tracker()->gameFlags & GAME_FLAG_KEEP_MENU);
    }
    Captured();
}

TEST_F(CardMenus, FormattingGoesStraightOnToANewSaveWithLetterA)
{
    Open();
    const std::vector<uint8_t> blank(MEMCARD_SIZE, 0);
    Capture();
    UseCard(&blank);
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_UNFORMATTED));
    Frame(SAVE);
    Select(ItemWith(1));
    // No list page is asked for in between: choosing to format leads to the save by itself. The
    // state is caught while the write is under way, when both flags must be set.
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_SAVING));
    EXPECT_EQ(tracker()->gameFlags & SAVING, SAVING);
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_SAVED));
    Frame(SAVE);
    EXPECT_FALSE(tracker()->gameFlags & GAME_FLAG_HOLD_LOADS);
    EXPECT_EQ(Entries(), (std::vector<int32_t>{42, 8}));
    Select(ItemWith(8));
    const std::string out = Captured();
    // The card was just formatted, so the first letter, a, is free.
    EXPECT_NE(out.find("SetName: BASLUS-03174vael a\n"), std::string::npos) << out;
    EXPECT_EQ(CardFiles(), std::vector<std::string>{"BASLUS-03174vael a"});
}

TEST_F(CardMenus, AMessagePageSelectsItsWayOutSoReturnLeavesIt)
{
    Open();
    const std::vector<uint8_t> shortImage(16, 0);
    struct Case {
        const char* what;
        int32_t which;
        bool card;
        int32_t page;
        int32_t entry; // the item the first frame of the page selects
        std::vector<std::pair<std::string, int32_t>> files = {};
    } cases[] = {
        {"saved", SAVE, true, MC_PAGE_SAVED, 8},
        {"no card, save page", SAVE, false, MC_PAGE_NO_CARD, 17},
        {"no card, load page", LOAD, false, MC_PAGE_NO_CARD, 17},
        {"a full card, save page", SAVE, true, MC_PAGE_LIST, 17, {{"OTHER-GAME-A", 15}}},
        {"a card without room, load page", LOAD, true, MC_PAGE_LIST, 17, {{"OTHER-GAME-A", 13}}},
    };
    Capture();
    for (const Case& c : cases) {
        if (c.card)
            UseCardWith(c.files);
        else
            UseCard(&shortImage);
        // The saved page is reached by making a save, so this case first chooses a new save from
        // the list.
        if (c.page == MC_PAGE_SAVED) {
            ASSERT_TRUE(Reach(c.which, MC_PAGE_LIST)) << c.what;
            Frame(c.which);
            Select(ItemWith(10));
        }
        // As the menu does: a page's default holds until a page gives another.
        int32_t selected = -1;
        // Keeps the last selection a page gave, since a page gives its default once and returns -1
        // on later frames.
        const auto frame = [&] {
            const int32_t chosen = Frame(c.which);
            if (chosen >= 0)
                selected = chosen;
        };
        frame(); // opens the page when it is not open: its state then starts over
        // Two cases in a row wait for the no-card page and two for the list. Without the frame
        // above, the state left by the case before would end this loop at once.
        for (int i = 0; i < 100 && work()->page != c.page; ++i)
            frame();
        ASSERT_EQ(work()->page, c.page) << c.what;
        frame(); // the page's own frame
        // Both bounds are checked before the selection is used as an index.
        ASSERT_GE(selected, 0) << c.what;
        ASSERT_LT(selected, work()->itemCount) << c.what;
        // On the full card's save page the items are 28, 19, 17, so the selection is 2. The load
        // page adds 45 before cancel, which makes it 3.
        EXPECT_EQ(work()->items[selected].entry, c.entry) << c.what;
        EXPECT_NE(work()->items[selected].callback, nullptr) << c.what;
        Select(ItemWith(c.entry));
        EXPECT_EQ(McMenu_Handle()->opened, 0) << c.what;
    }
    Captured();
}

// The load page once the card is read: its saves of this game in directory order, under the page's
// heading, whatever else the card holds, with a new game and cancel after them (a new game
// selected: the saves + 1); a card without saves starts a new game at once when a save would fit,
// and says why not when none would, with cancel selected as on the other message pages.
TEST_F(CardMenus, TheLoadPageListsTheCardsSavesOrSaysWhyThereAreNone)
{
    Open();
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, int32_t>> files;
        int32_t page;
        std::vector<int32_t> entries;
        std::vector<std::string> saves;
        int32_t selection;
    } cases[] = {
        {"saves c and a, another game's file between",
         {{"BESLES-05281vael c", 3}, {"OTHER-GAME-A", 1}, {"BASLUS-03174vael a", 3}},
         MC_PAGE_LIST,
         {5, -1, -1, 46, 17},
         {"gravenmark c", "gravenmark a"},
         3},
        {"one save", {{"BASLUS-03174vael b", 3}}, MC_PAGE_LIST, {5, -1, 46, 17}, {"gravenmark b"}, 2},
        {"no save, room for one", {{"OTHER-GAME-A", 12}}, MC_PAGE_NEW_GAME, {}, {}, -1},
        {"no save, 13 blocks of another game", {{"OTHER-GAME-A", 13}}, MC_PAGE_LIST, {29, 19, 45, 17}, {}, 3},
        {"no save, a full card", {{"OTHER-GAME-A", 15}}, MC_PAGE_LIST, {28, 19, 45, 17}, {}, 3},
    };
    Capture();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        UseCardWith(c.files);
        // A card without saves passes through the list state too; the next frame is the one that
        // turns it into a new game.
        ASSERT_TRUE(Reach(LOAD, MC_PAGE_LIST)) << work()->page;
        const int32_t selection = Frame(LOAD);
        EXPECT_EQ(work()->page, c.page);
        // The new-game page has no cancel item to choose, so the card is closed directly for the
        // next case.
        if (c.page == MC_PAGE_NEW_GAME) {
            McMenu_Close();
            continue;
        }
        EXPECT_EQ(Entries(), c.entries);
        std::vector<std::string> saves;
        // Saves are told from the page's other items by their callback, not by their text.
        for (int32_t i = 0; i < work()->itemCount; ++i)
            if (work()->items[i].callback == McMenu_ItemLoad)
                saves.emplace_back(work()->items[i].text);
        EXPECT_EQ(saves, c.saves);
        EXPECT_EQ(selection, c.selection);
        Select(ItemWith(17));
        EXPECT_EQ(McMenu_Handle()->opened, 0);
    }
    Captured();
}

TEST_F(CardMenus, ANewSaveTakesTheFirstFreeLetterAndThreeSavesLeaveOnlyOverwriting)
{
    Open();
    Capture();
    // Files with different product codes count as this game's saves, and the letter at the end of
    // the name gives the letter shown. With a and c taken, the new save gets b, under the first
    // code.
    UseCardWith({{"BASLUS-03174vael a", 3}, {"BESLES-05282vael c", 3}});
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST));
    Frame(SAVE);
    EXPECT_EQ(Entries(), (std::vector<int32_t>{6, -1, -1, 10, 17}));
    EXPECT_NE(ItemNamed("gravenmark a"), nullptr);
    EXPECT_NE(ItemNamed("gravenmark c"), nullptr);
    EXPECT_EQ(Frame(SAVE), -1); // the default was given once: 2 saves + 1
    Select(ItemWith(10));
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_SAVED));
    Frame(SAVE);
    Select(ItemWith(8));
    const std::vector<std::string> files = CardFiles();
    EXPECT_NE(std::find(files.begin(), files.end(), "BASLUS-03174vael b"), files.end());

    ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST));
    Frame(SAVE);
    // Three saves use 9 of 15 blocks, so there is room for another 3. The new-save item goes
    // because of the number of saves, not the space.
    EXPECT_EQ(Entries(), (std::vector<int32_t>{6, -1, -1, -1, 17}));
    Select(ItemWith(17));
    Captured();
}

TEST_F(CardMenus, OverwritingWritesTheFileOfTheChosenSavesLetter)
{
    Open();
    Capture();
    // The other game's file comes first, so the save is second in the directory but first in the
    // menu. Mixing up the two positions would pick the wrong file.
    UseCardWith({{"OTHER-GAME-A", 1}, {"BASLUS-03174vael c", 3}});
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST));
    Frame(SAVE);
    Select(ItemNamed("gravenmark c"));
    Frame(SAVE);
    EXPECT_EQ(work()->page, MC_PAGE_CONFIRM);
    EXPECT_EQ(Entries(), (std::vector<int32_t>{-1, 36, 32, 17}));
    Select(ItemWith(32));
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_SAVED));
    Frame(SAVE);
    Select(ItemWith(8));
    const std::string out = Captured();
    EXPECT_NE(out.find("SetName: BASLUS-03174vael c\n"), std::string::npos) << out;
    // Still two files: the save was replaced, not added beside the old one.
    EXPECT_EQ(CardFiles().size(), 2u);
    // The header's title names the letter: "Ostrevane: Gravenmark C" in full-width characters.
    const uint8_t* title = Save_Buffer() + 4;
    // Each character takes two bytes, so character n starts at 2 * n. The nine letters of the
    // first word put the colon at 9, the letter of the save falls at 22 and the closing zero at
    // 23. The title has a capital C where the menu shows a small one.
    EXPECT_EQ(title[0], 0x82);
    EXPECT_EQ(title[1], 0x6E); // O
    EXPECT_EQ(title[2 * 9], 0x81);
    EXPECT_EQ(title[2 * 9 + 1], 0x46);  // :
    EXPECT_EQ(title[2 * 22 + 1], 0x62); // C
    EXPECT_EQ(title[2 * 23], 0);
}

TEST_F(CardMenus, AWriteThatFailsLeavesTheSavingPageAndLetsStreamingGo)
{
    Open();
    Capture();
    UseCardWith({});
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST));
    Frame(SAVE);
    Select(ItemWith(10));
    Frame(SAVE); // the new-save page names the file and asks for it
    EXPECT_EQ(work()->page, MC_PAGE_SAVING);
    EXPECT_TRUE(tracker()->gameFlags & GAME_FLAG_HOLD_LOADS);
    // Removed once the saving page is up, so the failure comes during the write and not while the
    // card is being read.
    std::filesystem::remove_all(cardFolder); // the card's file can no longer be replaced
    for (int i = 0; i < 100 && work()->page == MC_PAGE_SAVING; ++i)
        Frame(SAVE);
    Captured();
    EXPECT_NE(work()->page, MC_PAGE_SAVING);
    EXPECT_NE(work()->page, MC_PAGE_SAVED);
    EXPECT_FALSE(tracker()->gameFlags & GAME_FLAG_HOLD_LOADS);

    // Closing the card must release held loads as well, for a menu that is left in the middle of a
    // save.
    tracker()->gameFlags |= GAME_FLAG_HOLD_LOADS;
    McMenu_Close();
    EXPECT_FALSE(tracker()->gameFlags & GAME_FLAG_HOLD_LOADS);
}

// A card whose file cannot be written, as in a program folder that is read-only: every try of a
// new save, and of overwriting, ends on the no-card page with a line saying the save was not
// written, never on the saved page, and nothing says it was written.
TEST_F(CardMenus, ASaveTheCardFileCannotTakeIsReportedAsACardErrorEveryTime)
{
    Open();
    // A path that runs through an ordinary file cannot be created, so writing the card fails
    // without changing folder permissions.
    WriteTextFile(folder / "plain-file", "x");
    cardPath = folder / "plain-file/card1.mcd";
    Capture();
    testing::internal::CaptureStderr();
    UseCard(nullptr);
    struct Attempt {
        const char* what;
        int32_t item;
    } attempts[] = {{"new save", 10}, {"new save again", 10}};
    // The same try twice, to show that the first failure neither hides the second nor leaves a
    // half-made save behind.
    for (const Attempt& a : attempts) {
        ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST)) << a.what;
        Frame(SAVE);
        Select(ItemWith(a.item));
        // Stops on either outcome, so a save wrongly reported as written fails the check below
        // without waiting out the limit.
        for (int i = 0; i < 100 && work()->page != MC_PAGE_NO_CARD && work()->page != MC_PAGE_SAVED; ++i)
            Frame(SAVE);
        EXPECT_EQ(work()->page, MC_PAGE_NO_CARD) << a.what;
        // The error page has to stay until the player leaves it, not slip back to the list on a
        // later frame.
        for (int i = 0; i < 10; ++i)
            Frame(SAVE);
        EXPECT_EQ(work()->page, MC_PAGE_NO_CARD) << a.what;
        EXPECT_EQ(Entries(), (std::vector<int32_t>{27, 18, 17})) << a.what;
        EXPECT_FALSE(tracker()->gameFlags & GAME_FLAG_HOLD_LOADS) << a.what;
        Select(ItemWith(17));
    }
    const std::string err = testing::internal::GetCapturedStderr();
    const std::string out = Captured();
    EXPECT_NE(err.find("[brenmoriat] memcard: cannot write '" + cardPath + "'\n"), std::string::npos) << err;
    EXPECT_EQ(out.find("saved info written"), std::string::npos) << out;
    size_t failures = 0;
    for (size_t at = out.find("[brenmoriat] saved info not written"); at != std::string::npos;
         at = out.find("[brenmoriat] saved info not written", at + 1))
        ++failures;
    // One line for each try, not one for each frame spent on the error page.
    EXPECT_EQ(failures, 2u) << out;
    EXPECT_EQ(CardFiles(), std::vector<std::string>{});
}

// Overwriting a save when the card file can no longer be replaced, twice: the save stays as it
// was on the card, and each try ends on the no-card page.
TEST_F(CardMenus, AnOverwriteTheCardFileCannotTakeIsReportedEveryTime)
{
    Open();
    Capture();
    UseCardWith({{"BASLUS-03174vael a", 3}});
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST));
    Frame(SAVE);
    Select(ItemNamed("gravenmark a"));
    Frame(SAVE);
    Select(ItemWith(32));
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_SAVED)); // stores the created file as it stands
    Frame(SAVE);
    Select(ItemWith(8));
    // The card's bytes after one good overwrite, to compare with at the end.
    const std::vector<uint8_t> stored = [&] {
        const std::string text = ReadTextFile(cardPath);
        return std::vector<uint8_t>(text.begin(), text.end());
    }();
    // A folder under the name of the temporary file blocks the write, while the card file itself
    // can still be read and compared.
    std::filesystem::create_directory(cardPath + ".tmp");
    testing::internal::CaptureStderr();
    for (int attempt = 0; attempt < 2; ++attempt) {
        ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST)) << attempt;
        Frame(SAVE);
        Select(ItemNamed("gravenmark a"));
        Frame(SAVE);
        Select(ItemWith(32));
        for (int i = 0; i < 100 && work()->page != MC_PAGE_NO_CARD && work()->page != MC_PAGE_SAVED; ++i)
            Frame(SAVE);
        EXPECT_EQ(work()->page, MC_PAGE_NO_CARD) << attempt;
        Select(ItemWith(17));
    }
    testing::internal::GetCapturedStderr();
    const std::string out = Captured();
    // The good overwrite came earlier in the same output, so the search for a success line starts
    // at the first failure.
    const size_t failed = out.find("[brenmoriat] saved info not written");
    ASSERT_NE(failed, std::string::npos) << out;
    EXPECT_EQ(out.find("saved info written", failed), std::string::npos) << out;
    const std::string text = ReadTextFile(cardPath);
    EXPECT_EQ(std::vector<uint8_t>(text.begin(), text.end()), stored);
}

TEST_F(CardMenus, ASaveWrittenToTheCardIsLoadedBackByAFreshEngine)
{
    Open();
    Capture();
    UseCardWith({});
    TrackedObject* row = Tracker_GetObject("chest");
    // The object asked for above arrives through the load queue, so the queue is run before the
    // chest is born from it.
    InstanceWorld_PumpLoads();
    ASSERT_NE(row->object.get(), nullptr);
    Instance* chest = Instance_BirthChild(&s_creator, row->object, 0);
    chest->currentUnit = chest->birthUnit = 4;
    chest->position = {10, -20, 30};
    chest->rotation = {0, 0, 1024};
    const int32_t chestId = chest->id;
    Save_StoreInstance(chest);
    Save_SetKilledBit(40, 1);
    // The id taken here is used up, so the loaded game must hand out the one after it. This shows
    // that the counter is saved too.
    const int32_t nextId = Save_TakeDynamicId() + 1;
    tracker()->gameClock = 123456;
    // Three different volumes, so that two swapped in the save would be noticed.
    tracker()->musicVolume = 100;
    tracker()->effectsVolume = 90;
    tracker()->voiceVolume = 80;
    Gamepad_VibrationOn();

    ASSERT_TRUE(Reach(SAVE, MC_PAGE_LIST));
    Frame(SAVE);
    Select(ItemWith(10));
    ASSERT_TRUE(Reach(SAVE, MC_PAGE_SAVED));
    Frame(SAVE);
    Select(ItemWith(8));

    // A second run: nothing of the first is left but the card.
    tracker()->gameClock = 0;
    // StartEngine leaves these tracker values alone. They are cleared by hand so that what is
    // checked later can come from the card.
    tracker()->musicVolume = tracker()->effectsVolume = tracker()->voiceVolume = 0;
    Gamepad_VibrationOff();
    StartEngine();
    Intro killed{};
    killed.id = 40;
    // Checked before the load as well, so the killed bit found afterwards must have come from the
    // save.
    EXPECT_FALSE(Save_IsIntroKilled(&killed));
    ASSERT_TRUE(Reach(LOAD, MC_PAGE_LIST));
    Frame(LOAD);
    EXPECT_EQ(Entries(), (std::vector<int32_t>{5, -1, 46, 17}));
    Select(ItemNamed("gravenmark a"));
    // A finished load closes the card by itself, so the wait is for the card to close and not for
    // a page.
    for (int i = 0; i < 100 && McMenu_Handle()->opened; ++i)
        Frame(LOAD);
    EXPECT_EQ(McMenu_Handle()->opened, 0);
    EXPECT_TRUE(tracker()->flags4 & FLAGS4_LOAD_SAVED_GAME);
    EXPECT_TRUE(Save_IsIntroKilled(&killed));
    EXPECT_EQ(tracker()->gameClock, 123456u);
    EXPECT_EQ(tracker()->musicVolume, 100);
    EXPECT_EQ(tracker()->effectsVolume, 90);
    EXPECT_EQ(tracker()->voiceVolume, 80);
    EXPECT_EQ(Gamepad_IsVibrationOn(), 1);
    EXPECT_EQ(Save_TakeDynamicId(), nextId);

    // Its unit loads before the chest's object: the chest waits, then is born where it was left.
    static Level level;
    // Static because the unit table keeps its address until TearDown clears the units, and emptied
    // here in case the test is run more than once.
    level = Level{};
    level.unitId = 4;
    StreamUnit& unit = Stream_Units()[0];
    unit.unitId = 4;
    unit.state = STREAM_LOADED;
    unit.level = &level;
    EXPECT_EQ(Instance_FindById(chestId), nullptr);
    // The new engine has not loaded the chest's object yet, so the saved chest is put on the
    // pending list, which then counts 1.
    Save_RestoreUnit(&level);
    EXPECT_EQ(Save_PendingCount(), 1);
    EXPECT_EQ(Instance_FindById(chestId), nullptr);
    InstanceWorld_PumpLoads();
    // Run after the load queue: a pending instance is born once its object is there.
    Save_BirthPending();
    Captured();
    EXPECT_EQ(Save_PendingCount(), 0);
    const Instance* born = Instance_FindById(chestId);
    ASSERT_NE(born, nullptr);
    EXPECT_EQ(born->currentUnit, 4);
    EXPECT_EQ(born->position.x, 10);
    EXPECT_EQ(born->position.y, -20);
    EXPECT_EQ(born->position.z, 30);
    EXPECT_EQ(born->rotation.z, 1024);
}

// A game saved with intro 40 killed and the clock at 777, its card file changed, then loaded by
// a new engine: what the load said.
class CardMenusChangedSave : public CardMenus {
protected:
    // Saves a game, lets change edit the save's bytes in the card file, then loads it with a new
    // engine. The text returned covers the save, the second start and the load, since one capture
    // spans them. Checks here are EXPECT because the test library's ASSERT needs a function that
    // returns nothing.
    std::string SaveChangeAndLoad(const std::function<void(std::string& file)>& change)
    {
        Open();
        Capture();
        UseCardWith({});
        Save_SetKilledBit(40, 1);
        tracker()->gameClock = 777;
        EXPECT_TRUE(Reach(SAVE, MC_PAGE_LIST));
        Frame(SAVE);
        Select(ItemWith(10));
        EXPECT_TRUE(Reach(SAVE, MC_PAGE_SAVED));
        Frame(SAVE);
        Select(ItemWith(8));

        std::string image = ReadTextFile(cardPath);
        // The first block holds the card's directory, so the first file starts one block in and
        // runs for its 3 blocks.
        std::string file = image.substr(MEMCARD_BLOCK_SIZE, 3 * MEMCARD_BLOCK_SIZE); // the only file
        EXPECT_EQ(uint8_t(file[384]), SAVE_GLOBAL);
        change(file);
        // Puts back as many bytes as the file has now, so change should edit in place and keep the
        // length.
        image.replace(MEMCARD_BLOCK_SIZE, file.size(), file);
        WriteTextFile(cardPath, image);
        // Reads the edited file into the slot again; the card in memory still holds the save as it
        // was written.
        UseCard(nullptr);

        // From zero, a clock of 777 after the load would show that the save's clock was taken.
        tracker()->gameClock = 0;
        StartEngine();
        EXPECT_TRUE(Reach(LOAD, MC_PAGE_LIST));
        Frame(LOAD);
        Select(ItemNamed("gravenmark a"));
        for (int i = 0; i < 100 && McMenu_Handle()->opened; ++i)
            Frame(LOAD);
        return Captured();
    }
    // Counts matches that do not overlap. The part must not be empty, or the search would stay at
    // the same place.
    static size_t Count(const std::string& text, const std::string& part)
    {
        size_t count = 0;
        for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + part.size()))
            ++count;
        return count;
    }
    static bool Killed40()
    {
        Intro killed{};
        killed.id = 40;
        return Save_IsIntroKilled(&killed);
    }
};

// A record's size byte becomes 0 on the card: the walk would never end. Refused whole, in one
// line that says what follows.
TEST_F(CardMenusChangedSave, ACorruptedSaveIsRefusedInOneLineAndLeavesAnEmptyGame)
{
    // Header 384 and global record 120 put the next record at 504, and its size byte at 505.
    const std::string out = SaveChangeAndLoad([](std::string& file) { file[384 + 120 + 1] = 0; });
    EXPECT_EQ(Count(out, "saved game"), 1u) << out;
    EXPECT_NE(out.find("[brenmoriat] saved game refused (a record too small for its type): a new game starts "
                       "instead\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("fatal error"), std::string::npos) << out;
    EXPECT_FALSE(Killed40());
    // The global record ahead of the bad one was intact, yet its clock is not taken: a refused
    // save leaves nothing behind.
    EXPECT_EQ(tracker()->gameClock, 0u);
    // The same 1340 bytes as a new game, so no records of the refused save remain.
    EXPECT_EQ(Save_EndMark(), 384u + 120u + 836u);
}

// A global record without the save mark (an older save): its records are taken, its clock is
// not, and one line says so.
TEST_F(CardMenusChangedSave, AnOldSaveSaysOnceWhatItKeeps)
{
    // Clears both bytes of the save mark, at 390 and 391, and leaves the records' types and sizes
    // alone, so the walk through them still succeeds.
    const std::string out = SaveChangeAndLoad([](std::string& file) { file[384 + 6] = file[384 + 7] = 0; });
    EXPECT_EQ(Count(out, "saved game"), 1u) << out;
    EXPECT_NE(out.find("[brenmoriat] saved game is an old one (no save mark): the game goes on from its records, "
                       "with the clock, volumes and vibration as they are\n"),
              std::string::npos)
        << out;
    EXPECT_EQ(out.find("fatal error"), std::string::npos) << out;
    // Intro 40 stays killed while the clock keeps the 0 set before the load, which shows the two
    // parts of the save are judged separately.
    EXPECT_TRUE(Killed40());
    EXPECT_EQ(tracker()->gameClock, 0u);
}

} // namespace
