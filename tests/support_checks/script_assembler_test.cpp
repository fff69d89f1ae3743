// The script assembler's stored form, read back from a level the level writer built.
#include "tests/support/level_writer.h"
#include "tests/support/script_assembler.h"

#include <gtest/gtest.h>

#include <cstring>
#include <stdexcept>
#include <vector>

namespace {

// Copies the word out, so the offset needs no alignment. It is not checked against the size, and
// the bytes are taken in the host's order.
uint32_t Word(const std::vector<uint8_t>& bytes, uint32_t at)
{
    uint32_t value = 0;
    std::memcpy(&value, bytes.data() + at, 4);
    return value;
}

// Signed, because ids such as the event's -4 are stored in halfwords.
int16_t Half(const std::vector<uint8_t>& bytes, uint32_t at)
{
    int16_t value = 0;
    std::memcpy(&value, bytes.data() + at, 2);
    return value;
}

TEST(ScriptAssembler, ReadsBackFromTheLevelItWasPlacedIn)
{
    LevelDescription description;
    description.name = "under1";
    description.unitId = 1;
    description.sections = {{-1, 0, 0}, {3, 7, 40}};
    description.soundSources = {9};
    description.signalLists = {2};
    // The first pair has only an action and the second only a condition, so each of the two tables
    // gets one empty slot.
    description.events = "event -4   # a sequenced event\n"
                         "vars 1 2 3 4 5\n"
                         "ref gate section unit=1 id=3\n"
                         "ref who name unit=? \"guard?\"\n"
                         "pair\n"
                         "do game.49(30) ; @gate.44(100,4) ; @who.151 1 != ;\n"
                         "pair\n"
                         "if 1 ;\n";
    const std::vector<uint8_t> file = LevelWriter_Build(description);
    // The count word and its words are rounded up to blocks of 2048 bytes; cutting them off lets
    // the offsets stored in the level index the vector directly.
    const uint32_t payload = (Word(file, 0) + 512) / 512 * 2048;
    const std::vector<uint8_t> level(file.begin() + payload, file.end());

    const uint32_t terrain = Word(level, 0);
    EXPECT_EQ(Word(level, terrain + 8), 2u);
    const uint32_t sections = Word(level, terrain + 12);
    // Section records are 76 bytes long, so this is the second one, with id 3.
    EXPECT_EQ(Half(level, sections + 76 + 2), 3);
    EXPECT_EQ(Word(level, sections + 76 + 12), 7u);
    EXPECT_EQ(Half(level, sections + 76 + 36), 40);
    EXPECT_EQ(Word(level, 232), 1u);
    EXPECT_EQ(Word(level, Word(level, 236) + 4), 9u);
    EXPECT_EQ(Half(level, Word(level, 208) + 4), 2);

    // Every offset of the event data counts from the level's start.
    const uint32_t list = Word(level, 220);
    ASSERT_EQ(Word(level, list), 1u);
    const uint32_t record = Word(level, list + 4);
    EXPECT_EQ(Half(level, record), -4);
    EXPECT_EQ(Half(level, record + 2), 2);
    EXPECT_EQ(level[record + 4], 2);
    EXPECT_EQ(level[record + 5], 0);
    EXPECT_EQ(Half(level, record + 6), 1);
    EXPECT_EQ(Half(level, record + 14), 5);
    // Two steps lead to a reference: the record holds the offset of a table, and the table holds
    // one offset for each ref line, in the listing's order.
    const uint32_t gate = Word(level, Word(level, record + 16));
    EXPECT_EQ(Half(level, gate), 4);
    EXPECT_EQ(Half(level, gate + 2), 3);
    EXPECT_EQ(Word(level, gate + 4), 1u);
    const uint32_t who = Word(level, Word(level, record + 16) + 4);
    // A unit given as ? is stored as the character's code, in the word that holds 1 for the gate.
    EXPECT_EQ(Word(level, who + 4), uint32_t('?'));
    EXPECT_STREQ(reinterpret_cast<const char*>(level.data() + Word(level, who + 8)), "guard?");

    EXPECT_EQ(Word(level, Word(level, record + 20)), 0u); // the first pair has no condition
    const uint32_t action = Word(level, Word(level, record + 24));
    const uint32_t code = Word(level, action + 4);
    // The three statements become 28 2 49 30 5, then 1 0 2 44 100 4 5, then 1 1 2 151 12 1 23 5,
    // and a 7 closes the code. @gate and @who turn into a 1 followed by their index among the ref
    // lines, 0 and 1.
    const int16_t expected[] = {28, 2, 49, 30, 5, 1, 0, 2, 44, 100, 4, 5, 1, 1, 2, 151, 12, 1, 23, 5, 7};
    for (size_t w = 0; w < std::size(expected); ++w)
        EXPECT_EQ(Half(level, code + 2 * uint32_t(w)), expected[w]) << w;
    const uint32_t condition = Word(level, Word(level, record + 20) + 4);
    // The condition's code opens with 12, the same word that stands before the literal 1 in the
    // action above.
    EXPECT_EQ(Half(level, Word(level, condition + 4)), 12);
    EXPECT_EQ(Word(level, Word(level, record + 24) + 4), 0u); // the second pair has no action
}

TEST(ScriptAssembler, RefusesWhatItCannotRead)
{
    // One breach for each listing: a ref before any event, an unknown kind of ref, a do without a
    // pair, a name no ref declared, an unknown keyword, and a group name of twelve letters.
    for (const char* listing :
         {"ref x unit\n", "event 1\nref x thing\n", "event 1\ndo 1 ;\n", "event 1\npair\ndo @y ;\n", "event 1\nbogus\n",
          "event 1\nref g group unit=1 \"twelvelettrs\"\n"})
        EXPECT_THROW(ScriptAssembler_Build(listing, 0), std::runtime_error) << listing;
}

} // namespace
