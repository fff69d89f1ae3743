#include "characters/player/character_state.h"
#include "characters/player/scratch_records.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"

#include <gtest/gtest.h>

#include <cstring>
#include <tuple>
#include <string>
#include <vector>

namespace {

// What the handlers saw: "name:section:mode:id" for every message they handled.
std::vector<std::string> s_seen;
// When set, message 0x77 makes Record switch the section to this handler; null leaves 0x77 an
// ordinary message.
StateHandler* s_switchTo = nullptr;

// Drains the section's queue and logs each message with its id in upper-case hex. Answering
// MESSAGE_HANDLED for every id means the default callback has nothing to do.
void Record(const char* name, CharacterState* state, int32_t section, int32_t mode)
{
    State_EachMessage(
        state, section,
        [&](uint32_t id, uint32_t) {
            char line[64];
            std::snprintf(line, sizeof(line), "%s:%d:%d:%X", name, section, mode, id);
            s_seen.push_back(line);
            // The switch happens while State_EachMessage is still reading this queue, after the
            // line is logged, so 0x77 comes before anything the new handler sees.
            if (id == 0x77 && s_switchTo)
                State_Switch(state, section, s_switchTo, 5);
            return MESSAGE_HANDLED;
        },
        [](CharacterState*, int32_t, uint32_t) {});
}

void OldHandler(CharacterState* state, int32_t section, int32_t mode)
{
    Record("old", state, section, mode);
}

void NewHandler(CharacterState* state, int32_t section, int32_t mode)
{
    Record("new", state, section, mode);
}

class CharacterStateTest : public testing::Test {
protected:
    void SetUp() override
    {
        s_seen.clear();
        s_switchTo = nullptr;
        state = CharacterState{};
        state.count = 3;
        for (StateSection& section : state.section) {
            section.handler = OldHandler;
            State_QueueClear(&section.queue);
            State_QueueClear(&section.deferred);
        }
    }
    CharacterState state{};
};

// Equal head and tail mean empty, so the sixteen slots hold at most fifteen messages: a sixteenth
// would bring the tail back onto the head and make a full ring look empty.
TEST_F(CharacterStateTest, QueueWrapsClearsAndDropsTheSixteenthMessage)
{
    MessageQueue queue{};
    EXPECT_EQ(State_QueueTake(&queue), nullptr);
    EXPECT_EQ(State_QueuePeek(&queue), nullptr);
    // Tail 15 writes slot 15 and wraps to 0.
    queue.head = queue.tail = 15;
    EXPECT_EQ(State_QueuePut(&queue, 1, 11), 11u);
    EXPECT_EQ(queue.tail, 0);
    EXPECT_EQ(queue.entries[15].id, 1u);
    EXPECT_EQ(State_QueueTake(&queue)->data, 11u);

    // Both clears empty the ring wherever it stood: the next put goes to slot 0.
    for (void (*clear)(MessageQueue*) : {State_QueueClear, State_PairClear}) {
        // Head 5 and tail 9 look like four waiting messages, so the null take below shows that the
        // clear really emptied the ring.
        queue.head = 5;
        queue.tail = 9;
        clear(&queue);
        EXPECT_EQ(State_QueueTake(&queue), nullptr);
        State_QueuePut(&queue, 7, 70);
        EXPECT_EQ(queue.entries[0].id, 7u);
        EXPECT_EQ(State_QueueTake(&queue)->data, 70u);
    }

    State_QueueClear(&queue);
    // Both streams are captured and joined, so the test does not depend on which one the warning
    // is printed to.
    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    for (uint32_t i = 0; i < 16; ++i)
        State_QueuePut(&queue, 100 + i, i);
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("message queue full"), std::string::npos);
    // The fifteen stay in order; the sixteenth was dropped instead of emptying the ring.
    for (uint32_t i = 0; i < 15; ++i) {
        const Message* message = State_QueueTake(&queue);
        ASSERT_NE(message, nullptr);
        EXPECT_EQ(message->id, 100 + i);
    }
    EXPECT_EQ(State_QueueTake(&queue), nullptr);
}

// A message stays at the head while its handler runs. The switch replaces the queue's contents and
// leaves two exits (0x100004) behind; the loop then takes the head for the handled 0x77, which
// removes one exit, and the old handler reads the other.
TEST_F(CharacterStateTest, SwitchFromInsideTheLoopGivesTheOldHandlerOneExit)
{
    s_switchTo = NewHandler;
    State_QueuePut(&state.section[1].queue, 0x77, 0);
    OldHandler(&state, 1, 1);
    // The new handler entered with the argument; the old loop went on and saw one exit.
    const std::vector<std::string> expected = {"old:1:1:77", "new:1:0:100001", "old:1:1:100004"};
    EXPECT_EQ(s_seen, expected);
    EXPECT_EQ(state.section[1].handler, NewHandler);
    EXPECT_EQ(State_QueuePeek(&state.section[1].queue), nullptr);
}

