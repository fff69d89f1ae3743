// Writers of the sound engine's bank files: effects banks (.snf header, .smf samples) and
// music banks (.snd header with programs, tones, sequences and labels; .smp samples).
#pragma once

#include "engine/sound/seq_engine.h"

#include <cstdint>
#include <span>
#include <vector>

// A tone with the fields tests care about; the rest default to a plain full-volume tone.
struct ToneDescription {
    uint8_t priority = 1;
    uint8_t volume = 127;
    uint8_t pan = 64;
    uint8_t rootNote = 60;
    uint8_t fineTune = 0;
    uint8_t lowKey = 0;
    uint8_t highKey = 127;
    uint8_t reverb = 0;
    uint8_t bendRange = 0;
    uint16_t envelope1 = 0x00FF; // fastest attack, sustain level full
    uint16_t envelope2 = 0x1FC0; // sustain held, fastest release
    uint16_t sampleIndex = 0;
};
SeqTone Test_Tone(const ToneDescription& description);

struct SmfSample {
    uint16_t soundId;
    uint16_t sampleId;
    SeqTone tone;
    std::vector<uint8_t> data; // sound-processor ADPCM
};
std::vector<uint8_t> Snf_Write(uint16_t serial, uint16_t bankId, std::span<const uint16_t> soundIds);
std::vector<uint8_t> Smf_Write(uint16_t serial, std::span<const SmfSample> samples);

struct SndProgram {
    uint16_t toneCount;
    uint16_t firstTone;
    uint8_t volume = 127;
    uint8_t pan = 64;
};
struct SndSequence {
    uint32_t tempo = 500000; // microseconds per quarter note
    uint16_t resolution = 480;
    std::vector<std::vector<uint8_t>> tracks;
};
struct SndBank {
    std::vector<SndProgram> programs;
    std::vector<SeqTone> tones;
    std::vector<uint32_t> sampleOffsets; // into the .smp data
    std::vector<SndSequence> sequences;
    std::vector<uint32_t> labels; // offsets from each track's own start
};
std::vector<uint8_t> Snd_Write(const SndBank& bank);
// The .smp file: 4 unread bytes, the data size, the data.
std::vector<uint8_t> Smp_Write(std::span<const uint8_t> data);

// Offsets of the parts of a written .snd, for tests that break one on purpose.
struct SndLayout {
    uint32_t programs, tones, samples, sequenceOffsets, labels, sequenceData;
    std::vector<uint32_t> sequences; // file offsets
};
SndLayout Snd_Layout(const SndBank& bank);

// A sound block (0xBE 0xEF) of objects and areas; periodic entries (type 0) carry the play and
// pause times.
struct SoundBlockEntry {
    uint8_t type = 1;
    uint8_t conditions = 0;
    uint16_t maxDistance = 0;
    int16_t pitch = 0;
    uint16_t pitchSpread = 0;
    uint8_t volume = 100, volumeSpread = 0;
    uint8_t delay = 0, delaySpread = 0;
    uint8_t play = 0, playSpread = 0, pause = 0, pauseSpread = 0;
    std::vector<uint16_t> ids;
};
std::vector<uint8_t> SoundBlock_Write(std::span<const SoundBlockEntry> entries);
