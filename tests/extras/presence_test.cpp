// Presence reporting against a fake desktop client listening on a socket in a scratch folder
// (the runtime folder), the thread's loop driven pass by pass with the time given: the
// handshake, activities only on a change, the pong, a client that quits or vanishes mid-write,
// the reconnect every 15 s, and the texts and their JSON quoting.
#include "extras/presence.h"

#include "game/main/game_main.h"
#include "engine/core/game_tracker.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <atomic>
#include <cstdlib>
#include <cstring>
#include <poll.h>
#include <string>
#include <sys/socket.h>
#include <sys/un.h>
#include <unistd.h>

namespace {

constexpr int WAIT_MS = 2000; // every read of the fake client is bounded

// What Read returns. The default opcode is no real one: a handshake is opcode 0, so a zero default
// would let a read that timed out pass for a handshake.
struct Frame {
    uint32_t opcode = 0xFFFFFFFF; // none read
    std::string text;
};

// Listens where the client does; one connection at a time.
class FakeClient {
public:
    // The socket listens when the constructor returns, so the link can connect and write before
    // Accept is called: the backlog holds the connection and the kernel its bytes. That lets a
    // test drive both ends in one thread, first Run, then Accept and Read.
    explicit FakeClient(const std::string& path)
    {
        listener_ = socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un address{};
        address.sun_family = AF_UNIX;
        std::snprintf(address.sun_path, sizeof(address.sun_path), "%s", path.c_str());
        unlink(path.c_str());
        EXPECT_EQ(bind(listener_, reinterpret_cast<sockaddr*>(&address), sizeof(address)), 0);
        EXPECT_EQ(listen(listener_, 4), 0);
        path_ = path;
    }
    ~FakeClient()
    {
        Hang();
        close(listener_);
        unlink(path_.c_str());
    }
    // Waits at most WAIT_MS, so a link that failed to connect fails the test instead of hanging
    // it.
    bool Accept()
    {
        pollfd look{listener_, POLLIN, 0};
        if (poll(&look, 1, WAIT_MS) != 1)
            return false;
        connection_ = accept(listener_, nullptr, nullptr);
        return connection_ >= 0;
    }
    // The next frame, or none when nothing comes within the bound.
    Frame Read()
    {
        // A frame is two 32-bit words in the machine's byte order, opcode then text length,
        // followed by the text without a terminating zero: opcode 2 with {} is the words 2 and 2
        // and two bytes.
        uint8_t header[8];
        if (!ReadExactly(header, 8))
            return {};
        uint32_t opcode, length;
        std::memcpy(&opcode, header, 4);
        std::memcpy(&length, header + 4, 4);
        std::string text(length, '\0');
        if (!ReadExactly(reinterpret_cast<uint8_t*>(text.data()), length))
            return {};
        return {opcode, text};
    }
    // Nothing waits to be read.
    bool Quiet()
    {
        // A connection closed by the other side counts as readable, so true also means the link is
        // still up. Accept has to succeed first: poll skips a descriptor of -1 and returns 0 for
        // it.
        pollfd look{connection_, POLLIN, 0};
        return poll(&look, 1, 0) == 0;
    }
    void Send(uint32_t opcode, const std::string& text)
    {
        std::string frame(8, '\0');
        const uint32_t length = static_cast<uint32_t>(text.size());
        std::memcpy(frame.data(), &opcode, 4);
        std::memcpy(frame.data() + 4, &length, 4);
        frame += text;
        // MSG_NOSIGNAL turns a write to a closed link into a failed send; without it SIGPIPE would
        // end the whole test program.
        ASSERT_EQ(send(connection_, frame.data(), frame.size(), MSG_NOSIGNAL), static_cast<ssize_t>(frame.size()));
    }
    void Hang()
    {
        if (connection_ >= 0)
            close(connection_);
        // The -1 makes a second call do nothing, as when the destructor runs after a test has hung
        // up.
        connection_ = -1;
    }

private:
    bool ReadExactly(uint8_t* destination, size_t length)
    {
        // A stream socket may hand over a frame in pieces, so this loops until the length is
        // reached, and the bound holds for each piece, not for the sum. recv gives 0 when the
        // other side has closed, which ends the read like an error.
        for (size_t got = 0; got < length;) {
            pollfd look{connection_, POLLIN, 0};
            if (poll(&look, 1, WAIT_MS) != 1)
                return false;
            const ssize_t n = recv(connection_, destination + got, length - got, 0);
            if (n <= 0)
                return false;
            got += static_cast<size_t>(n);
        }
        return true;
    }
    int listener_ = -1;
    int connection_ = -1;
    std::string path_;
};

// What the engine shows: written as the engine's own words, relaxed.
void SetGame(GameState state, const char* unit, int16_t plane, int16_t mode)
{
    Game_SetState(state);
    GameTracker* tracker = Game_GetTracker();
    // The rest of the array is zeroed too: after cathy12, writing under3 alone would leave
    // under32. The name has to be shorter than the array, or no zero ends it.
    for (size_t i = 0; i < sizeof(tracker->areaName); ++i)
        std::atomic_ref<char>(tracker->areaName[i]).store(i < std::strlen(unit) ? unit[i] : '\0');
    std::atomic_ref<int16_t>(tracker->plane).store(plane);
    std::atomic_ref<int16_t>(tracker->gameMode).store(mode);
}

class Presence : public ::testing::Test {
protected:
    TempFolder folder;
    PresenceLink link;
    // Copied when the fixture is built, before SetUp and the test body, so TearDown can put back
    // what SetGame changes.
    GameTracker savedTracker = *Game_GetTracker();
    GameState savedState = Game_GetState();