TEST_F(CharacterStateTest, SwitchOutsideALoopLeavesTwoExitsForTheNewHandler)
{
    State_Switch(&state, 0, NewHandler, 9);
    // The new handler has already taken its entry message, but taking only moves the head, so slot
    // 0 still shows the argument 9.
    EXPECT_EQ(state.section[0].queue.entries[0].data, 9u);
    // Drops the logged entry so that only what the switch left in the queue is compared.
    s_seen.clear();
    NewHandler(&state, 0, 1);
    const std::vector<std::string> expected = {"new:0:1:100004", "new:0:1:100004"};
    EXPECT_EQ(s_seen, expected);
}

// The new handler enters first, then the old one is run in mode 0 and drains both exits, so the
// new handler never finds them in its queue.
TEST_F(CharacterStateTest, SwitchRunOldGivesTheOldHandlerBothExits)
{
    State_SwitchRunOld(&state, 2, NewHandler, 0);
    const std::vector<std::string> expected = {"new:2:0:100001", "old:2:0:100004", "old:2:0:100004"};
    EXPECT_EQ(s_seen, expected);
}

// Here the order is the reverse of State_SwitchRunOld: the old handler gets a single exit before
// the new one enters, and a section is finished before the next begins.
TEST_F(CharacterStateTest, SwitchAllRunsOldThenNewSectionBySection)
{
    State_SwitchAll(&state, NewHandler, 3);
    const std::vector<std::string> expected = {"old:0:0:100004", "new:0:0:100001", "old:1:0:100004",
                                               "new:1:0:100001", "old:2:0:100004", "new:2:0:100001"};
    EXPECT_EQ(s_seen, expected);
    for (StateSection& section : state.section)
        EXPECT_EQ(State_QueuePeek(&section.queue), nullptr);
}

TEST_F(CharacterStateTest, EachMessageTakesPassesKeepsOrStopsByTheAnswer)
{
    // id -> the handler's answer; 3 takes itself and puts 5, which the loop then reads.
    MessageQueue* queue = &state.section[1].queue;
    // The data is ten times the id, so the 20 in defaulted identifies message 2 as the one passed
    // on.
    for (uint32_t id : {1u, 2u, 3u, 4u, 6u})
        State_QueuePut(queue, id, id * 10);
    std::vector<uint32_t> handled, defaulted;
    State_EachMessage(
        &state, 1,
        [&](uint32_t id, uint32_t) {
            handled.push_back(id);
            switch (id) {
            case 2:
                return MESSAGE_TO_DEFAULT;
            case 3:
                // Having taken itself, message 3 must answer MESSAGE_KEPT: with MESSAGE_HANDLED
                // the loop would take the new head, 4, unseen. The 5 goes behind 4 and 6, which
                // gives the order 1, 2, 3, 4, 6, 5.
                State_QueueTake(queue);
                State_QueuePut(queue, 5, 0);
                return MESSAGE_KEPT;
            case 5:
                return MESSAGE_STOP;
            default:
                return MESSAGE_HANDLED;
            }
        },
        [&](CharacterState* s, int32_t section, uint32_t data) {
            EXPECT_EQ(s, &state);
            EXPECT_EQ(section, 1);
            defaulted.push_back(data);
        });
    EXPECT_EQ(handled, (std::vector<uint32_t>{1, 2, 3, 4, 6, 5}));
    EXPECT_EQ(defaulted, (std::vector<uint32_t>{20}));
    // The stop leaves its message at the head for the next run.
    const Message* head = State_QueuePeek(queue);
    ASSERT_NE(head, nullptr);
    EXPECT_EQ(head->id, 5u);
    State_QueueTake(queue);
    EXPECT_EQ(State_QueuePeek(queue), nullptr);
}

// Moved messages are appended behind what already waits: 1 stays first, then 2 and
// MSG_STATE_REPEAT (0x100002) in the order they were deferred.
TEST_F(CharacterStateTest, DeferredMessagesMoveInOrder)
{
    StateSection& section = state.section[0];
    State_QueuePut(&section.queue, 1, 0);
    State_QueuePut(&section.deferred, 2, 0);
    State_QueuePut(&section.deferred, MSG_STATE_REPEAT, 0);
    State_QueueMoveAll(&section.deferred, &section.queue);
    EXPECT_EQ(State_QueuePeek(&section.deferred), nullptr);
    std::vector<uint32_t> ids;
    while (const Message* message = State_QueueTake(&section.queue))
        ids.push_back(message->id);
    EXPECT_EQ(ids, (std::vector<uint32_t>{1, 2, 0x100002}));
}

