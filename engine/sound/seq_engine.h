// The sound engine: four sequence slots that play the music banks' event tracks, sound effects
// started by commands the game queues, the effects banks and music banks in sound RAM.
//
// Everything audible happens in the tempo tick, which root counter 1 calls about 120 times a
// second on the IRQ thread inside the critical section; the tick then takes the SPU mutex for
// its processor calls (that order only). The game's main thread queues commands and bank loads
// and pumps the bank queue. Words that a thread reads without the critical section are atomics.
#pragma once

#include "engine/core/memory_pool.h"
#include "engine/files/load_queue.h"

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

constexpr int SEQ_VOICES = 24;
constexpr int SEQ_MAX_SLOTS = 4;
constexpr int SEQ_TRACKS = 16;
constexpr int SEQ_CHANNELS = 16;
constexpr int SEQ_EVENT_QUEUE = 4;  // decoded events per track
constexpr int SEQ_EVENTS_AHEAD = 3; // the reader keeps this many queued
constexpr int SEQ_LOOP_LEVELS = 4;
constexpr int SEQ_VARIABLES = 128;
constexpr int SEQ_COMMAND_RING = 32; // 31 entries at most, the last a stop-all
constexpr int SEQ_ENGINE_EVENT_CODES = 78;
constexpr int SEQ_MUSIC_BANKS = 2;
constexpr uint16_t SEQ_FIRST_SERIAL = 12345;

constexpr int SEQ_SOUND_IDS = 512;
constexpr int SEQ_SAMPLE_IDS = 512;
constexpr int SEQ_CACHED_SOUNDS = 128;
constexpr int SEQ_SAMPLE_REFS = 120;
constexpr int SEQ_BLOCKS = 128;
constexpr int SEQ_BANK_QUEUE = 16;
constexpr int SEQ_LOADED_BANKS = 64; // effects banks in sound RAM at once
constexpr int SEQ_SEARCH_STEP = 8;   // where the next search for a free table entry starts

// Sound RAM as the engine divides it (byte addresses).
constexpr uint32_t SEQ_HEAP_START = 0x1010;
constexpr uint32_t SEQ_HEAP_SIZE = 298688;
constexpr uint32_t SEQ_MUSIC_START = SEQ_HEAP_START + SEQ_HEAP_SIZE; // 0x49ED0
constexpr uint32_t SEQ_REVERB_RESERVE = 18496;                       // below the reverb area
constexpr uint32_t SEQ_MUSIC_END = 0x7FFC0 - SEQ_REVERB_RESERVE;
constexpr uint32_t SEQ_BOUNCE_BYTES = 4096;
constexpr int SEQ_TRANSFER_POLLS = 100000;
constexpr uint8_t SEQ_REVERB_MODE = 3;

// Memory types of the engine's blocks.

enum SeqResult : int32_t {
    SEQ_OK = 0,
    SEQ_ERR_MUSIC_MAGIC = 4097,
    SEQ_ERR_MUSIC_VERSION = 4098,
    SEQ_ERR_BANK_INDEX = 4101,
    SEQ_ERR_MUSIC_LOADING = 4102,
    SEQ_ERR_NOT_LOADED = 4103,
    SEQ_ERR_NO_READER = 4104,
    SEQ_ERR_NO_STATE = 4105,
    SEQ_ERR_EFFECTS_MAGIC = 4107,
    SEQ_ERR_EFFECTS_VERSION = 4108,
    SEQ_ERR_EFFECTS_MISMATCH = 4109,
    SEQ_ERR_MUSIC_NO_ROOM = 4110, // ours: the bank's samples do not fit the music area of sound RAM
    SEQ_ERR_QUEUE_FULL = 4111,
};

enum SeqFlags : uint32_t {
    SEQ_FLAG_MONO = 0x1,
    SEQ_FLAG_HOLD = 0x2,
    SEQ_FLAG_SEQUENCES_PAUSED = 0x4,
    SEQ_FLAG_VOICES_PAUSED = 0x8,
};

enum SeqCommandCode : uint8_t {
    SEQ_CMD_PLAY = 0,
    SEQ_CMD_STOP = 1,
    SEQ_CMD_SET_VOLUME_PAN = 2,
    SEQ_CMD_SET_VOLUME_PAN_PITCH = 3,
    SEQ_CMD_STOP_ALL = 4,
    SEQ_CMD_RESERVE = 5,
    SEQ_CMD_LOAD_REGISTERS = 6,
    SEQ_CMD_KEY_ON = 7,
    SEQ_CMD_KEY_OFF = 8,
};

