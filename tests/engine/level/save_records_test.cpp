/*
 * Builds save chains as a memory card would hold them and checks that the validator accepts the
 * sound ones and names the right fault for each broken one. The second half covers the texts
 * around a card file: its name by language and slot, the way back from name to slot, and the
 * full-width title. The two halves share no state; each chain case starts with a new writer.
 */
#include "engine/level/save_records.h"

#include "game/front_end/memcard_names.h"
#include "tests/support/save_writer.h"

#include <gtest/gtest.h>

#include <functional>
#include <span>
#include <string>
#include <vector>

namespace {

// A card's record area: after the 384-byte header, to the buffer's end.
SaveChainFault Check(const SaveWriter& writer, uint32_t* used = nullptr)
{
    static std::vector<uint8_t> buffer;
    buffer = writer.Build();
    return SaveRecords_Check(std::span<const uint8_t>(buffer).subspan(384), used);
}

TEST(SaveRecords, AChainFromACardIsCheckedWholeBeforeAnyOfItIsRead)
{
    SavedInstanceEntry chest;
    chest.name = "chest";
    chest.id = 500;
    chest.custom = {1, 2, 3, 4, 5};
    // Each broken chain departs from a sound one in one respect. A killed set of 210 words is 840
    // bytes where 836 are due; 120 bytes in use cover the global record but not the set behind it;
    // 2000 run past the last record.
    struct Case {
        const char* what;
        std::function<void(SaveWriter&)> build;
        SaveChainFault fault;
    } cases[] = {
        {"a saved game", [&](SaveWriter& w) { w.Global({}).Killed({1}).Instance(chest).EventVariables(1, 2, {}); },
         SAVE_CHAIN_OK},
        {"moved sections within their room",
         [](SaveWriter& w) {
             w.Global({}).MovedSections(3, 2, {{5, 7}});
         },
         SAVE_CHAIN_OK},
        {"a type above 9",
         [](SaveWriter& w) {
             w.Global({}).Raw(10, 1, {0, 0});
         },
         SAVE_CHAIN_BAD_TYPE},
        {"a size of 0",
         [](SaveWriter& w) {
             // A size of 0 has to be refused, as a walk by sizes would never leave such a record.
             w.Global({}).Raw(2, 0, {0, 0});
         },
         SAVE_CHAIN_BAD_SIZE},
        {"an instance shorter than its header", [](SaveWriter& w) { w.Global({}).Raw(1, 9, std::vector<uint8_t>(34)); },
         SAVE_CHAIN_BAD_SIZE},
        {"a record past the buffer's end",
         [](SaveWriter& w) {
             w.Global({.usedBytes = 0});
             // After the 120-byte global record, 23 records of 1020 bytes fit, up to 23580. The
             // next one claims 1020 more and would end at 24600, past the 24192 bytes of the area,
             // though only a few of its bytes are written.
             for (int i = 0; w.used() + 1020 <= 24192; ++i)
                 w.Raw(5, 255, std::vector<uint8_t>(1018));
             w.Raw(5, 255, std::vector<uint8_t>(10));
         },
         SAVE_CHAIN_OVERRUN},
        {"more moved sections than the record holds",
         [](SaveWriter& w) {
             // Four words are 16 bytes, and 8 of them are header, which leaves room for one 8-byte
             // entry; the 9 claims nine.
             w.Global({}).Raw(3, 4, {3, 0, 0, 0, 9, 0, 0, 0, 0, 0, 0, 0, 0, 0});
         },
         SAVE_CHAIN_BAD_ENTRIES},
        {"a killed set of another size", [](SaveWriter& w) { w.Global({}).Raw(4, 210, std::vector<uint8_t>(838)); },
         SAVE_CHAIN_BAD_LENGTH},
        {"bytes in use short of the records", [](SaveWriter& w) { w.Global({.usedBytes = 120}).Killed({}); },
         SAVE_CHAIN_NOT_ENDED},
        {"bytes in use past the records", [](SaveWriter& w) { w.Global({.usedBytes = 2000}); }, SAVE_CHAIN_NOT_ENDED},
        {"no global record", [](SaveWriter& w) { w.Killed({}); }, SAVE_CHAIN_NO_GLOBAL},
        {"two global records", [](SaveWriter& w) { w.Global({}).Global({}); }, SAVE_CHAIN_NO_GLOBAL},
    };
    for (const Case& c : cases) {
        SaveWriter writer;
        c.build(writer);
        // A value no chain here produces, so a check that passes without writing the length is
        // noticed.
        uint32_t used = 12345;
        EXPECT_EQ(Check(writer, &used), c.fault) << c.what;
        if (c.fault == SAVE_CHAIN_OK) {
            EXPECT_EQ(used, writer.used()) << c.what;
        }
        EXPECT_STRNE(SaveRecords_FaultText(c.fault), "unknown fault");
    }
}

TEST(CardNames, FilesOfThisGameAreKnownByPrefixAndALetterInRange)
{
    char name[32];
    testing::internal::CaptureStdout();
    McName_CardFile(0, 0, name, sizeof(name));
    EXPECT_STREQ(name, "BASLUS-03174vael a");
    McName_CardFile(4, 14, name, sizeof(name));
    EXPECT_STREQ(name, "BESLES-05284vael o");
    // A language outside the table, above or below, falls back to the first prefix, so a name is
    // still made.
    McName_CardFile(5, 1, name, sizeof(name)); // a language word past the table
    EXPECT_STREQ(name, "BASLUS-03174vael b");
    McName_CardFile(-1, 2, name, sizeof(name));
    EXPECT_STREQ(name, "BASLUS-03174vael c");
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find("SetName: BESLES-05284vael o\n"), std::string::npos) << out;
    EXPECT_NE(out.find("[brenmoriat] card name: language 5 has no region prefix"), std::string::npos) << out;

