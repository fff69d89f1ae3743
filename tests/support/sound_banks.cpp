/*
 * Builds sound bank files and sound blocks in memory, each writer returning the bytes of one whole
 * file or block. Most fields are appended at the vector's current end, so the order of the writes
 * is the order in the file. Snd_Layout and Snd_Write belong together: the first computes where
 * each table starts, the second appends the tables in that same order, and both size sequences
 * through SequenceBytes. Test_Tone makes tone records that the .smf and .snd writers copy byte for
 * byte.
 */
#include "tests/support/sound_banks.h"
#include "tests/support/put_words.h"

#include "common/byte_order.h"

#include <cstring>

namespace {

void Append(std::vector<uint8_t>& out, const void* data, size_t size)
{
    const auto* bytes = static_cast<const uint8_t*>(data);
    out.insert(out.end(), bytes, bytes + size);
}

// Track offsets count from the sequence's own start, so the result can stand anywhere in a bank.
// Tracks of 3 and 4 bytes start at 24 and 27 and end at 31, and one zero byte pads the sequence to
// 32.
std::vector<uint8_t> SequenceBytes(const SndSequence& s)
{
    std::vector<uint8_t> out(16 + 4 * s.tracks.size(), 0);
    ByteOrder_WriteLe32(out, 4, s.tempo);
    ByteOrder_WriteLe16(out, 8, s.resolution);
    ByteOrder_WriteLe32(out, 12, static_cast<uint32_t>(s.tracks.size()));
    for (size_t i = 0; i < s.tracks.size(); ++i) {
        // Taken before the track is appended, when the vector's size is still the track's start.
        ByteOrder_WriteLe32(out, 16 + 4 * i, static_cast<uint32_t>(out.size()));
        out.insert(out.end(), s.tracks[i].begin(), s.tracks[i].end());
    }
    while (out.size() % 4)
        out.push_back(0);
    return out;
}

} // namespace

SeqTone Test_Tone(const ToneDescription& description)
{
    SeqTone t{};
    t.priority = description.priority;
    t.volume = description.volume;
    t.pan = description.pan;
    t.rootNote = description.rootNote;
    t.fineTune = description.fineTune;
    t.lowKey = description.lowKey;
    t.highKey = description.highKey;
    t.reverb = description.reverb;
    t.bendRange = description.bendRange;
    // These fields are byte arrays in the record, so the low byte goes first whatever the host's
    // order: 0x1FC0 is stored as C0 1F.
    ByteOrder_WriteLe16(std::span<uint8_t>(t.envelope1, 2), 0, description.envelope1);
    ByteOrder_WriteLe16(std::span<uint8_t>(t.envelope2, 2), 0, description.envelope2);
    ByteOrder_WriteLe16(std::span<uint8_t>(t.sampleIndex, 2), 0, description.sampleIndex);
    return t;
}

std::vector<uint8_t> Snf_Write(uint16_t serial, uint16_t bankId, std::span<const uint16_t> soundIds)
{
    std::vector<uint8_t> out;
    Append(out, "FNSa", 4);
    PutGrow16(out, 4, 256);
    PutGrow16(out, 6, serial);
    PutGrow16(out, 8, bankId);
    PutGrow16(out, 10, static_cast<uint16_t>(soundIds.size()));
    PutGrow32(out, 12, 0);
    PutGrow32(out, 16, 0);
    for (size_t i = 0; i < soundIds.size(); ++i)
        PutGrow16(out, 20 + 2 * i, soundIds[i]);
    return out;
}

// After a 16-byte header each sample takes 24 bytes (two ids, the 16-byte tone, the data size) and
// then its data. No padding follows the data, so the next sample starts right behind it, at any
// alignment.
std::vector<uint8_t> Smf_Write(uint16_t serial, std::span<const SmfSample> samples)
{
    std::vector<uint8_t> out;
    Append(out, "FMSa", 4);
    PutGrow16(out, 4, 256);
    PutGrow16(out, 6, serial);
    PutGrow16(out, 8, static_cast<uint16_t>(samples.size()));
    out.resize(16, 0);
    for (const SmfSample& s : samples) {
        const size_t at = out.size();
        PutGrow16(out, at, s.soundId);
        PutGrow16(out, at + 2, s.sampleId);
        out.resize(at + 4);
        Append(out, &s.tone, sizeof s.tone);
        PutGrow32(out, at + 20, static_cast<uint32_t>(s.data.size()));
        out.insert(out.end(), s.data.begin(), s.data.end());
    }
    return out;
}