// Voice states as the processor reports them.
enum SeqVoiceState : uint8_t {
    SEQ_VOICE_OFF = 0,
    SEQ_VOICE_ON = 1,
    SEQ_VOICE_RELEASING = 2,
    SEQ_VOICE_ENDED = 3, // envelope ended, key still on
};

constexpr uint8_t SEQ_OWNER_FREE = 255;
constexpr uint8_t SEQ_OWNER_EFFECT = 0xD0;

// Track flags.
constexpr uint8_t SEQ_TRACK_VAR_MASK = 0x07; // data byte 1, 2, 3 of the next event from a variable
constexpr uint8_t SEQ_TRACK_FINISHED = 0x08;
constexpr uint8_t SEQ_TRACK_LOOP_WAIT = 0x10;
constexpr uint8_t SEQ_TRACK_RETIME = 0x20;

// A tone as the banks store it (16 bytes, in .smf sample headers and in music banks).
struct SeqTone {
    uint8_t priority;
    uint8_t program;
    uint8_t volume;
    uint8_t pan;
    uint8_t rootNote;
    uint8_t fineTune; // 1/128 semitone; 128 and up are negative
    uint8_t lowKey;
    uint8_t highKey;
    uint8_t reverb;    // 4: sent to reverb
    uint8_t bendRange; // semitones, 0: none
    uint8_t envelope1[2];
    uint8_t envelope2[2];
    uint8_t sampleIndex[2]; // into the music bank's sample-address table
};
static_assert(sizeof(SeqTone) == 16 && offsetof(SeqTone, envelope1) == 10 && offsetof(SeqTone, sampleIndex) == 14);

// A program of a music bank (8 bytes).
struct SeqProgram {
    uint8_t toneCount[2];
    uint8_t firstTone[2];
    uint8_t volume;
    uint8_t pan;
    uint8_t unused[2];
};
static_assert(sizeof(SeqProgram) == 8 && offsetof(SeqProgram, volume) == 4);

struct SoundCommand {
    uint8_t command; // SeqCommandCode
    uint8_t volume;  // 0-127
    uint8_t pan;     // 0-127, 64 centre
    int32_t handle;  // serial << 16 | sound id; the callback, record or voice mask of 5-8
    int16_t pitchOffset;
};

// Command 6's record.
struct SeqVoiceRegisters {
    uint32_t mask;
    int16_t volumeLeft, volumeRight;
    uint16_t pitch;
    uint32_t address;
    uint16_t envelope1, envelope2;
};
using SeqReserveCallback = void (*)(uint32_t voiceBit);

struct SeqVoice {
    uint32_t bit;                // 1 << voice
    std::atomic<int32_t> handle; // of an effect; 0 for music
    std::atomic<uint8_t> owner;  // (slot << 4) | channel for music, SEQ_OWNER_EFFECT, SEQ_OWNER_FREE
    uint8_t priority;
    uint8_t note; // as played, before transposition
    uint8_t program;
    uint8_t velocity;
    uint8_t channelVolume, channelPan; // as last applied
    uint8_t voice;
    uint16_t flags; // SEQ_VOICE_RESERVED, SEQ_VOICE_NEW
    const SeqTone* tone;
    const SeqProgram* programRecord;
};
constexpr uint16_t SEQ_VOICE_RESERVED = 0x1;
constexpr uint16_t SEQ_VOICE_NEW = 0x2; // clears the saved pitch of the voice pause

struct SeqEvent {
    int32_t delta; // sequence ticks
    uint8_t track;
    uint8_t status;  // a channel status 0x80-0xEF, or an engine event code below 0x80
    uint8_t data[6]; // data[0] is data byte 1
};

struct SeqTrack {
    std::array<SeqEvent, SEQ_EVENT_QUEUE> queue;
    uint8_t write, read, count;
    const uint8_t* pointer; // null when the track does not exist
    uint32_t lastTime;      // of the last dispatched event
    uint8_t runningStatus;
    uint8_t flags; // SEQ_TRACK_*
    struct {
        const uint8_t* pointer;
        uint8_t remaining;
    } loops[SEQ_LOOP_LEVELS];
    uint8_t loopDepth;
};

struct SeqChannel {
    uint8_t bank;
    int16_t bend;    // 8192 centre
    uint8_t program; // 255 none
    uint8_t volume;
    uint8_t pan;
    int8_t transpose;
};

