// The level converter on prototype levels of every date row: what it rewrites, what it refuses,
// and its output accepted by the check the engine applies to every unit it loads.
#include "engine/level/level.h"
#include "engine/core/memory_pool.h"
#include "engine/level/stream_units.h"
#include "launcher/level_converter.h"
#include "tests/support/instance_world.h"
#include "tests/support/proto_level_writer.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <string>

namespace {

constexpr const char* DATES[] = {"1999-01-23", "1999-02-04", "1999-02-16", "1999-04-14", "1999-05-12"};

uint32_t U32(const std::vector<uint8_t>& bytes, size_t at)
{
    return bytes.at(at) | (bytes.at(at + 1) << 8) | (bytes.at(at + 2) << 16) | (uint32_t(bytes.at(at + 3)) << 24);
}

uint16_t U16(const std::vector<uint8_t>& bytes, size_t at)
{
    return static_cast<uint16_t>(bytes.at(at) | (bytes.at(at + 1) << 8));
}

// A converted file cut into its relocation offsets and its data.
struct Converted {
    std::vector<uint32_t> relocations;
    std::vector<uint8_t> data;
    bool Relocated(uint32_t offset) const
    {
        return std::find(relocations.begin(), relocations.end(), offset) != relocations.end();
    }
};

Converted Split(const std::vector<uint8_t>& file)
{
    Converted out;
    const uint32_t count = U32(file, 0);
    for (uint32_t r = 0; r < count; ++r)
        out.relocations.push_back(U32(file, 4 + 4 * r));
    const size_t header = (count + 512) / 512 * 2048;
    out.data.assign(file.begin() + header, file.end());
    return out;
}

std::vector<uint8_t> Convert(const char* date, const std::vector<uint8_t>& level, const std::vector<uint8_t>& crm = {},
                             ConvertObjectTest test = nullptr)
{
    return Convert_Level(date, level.data(), static_cast<uint32_t>(level.size()), crm.empty() ? nullptr : crm.data(),
                         static_cast<uint32_t>(crm.size()), test, nullptr);
}

// A level of every kind of record the converter rewrites: a list keeping two signals and
// dropping one between them, a face with an attribute record and a face with signals.
ProtoLevelDescription FullLevel(const char* date)
{
    ProtoLevelDescription level;
    level.date = date;
    level.intros = {"talvor", "wraith"};
    level.objectNames = {"talvor", "wraith"};
    level.signalLists = {{{12, {7}}, {23, {1, 2, 3, 4}}, {0x80000000 | 18, {5, 6}}}, {{13, {9}}}};
    level.faces = {{0, 32}, {0x40, 36}};
    level.attributeRecords = 3;
    level.loadSignalsAt = 16; // inside the dropped entry
    level.signalBaseAt = 0;
    return level;
}

int KnowsOnlyTalvor(void*, const char* name)
{
    return std::string(name) == "talvor";
}

int s_objectTests = 0;
int CountsTests(void*, const char*)
{
    ++s_objectTests;
    return 1;
}

TEST(LevelConverter, EveryDateRowGivesALevelTheEngineAccepts)
{
    for (const char* date : DATES) {
        SCOPED_TRACE(date);
        // The engine runs a level's load list, and a signal face's list, from its header: a level
        // it accepts names lists, not entries within them.
        ProtoLevelDescription description = FullLevel(date);
        description.loadSignalsAt = 0;
        description.faces[1].attribute = 0;
        const std::vector<uint8_t> converted = Convert(date, ProtoLevel_Build(description));
        ASSERT_FALSE(converted.empty());
        InstanceWorld_Start();
        Level* level = InstanceWorld_PlaceLevel(converted);
        EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
        EXPECT_EQ(level->introCount, 2);
        EXPECT_STREQ(level->intros.get()[1].name, "wraith");
        EXPECT_STREQ(level->objectNames.get(), "talvor");
    }
    EXPECT_TRUE(Convert("1999-06-18", ProtoLevel_Build(FullLevel("1999-04-14"))).empty()); // no row
}

TEST(LevelConverter, SignalListsAreRenumberedAndPointersFollowTheirEntries)
{
    const Converted c = Split(Convert("1999-02-04", ProtoLevel_Build(FullLevel("1999-02-04"))));
    const uint32_t start = U32(c.data, 208);
    // List 1: {2 kept, id 1}, 12 -> 0 with 7, 18 -> 6 (optional kept) with 5 and 6, the end word 15.
    const std::vector<uint32_t> expected = {2, 1, 0, 7, 0x80000006, 5, 6, 15, 1, 2, 1, 9, 15};
    for (size_t w = 0; w < expected.size(); ++w)
        EXPECT_EQ(U32(c.data, start + 4 * w), expected[w]) << w;
    EXPECT_EQ(U32(c.data, 212), start + 4 * expected.size());
    // The freed room before the old end is zero.
    for (uint32_t at = U32(c.data, 212); at < start + 4 * 18; at += 4)
        EXPECT_EQ(U32(c.data, at), 0u);
    // The load-signal pointer into the dropped entry points at the next kept one.
    EXPECT_EQ(U32(c.data, 188), start + 16);
    EXPECT_TRUE(c.Relocated(188) && c.Relocated(208) && c.Relocated(212));
}

TEST(LevelConverter, OldRecordsAreReLaidInPlace)
{
    ProtoLevelDescription description = FullLevel("1999-01-23");
    description.wordAt8 = 77;
    description.pointerAt12 = true;
    const Converted c = Split(Convert("1999-01-23", ProtoLevel_Build(description)));
    EXPECT_EQ(U32(c.data, 8), 0u);
    EXPECT_EQ(U32(c.data, 12), 0u);
    EXPECT_FALSE(c.Relocated(12));
    const uint32_t terrain = U32(c.data, 0);
    const uint32_t faces = U32(c.data, terrain + 32);
    EXPECT_EQ(U16(c.data, faces + 10), 24);      // attribute 32 of 16-byte records: 24 of 12-byte ones
    EXPECT_EQ(U16(c.data, faces + 12 + 10), 16); // a signal face's entry moved up past the dropped one
    const uint32_t attributes = U32(c.data, terrain + 52);
    EXPECT_EQ(U32(c.data, terrain + 56), attributes + 36);
    EXPECT_EQ(c.data.at(attributes + 12), 0x10); // record 1 follows record 0's 12 bytes
    EXPECT_EQ(U32(c.data, attributes + 36), 0u); // the rest of the old region is zero
    // Fog pair copied twice; no .crm: the texture area's last values.
    EXPECT_EQ(U16(c.data, 72), 1000);
    EXPECT_EQ(U16(c.data, 78), 6000);
    EXPECT_EQ(U16(c.data, 160), 512);
    EXPECT_EQ(U16(c.data, 162), 256);
}

TEST(LevelConverter, TheCrmGivesTheTextureArea)
{
    std::vector<uint8_t> crm(36, 0);
    for (int k = 0; k < 4; ++k)
        crm[20 + 4 * k] = static_cast<uint8_t>(k + 1), crm[22 + 4 * k] = 0x55; // high halves are dropped
    const Converted c = Split(Convert("1999-02-16", ProtoLevel_Build(FullLevel("1999-02-16")), crm));
    for (int k = 0; k < 4; ++k)
        EXPECT_EQ(U16(c.data, 156 + 2 * k), k + 1);
}

TEST(LevelConverter, AHeaderWhoseDataBeginEarlyIsCutThere)
{
    ProtoLevelDescription description = FullLevel("1999-02-04");
    description.headerBytes = 300;
    const std::vector<uint8_t> level = ProtoLevel_Build(description);
    const std::vector<uint8_t> converted = Convert("1999-02-04", level);
    ASSERT_FALSE(converted.empty());
    EXPECT_EQ(Split(converted).data.size() - Split(level).data.size(), 92u);
    EXPECT_EQ(U32(Split(converted).data, 0), 392u); // the terrain follows the 392-byte header
}

TEST(LevelConverter, MissingObjectsAreSwitchedOffOnlyForRowsThatNeedIt)
{
    const std::vector<uint8_t> file = ProtoLevel_Build(FullLevel("1999-02-04"));
    const Converted old = Split(Convert("1999-02-04", file, {}, KnowsOnlyTalvor));
    const uint32_t intros = U32(old.data, 124);
    EXPECT_EQ(U32(old.data, intros + 44) & 0x4000, 0u);
    EXPECT_EQ(U32(old.data, intros + 76 + 44) & 0x4000, 0x4000u);
    const uint32_t names = U32(old.data, 140);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(&old.data[names])), "talvor");
    EXPECT_EQ(old.data[names + 16], 0xFF);
    for (const char* date : {"1999-04-14", "1999-05-12"}) {
        s_objectTests = 0;
        EXPECT_FALSE(Convert(date, ProtoLevel_Build(FullLevel(date)), {}, CountsTests).empty());
        EXPECT_EQ(s_objectTests, 0) << date;
    }
}

TEST(LevelConverter, LevelsItCannotWalkAreRefused)
{
    ProtoLevelDescription unrelocated = FullLevel("1999-04-14");
    unrelocated.terrainRelocated = false;
    ProtoLevelDescription longList = FullLevel("1999-04-14");
    longList.signalLists = {std::vector<ProtoSignal>(1025, ProtoSignal{12, {0}})};
    ProtoLevelDescription unknownId = FullLevel("1999-04-14");
    unknownId.signalLists = {{{111, {}}}};
    for (const ProtoLevelDescription& description : {unrelocated, longList, unknownId})
        EXPECT_TRUE(Convert("1999-04-14", ProtoLevel_Build(description)).empty());
    std::vector<uint8_t> unaligned = ProtoLevel_Build(FullLevel("1999-04-14"));
    unaligned[4] += 2; // the first relocation offset off its word
    EXPECT_TRUE(Convert("1999-04-14", unaligned).empty());
    std::vector<uint8_t> truncated = ProtoLevel_Build(FullLevel("1999-04-14"));
    truncated.resize(2000);
    EXPECT_TRUE(Convert("1999-04-14", truncated).empty());
}

} // namespace