    // Slots 0 to 14 are the letters a to o. The neighbours on both sides, the backquote and p, are
    // refused, as are a missing letter and a prefix that differs in one digit. The prefix of any
    // listed region counts, whatever the language in use.
    struct Case {
        const char* name;
        int32_t slot;
    } cases[] = {
        {"BASLUS-03174vael a", 0}, {"BESLES-05283vael o", 14}, {"BESLES-05281vael p", -1}, {"BESLES-05281vael `", -1},
        {"BESLES-05281vael", -1},  {"BASLUS-03175vael a", -1}, {"OTHER-GAME-A", -1},       {"", -1}};
    for (const Case& c : cases)
        EXPECT_EQ(McName_Slot(c.name), c.slot) << c.name;
    McName_DisplayName(1, name, sizeof(name));
    EXPECT_STREQ(name, "gravenmark b");
}

TEST(CardNames, TitlesAreFullWidthShiftJisBigEndianEndedByAZeroWord)
{
    // Digits and letters run on in step with ASCII: 0x8260 for A plus 25 is 0x8279 for Z. A
    // character without a full-width form here gives 0, the same value that ends a title.
    struct Case {
        char c;
        uint16_t code;
    } cases[] = {{' ', 0x8140}, {'0', 0x824F}, {'9', 0x8258}, {'A', 0x8260}, {'Z', 0x8279}, {'a', 0x8281},
                 {'z', 0x829A}, {':', 0x8146}, {'!', 0x8149}, {'?', 0x8148}, {'.', 0x8144}, {',', 0x8143},
                 {'-', 0x817C}, {'(', 0x8169}, {')', 0x816A}, {'~', 0x8160}, {'\t', 0},     {'\x7f', 0}};
    for (const Case& c : cases)
        EXPECT_EQ(McName_ShiftJis(c.c), c.code) << int(c.c);

    char title[32];
    McName_Title(2, title, sizeof(title));
    EXPECT_STREQ(title, "Ostrevane: Gravenmark C");
    std::array<uint8_t, MC_TITLE_BYTES> field;
    // Filled with a value other than zero, so the terminator in bytes 8 and 9 must have been
    // written.
    field.fill(0xEE);
    McName_TitleField("Ab 1", field);
    const std::vector<uint8_t> start(field.begin(), field.begin() + 10);
    EXPECT_EQ(start, (std::vector<uint8_t>{0x82, 0x60, 0x82, 0x82, 0x81, 0x40, 0x82, 0x50, 0, 0}));
    // A text longer than the field keeps its last word for the terminator.
    McName_TitleField(std::string(40, 'x').c_str(), field);
    // The 64 bytes hold 31 characters and the zero word. Byte 61 is the low half of the 31st, an
    // x: 0x8281 + 23 = 0x8298.
    EXPECT_EQ(field[61], 0x98);
    EXPECT_EQ(field[62], 0);
    EXPECT_EQ(field[63], 0);
}

} // namespace