// Each table starts where the one before it ends. One program, two tones, one sample offset, one
// sequence and no labels give 32, 40, 72, 76, 80 and 80: an empty table shares its offset with the
// next part.
SndLayout Snd_Layout(const SndBank& bank)
{
    SndLayout l;
    l.programs = 32;
    l.tones = l.programs + 8 * static_cast<uint32_t>(bank.programs.size());
    l.samples = l.tones + 16 * static_cast<uint32_t>(bank.tones.size());
    l.sequenceOffsets = l.samples + 4 * static_cast<uint32_t>(bank.sampleOffsets.size());
    l.labels = l.sequenceOffsets + 4 * static_cast<uint32_t>(bank.sequences.size());
    l.sequenceData = l.labels + 4 * static_cast<uint32_t>(bank.labels.size());
    uint32_t at = l.sequenceData;
    for (const SndSequence& s : bank.sequences) {
        l.sequences.push_back(at);
        // A sequence's size depends on its tracks and padding, so it is serialised here just to be
        // measured.
        at += static_cast<uint32_t>(SequenceBytes(s).size());
    }
    return l;
}

std::vector<uint8_t> Snd_Write(const SndBank& bank)
{
    const SndLayout l = Snd_Layout(bank);
    std::vector<uint8_t> out;
    Append(out, "DNSa", 4);
    PutGrow32(out, 4, l.programs);
    PutGrow32(out, 8, 262);
    PutGrow32(out, 12, static_cast<uint32_t>(bank.programs.size()));
    PutGrow32(out, 16, static_cast<uint32_t>(bank.tones.size()));
    PutGrow32(out, 20, static_cast<uint32_t>(bank.sampleOffsets.size()));
    PutGrow32(out, 24, static_cast<uint32_t>(bank.sequences.size()));
    PutGrow32(out, 28, static_cast<uint32_t>(bank.labels.size()));
    for (const SndProgram& p : bank.programs) {
        const size_t at = out.size();
        PutGrow16(out, at, p.toneCount);
        PutGrow16(out, at + 2, p.firstTone);
        out.push_back(p.volume);
        out.push_back(p.pan);
        out.push_back(0);
        out.push_back(0);
    }
    for (const SeqTone& t : bank.tones)
        Append(out, &t, sizeof t);
    for (uint32_t offset : bank.sampleOffsets)
        PutGrow32(out, out.size(), offset);
    // The file stores sequence offsets relative to the sequence data, while the layout holds them
    // from the start of the file; the first is therefore 0.
    for (size_t i = 0; i < bank.sequences.size(); ++i)
        PutGrow32(out, out.size(), l.sequences[i] - l.sequenceData);
    for (uint32_t label : bank.labels)
        PutGrow32(out, out.size(), label);
    for (const SndSequence& s : bank.sequences) {
        const std::vector<uint8_t> bytes = SequenceBytes(s);
        out.insert(out.end(), bytes.begin(), bytes.end());
    }
    return out;
}

std::vector<uint8_t> Smp_Write(std::span<const uint8_t> data)
{
    std::vector<uint8_t> out(8 + data.size(), 0);
    ByteOrder_WriteLe32(out, 4, static_cast<uint32_t>(data.size()));
    // An empty span may hold a null pointer, which memcpy must not be given even for zero bytes.
    if (!data.empty())
        std::memcpy(out.data() + 8, data.data(), data.size());
    return out;
}

// Entries vary in length and follow each other without padding: 14 bytes, 4 more for type 0, then
// 2 for each id. With two ids, a type 1 entry takes 18 bytes and a type 0 entry 22. The entry
// count and each id count are single bytes, so both stop at 255.
std::vector<uint8_t> SoundBlock_Write(std::span<const SoundBlockEntry> entries)
{
    std::vector<uint8_t> out = {0xBE, 0xEF, static_cast<uint8_t>(entries.size()), 0};
    for (const SoundBlockEntry& e : entries) {
        const size_t at = out.size();
        out.push_back(e.type);
        out.push_back(static_cast<uint8_t>(e.ids.size()));
        out.push_back(0);
        out.push_back(e.conditions);
        PutGrow16(out, at + 4, e.maxDistance);
        PutGrow16(out, at + 6, static_cast<uint16_t>(e.pitch));
        PutGrow16(out, at + 8, e.pitchSpread);
        out.insert(out.end(), {e.volume, e.volumeSpread, e.delay, e.delaySpread});
        if (e.type == 0)
            out.insert(out.end(), {e.play, e.playSpread, e.pause, e.pauseSpread});
        for (uint16_t id : e.ids)
            PutGrow16(out, out.size(), id);
    }
    return out;
}