    void SetUp() override
    {
        setenv("XDG_RUNTIME_DIR", folder.path().c_str(), 1);
        link.startSeconds = 1700000000;
    }
    void TearDown() override
    {
        if (link.pipe >= 0)
            close(link.pipe);
        unsetenv("XDG_RUNTIME_DIR");
        *Game_GetTracker() = savedTracker;
        Game_SetState(savedState);
    }
    // Passes until one wants a pause (the loop's sleep).
    uint32_t Run(uint64_t now)
    {
        // Presence_Step returns 0 to be called again at once, else the milliseconds to sleep.
        // Eight passes bound a link that keeps asking for more; Run then returns 0, which the
        // tests that expect 1000 report.
        for (int i = 0; i < 8; ++i)
            if (const uint32_t sleep = Presence_Step(&link, now))
                return sleep;
        return 0;
    }
};

TEST_F(Presence, HandshakesThenSendsAnActivityOnlyWhenItChanges)
{
    FakeClient client(folder / "discord-ipc-3");
    SetGame(GAME_STATE_PLAY, "cathy12", 0, 0);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Run(100000), 1000u);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "[brenmoriat] connected to Discord\n");
    ASSERT_TRUE(client.Accept());
    const Frame handshake = client.Read();
    EXPECT_EQ(handshake.opcode, 0u);
    EXPECT_EQ(handshake.text, "{\"v\":1,\"client_id\":\"1190231872349814784\"}");
    const Frame activity = client.Read();
    EXPECT_EQ(activity.opcode, 1u);
    // The pid is this process's, since the link runs inside the test. The nonce counts activities
    // sent, not steps: the unchanged pass below leaves it alone and the next activity carries 2.
    EXPECT_EQ(activity.text, "{\"cmd\":\"SET_ACTIVITY\",\"nonce\":\"1\",\"args\":{\"pid\":" + std::to_string(getpid()) +
                                 ",\"activity\":{\"details\":\"The Silent Cathedral\",\"state\":\"cathy12 - Material "
                                 "Realm\",\"timestamps\":{\"start\":1700000000},\"assets\":{\"large_image\":\"glyph\","
                                 "\"large_text\":\"Brenmoriat 0.99p\",\"small_image\":\"material\",\"small_text\":"
                                 "\"Material Realm\"}}}}");
    EXPECT_EQ(Run(101000), 1000u);
    EXPECT_TRUE(client.Quiet()); // nothing changed, nothing sent
    SetGame(GAME_STATE_PLAY, "cathy12", 1, 6);
    Run(102000);
    const Frame paused = client.Read();
    EXPECT_NE(paused.text.find("\"nonce\":\"2\""), std::string::npos) << paused.text;
    EXPECT_NE(paused.text.find("\"state\":\"cathy12 - Spectral Realm (paused)\""), std::string::npos) << paused.text;
    EXPECT_NE(paused.text.find("\"small_image\":\"spectral\""), std::string::npos) << paused.text;
}

TEST_F(Presence, AnswersAPingWithItsTextAndClosesOnTheClientsClose)
{
    FakeClient client(folder / "discord-ipc-0");
    SetGame(GAME_STATE_MENU, "", 0, 0);
    testing::internal::CaptureStdout();
    Run(50000);
    ASSERT_TRUE(client.Accept());
    client.Read();
    EXPECT_NE(client.Read().text.find("\"details\":\"In the main menu\""), std::string::npos);
    client.Send(3, "{\"n\":\"ping\\u0000\"}");
    Run(51000);
    const Frame pong = client.Read();
    EXPECT_EQ(pong.opcode, 4u);
    EXPECT_EQ(pong.text, "{\"n\":\"ping\\u0000\"}");
    client.Send(2, "{}");
    Presence_Step(&link, 52000);
    Presence_Step(&link, 52000);
    EXPECT_EQ(link.pipe, -1);
    // The output isn't checked, but the capture has to be ended: googletest aborts when another
    // one starts while this is open.
    testing::internal::GetCapturedStdout();
}

