/*
 * Checks the assembler of sequence tracks and the writers of sound banks at byte level. The track
 * tests compare the assembled bytes with literal ones. The music bank goes through the engine's
 * own header parser, whose result points into the written file, so that file has to stay alive and
 * unchanged while the parsed bank is used. The effects bank has its header checked by the engine,
 * and the sample files are compared at fixed offsets.
 */
#include "tests/support/sequence_assembler.h"
#include "tests/support/sound_banks.h"

#include "common/byte_order.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(SequenceAssembler, VariableLengthNumbers)
{
    // Seven bits a byte, highest group first, with the top bit set on all bytes but the last.
    // 0x2000 is 64 << 7, hence 0xC0 0x00; 0x0FFFFFFF is the largest value that four bytes hold.
    const std::pair<uint32_t, std::vector<uint8_t>> cases[] = {
        {0, {0x00}},
        {0x7F, {0x7F}},
        {0x80, {0x81, 0x00}},
        {0x2000, {0xC0, 0x00}},
        {0x0FFFFFFF, {0xFF, 0xFF, 0xFF, 0x7F}},
    };
    for (const auto& [value, bytes] : cases) {
        std::vector<uint8_t> out;
        TrackAssembler::AppendVarLen(out, value);
        EXPECT_EQ(out, bytes) << value;
    }
}

TEST(SequenceAssembler, EventsAndRunningStatus)
{
    TrackAssembler t(true);
    t.Note(0, 2, 60, 100).Note(0x80, 2, 62, 0).Label(3).Bend(0, 2, 8192).Tempo(1, 500000).End(0);
    // The second note has no status byte, as 0x92 still holds from the first. The bend 8192 splits
    // into seven-bit halves 0x00 and 0x40, low half first, and the tempo 500000 is 0x07A120, high
    // byte first.
    const std::vector<uint8_t> expected = {0x00, 0x92, 60,   100,  0x81, 0x00, 62,   0,    0x00, 0xE2, 0x00, 0x40,
                                           0x01, 0xFF, 0x05, 0x03, 0x07, 0xA1, 0x20, 0x00, 0xFF, 0x44, 0x00};
    EXPECT_EQ(t.Bytes(), expected);
    // Both notes take 4 bytes, the second because its delay of 0x80 needs two, so the label falls
    // at 8.
    EXPECT_EQ(t.LabelOffset(3), 8u);
}

TEST(SoundBankWriters, MusicBankReadsBack)
{
    SndBank bank;
    bank.programs = {{2, 0, 100, 30}};
    // The tones differ in root note, priority and sample index, so a swap or a wrong stride would
    // show.
    bank.tones = {Test_Tone({.rootNote = 48}), Test_Tone({.priority = 9, .sampleIndex = 1})};
    bank.sampleOffsets = {0, 0x400};
    bank.sequences = {{600000, 96, {{0x00, 0xFF, 0x44, 0x00}, {0x05, 0xFF, 0x44, 0x00}}}};
    bank.labels = {4, 8};
    std::vector<uint8_t> file = Snd_Write(bank);
    SeqMusicBank parsed{};
    ASSERT_EQ(Seq_ParseMusicHeader(file.data(), static_cast<uint32_t>(file.size()), &parsed), SEQ_OK);
    EXPECT_EQ(parsed.programCount, 1u);
    EXPECT_EQ(parsed.toneCount, 2u);
    EXPECT_EQ(parsed.sequenceCount, 1u);
    EXPECT_EQ(parsed.labelCount, 2u);
    EXPECT_EQ(parsed.programs[0].volume, 100);
    EXPECT_EQ(ByteOrder_ReadLe16(parsed.programs[0].toneCount, 0), 2);
    EXPECT_EQ(parsed.tones[0].rootNote, 48);
    EXPECT_EQ(parsed.tones[1].priority, 9);
    EXPECT_EQ(ByteOrder_ReadLe16(parsed.tones[1].sampleIndex, 0), 1);
    const std::span<const uint8_t> bytes(file);
    EXPECT_EQ(ByteOrder_ReadLe32(bytes, parsed.sampleAddresses - file.data() + 4), 0x400u);
    EXPECT_EQ(ByteOrder_ReadLe32(bytes, parsed.labels - file.data() + 4), 8u);
    // The entries of the offset table count from the start of the sequence data, not of the file.
    const size_t sequence =
        parsed.sequenceData - file.data() + *ByteOrder_ReadLe32(bytes, parsed.sequenceOffsets - file.data());
    EXPECT_EQ(ByteOrder_ReadLe32(bytes, sequence + 4), 600000u);
    EXPECT_EQ(ByteOrder_ReadLe16(bytes, sequence + 8), 96);
    EXPECT_EQ(ByteOrder_ReadLe32(bytes, sequence + 12), 2u);
    // Track offsets count from the start of their sequence. The first is at 16, this one at 20,
    // and the delay 0x05 tells the second track from the first.
    const uint32_t second = *ByteOrder_ReadLe32(bytes, sequence + 20);
    EXPECT_EQ(file[sequence + second], 0x05);
    // Snd_Layout has to give the same file offset as the one found by parsing.
    EXPECT_EQ(Snd_Layout(bank).sequences[0], sequence);
}

TEST(SoundBankWriters, EffectsBankReadsBack)
{
    const std::vector<uint16_t> ids = {5, 6};
    const std::vector<uint8_t> snf = Snf_Write(3, 9, ids);
    EXPECT_EQ(Seq_CheckEffectsHeader(snf.data(), static_cast<uint32_t>(snf.size())), SEQ_OK);
    EXPECT_EQ(ByteOrder_ReadLe16(snf, 8), 9);
    EXPECT_EQ(ByteOrder_ReadLe16(snf, 22), 6);
    const SmfSample samples[] = {{5, 50, Test_Tone({.pan = 10}), {1, 2, 3, 4}}, {6, 60, Test_Tone({}), {7}}};
    const std::vector<uint8_t> smf = Smf_Write(3, samples);
    EXPECT_EQ(std::memcmp(smf.data(), "FMSa", 4), 0);
    EXPECT_EQ(ByteOrder_ReadLe16(smf, 6), 3);
    EXPECT_EQ(ByteOrder_ReadLe16(smf, 8), 2);
    EXPECT_EQ(ByteOrder_ReadLe16(smf, 18), 50);
    // The first sample's record starts at 16 and its tone 4 bytes later, with the pan as the
    // tone's fourth byte.
    EXPECT_EQ(smf[16 + 4 + 3], 10);
    EXPECT_EQ(ByteOrder_ReadLe32(smf, 36), 4u);
    // A record takes 24 bytes before its data, so the first, with 4 bytes of data, is followed by
    // the second at 16 + 28.
    EXPECT_EQ(ByteOrder_ReadLe16(smf, 16 + 28), 6);
    EXPECT_EQ(smf.back(), 7);
    const std::vector<uint8_t> smp = Smp_Write(std::vector<uint8_t>{9, 8});
    // Four zero bytes, the data's size as a word, then the data.
    EXPECT_EQ(smp, (std::vector<uint8_t>{0, 0, 0, 0, 2, 0, 0, 0, 9, 8}));
}

} // namespace
