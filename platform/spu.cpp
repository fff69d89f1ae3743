/*
 * Mixes sampled voices from an emulated sound RAM with CD audio and reverb into 16-bit stereo, and
 * gives transfers to and from that RAM a delayed completion. Setters write one shared state. Key
 * on decodes a voice's first block; Spu_Mix then advances each running voice, gathers dry and
 * reverb sums, adds CD audio and reverb, and applies the master volume. Key changes and RAM access
 * take SpuLock, while many single values are atomics set without it. Spu_Mix takes no lock itself,
 * so a caller running beside the other calls must hold one around it.
 */
#include "platform/spu.h"

#include "platform/spu_adpcm.h"
#include "platform/spu_envelope.h"
#include "platform/spu_reverb.h"
#include "platform/spu_xa.h"
#include "common/regular_file.h"

#include <SDL.h>

#include <algorithm>
#include <atomic>
#include <cstring>

namespace {

constexpr uint32_t BLOCK_POSITION_END = SPU_BLOCK_SAMPLES << 12; // position of a whole block
constexpr uint16_t MAX_PITCH = 0x4000;                           // four times the native rate
// Bounds the chain when each callback starts another transfer, so an immediate completion cannot
// loop forever.
constexpr int MAX_IMMEDIATE_COMPLETIONS = 4096;
constexpr uint64_t TRANSFER_BYTES_PER_SECOND = 4000000;

// The atomic fields are set without the lock, and the mixer picks up pitch and volume at its next
// block. The other fields belong to whoever holds the lock.
struct SpuVoice {
    std::atomic<uint32_t> startAddress; // 19 bits
    // The start address at key on, then the latest block decoded with the loop-start flag.
    uint32_t loopAddress;
    uint32_t currentAddress; // the block being played
    std::atomic<uint16_t> pitch;
    std::atomic<int16_t> volumeLeft, volumeRight; // raw register words
    SpuEnvelope envelope;
    // Kept apart from the envelope phase: a sample that ends by itself leaves this at 1 although
    // the voice has gone silent.
    int keyOn;         // 1 between key on and key off
    uint32_t position; // 20.12: sample within the block, always below 28 x 4096 between frames
    // 0-27 the current block; 29-31 the previous block's samples 25-27 (28 gets 27 too, unread).
    std::array<int16_t, 32> samples;
    // The decoder's state carried from one block to the next, cleared at key on.
    int32_t history[2];
};

struct SpuState {
    std::array<uint8_t, SPU_RAM_SIZE> ram;
    std::array<SpuVoice, SPU_VOICES> voices;
    std::atomic<int16_t> masterLeft, masterRight;
    int16_t cdVolumeLeft, cdVolumeRight;
    std::atomic<int> cdMix;
    int cdReverb;
    SpuReverb reverb;
    SpuCdAudio cd;

    std::atomic<uint32_t> transferAddress; // a multiple of 8 below 512 KB
    std::atomic<SpuTransferCallback> transferCallback;
    std::atomic<int> transferPending;
    std::atomic<void (*)()> transferStartedNotice; // the IRQ thread's wake-up
    std::atomic<uint64_t> transferDue;             // performance-counter ticks, 0 when none

    uint32_t keyOns;       // since start, for the trace
    uint32_t bytesWritten; // into sound RAM, for the trace
    std::atomic<SDL_mutex*> mutex;