struct SeqSlot {
    uint32_t now;        // sequence ticks
    uint32_t fraction;   // of a sequence tick, in 16.16 microseconds
    uint32_t tickLength; // 16.16 microseconds per sequence tick
    uint32_t fractionStep;
    uint16_t wholeStep;
    uint16_t resolution; // ticks per quarter note
    uint32_t tempo;      // microseconds per quarter note
    std::array<SeqTrack, SEQ_TRACKS> tracks;
    const uint8_t* sequence; // start of the sequence in its bank
    const uint8_t* dataEnd;  // end of the bank's file: no track reads past it
    SeqSlot* target;         // the slot and channel that engine events address
    uint8_t targetIndex;
    uint8_t targetChannel;
    uint8_t sequenceNumber; // 255 none
    uint8_t index;
    std::atomic<uint16_t> flags; // bit 0 playing
    uint16_t muteMask, holdMask, heldMutes, heldUnmutes, immediateMask, absoluteMask;
    uint8_t paused; // bit 0
    uint8_t tag;    // index << 4
    uint8_t volume; // 127
    uint8_t pan;    // 63
    const int32_t* master;
    int32_t bank; // 0 or 1
    std::array<SeqChannel, SEQ_CHANNELS> channels;
};
constexpr uint16_t SEQ_SLOT_PLAYING = 0x1;

enum SeqBankState : int32_t {
    SEQ_BANK_EMPTY = 0,
    SEQ_BANK_LOADING = 1,
    SEQ_BANK_LOADED = 2,
    SEQ_BANK_FAILED = 0x80, // | (error code & 0x7F)
};

// A music bank (.snd in a pool block, its .smp in sound RAM). Pointers lie inside the block.
struct SeqMusicBank {
    uint8_t* header; // the block
    uint32_t size;   // bytes of the .snd
    const SeqProgram* programs;
    const SeqTone* tones;
    uint8_t* sampleAddresses; // u32 each; offsets into the .smp until it is in sound RAM
    const uint8_t* sequenceOffsets;
    const uint8_t* labels;
    const uint8_t* sequenceData;
    uint32_t programCount, toneCount, sampleCount, sequenceCount, labelCount;
    std::atomic<int32_t> state; // SeqBankState
    uint32_t sampleBase;        // sound-RAM address of the .smp data
    uint32_t sampleSize;
};

using SeqDoneCallback = void (*)(int32_t bank, int32_t result);
using SeqFadeCallback = void (*)();
using SeqEventCallback = void (*)(int32_t userData, int32_t slot, int32_t channel, int32_t value);

// The readers the engine is handed (the load queue's): a whole file into a new block of a memory
// type (the word's low byte), and a file in chunks of at most 2048 bytes.
using SeqReadWholeFile = LoadRequest* (*)(const char* path, LoadCallback callback, void* argument1, void* argument2,
                                          uint32_t* out, uint32_t word);
using SeqReadChunks = LoadRequest* (*)(const char* path, BigfileChunkCallback callback, void* argument1,
                                       void* argument2);
using SeqAlloc = void* (*)(uint32_t size, int32_t type);
using SeqFree = void (*)(void* block);

struct SeqParams {
    int32_t timerRateIndex; // 0-3; 4 and up register no tick
    int32_t slotCount;      // 1-4
    SeqReadWholeFile reader;
    SeqReadChunks bankReader;
    SeqAlloc allocate;
    SeqFree release;
};

// Sound-RAM tables.
struct SeqCachedSound {
    int16_t useCount;
    uint16_t sampleId;
    SeqTone tone;
};
struct SeqSampleRef {
    int16_t useCount;
    uint8_t spare;
    uint8_t block;
};
struct SeqBlock {
    uint16_t flags;   // SEQ_BLOCK_IN_USE | SEQ_BLOCK_ALLOCATED | sample id
    uint16_t address; // / 8
    uint16_t size;    // / 8
    uint8_t previous;
    uint8_t next; // bit 7: none
};
constexpr uint16_t SEQ_BLOCK_IN_USE = 0x8000;
constexpr uint16_t SEQ_BLOCK_ALLOCATED = 0x4000;
constexpr uint16_t SEQ_BLOCK_SAMPLE_MASK = 0x3FFF;
constexpr uint8_t SEQ_BLOCK_NONE = 0x80;
constexpr uint8_t SEQ_SOUND_NONE = 255;
constexpr uint8_t SEQ_SOUND_FAILED = 254;

enum SeqBankOperation : int32_t { SEQ_BANK_OP_LOAD = 0, SEQ_BANK_OP_UNLOAD = 1, SEQ_BANK_OP_CANCELLED = 2 };
constexpr int32_t SEQ_BANK_AREA = 0x1;

struct SeqBankRequest {
    int32_t operation;
    int32_t bankId;
    int32_t unitId;
    int32_t flags; // SEQ_BANK_AREA
    char name[12];
};