// The client quits mid-write, then comes back: the failed write only closes the link (no
// SIGPIPE ends the test), the next try waits 15 s from the last, and a new handshake is followed
// by the activity again.
TEST_F(Presence, ReconnectsEveryFifteenSecondsAfterTheClientQuits)
{
    SetGame(GAME_STATE_START_LEVEL, "under3", 0, 0);
    testing::internal::CaptureStdout();
    {
        FakeClient client(folder / "discord-ipc-0");
        Run(10000);
        ASSERT_TRUE(client.Accept());
        client.Read();
        EXPECT_NE(client.Read().text.find("\"details\":\"Loading\",\"state\":\"under3\""), std::string::npos);
        client.Hang();
    }
    SetGame(GAME_STATE_PLAY, "under3", 0, 0);
    Run(11000); // the write fails (or the hang-up is seen): closed
    EXPECT_EQ(link.pipe, -1);
    FakeClient client(folder / "discord-ipc-0");
    // The new client already listens, so it is the 15 s that hold the link back: 12000 and 24999
    // are 2000 and 14999 ms after the try at 10000, and 25000 is exactly 15000.
    EXPECT_EQ(Run(12000), 1000u); // the last try was at 10000
    EXPECT_EQ(link.pipe, -1);
    EXPECT_EQ(Run(24999), 1000u);
    EXPECT_EQ(link.pipe, -1);
    Run(25000);
    ASSERT_TRUE(client.Accept());
    EXPECT_EQ(client.Read().opcode, 0u);
    EXPECT_NE(client.Read().text.find("\"details\":\"The Underworld\""), std::string::npos);
    testing::internal::GetCapturedStdout();
}

TEST_F(Presence, AFrameTooLongForTheBufferClosesTheLink)
{
    FakeClient client(folder / "discord-ipc-0");
    testing::internal::CaptureStdout();
    Run(0);
    ASSERT_TRUE(client.Accept());
    client.Send(1, std::string(16384, 'x'));
    Presence_Step(&link, 1000);
    EXPECT_EQ(link.pipe, -1);
    testing::internal::GetCapturedStdout();
}

TEST(PresenceTexts, FollowTheMainStateAndTheAreaTable)
{
    struct Case {
        PresenceEngineWords words;
        const char* details;
        const char* state;
        int32_t realm;
    };
    // Area names match whatever their case, and the unit's name is shown as written; a unit
    // outside the table gets the general text, and a name is cut at its dash. Loading shows the
    // unit without a realm, and the menu ignores the unit. Realm 1 is material, 2 spectral, 0
    // none.
    const Case cases[] = {
        {{GAME_STATE_PLAY, "PILLARS9a", 0, 0}, "The Ruined Pillars", "PILLARS9a - Material Realm", 1},
        {{GAME_STATE_PLAY, "nowhere1", 1, 0}, "Exploring Kestrum", "nowhere1 - Spectral Realm", 2},
        {{GAME_STATE_PLAY, "city3-x", 0, 6}, "The Old City", "city3 - Material Realm (paused)", 1},
        {{GAME_STATE_START_LEVEL, "tower2", 0, 0}, "Loading", "tower2", 0},
        {{GAME_STATE_MENU_INIT, "tower2", 0, 0}, "In the main menu", "", 0},
        {{GAME_STATE_INTRO, "", 0, 0}, "Starting up", "", 0},
    };
    for (const Case& c : cases) {
        char details[PRESENCE_TEXT_SIZE], state[PRESENCE_TEXT_SIZE];
        int32_t realm = -1;
        Presence_BuildTexts(&c.words, details, sizeof(details), state, sizeof(state), &realm);
        EXPECT_STREQ(details, c.details) << c.words.unitName;
        EXPECT_STREQ(state, c.state) << c.words.unitName;
        EXPECT_EQ(realm, c.realm) << c.words.unitName;
    }
}

TEST(PresenceTexts, JsonQuotingEscapesAndStopsAtItsLimits)
{
    char out[64];
    // The result counts the source characters taken, not those written: 6 here, though the output
    // has 13.
    EXPECT_EQ(Presence_JsonQuote(out, sizeof(out), "a\"b\\c\n"), 6);
    EXPECT_STREQ(out, "a\\\"b\\\\c\\u000a");
    EXPECT_EQ(Presence_JsonQuote(out, 10, "abcdefgh"), 3); // only while the position + 7 is below 10
    EXPECT_STREQ(out, "abc");
    char big[1024];
    // The buffer has room for all 300, so this stop comes from a separate limit of 127 source
    // characters.
    EXPECT_EQ(Presence_JsonQuote(big, sizeof(big), std::string(300, 'q').c_str()), 127);
    EXPECT_EQ(Presence_JsonQuote(big, sizeof(big), ""), 0);
    EXPECT_STREQ(big, "");
}

} // namespace