    // The mixer's accumulators: left, right pairs of one block.
    std::array<int32_t, 2 * SPU_MIX_BLOCK_FRAMES> dry;
    std::array<int32_t, 2 * SPU_MIX_BLOCK_FRAMES> send;
};
// Static storage starts as all zeros, so the mutex is null until Spu_CreateMutex runs.
SpuState s_spu;

SpuVoice* VoiceAt(int voice)
{
    // The cast turns a negative number into a huge one, so a single comparison rejects both ends
    // of the range.
    return static_cast<unsigned>(voice) < SPU_VOICES ? &s_spu.voices[voice] : nullptr;
}

// The address is cut to a 16-byte boundary inside 512 KB. The loop address moves on decoding,
// before the block is heard, so a single block flagged as both loop start and loop end repeats
// itself.
void DecodeCurrentBlock(SpuVoice& v)
{
    const uint32_t address = v.currentAddress & 0x7FFF0;
    const uint8_t flags = Spu_DecodeBlock(&s_spu.ram[address], v.samples.data(), v.history);
    if (flags & SPU_BLOCK_LOOP_START)
        v.loopAddress = v.currentAddress;
}

// Restarts the voice even if it is still sounding. The previous-block samples and the decoder
// history are cleared so that nothing of the old note leaks into the new one. Decoding comes after
// the addresses are set, because it reads currentAddress and may replace loopAddress.
void KeyOn(SpuVoice& v)
{
    v.keyOn = 1;
    v.loopAddress = v.currentAddress = v.startAddress & ~0xFu;
    v.envelope.phase = SPU_PHASE_ATTACK;
    v.envelope.level = 0;
    v.envelope.counter = 0;
    v.position = 0;
    std::fill(v.samples.begin() + 28, v.samples.end(), 0);
    v.history[0] = v.history[1] = 0;
    DecodeCurrentBlock(v);
    ++s_spu.keyOns;
}

// The voice goes on sounding through its release, and one that is already off stays off.
void KeyOff(SpuVoice& v)
{
    v.keyOn = 0;
    if (v.envelope.phase != SPU_PHASE_OFF) {
        v.envelope.phase = SPU_PHASE_RELEASE;
        v.envelope.counter = 0;
    }
}

// The block just played decides where the next one comes from.
void NextBlock(SpuVoice& v)
{
    // Saved before the decode overwrites samples 0-27: the interpolation of sample 0 reaches back
    // to 29, 30 and 31.
    v.samples[28] = v.samples[27];
    v.samples[29] = v.samples[25];
    v.samples[30] = v.samples[26];
    v.samples[31] = v.samples[27];
    // currentAddress still points at the block just played, whose second byte holds the flags.
    const uint8_t flags = s_spu.ram[(v.currentAddress & 0x7FFF0) + 1];
    if (flags & SPU_BLOCK_LOOP_END) {
        v.currentAddress = v.loopAddress;
        // An end without repeat drops the level to 0, so the voice falls silent at once. The
        // address has moved to the loop block all the same, and that block is decoded below.
        if (!(flags & SPU_BLOCK_LOOP_REPEAT)) {
            v.envelope.phase = SPU_PHASE_RELEASE;
            v.envelope.level = 0;
        }
    } else {
        // Wraps at the end of sound RAM: 0x7FFF0 + 16 becomes 0.
        v.currentAddress = (v.currentAddress + SPU_BLOCK_BYTES) & SPU_ADDRESS_MASK;
    }
    DecodeCurrentBlock(v);
}

// The voice's running state stays in locals: the accumulators may alias anything (the build
// does not assume strict aliasing), so fields read through v would be reloaded every frame.
template <bool TO_REVERB> void MixVoice(SpuVoice& v, int32_t* dry, int32_t* send, int n)
{
    const int32_t volumeLeft = Spu_VolumeValue(v.volumeLeft.load(std::memory_order_relaxed));
    const int32_t volumeRight = Spu_VolumeValue(v.volumeRight.load(std::memory_order_relaxed));
    // A pitch of 0x1000 advances one sample per frame, and the cap of 0x4000 advances four.
    const uint32_t step = std::min(v.pitch.load(std::memory_order_relaxed), MAX_PITCH);
    SpuEnvelope envelope = v.envelope;
    SpuEnvelopeRate rate = Spu_EnvelopeRate(envelope);
    uint32_t position = v.position;
    const int16_t* samples = v.samples.data();
    for (int f = 0; f < n && envelope.phase != SPU_PHASE_OFF; ++f) {
        // The upper bits pick the sample and the next eight bits the point between samples:
        // position 0x2800 gives index 2 and i 128.
        const int index = static_cast<int>(position >> 12);
        const int i = (position >> 4) & 0xFF;
        // The mask sends negative indexes to the saved samples: 0 - 3 becomes 29.
        int32_t s = Spu_Interpolate(i, samples[(index - 3) & 31], samples[(index - 2) & 31], samples[(index - 1) & 31],
                                    samples[index]);
        // The level is a fraction of 32768, so 0x4000 halves the sample. The volumes below are
        // fractions of 16384.
        s = (s * envelope.level) >> 15;
        const int32_t left = (s * volumeLeft) >> 14;
        const int32_t right = (s * volumeRight) >> 14;
        dry[2 * f] += left;
        dry[2 * f + 1] += right;
        if constexpr (TO_REVERB) {
            send[2 * f] += left;
            send[2 * f + 1] += right;
        }
        // The rate is worked out again only when the phase changes, because it is kept outside the
        // loop.
        const int phase = envelope.phase;
        Spu_AdvanceEnvelope(&envelope, rate);
        if (envelope.phase != phase)
            rate = Spu_EnvelopeRate(envelope);
        position += step;
        if (position >= BLOCK_POSITION_END) {
            // NextBlock may end the note by writing to v.envelope, so the local copy is stored
            // before the call and loaded again after it. Without the reload, the store at the end
            // of this function would undo that ending.
            v.envelope = envelope;
            while (position >= BLOCK_POSITION_END) {
                position -= BLOCK_POSITION_END;
                NextBlock(v);
            }
            envelope = v.envelope;
            rate = Spu_EnvelopeRate(envelope);
        }
    }
    v.envelope = envelope;
    v.position = position;
}

uint64_t Now()
{
    return SDL_GetPerformanceCounter();
}

// Due after the bytes at 4,000,000 per second plus one millisecond: 40,000 bytes take 10 + 1 = 11
// ms. The due time is stored before the pending flag, so a thread that sees the flag does not pair
// it with the older time. The notice goes last, when both can be read.
void ScheduleCompletion(uint32_t count)
{
    const uint64_t frequency = SDL_GetPerformanceFrequency();
    s_spu.transferDue = Now() + count * frequency / TRANSFER_BYTES_PER_SECOND + frequency / 1000;
    s_spu.transferPending = 1;
    if (const auto notice = s_spu.transferStartedNotice.load())
        notice();
}

// The part of a transfer that fits before the end of sound RAM.
uint32_t TransferCount(uint32_t size)
{
    // The transfer address is at most 0x7FFF8, so the subtraction stays positive; from there 8
    // bytes fit.
    return std::min(size, SPU_RAM_SIZE - s_spu.transferAddress);
}

// The flags are cleared before the callback, because it may start the next transfer, and clearing
// them afterwards would erase that one.
void CompleteOne()
{
    s_spu.transferPending = 0;
    s_spu.transferDue = 0;
    if (const SpuTransferCallback callback = s_spu.transferCallback)
        callback();
}

// The caller holds the lock and passes a start inside sound RAM.
void ZeroRamFrom(uint32_t start)
{
    std::fill(s_spu.ram.begin() + start, s_spu.ram.end(), 0);
}

} // namespace