// The .smf stream states.
enum SeqStreamState : int32_t {
    SEQ_STREAM_HEADER = 0,
    SEQ_STREAM_SAMPLE_HEADER = 1,
    SEQ_STREAM_SKIP = 2,
    SEQ_STREAM_UPLOAD = 3,
};
constexpr uint32_t SEQ_SMF_HEADER_BYTES = 16;
constexpr uint32_t SEQ_SAMPLE_HEADER_BYTES = 24;
constexpr uint32_t SEQ_SNF_HEADER_BYTES = 20;

struct SfxBankLoad {
    char snfPath[64];
    char smfPath[64];
    int32_t bankId;
    int32_t unitId;
    int32_t flags;
    std::atomic<int32_t> progress; // SEQ_LOAD_LOADING, SEQ_LOAD_LINKED
    int32_t streamState;           // SeqStreamState
    uint32_t wanted;               // bytes still wanted in the current part
    uint32_t samplesLeft;
    uint32_t transferAddress;
    uint8_t sampleHeader[SEQ_SAMPLE_HEADER_BYTES];
    uint32_t gathered; // bytes of the header part gathered so far
    uint8_t* block;    // the .snf
    uint32_t blockSize;
    const uint8_t* pending; // the part of a chunk left for the upload continuation
    uint32_t pendingBytes;
    uint32_t out; // the reader's out word
};
constexpr int32_t SEQ_LOAD_LOADING = 0x1;
constexpr int32_t SEQ_LOAD_LINKED = 0x2;

struct SeqLoadedBank {
    int32_t bankId; // 0: entry free
    uint8_t* block;
};

struct SeqMusicLoad {
    char sndPath[32];
    char smpPath[32];
    int32_t bank;
    int32_t placement;
    SeqDoneCallback done;
    int32_t progress;
    uint32_t sampleSize;
    uint32_t transferAddress;
    uint32_t received; // .smp bytes so far, its 8-byte head included
    uint32_t out;      // the reader's out word
};

enum SeqCompactState : int32_t {
    SEQ_COMPACT_IDLE = 0,
    SEQ_COMPACT_FIND = 1,
    SEQ_COMPACT_READ = 2,
    SEQ_COMPACT_WRITE = 3
};

struct SeqRamStats {
    uint32_t usedBytes, usedBlocks, freeBytes, freeBlocks, largestFree;
};

struct SoundEngine {
    std::atomic<uint32_t> tickCounter;
    int32_t slotCount;
    int32_t timerRateIndex;
    int32_t masterVolume, masterFadeStep, masterFadeTarget;
    SeqFadeCallback masterFadeDone;
    int32_t effectsMaster;       // 0-127
    int32_t musicMaster;         // 0-127
    std::atomic<uint32_t> flags; // SeqFlags
    int32_t musicFadeStep, musicFadeTarget;
    SeqFadeCallback musicFadeDone;

    std::array<SoundCommand, SEQ_COMMAND_RING> ring;
    uint8_t ringWrite, ringRead;
    uint16_t ringCount;
    uint16_t serial;
    uint8_t effectsChannelVolume;

    std::array<SeqVoice, SEQ_VOICES> voices;
    std::array<std::atomic<uint8_t>, SEQ_VOICES> voiceStates; // SeqVoiceState, read at the tick's start
    std::array<int16_t, SEQ_VOICES> pausedPitches;
    uint32_t keyOffMask, keyOnMask, reverbMask;
    SeqEventCallback eventCallback;
    int32_t eventUserData;
    std::array<uint8_t, SEQ_VARIABLES> variables;

    SeqParams params;

    // Banks and sound RAM.
    std::array<SeqMusicBank, SEQ_MUSIC_BANKS> music;
    SeqMusicLoad musicLoad;
    std::array<SeqBankRequest, SEQ_BANK_QUEUE> bankQueue;
    uint8_t bankQueueWrite, bankQueueRead, bankQueueCount;
    uint32_t bankIdCounter;
    SfxBankLoad sfxLoad;
    std::array<SeqLoadedBank, SEQ_LOADED_BANKS> loadedBanks;
    std::array<uint8_t, SEQ_SOUND_IDS> soundIds;   // cache index, SEQ_SOUND_NONE, SEQ_SOUND_FAILED
    std::array<uint8_t, SEQ_SAMPLE_IDS> sampleIds; // reference index, SEQ_SOUND_NONE (also while moving)
    std::array<SeqCachedSound, SEQ_CACHED_SOUNDS> cache;
    int32_t cacheSearch;
    std::array<SeqSampleRef, SEQ_SAMPLE_REFS> sampleRefs;
    int32_t refSearch;
    std::array<SeqBlock, SEQ_BLOCKS> blocks;
    uint8_t blockHead;
    int32_t blockSearch;
    int32_t compactState; // SeqCompactState
    bool compactRequested;
    uint8_t* bounce;
    uint16_t movingSample;
    uint8_t movingRef;
    uint32_t moveSource, moveDestination, moveLeft, moveChunk;
    SeqRamStats stats;
    std::atomic<bool> full;