// The ring and the frame counter are global. The reset returns the cursor to the ring's start,
// which the tests use as their fixed reference.
class ScratchTest : public testing::Test {
protected:
    void SetUp() override
    {
        State_ScratchReset();
        Game_GetTracker()->frameCounter = 0;
    }
    void TearDown() override { State_ScratchReset(); }
};

TEST_F(ScratchTest, PiecesRoundAndWrapAtTheRingsEnd)
{
    // A request for 0 bytes returns the cursor without moving it, so it serves as a probe. One
    // byte is rounded up to 4.
    auto* start = static_cast<uint8_t*>(State_ScratchAlloc(0));
    EXPECT_EQ(State_ScratchAlloc(1), start);
    EXPECT_EQ(State_ScratchAlloc(0), start + 4);
    // Move the cursor to 20 bytes before the end.
    State_ScratchAlloc(STATE_SCRATCH_BYTES - 24);
    // A piece that ends exactly at the ring's end still fits, so the cursor may rest one past the
    // last byte.
    auto* inPlace = static_cast<uint8_t*>(State_ScratchAlloc(20));
    EXPECT_EQ(inPlace, start + STATE_SCRATCH_BYTES - 20);
    EXPECT_EQ(State_ScratchAlloc(0), start + STATE_SCRATCH_BYTES);

    State_ScratchReset();
    State_ScratchAlloc(STATE_SCRATCH_BYTES - 20);
    // Only 20 bytes are left, and a piece is never split: the 24 bytes start over at the front and
    // the tail end is skipped.
    EXPECT_EQ(State_ScratchAlloc(24), start);
    EXPECT_EQ(State_ScratchAlloc(0), start + 24);
}

TEST_F(ScratchTest, RecordsOutliveTheNextFrameAndAnEarlyWrapIsReported)
{
    GameTracker* tracker = Game_GetTracker();
    // A busy frame's worth of records, then the next frame's: the first frame's survive.
    const uint32_t first = State_MakeEntryArgs(1, 2, 3);
    // 4096 / 12 gives 341 records, or 4092 bytes a frame. Two such frames and the first record
    // come to 8196 bytes, which must fit without a wrap for the first record to survive.
    for (int32_t i = 0; i < 4096 / 12; ++i)
        State_MakeEntryArgs(0, 0, 0);
    tracker->frameCounter = 1;
    for (int32_t i = 0; i < 4096 / 12; ++i)
        State_MakeEntryArgs(0, 0, 0);
    EXPECT_EQ(HostPointerOf<EntryArgs>(first)->a, 1);
    EXPECT_EQ(HostPointerOf<EntryArgs>(first)->c, 3);

    testing::internal::CaptureStderr();
    testing::internal::CaptureStdout();
    // Three rings' worth of records with the frame counter standing at 1 forces wraps inside a
    // single frame.
    for (int32_t i = 0; i < 3 * STATE_SCRATCH_BYTES / 12; ++i)
        State_MakeEntryArgs(0, 0, 0);
    const std::string printed = testing::internal::GetCapturedStdout() + testing::internal::GetCapturedStderr();
    EXPECT_NE(printed.find("scratch records wrapped within 2 frames"), std::string::npos);
}

// Each builder takes its whole size from the ring and writes its fields in order; the room it
// leaves unset keeps what the ring held.
Instance s_argsInstance;