// Without a mutex this locks nothing. The destructor reads the pointer again, so the mutex must be
// created while no SpuLock is alive; otherwise it would unlock what it had not locked.
SpuLock::SpuLock()
{
    if (SDL_mutex* mutex = s_spu.mutex)
        SDL_LockMutex(mutex);
}

SpuLock::~SpuLock()
{
    if (SDL_mutex* mutex = s_spu.mutex)
        SDL_UnlockMutex(mutex);
}

// A second call keeps the existing mutex.
void Spu_CreateMutex()
{
    if (!s_spu.mutex)
        s_spu.mutex = SDL_CreateMutex();
}

// Leaves sound RAM, the reverb, the CD stream, the transfer address and the started notice as they
// are. A pending transfer is dropped without its callback.
void Spu_ResetState()
{
    SpuLock lock;
    for (SpuVoice& v : s_spu.voices) {
        v.startAddress = v.loopAddress = v.currentAddress = 0;
        v.pitch = 0;
        v.volumeLeft = v.volumeRight = 0;
        v.envelope = {};
        v.keyOn = 0;
        v.position = 0;
        v.samples = {};
        v.history[0] = v.history[1] = 0;
    }
    s_spu.masterLeft = s_spu.masterRight = 0;
    s_spu.cdVolumeLeft = s_spu.cdVolumeRight = 0;
    s_spu.cdMix = 0;
    s_spu.transferCallback = nullptr;
    s_spu.transferPending = 0;
    s_spu.transferDue = 0;
}

// One lock covers the whole mask, so a mixer under the same lock cannot run between two voices of
// a chord.
void Spu_KeyOnOff(int on, uint32_t voiceMask)
{
    SpuLock lock;
    for (int n = 0; n < SPU_VOICES; ++n) {
        if (!(voiceMask & (1u << n)))
            continue;
        if (on)
            KeyOn(s_spu.voices[n]);
        else
            KeyOff(s_spu.voices[n]);
    }
}

