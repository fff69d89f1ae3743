// The engine's log call: the line's form by channel and stream, once-keys and their reset, and the
// unknown-code line.
#include "engine/core/engine_log.h"

#include "platform/api/log.h"

#include <gtest/gtest.h>

#include <string>

namespace {

// What one call wrote, with the two streams kept apart so that a test can also check that the
// other stream stayed empty.
struct Printed {
    std::string out;
    std::string err;
};

// Runs the call with both streams redirected and hands back what each received. GoogleTest allows
// one capture per stream at a time, so the call passed in must not capture output itself.
template <typename Call> Printed Capture(Call call)
{
    testing::internal::CaptureStdout();
    testing::internal::CaptureStderr();
    call();
    Printed p;
    p.out = testing::internal::GetCapturedStdout();
    p.err = testing::internal::GetCapturedStderr();
    return p;
}

class EngineLog : public testing::Test {
protected:
    // The said-once record outlives a single test, so it is emptied on both sides: no test starts
    // with keys another has used, and none are left for tests that run later in the process.
    void SetUp() override { EngineLog_ForgetAll(); }
    void TearDown() override { EngineLog_ForgetAll(); }
};

TEST_F(EngineLog, LinesByChannelAndStream)
{
    struct Case {
        LogChannel channel;
        bool error;
        const char* expected;
    };
    // LOG_GENERAL adds no channel name, so its text follows the bracketed prefix directly; the
    // other channels here put their name and a colon between.
    const Case cases[] = {
        {LOG_SOUND, false, "[brenmoriat] sound: bank 7 refused\n"},
        {LOG_GENERAL, false, "[brenmoriat] bank 7 refused\n"},
        {LOG_EARLIER_AREAS, true, "[brenmoriat] earlier areas: bank 7 refused\n"},
        {LOG_GENERAL, true, "[brenmoriat] bank 7 refused\n"},
    };
    for (const Case& c : cases) {
        const Printed p = Capture([&] {
            if (c.error)
                EngineLog_Error(c.channel, "bank %d refused", 7);
            else
                EngineLog_Print(c.channel, "bank %d refused", 7);
        });
        EXPECT_EQ(c.error ? p.err : p.out, c.expected);
        EXPECT_EQ(c.error ? p.out : p.err, "");
    }
    // A trace line goes out exactly as formatted: no prefix is added, and the newline is the
    // caller's own.
    EXPECT_EQ(Capture([] { EngineLog_Trace("[seg] %d parent %d\n", 3, -1); }).out, "[seg] 3 parent -1\n");
}

TEST_F(EngineLog, ALongLineIsCutAndStillEndsItsLine)
{
    // Twice the line size, so the text overflows by itself however long the prefix is.
    const std::string text(LOG_LINE_SIZE * 2, 'x');
    const std::string out = Capture([&] { EngineLog_Print(LOG_MODS, "%s", text.c_str()); }).out;
    ASSERT_FALSE(out.empty());
    EXPECT_LT(out.size(), size_t(LOG_LINE_SIZE));
    // Searching backwards from position 0 can match only at the start, so this checks that the
    // prefix survives the cut.
    EXPECT_EQ(out.rfind("[brenmoriat] mods: xxx", 0), 0u);
    EXPECT_EQ(out.back(), '\n');
}

TEST_F(EngineLog, OnceKeysSayALineOncePerCodeUntilForgotten)
{
    const auto say = [](int32_t code) {
        EngineLog_Once(ONCE_PARTICLE_TABLE_ROW, code, LOG_EFFECT_COMMAND, "table %d", code);
    };
    // Four calls give two lines. The last say(1) comes after code 2 and is still silent, so more
    // than the latest code is remembered.
    EXPECT_EQ(Capture([&] {
                  say(1);
                  say(1);
                  say(2);
                  say(1);
              }).out,
              "[brenmoriat] effect command: table 1\n[brenmoriat] effect command: table 2\n");
    // Another key with the same code is a line of its own; forgetting one key keeps the other's.
    EXPECT_EQ(Capture([] { EngineLog_ErrorOnce(ONCE_SCRATCH_WRAP, 1, LOG_GENERAL, "wrap"); }).err,
              "[brenmoriat] wrap\n");
    EngineLog_Forget(ONCE_PARTICLE_TABLE_ROW);
    EXPECT_EQ(Capture([&] { say(1); }).out, "[brenmoriat] effect command: table 1\n");
    EXPECT_EQ(Capture([] { EngineLog_ErrorOnce(ONCE_SCRATCH_WRAP, 1, LOG_GENERAL, "wrap"); }).err, "");
    // Asking is what marks the pair as said, so the same question gets false the second time. Code
    // 0 counts like any other.
    EXPECT_TRUE(EngineLog_FirstTime(ONCE_BLADE_TABLE, 0));
    EXPECT_FALSE(EngineLog_FirstTime(ONCE_BLADE_TABLE, 0));
}

TEST_F(EngineLog, AnUnknownCodeIsSaidOncePerSiteAndCode)
{
    // The second call repeats the first and is silent; the third differs only in its code and the
    // fourth only in its site, which leaves three lines.
    const std::string out = Capture([] {
                                EngineLog_UnknownCode(LOG_EVENTS, "camera", 200, "the code is ignored");
                                EngineLog_UnknownCode(LOG_EVENTS, "camera", 200, "the code is ignored");
                                EngineLog_UnknownCode(LOG_EVENTS, "camera", 201, "the code is ignored");
                                EngineLog_UnknownCode(LOG_EVENTS, "sound", 200, "the code is ignored");
                            }).out;
    EXPECT_EQ(out, "[brenmoriat] events: camera 200 is not known: the code is ignored\n"
                   "[brenmoriat] events: camera 201 is not known: the code is ignored\n"
                   "[brenmoriat] events: sound 200 is not known: the code is ignored\n");
}

TEST_F(EngineLog, AFullOnceTableDropsFurtherLinesWithOneNote)
{
    const Printed p = Capture([] {
        // The bound is inclusive: codes 0 to ENGINE_LOG_ONCE_SLOTS - 1 fill the table, and the
        // last pass is the first to find it full. This count relies on SetUp having emptied the
        // table.
        for (int32_t code = 0; code <= ENGINE_LOG_ONCE_SLOTS; ++code)
            EngineLog_Once(ONCE_UNKNOWN_CODE, code, LOG_GENERAL, "code %d", code);
        EngineLog_Once(ONCE_UNKNOWN_CODE, ENGINE_LOG_ONCE_SLOTS + 1, LOG_GENERAL, "late");
    });
    const std::string last = "[brenmoriat] code " + std::to_string(ENGINE_LOG_ONCE_SLOTS - 1) + "\n";
    EXPECT_NE(p.out.find(last), std::string::npos);
    EXPECT_EQ(p.out.find("[brenmoriat] code " + std::to_string(ENGINE_LOG_ONCE_SLOTS) + "\n"), std::string::npos);
    EXPECT_EQ(p.out.find("late"), std::string::npos);
    // Two lines were dropped, yet the exact match allows a single note. It goes to the error
    // stream although the dropped lines were meant for standard output.
    EXPECT_EQ(p.err, "[brenmoriat] log: too many different lines said once; further ones are dropped\n");
}

} // namespace
