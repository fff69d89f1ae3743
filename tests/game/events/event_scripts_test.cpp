// Event scripts: the operators and attribute-code tables as pure functions, the stored form's
// check, and scripts assembled into levels that load through the real load queue, run over
// frames, bind across units, unbind on unload and follow their level when the pool moves it.
#include "engine/core/engine_log.h"
#include "game/events/event_scripts.h"

#include "game/events/event_local.h"
#include "engine/core/game_tracker.h"
#include "engine/level/instances.h"
#include "engine/level/message_ids.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "tests/game/front_end/front_end_fixture.h"
#include "engine/level/save_data.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/level_writer.h"
#include "tests/support/posted_messages.h"
#include "tests/support/script_assembler.h"
#include "world/collision_probe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstdio>
#include <cstring>
#include <memory>
#include <string>

namespace {

// Builds a position operand. On the left of a comparison its r values choose the volume: with r2
// and r3 at -1 it is a sphere of radius r1, with r3 alone at -1 a cylinder, and with all three set
// a box. The unit defaults to 1 so that both sides of a case share it unless the case says
// otherwise.
EventOperand Position(int16_t x, int16_t y, int16_t z, int16_t r1, int16_t r2, int16_t r3, int32_t unit = 1)
{
    EventOperand o{};
    o.kind = EVENT_KIND_POSITION;
    o.point = {x, y, z, r1, r2, r3, unit};
    return o;
}

// Pins the results that plain C++ leaves undefined or gives differently. Dividing by zero yields
// 0, and INT32_MIN by -1, which overflows, stays INT32_MIN. A negative remainder has the right
// side added: -7 by 3 leaves -1, and -1 + 3 makes the expected 2. Comparisons yield 1 or 0 as
// ordinary number operands.
TEST(EventOperators, NumbersFollowTheConsolesArithmetic)
{
    const struct {
        int32_t op, left, right, result;
    } cases[] = {
        {1, 7, 5, 12},
        {2, 7, 5, 2},
        {3, -7, 5, -35},
        {4, 7, 2, 3},
        {4, -7, 2, -3},
        {4, 7, 0, 0},
        {4, INT32_MIN, -1, INT32_MIN},
        {5, 7, 3, 1},
        {5, -7, 3, 2},
        {5, 7, 0, 7},   // the console's remainder of a zero divisor is the dividend
        {5, -7, 0, -7}, // and adding the zero right side leaves it negative
        {5, INT32_MIN, -1, 0},
        {6, 3, 2, 1},
        {6, 2, 2, 0},
        {7, 2, 3, 1},
        {8, 2, 2, 1},
        {9, 3, 2, 0},
        {10, 4, 4, 1},
        {11, 4, 4, 0},
        {12, 6, 3, 1},
        {12, 4, 3, 0},
    };
    for (const auto& c : cases) {
        const EventOperand result = Event_Operate(c.op, Event_Number(c.left), Event_Number(c.right));
        EXPECT_EQ(result.kind, EVENT_KIND_NUMBER);
        EXPECT_EQ(result.value, c.result) << c.op << " " << c.left << " " << c.right;
    }
}

TEST(EventOperators, TestModesCompareBits)
{
    // Mode 1: every bit of the right side set in the left; mode 3 on the left: the right is a bit number.
    EXPECT_EQ(Event_Operate(10, Event_Number(0xE, 1), Event_Number(0x6)).value, 1);
    // 0xE has bits 1, 2 and 3 set. The mask 0x6 above needs bits 1 and 2 and passes; 0x7 also
    // needs bit 0, which is clear, so the same test gives 0.
    EXPECT_EQ(Event_Operate(10, Event_Number(0xE, 1), Event_Number(0x7)).value, 0);
    // 0x10 has bit 4 alone set, so bit number 4 passes and bit number 3 fails; operator 11 then
    // turns that failure into 1.
    EXPECT_EQ(Event_Operate(10, Event_Number(0x10, 3), Event_Number(4)).value, 1);
    EXPECT_EQ(Event_Operate(10, Event_Number(0x10, 3), Event_Number(3)).value, 0);
    EXPECT_EQ(Event_Operate(11, Event_Number(0x10, 3), Event_Number(3)).value, 1);
    // A mode on the right side alone still tests the bits.
    EXPECT_EQ(Event_Operate(10, Event_Number(0xE), Event_Number(0x6, 1)).value, 1);
}

TEST(EventOperators, PositionsAreInsideSpheresCylindersAndBoxes)
{
    // The points sit on or next to each border. 60 and 80 make a distance of exactly 100 (3600 +
    // 6400 = 10000), which a radius of 100 leaves out and 101 takes in. In the cylinder 99 across
    // is within 100, so the height decides: 49 is inside 50, and 50 itself is not. A different
    // unit rejects a point even at the very centre.
    const struct {
        EventOperand left, right;
        int32_t inside;
    } cases[] = {
        {Position(0, 0, 0, 100, -1, -1), Position(60, 80, 0, 0, 0, 0), 0}, // exactly r1 away: outside
        {Position(0, 0, 0, 101, -1, -1), Position(60, 80, 0, 0, 0, 0), 1},
        {Position(0, 0, 0, 100, 50, -1), Position(0, 99, 49, 0, 0, 0), 1},
        {Position(0, 0, 0, 100, 50, -1), Position(0, 99, 50, 0, 0, 0), 0},
        {Position(0, 0, 0, 160, 160, 160), Position(160, -160, 160, 0, 0, 0), 1}, // a box is inclusive
        {Position(0, 0, 0, 160, 160, 160), Position(161, 0, 0, 0, 0, 0), 0},
        {Position(0, 0, 0, 160, 160, 160), Position(0, 0, 0, 0, 0, 0, 2), 0}, // other unit
    };
    // Operator 11 has to be the exact opposite of 10 for each shape, so one table serves both.
    for (const auto& c : cases) {
        EXPECT_EQ(Event_Operate(10, c.left, c.right).value, c.inside);
        EXPECT_EQ(Event_Operate(11, c.left, c.right).value, !c.inside);
    }
    // Adding positions adds the coordinates (1 + 10 and 3 + 30) but does not carry the rest over:
    // the sum has a radius of 160 although both sides had 5, and unit 0 although they came from
    // units 1 and 2.
    const EventOperand sum = Event_Operate(1, Position(1, 2, 3, 5, 5, 5), Position(10, 20, 30, 5, 5, 5, 2));
    EXPECT_EQ(sum.kind, EVENT_KIND_POSITION);
    EXPECT_EQ(sum.point.x, 11);
    EXPECT_EQ(sum.point.z, 33);
    EXPECT_EQ(sum.point.r1, 160);
    EXPECT_EQ(sum.point.unitId, 0);
}

TEST(EventOperators, RotationsAlignOnTheirAxisCode)
{
    // The last member, which holds the unit in a position, holds the axis code in a rotation.
    // Angles count 4096 to a full turn, so 1024 is a quarter turn and 2048 a half.
    auto rotation = [](int16_t x, int16_t y, int16_t z, int32_t axis) {
        EventOperand o{};
        o.kind = EVENT_KIND_ROTATION;
        o.point = {x, y, z, 512, 512, 512, axis};
        return o;
    };
    // A quarter turn about z keeps the z axis, not x.
    EXPECT_EQ(Event_Operate(10, rotation(0, 0, 0, 8), rotation(0, 0, 1024, -1)).value, 1);
    // The same quarter turn swings the x axis away from itself, so code 6, which compares x, no
    // longer finds the two aligned.
    EXPECT_EQ(Event_Operate(10, rotation(0, 0, 0, 6), rotation(0, 0, 1024, -1)).value, 0);
    // A half turn about z points x the other way: only code 96 accepts it.
    EXPECT_EQ(Event_Operate(10, rotation(0, 0, 0, 6), rotation(0, 0, 2048, -1)).value, 0);
    EXPECT_EQ(Event_Operate(10, rotation(0, 0, 0, 96), rotation(0, 0, 2048, -1)).value, 1);
    // With -1 on both sides there is no axis to pick, and two equal rotations still compare as
    // equal. Adding them gives the value 0; the kind of that result is not checked here.
    EXPECT_EQ(Event_Operate(10, rotation(0, 0, 0, -1), rotation(0, 0, 0, -1)).value, 1);
    EXPECT_EQ(Event_Operate(1, rotation(0, 0, 0, -1), rotation(0, 0, 0, -1)).value, 0);
}

// One wrong count would misdecode every later statement of a level.
TEST(EventAttributes, EveryArgumentWordCount)
{
    // The count depends on the kind as well as the code, which is why each row names both. Code 3
    // takes one word on a unit and none on an instance; code 126 takes one on an instance or a
    // sound and none on a name set or a list; code 49 takes one on the game and none on a number.
    const struct {
        int32_t kind, code, words;
    } cases[] = {
        {EVENT_KIND_UNIT, 3, 1},       {EVENT_KIND_UNIT, 65, 0},           {EVENT_KIND_INSTANCE, 126, 1},
        {EVENT_KIND_INSTANCE, 5, 0},   {EVENT_KIND_INSTANCE, 3, 0},        {EVENT_KIND_GAME, 49, 1},
        {EVENT_KIND_GAME, 74, 2},      {EVENT_KIND_GAME, 90, 2},           {EVENT_KIND_GAME, 162, 4},
        {EVENT_KIND_GAME, 3, 0},       {EVENT_KIND_POSITION, 23, 1},       {EVENT_KIND_POSITION, 24, 2},
        {EVENT_KIND_POSITION, 25, 3},  {EVENT_KIND_PATH, 31, 2},           {EVENT_KIND_EVENT, 3, 1},
        {EVENT_KIND_EVENT, 26, 0},     {EVENT_KIND_SAVED_VARIABLES, 3, 1}, {EVENT_KIND_SECTION, 44, 2},
        {EVENT_KIND_SECTION, 46, 2},   {EVENT_KIND_SECTION, 45, 1},        {EVENT_KIND_SECTION, 47, 1},
        {EVENT_KIND_CAMERA, 93, 2},    {EVENT_KIND_CAMERA, 105, 1},        {EVENT_KIND_SOUND, 126, 1},
        {EVENT_KIND_SOUND, 127, 2},    {EVENT_KIND_SOUND, 128, 2},         {EVENT_KIND_UNBOUND, 3, 0},
        {EVENT_KIND_NAME_SET, 126, 0}, {EVENT_KIND_LIST, 126, 0},          {EVENT_KIND_NUMBER, 49, 0},
    };
    for (const auto& c : cases)
        EXPECT_EQ(Event_AttributeArgCount(c.kind, c.code), c.words) << c.kind << " " << c.code;
}

TEST(EventDecoder, AttributesTakeTheirWordsAndTruncatedCodeEnds)
{
    // Read by position: word 0 is the game operand; words 1 to 3 are an attribute, its code 49 and
    // its argument 30; word 4 ends the statement; words 5 and 6 are the number 7; words 7 to 9 are
    // an attribute with code 3 and a last 7, which is an argument or the end of the code depending
    // on where decoding starts.
    const int16_t code[] = {28, 2, 49, 30, 5, 12, 7, 2, 3, 7};
    const std::span<const int16_t> words(code);
    EventInstruction i = Event_DecodeInstruction(words, 0, 0);
    EXPECT_EQ(i.opcode, EVENT_OP_GAME);
    EXPECT_EQ(i.next, 1u);
    // The kind passed in is that of the operand the attribute applies to, since the words alone do
    // not tell how many arguments follow. On the game, code 49 takes one, so the next instruction
    // starts at 1 + 3 = 4.
    i = Event_DecodeInstruction(words, 1, EVENT_KIND_GAME);
    EXPECT_EQ(i.operand, 49);
    EXPECT_EQ(i.argCount, 1);
    EXPECT_EQ(i.args[0], 30);
    EXPECT_EQ(i.next, 4u);
    EXPECT_TRUE(Event_DecodeInstruction(words, 4, 0).statementEnded);
    i = Event_DecodeInstruction(words, 5, 0);
    EXPECT_EQ(i.operand, 7); // a number 7 is not the end of the code
    EXPECT_FALSE(i.ended);
    // Code 3 on a unit wants one more word than is left.
    EXPECT_TRUE(Event_DecodeInstruction(words.first(9), 7, EVENT_KIND_UNIT).ended);
    // Taken as an instruction of its own, word 9 is the end marker. Position 10 is already past
    // the span and has to decode as an end as well, without a word being read.
    EXPECT_TRUE(Event_DecodeInstruction(words, 9, 0).ended);
    EXPECT_TRUE(Event_DecodeInstruction(words, 10, 0).ended);
}

TEST(EventFormat, TheCheckRefusesOffsetsOutsideTheBlock)
{
    const std::string listing = "event 1\n"
                                "ref who name unit=? \"guard\"\n"
                                "ref grp group unit=1 \"wall\"\n"
                                "pair\n"
                                "if @who 1 == ;\n"
                                "do game.49(30) ;\n";
    // Base 0 leaves plain offsets in the pointer fields, so the test can follow and overwrite them
    // by hand. The untouched list must pass first; otherwise the refusals below would prove
    // nothing.
    const AssembledEvents events = ScriptAssembler_Build(listing, 0);
    EXPECT_EQ(Event_CheckList(events.bytes, events.listOffset), 1);
    // Follows the list's first pointer. The list starts with its count, and the record pointers
    // come after it, 4 bytes each. In a record the pair count is the byte at 4, and the reference,
    // condition and action tables hang from the fields at 16, 20 and 24.
    auto record = [&](const std::vector<uint8_t>& b) {
        uint32_t at = 0;
        std::memcpy(&at, b.data() + events.listOffset + 4, 4);
        return at;
    };
    const uint32_t at = record(events.bytes);
    // Each row spoils one field of the valid list. 0x80000000 is negative when read as signed.
    // 0xFFFFFFF0 lies so near the top of 32 bits that adding 16 wraps to 0, so it also tries the
    // bounds arithmetic. The record at + 2 is still near its block's data and is there to be
    // refused for its alignment.
    const struct {
        const char* what;
        uint32_t offset;
        uint32_t value;
    } corruptions[] = {
        {"count past the end", events.listOffset, 1000},
        {"negative count", events.listOffset, 0x80000000},
        {"record outside", events.listOffset + 4, 0x100000},
        {"record unaligned", events.listOffset + 4, at + 2},
        {"reference table outside", at + 16, 0xFFFFFFF0},
        {"condition table outside", at + 20, 0x7FFFFFFF},
        {"pairs past the tables", at + 4, 200},
    };
    for (const auto& c : corruptions) {
        std::vector<uint8_t> bytes = events.bytes;
        // The pair count is a single byte, so it is set alone; copying four bytes as for the other
        // rows would overwrite its neighbours too, and the refusal could come from them.
        if (std::string(c.what) == "pairs past the tables")
            bytes[c.offset] = static_cast<uint8_t>(c.value);
        else
            std::memcpy(bytes.data() + c.offset, &c.value, 4);
        EXPECT_EQ(Event_CheckList(bytes, events.listOffset), 0) << c.what;
    }
    // A name without its end, and an inline group name of 12 characters.
    std::vector<uint8_t> cut(events.bytes.begin(), events.bytes.end());
    uint32_t refs = 0, ref = 0, name = 0;
    std::memcpy(&refs, cut.data() + at + 16, 4);
    std::memcpy(&ref, cut.data() + refs, 4);
    std::memcpy(&name, cut.data() + ref + 8, 4);
    // The first reference is the name set, whose word at 8 points to its text. Cutting the block
    // three bytes into that text leaves "gua" with no terminator before the end.
    cut.resize(name + 3);
    EXPECT_EQ(Event_CheckList(cut, events.listOffset), 0);
    std::vector<uint8_t> group = events.bytes;
    // The second reference is the group, which keeps its name inside itself from byte 8 on instead
    // of pointing to it. Filling twelve bytes with letters leaves no terminator in them.
    std::memcpy(&ref, group.data() + refs + 4, 4);
    std::memset(group.data() + ref + 8, 'w', 12);
    EXPECT_EQ(Event_CheckList(group, events.listOffset), 0);
}

// Relocation adds the base to a pointer field in place, so a field reachable by two paths would
// have the base added twice and point outside the block. The check therefore has to refuse sharing
// even though each offset, looked at alone, is valid.
TEST(EventFormat, AFieldThatRelocationWouldReachTwiceIsRefused)
{
    const AssembledEvents events = ScriptAssembler_Build("event 1\npair\ndo 1 ;\nevent 2\npair\ndo 2 ;\n", 0);
    ASSERT_EQ(Event_CheckList(events.bytes, events.listOffset), 1);
    uint32_t first = 0, actions = 0;
    std::memcpy(&first, events.bytes.data() + events.listOffset + 4, 4);
    std::memcpy(&actions, events.bytes.data() + first + 24, 4);
    // Both events list the first record, or the second shares the first's action table.
    std::vector<uint8_t> shared = events.bytes;
    std::memcpy(shared.data() + events.listOffset + 8, &first, 4);
    EXPECT_EQ(Event_CheckList(shared, events.listOffset), 0);
    shared = events.bytes;
    uint32_t second = 0;
    // Here the records stay distinct and the overlap is one level down: the second record's action
    // table is replaced by the first's, so the script pointers in that table would be reached
    // twice.
    std::memcpy(&second, shared.data() + events.listOffset + 8, 4);
    std::memcpy(shared.data() + second + 24, &actions, 4);
    EXPECT_EQ(Event_CheckList(shared, events.listOffset), 0);
    // After relocation by a base the same list checks with that base.
    std::vector<uint8_t> moved = events.bytes;
    const uint32_t base = 0x80100000;
    // The base goes into three fields: both list entries and the first record's action table. The
    // second record's action table and the script pointers inside the tables keep plain offsets,
    // which lie far below 0x80100000, so the list is refused.
    for (uint32_t field : {events.listOffset + 4, events.listOffset + 8, first + 24}) {
        uint32_t value = 0;
        std::memcpy(&value, moved.data() + field, 4);
        value += base;
        std::memcpy(moved.data() + field, &value, 4);
    }
    EXPECT_EQ(Event_CheckList(moved, events.listOffset, base), 0); // half relocated: out of the block
}

// Checks which of two record layouts is chosen and what is written to it. The returned size is in
// bytes and is 0 when all five variables are zero, in which case there is nothing to save. Byte 1
// holds the size in 4-byte words, so 12 is stored as 3 and 16 as 4.
TEST(EventVariables, SavedRecordsAreSmallOnlyWhenEverythingFitsAByte)
{
    // Both the event id and the values have to fit for the 12-byte form. 100 and -100 do, 128 does
    // not, and -128 is also sent to the 16-byte form although a signed byte could hold it. The ids
    // -200 and 300 force the large form even with a value of 1.
    const struct {
        int32_t eventId;
        int16_t values[5];
        int32_t size;
        uint8_t type;
    } cases[] = {
        {3, {0, 0, 0, 0, 0}, 0, 0},     {3, {100, -100, 0, 0, 1}, 12, 9}, {3, {128, 0, 0, 0, 0}, 16, 2},
        {3, {-128, 0, 0, 0, 0}, 16, 2}, {-5, {1, 0, 0, 0, 0}, 12, 9},     {-200, {1, 0, 0, 0, 0}, 16, 2},
        {300, {1, 0, 0, 0, 0}, 16, 2},
    };
    for (const auto& c : cases) {
        uint8_t out[16] = {};
        EXPECT_EQ(Event_EncodeVariables(7, c.eventId, c.values, out), c.size) << c.eventId;
        if (!c.size)
            continue;
        EXPECT_EQ(out[0], c.type);
        EXPECT_EQ(out[1], c.size / 4);
        EXPECT_EQ(out[2], 7);
        // In the small record the id is the signed byte at 4 and the five values follow from 5,
        // ending at byte 9 of 12.
        if (c.type == 9) {
            EXPECT_EQ(static_cast<int8_t>(out[4]), c.eventId);
            EXPECT_EQ(static_cast<int8_t>(out[5]), c.values[0]);
            EXPECT_EQ(static_cast<int8_t>(out[6]), c.values[1]);
        } else {
            // In the large record the id takes bytes 4 and 5 and the values start at 6, so five of
            // them end exactly at byte 16. They are copied out because the buffer is a plain byte
            // array, with no promise of alignment for 16-bit reads.
            int16_t id = 0, first = 0;
            std::memcpy(&id, out + 4, 2);
            std::memcpy(&first, out + 6, 2);
            EXPECT_EQ(id, c.eventId);
            EXPECT_EQ(first, c.values[0]);
        }
    }
}

// The archive path a unit's level is stored under. Build files the level here, while Load later
// asks for it by the bare unit name, so a change to this form breaks the tests' loads.
std::string PathOf(const std::string& unit)
{
    return "\\vael2\\area\\under\\bin\\" + unit + ".drm";
}

// Units built from descriptions, loaded through the archive on a test disc.
class EventWorld : public ::testing::Test {
protected:
    // Puts the units on a disc and brings the engine to a known state. The order matters: the
    // archive has to be on the disc before the session opens it, and the directory is queued last,
    // once the session is there to read from. Units are not loaded yet; a test does that with
    // Load.
    void Build(const std::vector<LevelDescription>& units)
    {
        for (const LevelDescription& description : units)
            archive.AddAreaFile("under", PathOf(description.name), LevelWriter_Build(description));
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
        list = InstanceWorld_Start(true);
        // The tracker is shared by the whole process, so the fields that events look at are set by
        // hand here. A multiplier of 4096 makes one frame count as one whole unit of a script's
        // wait; a test that wants another rate has to set it after Build.
        GameTracker* tracker = Game_GetTracker();
        tracker->plane = 0;
        tracker->player = nullptr;
        tracker->currentUnitId = -1;
        tracker->currentLevel = nullptr;
        tracker->frameTimeMultiplier = 4096;
        tracker->gameMode = GAME_MODE_PLAY;
        tracker->flags4 = 0;
        tracker->gameFlags = 0;
        // Unit rows and event state also outlive a test. Both are emptied before the first load so
        // that no reference, slide or wait from an earlier test is met again.
        Stream_ClearUnits();
        Event_Reset();
        Load_QueueDirectory("under");
    }