// Cuts the voices off without a release, and the next mix skips them.
void Spu_AllKeysOff()
{
    SpuLock lock;
    for (SpuVoice& v : s_spu.voices) {
        v.keyOn = 0;
        v.envelope.phase = SPU_PHASE_OFF;
    }
}

// 1 is keyed and sounding, 2 sounding after key off, 3 keyed but already silent, 0 idle.
void Spu_GetVoiceStates(uint8_t states[SPU_VOICES])
{
    SpuLock lock;
    for (int n = 0; n < SPU_VOICES; ++n) {
        const SpuVoice& v = s_spu.voices[n];
        const bool running = v.envelope.phase != SPU_PHASE_OFF;
        states[n] = running ? (v.keyOn ? 1 : 2) : (v.keyOn ? 3 : 0);
    }
}

void Spu_SetVoicePitch(int voice, uint16_t pitch)
{
    if (SpuVoice* v = VoiceAt(voice))
        v->pitch = pitch;
}

void Spu_GetVoicePitch(int voice, int16_t* pitch)
{
    const SpuVoice* v = VoiceAt(voice);
    *pitch = v ? static_cast<int16_t>(v->pitch.load()) : 0;
}

// Read at the next key on, so a sounding voice plays on from where it is.
void Spu_SetVoiceAddress(int voice, uint32_t address)
{
    if (SpuVoice* v = VoiceAt(voice))
        v->startAddress = address & SPU_ADDRESS_MASK;
}

void Spu_SetVoiceVolume(int voice, int16_t left, int16_t right)
{
    if (SpuVoice* v = VoiceAt(voice)) {
        v->volumeLeft = left;
        v->volumeRight = right;
    }
}

void Spu_SetVoiceEnvelope(int voice, int attackRate, int decayRate, int sustainRate, int releaseRate, int sustainLevel,
                          int attackMode, int sustainMode, int releaseMode)
{
    SpuVoice* v = VoiceAt(voice);
    if (!v)
        return;
    // MixVoice copies the envelope and writes it back whole, so a change made in between without
    // the lock would be lost.
    SpuLock lock;
    Spu_PackEnvelope(&v->envelope, attackRate, decayRate, sustainRate, releaseRate, sustainLevel, attackMode,
                     sustainMode, releaseMode);
}

void Spu_SetMasterVolume(int16_t left, int16_t right)
{
    s_spu.masterLeft = left;
    s_spu.masterRight = right;
}

void Spu_SetMixAttributes(const SpuMixAttributes* attributes)
{
    SpuLock lock;
    // An empty mask means that all the fields are to be set.
    const uint32_t mask = attributes->mask ? attributes->mask : 0xFFFFFFFFu;
    if (mask & SPU_MIX_MASTER_LEFT)
        s_spu.masterLeft = attributes->masterLeft;
    if (mask & SPU_MIX_MASTER_RIGHT)
        s_spu.masterRight = attributes->masterRight;
    if (mask & SPU_MIX_CD_VOLUME_LEFT)
        s_spu.cdVolumeLeft = attributes->cdVolumeLeft;
    if (mask & SPU_MIX_CD_VOLUME_RIGHT)
        s_spu.cdVolumeRight = attributes->cdVolumeRight;
    if (mask & SPU_MIX_CD_REVERB)
        s_spu.cdReverb = attributes->cdReverb;
    if (mask & SPU_MIX_CD_MIX)
        s_spu.cdMix = attributes->cdMix;
}

void Spu_GetMixAttributes(SpuMixAttributes* attributes)
{
    std::memset(attributes, 0, sizeof(*attributes));
    attributes->masterLeft = attributes->currentMasterLeft = s_spu.masterLeft;
    attributes->masterRight = attributes->currentMasterRight = s_spu.masterRight;
    attributes->cdVolumeLeft = s_spu.cdVolumeLeft;
    attributes->cdVolumeRight = s_spu.cdVolumeRight;
    attributes->cdReverb = s_spu.cdReverb;
    attributes->cdMix = s_spu.cdMix;
}

void Spu_SetCdMix(int on)
{
    s_spu.cdMix = on;
}

void Spu_SetReverb(int on)
{
    s_spu.reverb.on = on;
}

void Spu_SetReverbDepth(int16_t left, int16_t right)
{
    s_spu.reverb.depthLeft = left;
    s_spu.reverb.depthRight = right;
}

