// How the game starts: the argument file on a built disc, the start options of the command line
// and the settings over it, and the port's choices of what to show and play.
#include "game/main/game_start.h"

#include "characters/player/player.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "game/main/start_options.h"
#include "common/settings_record.h"
#include "platform/command_line.h"
#include "platform/console_ptr.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

namespace {

// The program's arguments for one test: the program name, then the given words.
class Arguments {
public:
    // Pointers are taken to the characters of words_ itself, so words_ must stay unchanged once
    // vector_ is filled, and the object must outlive every start that reads the arguments.
    explicit Arguments(std::vector<std::string> words) : words_(std::move(words))
    {
        // The name goes in before any pointer is collected, because inserting at the front moves
        // the strings and would leave earlier pointers dangling.
        words_.insert(words_.begin(), "brenmoriat");
        for (std::string& w : words_)
            vector_.push_back(w.data());
        Port_SetArguments(int(vector_.size()), vector_.data());
    }
    // Withdraws the arguments while words_ and vector_ still exist, so that neither a later block
    // nor the next test is given pointers to destroyed strings.
    ~Arguments() { Port_SetArguments(0, nullptr); }

private:
    std::vector<std::string> words_;
    std::vector<char*> vector_;
};

// Gives each test cleared start settings, start state and tracker, then puts the settings back. A
// test calls Disc() first if it needs an archive, then Start(), and reads the results from the
// returned area, log, the tracker and the start flags.
class GameStart : public testing::Test {
protected:
    void SetUp() override
    {
        saved = g_PortSettings;
        g_PortSettings.area[0] = 0;
        g_PortSettings.skipIntros = SKIP_INTROS_NONE;
        g_PortSettings.debugMenu = 0;
        tracker = Game_GetTracker();
        *tracker = {};
        Game_ResetStart();
        Port_ResetStartOptions();
    }
    void TearDown() override
    {
        // The session was built on disc, so it is ended explicitly before the rest of the state is
        // put back.
        session.reset();
        g_PortSettings = saved;
        *tracker = {};
        Game_ResetStart();
    }
    // A disc whose archive holds this argument file (none: the disc has no argument file).
    void Disc(const char* argumentFile)
    {
        ArchiveWriter archive;
        archive.AddFile("\\vael2\\game\\psx\\dummy.txt", std::vector<uint8_t>(4, 'x'));
        if (argumentFile) {
            std::vector<uint8_t> text(argumentFile, argumentFile + std::strlen(argumentFile));
            // Rounds up to a multiple of four and fills with zero bytes: the 3 characters of "x-7"
            // become 4, while the 16 of "under2 -MAINMENU" stay 16 and so get no zero after them.
            text.resize((text.size() + 3) / 4 * 4); // archive files are whole words
            archive.AddFile(GAME_ARGUMENT_FILE, text);
        }
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
    }
    // Runs the start once and returns the chosen area. What it printed replaces the previous text
    // in log, so a test must check log before it starts again.
    std::string Start()
    {
        char area[16] = {};
        testing::internal::CaptureStdout();
        Port_ApplyStartOptions(area, tracker);
        log = testing::internal::GetCapturedStdout();
        return area;
    }

    PortSettings saved{};
    GameTracker* tracker = nullptr;
    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
    std::string log;
};

TEST_F(GameStart, TheArgumentFileGivesTheAreaAndTheOptionsOfItsFirstLine)
{
    struct Case {
        const char* file;
        const char* area;
        int32_t soundOff, musicOff, mainMenu;
        uint32_t debugFlags;
    };
    // The area ends at a space, a '-' or the line's end, and options match in either case. Options
    // on the second line don't count, and the 22-character name, too long for the 16-byte area
    // buffer, falls back to under1. DEBUG_VOICE_ON is expected in every row because a file exists.
    const Case cases[] = {
        {"under2 -MAINMENU", "under2", 0, 0, 1, DEBUG_VOICE_ON},
        {"x-7", "x", 0, 0, 0, DEBUG_VOICE_ON},
        {"-VOICE", "", 0, 0, 0, DEBUG_VOICE_ON},
        {"city14 -NOSOUND -nomusic", "city14", 1, 1, 0, DEBUG_VOICE_ON},
        {"city14 --NOMUSIC", "city14", 0, 0, 0, DEBUG_VOICE_ON},
        {"city14\n-NOMUSIC -TIMEOUT", "city14", 0, 0, 0, DEBUG_VOICE_ON},
        {"city14 -timeout -debug_cd", "city14", 0, 0, 0, DEBUG_VOICE_ON | DEBUG_TIME_OUT | DEBUG_CD_LOG},
        {"averyveryverylongarea9", "under1", 0, 0, 0, DEBUG_VOICE_ON},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.file);
        // Called by hand, with TearDown below, so that flags set by one row, such as soundOff,
        // cannot carry over into the next.
        SetUp();
        Disc(c.file);
        EXPECT_EQ(Start(), c.area);
        EXPECT_EQ(Game_GetStartFlags()->soundOff, c.soundOff);
        EXPECT_EQ(Game_GetStartFlags()->musicOff, c.musicOff);
        EXPECT_EQ(Game_GetStartFlags()->mainMenu, c.mainMenu);
        EXPECT_EQ(tracker->debugFlags, c.debugFlags);
        TearDown();
    }
}