    // The units and the event state go first, while the session is still open, and the session
    // last. A test that calls Build more than once has to repeat these steps between its rounds.
    void TearDown() override
    {
        Stream_ClearUnits();
        Event_Reset();
        session.reset();
    }

    // Loads a unit and runs the load queue until it is in. The first unit takes no portal; a
    // neighbour is loaded through a portal of a unit already present. The returned row is what
    // tests keep, because the level behind it may be moved by the memory pool.
    StreamUnit* Load(const char* name, Portal* portal = nullptr)
    {
        StreamUnit* row = Stream_LoadArea(name, portal, 0);
        InstanceWorld_PumpLoads();
        // An EXPECT and not an ASSERT, since the latter returns without a value and does not
        // compile in a function that returns a pointer. Tests that depend on the state assert it
        // again themselves.
        EXPECT_EQ(row->state, STREAM_LOADED) << name;
        return row;
    }

    // Finds an event by its place in the listing, not by its id: in a listing that opens with
    // "event -3", that event is index 0. Like the two accessors below, it starts from the row's
    // level on each call, so it gives the right address even after the level has moved, while a
    // pointer kept from before would not.
    static EventRecord* Record(StreamUnit* row, int32_t index)
    {
        return reinterpret_cast<EventList*>(row->level->eventTable.get())->records[index];
    }