int Spu_SetReverbMode(int modeWord)
{
    // The low byte is the mode and 0x100 asks for the work area to be cleared: 0x104 is mode 4
    // with clearing. The clear comes after the preset is loaded and uses the start address as it
    // stands then.
    const int mode = modeWord & 0xFF;
    if (mode >= SPU_REVERB_MODE_COUNT)
        return -1;
    SpuLock lock;
    Spu_LoadReverbPreset(&s_spu.reverb, mode);
    if (modeWord & 0x100)
        ZeroRamFrom(s_spu.reverb.start);
    return 0;
}

int Spu_ClearReverbArea(uint8_t mode)
{
    if (mode >= SPU_REVERB_MODE_COUNT)
        return -1;
    SpuLock lock;
    // areaStart counts units of 8 bytes: 0x1000 is byte 0x8000. The area cleared is that of the
    // mode passed in, whichever preset is loaded.
    ZeroRamFrom(g_SpuReverbPresets[mode].areaStart * 8u);
    return 0;
}

void Spu_SetReverbVoices(int on, uint32_t voiceMask)
{
    if (on)
        s_spu.reverb.voiceMask |= voiceMask & 0xFFFFFF;
    else
        s_spu.reverb.voiceMask &= ~voiceMask;
}

void Spu_SetTransferAddress(uint32_t address)
{
    // Rounds down to 8 bytes and drops the bits above 512 KB: 0x1234F becomes 0x12348.
    s_spu.transferAddress = address & 0x7FFF8;
}

// The data is in sound RAM on return; only the completion comes later. The transfer address does
// not advance, so the next piece needs its own Spu_SetTransferAddress. The result is the size
// asked for, even when the copy stopped at the end of RAM. The lock is released before the
// completion is scheduled, so the notice runs outside it.
uint32_t Spu_Write(const void* source, uint32_t size)
{
    const uint32_t count = TransferCount(size);
    {
        SpuLock lock;
        std::memcpy(&s_spu.ram[s_spu.transferAddress], source, count);
        s_spu.bytesWritten += count;
    }
    ScheduleCompletion(count);
    return size;
}

uint32_t Spu_Read(void* destination, uint32_t size)
{
    const uint32_t count = TransferCount(size);
    {
        SpuLock lock;
        std::memcpy(destination, &s_spu.ram[s_spu.transferAddress], count);
    }
    ScheduleCompletion(count);
    return size;
}

SpuTransferCallback Spu_SetTransferDoneHandler(SpuTransferCallback callback)
{
    // Returns the previous handler, so the caller can put it back.
    return s_spu.transferCallback.exchange(callback);
}

int Spu_IsTransferDone()
{
    // With no transfer the due time is 0, which counts as done. This can turn 1 before the
    // callback has run.
    return Now() >= s_spu.transferDue ? 1 : 0;
}

uint64_t Spu_TransferDue()
{
    return s_spu.transferPending ? s_spu.transferDue.load() : 0;
}

void Spu_SetTransferStartedNotice(void (*notice)())
{
    s_spu.transferStartedNotice = notice;
}

void Spu_CompleteTransfer(int immediate)
{
    // The timed path finishes at most one transfer, and only once it is due.
    if (!immediate) {
        if (s_spu.transferPending && Now() >= s_spu.transferDue)
            CompleteOne();
        return;
    }
    // A callback may start the next transfer at once (sound-bank uploads chain them).
    for (int i = 0; i < MAX_IMMEDIATE_COMPLETIONS && s_spu.transferPending; ++i)
        CompleteOne();
}

void Spu_StartCdAudio(int32_t sector, int filterOn, int file, int channel)
{
    SpuLock lock;
    SpuCdAudio& cd = s_spu.cd;
    // Raised on each start, so that a restart with the same values still differs from the request
    // before it.
    ++cd.generation;
    cd.startSector = sector;
    cd.filterOn = filterOn;
    cd.file = file;
    cd.channel = channel;
    cd.requestedPlaying = 1;
}

void Spu_StopCdAudio()
{
    SpuLock lock;
    SpuCdAudio& cd = s_spu.cd;
    // Stopping a stopped stream leaves the generation alone.
    if (cd.requestedPlaying) {
        ++cd.generation;
        cd.requestedPlaying = 0;
    }
}

void Spu_SetCdMute(int on)
{
    s_spu.cd.muted = on;
}