TEST_F(GameStart, WithoutAnArgumentFileTheGameStartsInUnder1)
{
    Disc(nullptr);
    EXPECT_EQ(Start(), "under1");
    // Differs from a disc that has the file, where DEBUG_VOICE_ON is set even without options.
    EXPECT_EQ(tracker->debugFlags, 0u);
    EXPECT_NE(log.find("[brenmoriat] start area 'under1' (no main menu)\n"), std::string::npos);
}

// The order of precedence is -area, then the Area setting, then the file. Nothing is reset between
// the starts, so each must work out its result afresh from the current arguments and settings.
TEST_F(GameStart, CommandLineAndSettingsOverTheArgumentFile)
{
    Disc("under2 -MAINMENU -INSPECTRAL");
    {
        const Arguments arguments({"-area", "under1", "-material", "-skipcutscene", "-debugmenu"});
        std::snprintf(g_PortSettings.area, sizeof(g_PortSettings.area), "city9");
        EXPECT_EQ(Start(), "under1");
        // The file's -INSPECTRAL alone gives plane 1, as the last check below shows; here
        // -material overrides it.
        EXPECT_EQ(tracker->plane, 0);
        EXPECT_EQ(tracker->flags4 & FLAGS4_SKIP_CUTSCENES, FLAGS4_SKIP_CUTSCENES);
        EXPECT_EQ(tracker->portFlags & PORT_FLAG_DEBUG_MENU, PORT_FLAG_DEBUG_MENU);
        // The whole output is compared: the file's -MAINMENU also keeps the "(no main menu)"
        // ending away.
        EXPECT_EQ(log, "[brenmoriat] start area 'under1'\n");
    }
    {
        // The Area setting without -area; the argument file's area without either.
        const Arguments arguments({});
        EXPECT_EQ(Start(), "city9");
        g_PortSettings.area[0] = 0;
        EXPECT_EQ(Start(), "under2");
        EXPECT_EQ(tracker->plane, 1);
    }
}

TEST_F(GameStart, SkipIntrosSkipsTheLogosAndWithGameTheMenu)
{
    Disc("under2 -MAINMENU");
    const Arguments arguments({});
    struct Case {
        int32_t skipIntros;
        uint16_t legalFrames;
        int32_t mainMenu;
    };
    // The file asks for the main menu in all three cases, so the 0 in the last one can only come
    // from SKIP_INTROS_GAME overriding it.
    for (const Case& c : {Case{SKIP_INTROS_NONE, 165, 1}, Case{SKIP_INTROS_MENU, 0, 1}, Case{SKIP_INTROS_GAME, 0, 0}}) {
        SCOPED_TRACE(c.skipIntros);
        Game_ResetStart();
        g_PortSettings.skipIntros = c.skipIntros;
        Start();
        EXPECT_EQ(Game_IntroTable()[INTRO_LEGAL_ROW].frames, c.legalFrames);
        EXPECT_EQ(Game_GetStartFlags()->mainMenu, c.mainMenu);
    }
}

TEST_F(GameStart, ExtraAbilitiesAreAddedEveryFrameAndLoggedOnce)
{
    const Arguments arguments({"-abilities", "0x20", "-swim"});
    Player_AbilityWord() = 0x100;
    testing::internal::CaptureStdout();
    Port_PlayerAbilitiesHook(nullptr, 0, 0);
    // Clears the word as if the game had rebuilt it, so the final value shows that the second call
    // adds the abilities again.
    Player_AbilityWord() = 0;
    Port_PlayerAbilitiesHook(nullptr, 0, 0);
    const std::string printed = testing::internal::GetCapturedStdout();
    // 0x20 from the mask joined with the 0x1F that -swim adds gives 0x3F.
    EXPECT_EQ(Player_AbilityWord(), 0x3Fu);
    const size_t line = printed.find("[brenmoriat] extra Talvor abilities 0x3f\n");
    ASSERT_NE(line, std::string::npos);
    // The search resumes just past the first line's "extra", so that line cannot match again and
    // any hit would be a second message.
    EXPECT_EQ(printed.find("extra Talvor", line + std::strlen("[brenmoriat] extra")), std::string::npos);
}