    // The index counts the event's "ref" lines from 0. What binding fills in depends on the kind:
    // for an event, section, unit or signal list words[0] is the target's address, and a section
    // adds its unit's row in words[1]; for an instance words[1] is the live instance and words[2]
    // its intro or sound source.
    static EventRef* Ref(StreamUnit* row, int32_t event, int32_t index)
    {
        return Record(row, event)->refs.get()[index];
    }

    // Goes by index and not by section id. The tests put a section with id -1 at index 0, so the
    // one their scripts name is index 1.
    static TerrainSection& Section(StreamUnit* row, int32_t index)
    {
        return row->level->terrain->sections.get()[index];
    }

    // Makes a live instance without the engine's own birth code, with just enough set for events
    // to find it. The id is the number that a script's "intro=" and a section's attached instance
    // refer to.
    Instance* Born(int32_t id, const char* name, int32_t unit)
    {
        Instance* instance = Instance_TakeFree(list);
        // Clears from the flags to the end of the structure. The members before them stay as
        // Instance_TakeFree left them, since wiping those could undo its work on the list.
        std::memset(reinterpret_cast<uint8_t*>(instance) + offsetof(Instance, flags), 0,
                    sizeof(Instance) - offsetof(Instance, flags));
        instance->id = id;
        instance->birthUnit = instance->currentUnit = unit;
        std::snprintf(instance->name, sizeof(instance->name), "%s", name);
        // Linking comes last because it matches the id and unit set above; an instance linked
        // before that would bind to nothing.
        Event_LinkInstance(instance);
        return instance;
    }