// The image is opened and measured before the lock is taken, so the mixer does not wait for the
// disk. The old image is closed under the lock, away from a reader that holds it. If opening
// fails, the image is null with 0 sectors.
void Spu_OpenCdAudioImage(const char* path)
{
    FILE* image = RegularFile_Open(path, "rb");
    int64_t sectors = 0;
    if (image && fseeko(image, 0, SEEK_END) == 0)
        sectors = ftello(image) / XA_SECTOR_BYTES;
    SpuLock lock;
    if (s_spu.cd.image)
        std::fclose(s_spu.cd.image);
    s_spu.cd.image = image;
    s_spu.cd.imageSectors = sectors;
}

void Spu_Mix(int16_t* output, uint32_t bytes)
{
    // A frame is two 16-bit samples, so 1024 bytes hold 256 frames. They are mixed in pieces no
    // larger than the accumulators.
    const uint32_t frames = bytes / 4;
    int32_t* dry = s_spu.dry.data();
    int32_t* send = s_spu.send.data();
    for (uint32_t done = 0; done < frames;) {
        const int n = static_cast<int>(std::min<uint32_t>(frames - done, SPU_MIX_BLOCK_FRAMES));
        const int32_t masterLeft = Spu_VolumeValue(s_spu.masterLeft);
        const int32_t masterRight = Spu_VolumeValue(s_spu.masterRight);
        std::fill_n(dry, 2 * n, 0);
        std::fill_n(send, 2 * n, 0);

        const uint32_t reverbMask = s_spu.reverb.voiceMask;
        for (int v = 0; v < SPU_VOICES; ++v) {
            SpuVoice& voice = s_spu.voices[v];
            if (voice.envelope.phase == SPU_PHASE_OFF)
                continue;
            if (reverbMask & (1u << v))
                MixVoice<true>(voice, dry, send, n);
            else
                MixVoice<false>(voice, dry, send, n);
        }
        // When muted, the CD audio is still mixed, at volume 0, so its code keeps running unheard.
        const bool cdHeard = s_spu.cdMix && !s_spu.cd.muted;
        Spu_MixCdAudio(&s_spu.cd, dry, send, n, cdHeard ? s_spu.cdVolumeLeft : 0, cdHeard ? s_spu.cdVolumeRight : 0,
                       s_spu.cdReverb);
        // Comes after the voices and the CD audio, because the reverb needs the finished send
        // sums.
        if (s_spu.reverb.on && s_spu.reverb.start < SPU_REVERB_OFF_START)
            Spu_ApplyReverb(&s_spu.reverb, s_spu.ram.data(), dry, send, n);

        int16_t* out = output + 2 * done;
        for (int i = 0; i < 2 * n; i += 2) {
            // In 64 bits: eight loud voices at full master volume do not fit 32.
            out[i] = static_cast<int16_t>(std::clamp<int64_t>((int64_t{dry[i]} * masterLeft) >> 14, -32768, 32767));
            out[i + 1] =
                static_cast<int16_t>(std::clamp<int64_t>((int64_t{dry[i + 1]} * masterRight) >> 14, -32768, 32767));
        }
        done += n;
    }
}

// Takes no lock itself: a caller that wants all the figures from one moment must hold SpuLock.
void Spu_GetTraceFacts(SpuTraceFacts* facts)
{
    facts->bytesWritten = s_spu.bytesWritten;
    facts->keyOns = s_spu.keyOns;
    facts->activeVoices = static_cast<int>(std::count_if(
        s_spu.voices.begin(), s_spu.voices.end(), [](const SpuVoice& v) { return v.envelope.phase != SPU_PHASE_OFF; }));
    facts->masterLeft = s_spu.masterLeft;
    facts->masterRight = s_spu.masterRight;
    facts->cdMix = s_spu.cdMix;
    facts->cdVolumeLeft = s_spu.cdVolumeLeft;
    facts->cdVolumeRight = s_spu.cdVolumeRight;
    facts->cdActive = s_spu.cd.active;
    facts->cdSector = s_spu.cd.readSector;
    facts->cdBuffered = s_spu.cd.writeCount - s_spu.cd.readCount;
    facts->reverbOn = s_spu.reverb.on;
    facts->reverbMode = s_spu.reverb.mode;
    facts->reverbDepthLeft = s_spu.reverb.depthLeft;
    facts->reverbDepthRight = s_spu.reverb.depthRight;
}