    // Last: only slotCount slots are part of the state block.
    std::array<SeqSlot, SEQ_MAX_SLOTS> slots;
};

// The engine record in use; null before Seq_Init and after Seq_Shutdown.
extern std::atomic<SoundEngine*> g_SoundEngine;

// Set up and shut down.
uint32_t Seq_StateSize(const SeqParams* params);
int32_t Seq_Init(const SeqParams* params, void* stateBlock);
void Seq_Shutdown();
void Seq_ResetSpu();
void Seq_MasterOff();
void Seq_FadeMaster(int32_t target, int32_t step, SeqFadeCallback callback);
void Seq_FadeMusic(int32_t target, int32_t step, SeqFadeCallback callback);
void Seq_SetMusicMaster(int32_t volume);
void Seq_SetEffectsMaster(int32_t volume);
void Seq_SetMute(int32_t on);
void Seq_ClearPauseFlags();
void Seq_WaitSpuIdle();
SeqEventCallback Seq_SetEventCallback(SeqEventCallback callback, int32_t userData);
void Seq_SetMusicVariable(int32_t index, int32_t value);
// The voice pause: every voice holds still at pitch 0 while its envelope runs on; the resume
// resets the processor's reverb and gives back the pitches.
void Seq_PauseVoices();
void Seq_ResumeVoices();

// Slots.
int32_t Seq_LoadSequence(int32_t bank, int32_t sequence, int32_t slot);
void Seq_PlaySlot(int32_t slot);
// A slot with a sequence is stopped, silenced and put back at its start; it stays stopped.
void Seq_RestartSlot(int32_t slot);
void Seq_StopSlot(int32_t slot);
void Seq_StopAllSlots();
void Seq_PauseSlot(int32_t slot);
void Seq_UnpauseSlot(int32_t slot);
uint16_t Seq_SlotFlags(int32_t slot);

// Effects.
int32_t Seq_PlaySound(int32_t soundId, int32_t volume, int32_t pan, int32_t pitchOffset);
void Seq_SetSoundParams(int32_t handle, int32_t volume, int32_t pan, int32_t pitchOffset);
void Seq_StopSound(int32_t handle);
void Seq_StopAllSounds();
void Seq_PutCommand(int32_t command, int32_t volume, int32_t pan, int32_t handle, int32_t pitchOffset);
int32_t Seq_IsHandleSounding(int32_t handle);
int32_t Seq_IsHandleActive(int32_t handle);
int32_t Seq_IsSoundIdActive(int32_t soundId);

// The tick: the root-counter handler, and the tick itself.
int32_t Seq_TickCallback();
void Seq_Tick();

// Banks and sound RAM.
int32_t Seq_QueueBank(const char* name, int32_t unitId, int32_t flags);
int32_t Seq_UnloadBank(int32_t bankId);
int32_t Seq_PendingLoads();
void Seq_PumpBankQueue();
int32_t Seq_BankState(int32_t soundId);
int32_t Seq_LoadMusic(const char* sndPath, const char* smpPath, int32_t bank, int32_t placement, SeqDoneCallback done);
int32_t Seq_UnloadMusic(int32_t bank);
int32_t Seq_SequenceCount(int32_t bank);
void Seq_HoldForMove();
void Seq_RelocateTracks(uintptr_t oldBlock, int32_t distance);
void Seq_RelocateBanks(uintptr_t oldBlock, uintptr_t newBlock);
bool Seq_IsCompacting();
// The figures of the "sound memory full" line, and whether that line is due.
SeqRamStats Seq_RamStats();
bool Seq_IsRamFull();

// The checks of outside bank data, on plain buffers. A music bank header is checked whole (tables,
// sequences and their tracks inside the file, at most 16 tracks, tones and samples in range);
// an effects bank header against its sound count.
int32_t Seq_ParseMusicHeader(uint8_t* file, uint32_t size, SeqMusicBank* bank);
int32_t Seq_CheckEffectsHeader(const uint8_t* file, uint32_t size);
// Where a music bank's samples go in sound RAM; false when they do not fit the music area or
// would overlap the other loaded music bank.
bool Seq_PlaceMusicSamples(uint32_t dataSize, int32_t placement, uint32_t otherStart, uint32_t otherEnd,
                           uint32_t* base);