TEST_F(ScratchTest, BuildersLayTheirFieldsAndLeaveTheRestUnset)
{
    struct Field {
        // The width is 2 or 4 bytes, and 2-byte fields are read as signed. An Unset range includes
        // from and excludes to.
        uint32_t offset, width;
        int32_t value;
    };
    struct Unset {
        uint32_t from, to;
    };
    const MathVector point{10, -20, 30};
    const int32_t instance = int32_t(ConsoleAddressOf(&s_argsInstance));
    // The builders are plain function pointers, so their lambdas cannot capture: the point arrives
    // as a parameter and the instance has to live at namespace scope.
    const struct {
        const char* name;
        uint32_t (*build)(const MathVector*);
        uint32_t size;
        std::vector<Field> fields;
        std::vector<Unset> unset;
    } cases[] = {
        {"animation event arguments",
         [](const MathVector*) { return State_MakeAnimEventArgs(&s_argsInstance, 0x1234, -9, 4); },
         16,
         {{0, 4, instance}, {4, 4, 0x1234}, {8, 4, -9}, {12, 4, 4}},
         {}},
        {"ground probe below a point",
         [](const MathVector* at) { return State_MakeGroundProbe(at, 5, 7); },
         20,
         {{0, 2, 10}, {2, 2, -20}, {4, 2, 55}, {6, 2, 7}, {8, 2, 5}},
         {{10, 20}}},
        {"pushed block's step",
         [](const MathVector*) { return State_MakePushArgs(1, 2, 3, 4, 5, 6, 7); },
         40,
         {{0, 2, 2}, {2, 2, 3}, {4, 2, 4}, {24, 2, 1}, {26, 2, 5}, {28, 2, 6}, {30, 2, 7}},
         {{6, 24}, {32, 40}}},
    };
    for (const auto& c : cases) {
        State_ScratchReset();
        // Fills more than the largest record (40 bytes) with a pattern, then rewinds so the record
        // is built on top of it. The reset moves only the cursor, so bytes a builder skips still
        // read 0xAB.
        auto* ring = static_cast<uint8_t*>(State_ScratchAlloc(64));
        std::memset(ring, 0xAB, 64);
        State_ScratchReset();
        auto* record = HostPointerOf<uint8_t>(c.build(&point));
        ASSERT_EQ(record, ring) << c.name;
        // The distance from the record to the cursor is the size the builder took.
        EXPECT_EQ(static_cast<uint8_t*>(State_ScratchAlloc(0)) - record, ptrdiff_t(c.size)) << c.name;
        for (const Field& f : c.fields) {
            int32_t value = 0;
            if (f.width == 2) {
                int16_t half;
                std::memcpy(&half, record + f.offset, 2);
                // Going through int16_t keeps the sign: the stored -20 reads as -20, not 65516.
                value = half;
            } else {
                std::memcpy(&value, record + f.offset, 4);
            }
            EXPECT_EQ(value, f.value) << c.name << " at " << f.offset;
        }
        for (const Unset& u : c.unset)
            for (uint32_t at = u.from; at < u.to; ++at)
                EXPECT_EQ(record[at], 0xAB) << c.name << " byte " << at;
    }
}

// The 28-byte record holds the target kind at byte 0, the mode at 2, the target from 4, the mode
// data from 12 and four halfwords from 20. Kind and mode are stored only when their pointers are
// given.
TEST_F(ScratchTest, LaunchRecordTakesItsTargetByKind)
{
    const int16_t point[3] = {10, 20, 30};
    const uint32_t words[2] = {0x11111111, 0x22222222};
    auto* positional = HostPointerOf<uint8_t>(State_MakeMsg800010(point, words, 2, 2, 1, 2, 3, 4));
    int16_t half[14];
    std::memcpy(half, positional, sizeof(half));
    EXPECT_EQ(half[0], 2);
    EXPECT_EQ(half[1], 2);
    EXPECT_EQ(half[2], 10);
    EXPECT_EQ(half[3], 20);
    EXPECT_EQ(half[4], 30);
    uint32_t modeData[2];
    std::memcpy(modeData, positional + 12, 8);
    EXPECT_EQ(modeData[1], 0x22222222u);
    // a, b, then d before c.
    EXPECT_EQ(half[10], 1);
    EXPECT_EQ(half[11], 2);
    EXPECT_EQ(half[12], 4);
    EXPECT_EQ(half[13], 3);

    // A null target gives kind 0 and leaves the target bytes as the ring held them.
    State_ScratchReset();
    auto* ring = static_cast<uint8_t*>(State_ScratchAlloc(28));
    std::memset(ring, 0xAB, 28);
    State_ScratchReset();
    auto* none = HostPointerOf<uint8_t>(State_MakeMsg800010(nullptr, nullptr, 1, 2, 0, 0, 0, 0));
    EXPECT_EQ(none, ring);
    // Joins two bytes, low one first, into the kind; the next check does the same for the mode.
    EXPECT_EQ(none[0] | none[1] << 8, 0);
    EXPECT_EQ(none[2] | none[3] << 8, 0); // mode 2 without data becomes 0
    EXPECT_EQ(none[4], 0xAB);

    // Without mode data every mode becomes 0; with it the mode is kept.
    for (const auto& [mode, data, kept] :
         {std::tuple{1, false, 0}, std::tuple{3, false, 0}, std::tuple{1, true, 1}, std::tuple{3, true, 3}}) {
        auto* record = HostPointerOf<uint8_t>(State_MakeMsg800010(point, data ? words : nullptr, 2, mode, 0, 0, 0, 0));
        EXPECT_EQ(record[2] | record[3] << 8, kept) << mode << " " << data;
    }
}

} // namespace