// A mask that is no number is named once and adds nothing; the other options still count.
TEST_F(GameStart, AMalformedAbilityMaskIsNamedAndAddsNothing)
{
    // Covers a word without digits, trailing letters, a sign, a blank, and 0x100000000, which is
    // one more than 32 bits can hold.
    for (const char* mask : {"zz", "0x20zz", "", "-1", "0x100000000", " "}) {
        SCOPED_TRACE(mask);
        // Lets the message appear afresh for each mask; the two hook calls below must then print
        // it just once between them.
        Port_ResetStartOptions();
        const Arguments arguments({"-abilities", mask, "-swim"});
        Player_AbilityWord() = 0;
        testing::internal::CaptureStderr();
        Port_PlayerAbilitiesHook(nullptr, 0, 0);
        Port_PlayerAbilitiesHook(nullptr, 0, 0);
        EXPECT_EQ(testing::internal::GetCapturedStderr(),
                  "[brenmoriat] the option -abilities takes a number such as 0x20, not '" + std::string(mask) +
                      "': ignored\n");
        EXPECT_EQ(Player_AbilityWord(), 0x1Fu);
    }
}

TEST_F(GameStart, OptionsMatchAsPlainSubstringsWithoutBacktracking)
{
    struct Case {
        const char* text;
        const char* option;
        // Offset just past the option: in "a -nomusic b" it starts at 2 and is 8 long, giving 10.
        // In "--NOMUSIC" the second '-' breaks the match begun at the first and is not tried as a
        // new start, hence -1.
        int32_t matchEnd; // -1: no match
    };
    const Case cases[] = {
        {"a -nomusic b", "-NOMUSIC", 10},
        {"--NOMUSIC", "-NOMUSIC", -1},
        {"-NOMUSI", "-NOMUSIC", -1},
        {"-NOMUSIC", "-NOMUSIC", 8},
        {"", "-VOICE", -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        const char* end = Game_FindOption(c.option, c.text);
        EXPECT_EQ(end ? int32_t(end - c.text) : -1, c.matchEnd);
    }
}

} // namespace

namespace {

uint32_t s_clock;
int32_t s_clockReads;

// An engine clock that moves 100 ms at every read, so that a wait on it ends.
uint32_t SteppingClock()
{
    ++s_clockReads;
    return s_clock += 100;
}

TEST_F(GameStart, TheLoadWaitFollowsPreloadChunksAndEndsAfterFiveSeconds)
{
    Disc(nullptr);
    const GameTimeSource previous = Game_SetTimeSource(SteppingClock);
    struct Case {
        int32_t preloadChunks;
        bool held; // the request never starts
        bool pendingAfter;
        // Each clock read adds 100 ms, so the 0 to 0 range means the clock may not be read at all.
        // A held wait that begins at the first read, 100, reaches its five seconds at 5100, within
        // 5000 to 5200.
        uint32_t minWaited, maxWaited; // ms
    };
    const Case cases[] = {
        {0, true, true, 0, 0},       // off: entering a unit goes on at once
        {1, false, false, 0, 4900},  // the file arrives before the limit
        {1, true, true, 5000, 5200}, // a load that never finishes: 5 s, then on
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.preloadChunks << " " << c.held);
        g_PortSettings.preloadChunks = c.preloadChunks;
        // Holding keeps the queued request from starting, which is how a load that never finishes
        // is imitated.
        tracker->gameFlags = c.held ? GAME_FLAG_HOLD_LOADS : 0;
        uint32_t block = 0;
        ASSERT_NE(Load_QueueReadTyped("\\vael2\\game\\psx\\dummy.txt", {}, nullptr, nullptr, &block, MEM_TYPE_PICTURE),
                  nullptr);
        s_clock = 0;
        s_clockReads = 0;
        Port_WaitLoading();
        const uint32_t waited = s_clockReads ? s_clock : 0;
        EXPECT_GE(waited, c.minWaited);
        EXPECT_LE(waited, c.maxWaited);
        EXPECT_EQ(Load_PendingCount(nullptr) != 0, c.pendingAfter);
        // Whatever is left is finished before the next case.
        tracker->gameFlags = 0;
        // Runs only after the hold is lifted, since a held request would never leave the queue.
        while (Load_Pump() != 0) {
        }
        // Frees the loaded file's memory, unless block still holds zero or the unset mark and
        // there is nothing to free.
        if (block != LOAD_UNSET_WORD && block != 0)
            Mem_Free(HostPointerOf<void>(block));
    }
    // Other tests need the real time source back, as the stepping clock would distort their waits.
    Game_SetTimeSource(previous);
}

} // namespace