    // The events' share of a frame, in the game loop's order.
    static void Frames(int32_t n)
    {
        for (int32_t i = 0; i < n; ++i) {
            Event_AdvanceTimers();
            for (int32_t u = 0; u < STREAM_UNIT_COUNT; ++u) {
                StreamUnit& row = Stream_Units()[u];
                if (row.state != STREAM_LOADED || !row.level)
                    continue;
                // A level may have no events at all, as one of the units in the unload test. Its
                // attached sections are still moved.
                if (row.level->eventTable)
                    Event_RunUnit(reinterpret_cast<EventList*>(row.level->eventTable.get()), row.level);
                Event_MoveAttachedSections(&row);
            }
            Event_TickTimers();
            Event_DrawHint();
        }
    }

    ArchiveWriter archive;
    DiscWriter disc;
    // Declared after the disc it is opened on, so that it is also destroyed before it.
    std::unique_ptr<ArchiveSession> session;
    InstanceList* list = nullptr;
};

// A bare unit to which each test adds what it needs. The name is what Load asks for, and the id is
// what "unit=" in a script and the portals refer to.
LevelDescription Unit(const std::string& name, int32_t id)
{
    LevelDescription description;
    description.name = name;
    description.unitId = id;
    return description;
}

TEST_F(EventWorld, ADoorAndPlatformRunOverFrames)
{
    // In a section's three numbers the first is its id, the second the instance it is attached to
    // (0 for none here) and the third its starting height, so the gate begins at z 40.
    LevelDescription under = Unit("under1", 1);
    under.sections = {{-1, 0, 0}, {3, 0, 40}};
    under.soundSources = {9};
    under.signalLists = {{2, {}}};
    under.events = "event 1\n"
                   "ref here unit unit=1\n"
                   "ref gate section unit=1 id=3\n"
                   "ref horn instance unit=1 intro=9\n"
                   "ref flow signals unit=1 id=2\n"
                   "pair\n"
                   "if @here.3(1) 1 == ;\n"
                   "do @here.3(0) 5 = ; game.49(2) ; @gate.44(100,4) ; @horn.126(0).13 1 = ; finish\n"
                   "pair\n"
                   "if @flow.50 ;\n"
                   "do @here.3(2) ++ ;\n";
    Build({under});
    StreamUnit* row = Load("under1");
    ASSERT_NE(row->level->eventTable.address, 0u);
    // There is no intro 9 in this unit, but there is a sound source 9, so the instance reference
    // binds to the source and is flagged as one.
    EventRef* horn = Ref(row, 0, 2);
    ASSERT_NE(horn->words[2], 0u);
    EXPECT_EQ(horn->id & EVENT_REF_SOUND_SOURCE, EVENT_REF_SOUND_SOURCE);
    uint8_t* source = row->level->soundSources.get();
    source[9] = 1; // entry 0 waits to be started

    Frames(1);
    EXPECT_EQ(row->variables[0], 0); // the lever is not pulled yet
    // Unit variable 1 plays the lever. The next frame stores 5 and reaches the wait of 2, which
    // parks the statement in a slot. The slide and the horn come after that wait and must not have
    // started yet. The lever stays pulled, so it is "finish" that keeps the action from running
    // again.
    row->variables[1] = 1;
    Frames(1);
    EXPECT_EQ(row->variables[0], 5);
    EXPECT_EQ(Event_WaitSlotsUsed(), 1);
    Frames(1);
    EXPECT_EQ(Event_SlidesActive(), 0);
    Frames(1); // two frames later the rest of the statement runs
    EXPECT_EQ(Event_WaitSlotsUsed(), 0);
    EXPECT_EQ(Event_SlidesActive(), 1);
    EXPECT_EQ(source[9], 2); // the horn's entry was started
    EventScript* action = Record(row, 0)->actions.get()[0];
    EXPECT_TRUE(action->flags & EVENT_SCRIPT_FINISHED);
    // The slide covers 100 in 4 frames, 25 a frame from 40. The offset counts from where the
    // section started, so it reads 25, 50, 75 and 100 at the same moments.
    const int16_t heights[] = {65, 90, 115, 140};
    for (int16_t height : heights) {
        Frames(1);
        EXPECT_EQ(Section(row, 1).position.z, height);
        EXPECT_EQ(Section(row, 1).offset.z, height - 40);
    }
    EXPECT_EQ(Event_SlidesActive(), 0);

    // The signal list fires for one frame.
    uint8_t* list = HostPointerOf<uint8_t>(Ref(row, 0, 3)->words[0]);
    ASSERT_NE(list, nullptr);
    list[6] |= 1;
    Event_MarkSignalFired(list);
    Frames(1);
    EXPECT_EQ(row->variables[2], 1);
    EXPECT_EQ(list[6] & 1, 0);
    Frames(1);
    EXPECT_EQ(row->variables[2], 1);
    EXPECT_EQ(Event_FiredSlotsUsed(), 0);
}

// A section's geometry is the terrain tree of its index: however the section moves, a probe
// meets its wall where it went and no longer where it stood, and the other trees stay.
TEST_F(EventWorld, AMovedSectionTakesTheTreeOfItsIndexAlong)
{
    struct Case {
        const char* how;
        const char* action;
        int32_t frames;
    };
    // Each way ends at the same height of 300. The slide needs one frame to start and four to move
    // by 75; the direct set needs one; the carried case has no action and moves through the
    // attached instance 7 instead.
    for (const Case& c : {Case{"slid", "do @gate.44(300,4) ; finish\n", 5},
                          Case{"set", "do @gate.45(300) ; finish\n", 1}, Case{"carried", "", 0}}) {
        SCOPED_TRACE(c.how);
        LevelDescription under = Unit("under1", 1);
        LevelWriter_AddFloor(under, 0, 1000);
        LevelWriter_AddWall(under, 500, 200); // tree 1: x 500, z -200 to 200
        under.sections = {{-1, 0, 0}, {3, 7, 0}};
        under.events = std::string("event 1\nref gate section unit=1 id=3\npair\n") + c.action;
        // The writers keep what was added to them, so each round starts from fresh ones; otherwise
        // the archive would hold an earlier round's unit under the same path.
        archive = ArchiveWriter{};
        disc = DiscWriter{};
        Build({under});
        StreamUnit* row = Load("under1");
        const Terrain* terrain = row->level->terrain;
        // Shoots a level segment from x 300 to 700 across the wall at x 500, so the height alone
        // decides. The wall reaches from -200 to 200 at first: 0 meets it and 400 does not. Raised
        // by 300 it reaches from 100 to 500, and the two answers swap.
        const auto hits = [&](int16_t z) {
            MathVector start = {300, 0, z}, end = {700, 0, z};
            CollideProbe probe{};
            probe.start = &start;
            probe.end = &end;
            return Collide_SegmentTerrain(terrain, &probe, 0, nullptr, 0, 0, nullptr) != nullptr;
        };
        EXPECT_TRUE(hits(0));
        EXPECT_FALSE(hits(400));
        if (c.frames > 0) {
            Frames(c.frames);
        } else {
            // Section 1 is attached to id 7, so birth links the crate to it. The section follows
            // the difference between the crate's old and new position, here 300 in z, and no
            // script has to run for that.
            Instance* crate = Born(7, "crate", 1);
            crate->oldPosition = {0, 0, 0};
            crate->position = {0, 0, 300};
            Event_MoveAttachedSections(row);
        }
        EXPECT_EQ(Section(row, 1).position.z, 300);
        EXPECT_EQ(terrain->bsps.get()[1].offset.z, 300);
        EXPECT_EQ(terrain->bsps.get()[0].offset.z, 0);
        EXPECT_FALSE(hits(0));
        EXPECT_TRUE(hits(400));
        Stream_ClearUnits();
        Event_Reset();
        session.reset();
    }
}

TEST_F(EventWorld, WaitsCountGameTimeAtAnyFrameRate)
{
    LevelDescription under = Unit("under1", 1);
    under.events = "event 1\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do game.49(3) @here.3(0) 1 = ;\n";
    Build({under});
    StreamUnit* row = Load("under1");
    // Set after Build, which resets it to 4096. At 2048 a frame counts for half a unit, so the
    // wait of 3 lasts 3 x 4096 / 2048 = 6 frames after the one that began it.
    Game_GetTracker()->frameTimeMultiplier = 2048;
    Frames(1);
    EXPECT_EQ(Event_WaitSlotsUsed(), 1);
    Frames(5);
    EXPECT_EQ(row->variables[0], 0);
    Frames(1); // six 60 Hz frames after the one that waited
    EXPECT_EQ(row->variables[0], 1);
}

TEST_F(EventWorld, SequencedEventsStepThroughTheirPairsOnce)
{
    // The negative id makes event -3 a sequence: its step names the pair to run, counted from 1,
    // and 0 means idle. A pair that has run moves the step on, and the last one sets it back to 0.
    // Event 4 starts the sequence through code 26.
    LevelDescription under = Unit("under1", 1);
    under.events = "event -3\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do @here.3(0) ++ ;\n"
                   "pair\n"
                   "if @here.3(1) 1 == ;\n"
                   "do @here.3(2) ++ ;\n"
                   "event 4\n"
                   "ref seq event unit=1 id=-3\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "if @here.3(3) 1 == ;\n"
                   "do @seq.26 ; @here.3(3) 0 = ;\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Frames(2);
    EXPECT_EQ(row->variables[0], 0); // step 0: idle
    // Event 4 comes after the sequence in the list, so in this frame it can only set the step to
    // 1; the first pair runs in the next. It also clears variable 3, without which it would keep
    // restarting the sequence.
    row->variables[3] = 1;
    Frames(1);
    EXPECT_EQ(Record(row, 0)->step, 1);
    Frames(1);
    EXPECT_EQ(row->variables[0], 1);
    EXPECT_EQ(Record(row, 0)->step, 2);
    Frames(2); // the second pair's condition is false: the step stays
    EXPECT_EQ(Record(row, 0)->step, 2);
    row->variables[1] = 1;
    Frames(1);
    EXPECT_EQ(row->variables[2], 1);
    EXPECT_EQ(Record(row, 0)->step, 0);
    Frames(2);
    EXPECT_EQ(row->variables[0], 1);
    EXPECT_EQ(row->variables[2], 1);
}

TEST_F(EventWorld, ReferencesBindAcrossUnitsAndDropOnUnload)
{
    // Unit 1 refers to four things that belong to unit 2: an event, a section, the unit itself
    // and, by the id -4, the signal list fired on loading. None of them can bind before unit 2 is
    // there, and all must let go when it leaves.
    LevelDescription first = Unit("under1", 1);
    first.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
    first.events = "event 1\n"
                   "ref far event unit=2 id=6\n"
                   "ref gate section unit=2 id=4\n"
                   "ref farunit unit unit=2\n"
                   "ref list signals unit=2 id=-4\n"
                   "pair\n"
                   "do @far.3(2) 7 = ; @farunit.3(5) 9 = ;\n";
    LevelDescription second = Unit("under2", 2);
    second.portals = {{"under1,1", 1, 1, {0, 0, 0}}};
    second.sections = {{-1, 0, 0}, {4, 0, 0}};
    second.callList = true;
    second.events = "event 6\n";
    Build({first, second});
    StreamUnit* one = Load("under1");
    for (int32_t r = 0; r < 4; ++r)
        EXPECT_EQ(Ref(one, 0, r)->words[0], 0u) << r;
    // Unbound, the statement stops before assigning and waits in a slot.
    Frames(1);
    EXPECT_EQ(Event_WaitSlotsUsed(), 1);
    // Loading the second unit fills references in the first one's already loaded level. The
    // waiting statement then resumes by itself, and the statement after it runs in the same frame.
    StreamUnit* two = Load("under2", &one->level->terrain->portals->portals[0]);
    ASSERT_EQ(two->state, STREAM_LOADED);
    EXPECT_EQ(Ref(one, 0, 0)->words[0], ConsoleAddressOf(Record(two, 0)));
    EXPECT_EQ(Ref(one, 0, 1)->words[0], ConsoleAddressOf(&Section(two, 1)));
    EXPECT_EQ(Ref(one, 0, 1)->words[1], ConsoleAddressOf(two));
    EXPECT_EQ(Ref(one, 0, 2)->words[0], ConsoleAddressOf(two));
    EXPECT_EQ(Ref(one, 0, 3)->words[0], two->level->loadSignals.address);
    Frames(1);
    EXPECT_EQ(Record(two, 0)->variables[2], 7);
    EXPECT_EQ(two->variables[5], 9);

    // Unit 1 stays loaded and its scripts can still run, so its references must go back to 0
    // instead of keeping addresses inside the unloaded block. The section reference has a second
    // address to clear, that of the unit's row.
    Stream_UnloadUnitRow(two, 0);
    for (int32_t r = 0; r < 4; ++r)
        EXPECT_EQ(Ref(one, 0, r)->words[0], 0u) << r;
    EXPECT_EQ(Ref(one, 0, 1)->words[1], 0u);
}

// An event id outside a byte: the variables a script writes while the event's unit is away are
// held in one record, which the unit takes back when it loads; its own are saved when it unloads.
TEST_F(EventWorld, VariablesOfAnEventIdOutsideAByteAreKeptOnceAndComeBack)
{
    LevelDescription first = Unit("under1", 1);
    first.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
    first.events = "event 1\n"
                   "ref far event unit=2 id=300\n"
                   "pair\n"
                   "do @far.3(2) 7 = ;\n";
    LevelDescription second = Unit("under2", 2);
    second.portals = {{"under1,1", 1, 1, {0, 0, 0}}};
    second.events = "event 300\n";
    Build({first, second});
    testing::internal::CaptureStdout(); // the disc has no card module
    Save_Init(Game_GetTracker());
    testing::internal::GetCapturedStdout();
    // Collects the type byte of each saved record of the 16-bit kind. Passing null starts the
    // walk, passing the last record continues it, and null coming back ends it. The length of the
    // result is thus the number of records held.
    const auto records = [] {
        std::vector<uint8_t> types;
        for (uint8_t* saved = Save_NextKeyedRecord(2, nullptr); saved; saved = Save_NextKeyedRecord(2, saved))
            types.push_back(saved[0]);
        return types;
    };
    StreamUnit* one = Load("under1");
    // The action has no "finish", so it stores the 7 again each frame. Three frames with one
    // record at the end show that a later write reuses the record.
    Frames(3);
    EXPECT_EQ(records(), std::vector<uint8_t>{2}) << "one 16-bit record, not one a push";

    StreamUnit* two = Load("under2", &one->level->terrain->portals->portals[0]);
    ASSERT_EQ(two->state, STREAM_LOADED);
    EXPECT_EQ(Record(two, 0)->variables[2], 7);
    // A second value written while the unit is loaded. After the unload and reload both must be
    // there: the 7 that came from the record and the 1000 that was saved from the event itself.
    Record(two, 0)->variables[4] = 1000;
    Stream_UnloadUnitRow(two, 1);
    EXPECT_EQ(records(), std::vector<uint8_t>{2});
    two = Load("under2", &one->level->terrain->portals->portals[0]);
    EXPECT_EQ(Record(two, 0)->variables[2], 7);
    EXPECT_EQ(Record(two, 0)->variables[4], 1000);
    Save_Forget();
}

TEST_F(EventWorld, InstancesLinkAndUnlinkWithTheirSections)
{
    LevelDescription under = Unit("under1", 1);
    under.intros = {"lever", "crate"};
    // The second section's two 2s are different things: the first is its own id, the second the
    // instance it is attached to, which is the crate, the second intro.
    under.sections = {{-1, 0, 0}, {2, 2, 0}};
    under.events = "event 1\n"
                   "ref lever instance unit=1 intro=1\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do @here.3(0) @lever = ;\n"
                   "pair\n"
                   "if @lever.151 1 == ;\n"
                   "do @here.3(1) 1 = ;\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Frames(1); // not born yet: the condition reads false and its action waits
    EXPECT_EQ(row->variables[1], 0);
    // Before the birth the reference already knows its intro in words[2], while words[1], the live
    // instance, is 0. Birth fills the latter, and unlinking clears it again.
    EventRef* lever = Ref(row, 0, 0);
    EXPECT_EQ(lever->words[2], ConsoleAddressOf(&row->level->intros.get()[0]));
    EXPECT_EQ(lever->words[1], 0u);
    Instance* crate = Born(2, "crate", 1);
    EXPECT_EQ(Section(row, 1).attached.get(), crate);
    Instance* instance = Born(1, "lever", 1);
    EXPECT_EQ(lever->words[1], ConsoleAddressOf(instance));
    Frames(1);
    EXPECT_EQ(row->variables[0], 1); // the instance's id
    EXPECT_EQ(row->variables[1], 1);

    // The crate moves its section and whoever stands on it.
    Instance* rider = Born(50, "rider", 1);
    rider->standingUnit = 1;
    rider->standingSection = 1;
    crate->oldPosition = {0, 0, 0};
    crate->position = {0, 0, 12};
    Event_MoveAttachedSections(row);
    EXPECT_EQ(Section(row, 1).position.z, 12);
    EXPECT_EQ(rider->position.z, 12);
    EXPECT_TRUE(row->level->terrain->flags & TERRAIN_FLAG_MOVED);

    Event_UnlinkInstance(instance);
    Event_UnlinkInstance(crate);
    EXPECT_EQ(lever->words[1], 0u);
    EXPECT_EQ(Section(row, 1).attached.address, 0u);
}

TEST_F(EventWorld, InstanceCodesGiveTheirNumbers)
{
    LevelDescription under = Unit("under1", 1);
    under.sections = {{-1, 0, 0}, {7, 0, 0}};
    under.events = "event 1\n"
                   "ref box instance unit=1 intro=4\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do @here.3(0) @box.60 = ; @here.3(1) @box.60 = ;" // set, then cleared by the first read
                   " @here.3(2) @box.151 = ; @here.3(3) @box.153 = ;"
                   " @here.3(4) @box.43 = ; @here.3(5) @box.63 @box.146 + = ; finish\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Instance* box = Born(4, "box", 1);
    box->flags |= 0x4;
    box->currentUnit = 1;
    // Points the box at the level itself as what it stands on, together with the unit and section
    // index. Code 43 then answers with the unit id times 256 plus the section's id, negated: -(256
    // + 7) = -263. The 7 is the id of the section at index 1.
    box->standing = ConsolePtr<void>::FromAddress(ConsoleAddressOf(row->level.get()));
    box->standingUnit = 1;
    box->standingSection = 1;
    Frames(1);
    EXPECT_EQ(row->variables[0], 1);
    EXPECT_EQ(row->variables[1], 0);
    EXPECT_EQ(box->flags & 0x4, 0u);
    EXPECT_EQ(row->variables[2], 1);
    EXPECT_EQ(row->variables[3], 1);
    EXPECT_EQ(row->variables[4], -256 - 7);
    EXPECT_EQ(row->variables[5], 1);
}

// Joins all the assignments into one action and compares the messages with the table in order, so
// a row that posted nothing or twice would shift those after it. An empty assignment stands for a
// further message of the row above. The data is not always the number assigned: 300 arrives as 44,
// its low byte, and 2 for the health drain as 8192, which is 2 x 4096.
TEST_F(EventWorld, InstanceAssignmentsPostTheMessagesTheirCodesName)
{
    struct Post {
        const char* assignment;
        uint32_t id, data;
    };
    const std::vector<Post> posts = {
        {"@box.4 300 = ;", MSG_HAZARD_KIND, 44},
        {"@box.20 1 = ;", MSG_SHIFT_TO_SPECTRAL, 0},
        {"@box.21 1 = ;", MSG_SHIFT_TO_MATERIAL, 0},
        {"@box.32 4 = ;", MSG_STUN, 40960},
        {"@box.38 0 = ;", MSG_PHYSOBJ_DISABLE, 0},
        {"@box.39 1 = ;", MSG_PHYSOBJ_DISABLE, 0},
        {"@box.51 -1 = ;", MSG_BOSS_ORDER, 0},
        {"@box.64 5 = ;", MSG_DOUBLE_HEALTH, 1},
        {"@box.84 1 = ;", MSG_LOOK_AT_END, 0},
        {"@box.85 1 = ;", MSG_PHYSOBJ_RESTING, 1},
        {"@box.94 1 = ;", MSG_PHYSOBJ_OSCILLATION, 1},
        {"@box.95 1 = ;", MSG_PHYSOBJ_OSCILLATION, 0},
        {"@box.109 1 = ;", MSG_WARP_DONE, 0},
        {"@box.110 1 = ;", MSG_MATERIAL_DEATH, 0},
        {"@box.111 35 = ;", MSG_ABILITY_GAIN, 8},
        {"@box.116 2 = ;", MSG_HEALTH_DRAIN, 8192},
        {"@box.124 1 = ;", MSG_MANA_FULL, 4096},
        {"", MSG_ATTACK_ORDER, 4096}, // the same assignment's second message
        {"@box.140 7 = ;", MSG_FLOAT_SPEED, 7},
        {"@box.163 9 = ;", MSG_ATTACK_ORDER, 9},
        {"@box.164 1 = ;", MSG_ATTACK_ORDER, 0},
    };
    std::string script;
    for (const Post& post : posts)
        script += std::string(" ") + post.assignment;
    LevelDescription under = Unit("under1", 1);
    under.events = "event 1\n"
                   "ref box instance unit=1 intro=4\n"
                   "pair\n"
                   "do" +
                   script + " finish\n";
    Build({under});
    Load("under1");
    Instance* box = Born(4, "box", 1);
    // Sends the box's messages to the recorder instead of to a behaviour. The record is a global,
    // so it is emptied just before the frame and again at the end of the test.
    box->messageHook = FunctionWordOf(Posted_Record);
    g_posted = {};
    Frames(1);
    // Has to be an ASSERT: the loop below indexes the recorded messages by the table's length and
    // would run past them if some were missing.
    ASSERT_EQ(g_posted.all.size(), posts.size());
    for (size_t i = 0; i < posts.size(); ++i) {
        SCOPED_TRACE(posts[i].assignment);
        EXPECT_EQ(g_posted.all[i].to, box);
        EXPECT_EQ(g_posted.all[i].id, posts[i].id);
        EXPECT_EQ(g_posted.all[i].data, posts[i].data);
    }
    g_posted = {};
}

TEST_F(EventWorld, ACodeItsKindDoesNotKnowIsSaidOnceAndIgnored)
{
    LevelDescription under = Unit("under1", 1);
    under.events = "event 1\n"
                   "ref box instance unit=1 intro=4\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do @here.3(0) @box.200.151 = ; @here.3(1) @box.200.151 = ; @here.3(2) 3 = ; finish\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Instance* box = Born(4, "box", 1);
    box->currentUnit = 1;
    // The log remembers which lines it has already said. Without this, an earlier test that met
    // the same code would keep the line from being printed here.
    EngineLog_ForgetAll();
    testing::internal::CaptureStdout();
    Frames(1);
    const std::string out = testing::internal::GetCapturedStdout();
    // The instance stays an instance, its later code applies, and the statements after run.
    EXPECT_EQ(row->variables[0], 1);
    EXPECT_EQ(row->variables[1], 1);
    EXPECT_EQ(row->variables[2], 3);
    const std::string line = "[brenmoriat] events: instance 200 is not known: the code is ignored\n";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    // Searches again from one character past the first match, so a second copy would be found. The
    // action uses the unknown code twice, yet it may be reported once.
    EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
}

// Until its instance is born a reference reads as its intro: a unit's intros are born as the unit
// is first drawn, after its first frame's events, so an instance's code meets the intro then. The
// statement waits for the birth without a word; a code no instance knows either is said once.
TEST_F(EventWorld, AnInstancesCodeMetOnItsIntroWaitsQuietlyForTheBirth)
{
    LevelDescription under = Unit("under1", 1);
    under.intros = {"lever", "box"};
    under.events = "event 1\n"
                   "ref lever instance unit=1 intro=1\n"
                   "ref box instance unit=1 intro=2\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do @here.3(0) @lever.36 = ; @here.3(1) @box.200 = ; finish\n";
    Build({under});
    StreamUnit* row = Load("under1");
    // Both variables start at 9 because the lever's answer is 0, which a variable left untouched
    // would show as well. Afterwards 0 means the statement ran and 9 means that it did not.
    row->variables[0] = row->variables[1] = 9;
    EngineLog_ForgetAll();
    testing::internal::CaptureStdout();
    Frames(2);
    // The lever is born between frames and the next frame lets its waiting statement finish. The
    // box is not born at all, so its variable has to keep the 9.
    Born(1, "lever", 1)->currentUnit = 1;
    Frames(1);
    const std::string out = testing::internal::GetCapturedStdout();
    // Born, the lever answers (off); the box's intro still waits.
    EXPECT_EQ(row->variables[0], 0);
    EXPECT_EQ(row->variables[1], 9);
    EXPECT_EQ(out.find("intro 36"), std::string::npos) << out;
    const std::string line = "[brenmoriat] events: intro 200 is not known: the statement stops\n";
    ASSERT_NE(out.find(line), std::string::npos) << out;
    EXPECT_EQ(out.find(line, out.find(line) + 1), std::string::npos) << out;
}

TEST_F(EventWorld, AMovedLevelTakesItsScriptsSlidesAndWaitsAlong)
{
    LevelDescription under = Unit("under1", 1);
    under.sections = {{-1, 0, 0}, {3, 0, 0}};
    under.events = "event 1\n"
                   "ref gate section unit=1 id=3\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "do @gate.44(80,4) ; game.49(3) @here.3(0) 1 = ; finish\n";
    Build({under});
    // Allocated before the unit so that the level lands above it. Freeing it later opens a gap,
    // and compacting slides the level down into it, which the address comparison confirms before
    // the rest is believed.
    void* hole = Mem_Alloc(4096, MEM_TYPE_LEVEL);
    StreamUnit* row = Load("under1");
    // The first frame starts the slide and the wait, and the second moves the gate by 80 / 4 = 20.
    // Both are therefore half done when the block moves, the case in which a stale address would
    // show.
    Frames(2);
    EXPECT_EQ(Section(row, 1).position.z, 20);
    EXPECT_EQ(Event_WaitSlotsUsed(), 1);
    const uint32_t before = row->level.address;
    Mem_Free(hole);
    Mem_Compact();
    ASSERT_LT(row->level.address, before);
    // The slide goes on from 20 to 40 and reaches 80 two frames later. The wait of 3 runs out in
    // that time, so both kinds of pending work have crossed the move.
    Frames(1);
    EXPECT_EQ(Section(row, 1).position.z, 40);
    Frames(2);
    EXPECT_EQ(Section(row, 1).position.z, 80);
    EXPECT_EQ(row->variables[0], 1); // the wait resumed inside the moved block
    // The record, its script's code and the finished flag are looked up anew and must lie within
    // the block's new bounds. An address still aimed at the old place would fall outside them.
    const uint32_t start = row->level.address, end = start + Mem_BlockSize(row->level);
    EventRecord* record = Record(row, 0);
    EXPECT_TRUE(ConsoleAddressOf(record) >= start && ConsoleAddressOf(record) < end);
    EXPECT_TRUE(record->actions.get()[0]->code.address >= start && record->actions.get()[0]->code.address < end);
    EXPECT_TRUE(record->actions.get()[0]->flags & EVENT_SCRIPT_FINISHED);
}

TEST_F(EventWorld, UnloadingAUnitDropsItsSlidesWaitsAndFiredMarks)
{
    LevelDescription first = Unit("under1", 1);
    first.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
    LevelDescription second = Unit("under2", 2);
    second.portals = {{"under1,1", 1, 1, {0, 0, 0}}};
    second.sections = {{-1, 0, 0}, {3, 0, 0}};
    second.callList = true;
    // The slide lasts 10 frames and the wait 20, so after the single frame run below both are
    // still pending when the unit goes.
    second.events = "event 1\n"
                    "ref gate section unit=2 id=3\n"
                    "pair\n"
                    "do @gate.46(80,10) ; game.49(20) ;\n";
    Build({first, second});
    StreamUnit* one = Load("under1");
    StreamUnit* two = Load("under2", &one->level->terrain->portals->portals[0]);
    Frames(1);
    EXPECT_EQ(Event_SlidesActive(), 1);
    EXPECT_EQ(Event_WaitSlotsUsed(), 1);
    EXPECT_EQ(Event_FiredSlotsUsed(), 0); // its load list fired for the frame it loaded in
    // The mark made by loading is already used up, so a fresh one is placed in order that the
    // unload has all three kinds to drop. The two frames at the end then run with nothing left
    // that refers to the freed level.
    Event_MarkSignalFired(two->level->loadSignals);
    Stream_UnloadUnitRow(two, 0);
    EXPECT_EQ(Event_SlidesActive(), 0);
    EXPECT_EQ(Event_WaitSlotsUsed(), 0);
    EXPECT_EQ(Event_FiredSlotsUsed(), 0);
    Frames(2);
}

TEST_F(EventWorld, OperandKindsPushReadAndAssign)
{
    LevelDescription under = Unit("under1", 1);
    under.intros = {"lever"};
    under.sections = {{-1, 0, 0}, {5, 0, 0}};
    under.waterLevel = -300;
    under.events = "event 1\n"
                   "vars 0 0 0 0 0\n"
                   "ref here unit unit=1\n"
                   "ref self event unit=1 id=1\n"
                   "ref gate section unit=1 id=5\n"
                   "ref lever instance unit=1 intro=1\n"
                   "pair\n"
                   "do @self.3(0) 200 200 * = ;"                      // 16-bit variable: truncated
                   " @here.65 @here.65 50 + = ;"                      // the water height, a full word
                   " @self.3(1) @gate.60 = ; @self.3(2) @gate.60 = ;" // read and cleared
                   " @self.3(3) @gate = ;"                            // -(section id) - unit id x 256
                   " @gate.52 1 = ;"
                   " @self.3(4) @lever.10 = ;"            // intro flag 0x80
                   " @here.3(9) 5 = ;"                    // no such unit variable
                   " @here.3(1) game.90(4,4) = ;"         // equal ends give the lower
                   " @here.3(2) ref(40) = ;"              // an index past the table: unbound
                   " @here.3(4) matches(-3).151 1 == = ;" // a row outside the table: an empty list
                   " finish\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Section(row, 1).flags = 0x800;
    // Starts at 9 so that the 0 expected from the empty list can be told from a statement that did
    // not run. The section's 0x800 is likewise there to be read as 1 by the first use of code 60
    // and as 0 by the second.
    row->variables[4] = 9;
    row->level->intros.get()[0].flags |= INTRO_HIDDEN;
    Frames(1);
    const EventRecord* record = Record(row, 0);
    // 200 x 200 is 40000, which does not fit in 16 bits and is kept as 40000 - 65536 = -25536. The
    // cast makes the same reduction.
    EXPECT_EQ(record->variables[0], static_cast<int16_t>(40000));
    EXPECT_EQ(row->level->waterLevel, -250);
    EXPECT_EQ(record->variables[1], 1);
    EXPECT_EQ(record->variables[2], 0);
    EXPECT_EQ(record->variables[3], -5 - 256);
    // The 0x800 was cleared by being read, and the 0x1 was set by code 52, so this one value
    // checks both statements.
    EXPECT_EQ(Section(row, 1).flags, 0x1);
    EXPECT_EQ(record->variables[4], 1);
    EXPECT_EQ(row->variables[1], 4);
    // Reading the unbound reference as a value: 32767.
    EXPECT_EQ(row->variables[2], 32767);
    EXPECT_EQ(row->variables[4], 0);
}

TEST_F(EventWorld, ASlideOfNoFramesEndsAtTheConsolesQuotient)
{
    LevelDescription under = Unit("under1", 1);
    under.sections = {{-1, 0, 0}, {3, 0, 30}};
    under.events = "event 1\n"
                   "ref gate section unit=1 id=3\n"
                   "pair\n"
                   "do @gate.44(50,0) ; finish\n";
    Build({under});
    StreamUnit* row = Load("under1");
    // The first frame only registers the slide. The second takes its step, and since no frames
    // remain the slide ends there: from 30 the gate goes to 29, and the 50 that was asked for is
    // not covered.
    Frames(1);
    EXPECT_EQ(Event_SlidesActive(), 1);
    Frames(1);
    // 0 / 0 leaves -1 in the quotient, as the console's divide did.
    EXPECT_EQ(Section(row, 1).position.z, 29);
    EXPECT_EQ(Section(row, 1).offset.z, -1);
    EXPECT_EQ(Event_SlidesActive(), 0);
}

TEST_F(EventWorld, WithEveryWaitSlotTakenAStatementEndsAndItsScriptCountsAsDone)
{
    LevelDescription under = Unit("under1", 1);
    // One event more than there are slots, hence the <=. They share the unit's variables, so a
    // single increment by one of them would show. The last event, at index EVENT_WAIT_SLOTS, finds
    // no slot free.
    for (int32_t e = 0; e <= EVENT_WAIT_SLOTS; ++e)
        under.events += "event " + std::to_string(e) +
                        "\nref here unit unit=1\npair\ndo game.49(10) @here.3(0) ++ ; @here.3(1) ++ ;\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Frames(1);
    EXPECT_EQ(Event_WaitSlotsUsed(), EVENT_WAIT_SLOTS);
    EventScript* last = Record(row, EVENT_WAIT_SLOTS)->actions.get()[0];
    EXPECT_EQ(last->flags & EVENT_SCRIPT_SUSPENDED, 0);
    EXPECT_EQ(row->variables[0], 0);
    EXPECT_EQ(row->variables[1], 0); // the rest of its script did not run either
}

TEST_F(EventWorld, NameSetsCompareEveryLiveInstanceAndRecordMatches)
{
    LevelDescription under = Unit("under1", 1);
    // The set takes guards of any unit, and the "?" stands for the differing last character;
    // "gardener" does not match. In the second pair the plain 1 uses up the first statement, so
    // the comparison records its matches in row 1 and leaves row 0 with what the first pair found.
    under.events = "event 1\n"
                   "ref guards name unit=? \"guard?\"\n"
                   "ref here unit unit=1\n"
                   "pair\n"
                   "if @guards.151 1 == ;\n"
                   "do @here.3(0) ++ ;\n"
                   "pair\n"
                   "if 1 ; @guards.151 1 != ;\n" // its second statement: match row 1
                   "do @here.3(1) ++ ;\n";
    Build({under});
    StreamUnit* row = Load("under1");
    Frames(1); // no guard lives: false under both
    EXPECT_EQ(row->variables[0], 0);
    EXPECT_EQ(row->variables[1], 0);
    Instance* a = Born(10, "guard1", 1);
    Instance* b = Born(11, "guard2", 2);
    Born(12, "gardener", 1);
    Frames(1);
    EXPECT_EQ(row->variables[0], 1); // guard1 is in unit 1
    // For equality one matching guard is enough, but inequality needs each guard to differ: guard2
    // in unit 2 does, guard1 in unit 1 does not, so the condition is false and its row is empty.
    EXPECT_EQ(row->variables[1], 0); // and fails the inequality
    EXPECT_EQ(g_Event.matchCounts[0], 1);
    EXPECT_EQ(g_Event.matches[0][0], ConsoleAddressOf(a));
    EXPECT_EQ(g_Event.matchCounts[1], 0);
    // Now both guards are in unit 2, so the equality finds none and the inequality holds for both.
    // With no guards alive, as in the first frame, neither condition is true.
    a->currentUnit = 2;
    Frames(1);
    EXPECT_EQ(row->variables[0], 1);
    EXPECT_EQ(row->variables[1], 1);
    EXPECT_EQ(g_Event.matchCounts[0], 0);
    ASSERT_EQ(g_Event.matchCounts[1], 2); // instance-list order: the newest first
    EXPECT_EQ(g_Event.matches[1][0], ConsoleAddressOf(b));
    EXPECT_EQ(g_Event.matches[1][1], ConsoleAddressOf(a));
}

// The strings of the front end's test table and the two hint texts 58 and 108.
LocaleTable HintStrings()
{
    // Text 108 is the highest one used, so the table needs 109 entries; the gap is filled with a
    // placeholder. The two texts have known letters and lengths, from which the positions and
    // counts below are worked out.
    LocaleTable table = FrontEnd_Strings();
    table.strings.resize(109, "x");
    table.strings[58] = "ab";
    table.strings[108] = "more";
    return table;
}

// The message band's vertices at the ordering table's box entry, just before the text's head.
std::vector<uint32_t> BandVertices()
{
    std::vector<uint32_t> vertices;
    const uint32_t* table = Game_GetTracker()->orderingTable;
    // Follows the chain of packets from entry 1 until it ends or arrives at the table's own start,
    // which is entry 0. Links hold 24 bits, so the table's address is cut to the same width before
    // comparing.
    for (uint32_t link = PacketTag_Link(table[1]);
         link != PACKET_END_LINK && link != (ConsoleAddressOf(table) & 0xFFFFFF);) {
        const auto* packet = HostPointerOf<const uint32_t>(PacketTag_LinkAddress(link));
        // Takes words 3 to 6 of a packet as its four corners. This holds as long as nothing but
        // the band's quads is linked at this entry.
        vertices.insert(vertices.end(), packet + 3, packet + 7);
        link = PacketTag_Link(*packet);
    }
    return vertices;
}

// Packs a corner as the packets store it, y in the upper half and x in the lower. The mask keeps a
// negative x from spilling into y. For example, 225 and 258 give 0x010200E1.
uint32_t ScreenWord(int32_t x, int32_t y)
{
    return uint32_t(y) << 16 | (uint32_t(x) & 0xFFFF);
}

// The hint over the front end's font and strings, with no player and a steady frame time.
class EventHints : public testing::Test {
protected:
    // The font and string world is a member and so already exists when this runs. At 4096 each
    // draw counts as one frame of the 15-frame fade, which the tests use to step through it.
    void SetUp() override
    {
        Event_Reset();
        GameTracker* tracker = Game_GetTracker();
        tracker->player = nullptr;
        tracker->frameTimeMultiplier = 4096;
    }
    void TearDown() override { Event_Reset(); }
    FrontEndWorld world{HintStrings()};
};

TEST_F(EventHints, TheHintIsItsStringCentredOnTheMessageBandRisingIntoPlace)
{
    Event_ShowHint(3);
    Event_DrawHint();
    // Fading in from y 252; "ab" and the newline are 21 + 4 wide, so the text starts at 256 - 12.
    ASSERT_EQ(Font_BufferedCount(), 2);
    EXPECT_EQ(Font_Buffered(0)->character, 'a');
    EXPECT_EQ(Font_Buffered(0)->x, 244);
    EXPECT_EQ(Font_Buffered(0)->y, 252);
    EXPECT_EQ(Font_Buffered(1)->character, 'b');
    EXPECT_EQ(Font_GetCursorY(), FONT_HOME_Y + FONT_LINE_HEIGHT); // sent home, then a new line
    // The band as wide as the text: its tips 14 beyond 251 - 12 and 261 + 12, at the line's middle.
    const std::vector<uint32_t> band = BandVertices();
    ASSERT_EQ(band.size(), 16u); // two passes of two quads
    EXPECT_NE(std::find(band.begin(), band.end(), ScreenWord(225, 258)), band.end());
    EXPECT_NE(std::find(band.begin(), band.end(), ScreenWord(287, 258)), band.end());
    EXPECT_NE(std::find(band.begin(), band.end(), ScreenWord(239, 251)), band.end());
    Font_Flush();
    // These seven draws and the first make eight, so the next one sees 15 - 8 = 7 frames left and
    // a height of 200 + 364 / 15 = 224. The buffer is flushed in between so that the characters
    // checked come from a single draw.
    for (int i = 0; i < 7; ++i)
        Event_DrawHint();
    Font_Flush();
    Event_DrawHint(); // 7 of the 15 frames of fade left: 200 + 7 x 52 / 15
    ASSERT_GE(Font_BufferedCount(), 1);
    EXPECT_EQ(Font_Buffered(0)->y, 224);
    Font_Flush();
    // Hint 60 has no text of its own here and shows text 108, "more". Four letters are buffered;
    // the newline after them adds none.
    Event_ShowHint(60);
    Event_DrawHint();
    ASSERT_EQ(Font_BufferedCount(), 4);
    EXPECT_EQ(Font_Buffered(3)->character, 'e'); // text 108
}

TEST_F(EventHints, ShowFadeAndHide)
{
    Event_ShowHint(54);
    EXPECT_EQ(Event_Hint().text, 108);
    // A new hint replaces the one on show at once and starts its own fade, with no need to hide
    // the old one first.
    Event_ShowHint(3);
    EXPECT_EQ(Event_Hint().text, 58);
    EXPECT_EQ(Event_GetHintState(), 3);
    Event_HideHint(); // still fading in: not hidden
    EXPECT_EQ(Event_Hint().state, HINT_SHOWING | HINT_FADING_IN);
    for (int i = 0; i < 15; ++i)
        Event_DrawHint();
    EXPECT_EQ(Event_Hint().state, HINT_SHOWING);
    // Asking for the text also acts on the hint. With another number, here 4, it just reports the
    // current hint 3; with the current number it starts the fade out as well. A caller that only
    // wants to look must not pass the hint's own number.
    EXPECT_EQ(Event_GetHintText(4), 3);
    EXPECT_EQ(Event_Hint().state, HINT_SHOWING);
    EXPECT_EQ(Event_GetHintText(3), 3);
    EXPECT_EQ(Event_Hint().state, HINT_SHOWING | HINT_FADING_OUT);
    // Another 15 draws finish the fade out. The hint is then gone, and both its state and its text
    // read -1.
    for (int i = 0; i < 15; ++i)
        Event_DrawHint();
    EXPECT_EQ(Event_GetHintState(), -1);
    EXPECT_EQ(Event_Hint().text, -1);
}

} // namespace
