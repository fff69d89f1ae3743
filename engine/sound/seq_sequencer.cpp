// The sequencer: the tempo tick, track decoding, engine events, voice allocation and the
// command ring of the sound effects.
#include "engine/sound/seq_engine.h"
#include "engine/core/engine_log.h"
#include "engine/sound/seq_local.h"

#include "common/byte_order.h"
#include "engine/core/memory_pool.h"
#include "platform/api/interrupts.h"
#include "platform/api/spu.h"
#include "platform/console_ptr.h"

#include <cmath>
#include <cstring>
#include <new>

// The tick and the entry points reach the engine only through this pointer. It is null before
// Seq_Init and after Seq_Shutdown, and the functions that load it treat null as nothing to do. It
// is stored with release and loaded with acquire, so whoever sees the pointer also sees the record
// filled in behind it.
std::atomic<SoundEngine*> g_SoundEngine{nullptr};

namespace {

constexpr uint32_t SEQ_COUNTER1 = 0xF2000001;
constexpr int32_t SEQ_COUNTER_MODE = 0x1000;
constexpr int32_t SEQ_EVENT_INTERRUPT = 2;
// A tick dispatches at most this many passes per slot: a track that loops for ever without
// time passing would otherwise hold the IRQ thread.
constexpr int SEQ_MAX_PASSES = 256;

struct RateEntry {
    uint16_t counterTarget; // horizontal blanks
    uint32_t tickLength;    // 16.16 microseconds
};
constexpr RateEntry SEQ_RATES[4] = {{262, 0x411AAAAB}, {131, 0x208D5555}, {312, 0x4E200000}, {156, 0x27100000}};

// Pitch by semitone distance d from the root, -60..+24; index d + 60. width and fine of +24 are
// 0: the pitch word ends there.
constexpr int PITCH_MIN = -60;
constexpr int PITCH_MAX = 24;
constexpr int PITCH_ENTRIES = PITCH_MAX - PITCH_MIN + 1;
// Built once at start-up. base is the pitch word of each whole semitone, with 4096 at the root
// (index 60) and 8192 an octave above. width is the step to the next semitone, and fine is that
// step scaled so that NotePitch and BendFineTerm can take 128ths of it in integer arithmetic. At
// the root, width is 4339 - 4096 = 243 and fine is 159252.
struct PitchTables {
    std::array<uint32_t, PITCH_ENTRIES> base, width, fine;
    PitchTables()
    {
        for (int d = PITCH_MIN; d <= PITCH_MAX; ++d)
            base[d - PITCH_MIN] = d == PITCH_MAX ? 16383 : static_cast<uint32_t>(4096.0 * std::exp2(d / 12.0));
        for (int i = 0; i < PITCH_ENTRIES; ++i) {
            width[i] = i + 1 < PITCH_ENTRIES ? base[i + 1] - base[i] : 0;
            fine[i] = static_cast<uint32_t>((static_cast<uint64_t>(width[i]) << 23) / 12800);
        }
    }
};
const PitchTables s_pitch;

// Effects play through a fixed program of full volume.
const SeqProgram s_effectsProgram = {{0, 0}, {0, 0}, 127, 64, {0, 0}};

SoundEngine* Engine()
{
    return g_SoundEngine.load(std::memory_order_acquire);
}

// Distances outside the table are clamped, not refused: a key 30 semitones above the root gets
// index 84, the same pitch as one 24 above.
int PitchIndex(int d)
{
    return (d < PITCH_MIN ? PITCH_MIN : (d > PITCH_MAX ? PITCH_MAX : d)) - PITCH_MIN;
}

// Keeps the low 16 bits and does not saturate. Within the range of Squared for 0..127, which is
// 0..16383, the value passes unchanged.
int16_t Cut16(int32_t value)
{
    return static_cast<int16_t>(value);
}

// Turns a 0..127 level into a square-law factor in which 0 stays 0 and 127 becomes 16383, just
// under 1.0 for the shifts by 14 that follow. A level of 63 gives 4095, about a quarter.
int32_t Squared(int32_t v)
{
    return (v + 1) * (v + 1) - 1;
}

// The two sides of a voice's volume from its velocity term x.
void VoiceVolume(const SoundEngine* e, int32_t x, const SeqTone* tone, const SeqProgram* program, int32_t cv,
                 int32_t cp, int32_t sv, int32_t m, int16_t* outLeft, int16_t* outRight)
{
    const bool mono = e->flags.load() & SEQ_FLAG_MONO;
    int32_t left = x, right = x;
    // Channel pan only weakens the side turned away from. 63 and 64 both leave the sides equal;
    // 127 multiplies the left by 0, and 0 leaves the right at 2/4096 of the left. In mono both pan
    // stages are skipped and the two sides stay equal.
    if (!mono) {
        if (cp > 64)
            left = left * ((128 - cp) * (128 - cp) - 1) >> 12;
        else if (cp <= 62)
            right = left * ((cp + 1) * (cp + 1) + 1) >> 12;
    }
    const int32_t t = Squared(tone->volume);
    left = Cut16(left * t >> 14);
    right = Cut16(t * right >> 14);
    // Here the weakened side is computed from the opposite side, not from itself, so a tone pan
    // off centre replaces what the channel pan had left on that side.
    if (!mono) {
        const int32_t tp = tone->pan;
        if (tp > 64)
            left = right * ((128 - tp) * (128 - tp) - 1) >> 12;
        else if (tp < 63)
            right = left * ((tp + 1) * (tp + 1) + 1) >> 12;
    }
    // Master, slot, program and channel volume are applied one after another, each with its own
    // shift by 14, so every stage rounds down. With velocity and all volumes at 127 and the pans
    // centred, 16383 loses one at each of five stages and ends at 16378. Folding the factors
    // together would change the low bits and could overflow 32 bits.
    const int32_t M = Squared(m), S = Squared(sv), P = Squared(program->volume), V = Squared(cv);
    const auto side = [&](int32_t s) { return Cut16(M * Cut16(S * Cut16(P * Cut16(s * V >> 14) >> 14) >> 14) >> 14); };
    *outLeft = side(left);
    *outRight = side(right);
}

// The fine-tune term of the bend form and of command 3.
int32_t BendFineTerm(int index, uint8_t f)
{
    // Fine tune is a signed byte in 128ths of a semitone: below 128 it raises the pitch, from 128
    // on it lowers it by 256 - f. At the root, f = 64 gives 159252 * 64 * 25 >> 21 = 121, half of
    // the 243 between the semitones.
    const uint32_t ff = f < 128 ? f : 256u - f;
    const int32_t term = static_cast<int32_t>(((s_pitch.fine[index] * ff * 25) >> 21) & 0x1FF);
    return f < 128 ? term : -term;
}

// Pitch of a note without bend: the semitone's table value, moved by the tone's fine tune, plus an
// offset in raw pitch units. The offset is not in semitones, so the same number is a larger
// interval on a low note than on a high one.
uint16_t NotePitch(const SeqTone* tone, int key, int32_t pitchOffset)
{
    const int i = PitchIndex(key - tone->rootNote);
    const uint32_t f = tone->fineTune;
    uint32_t pitch = s_pitch.base[i];
    if (f < 128)
        pitch += f * s_pitch.fine[i] * 100 >> 23;
    else
        pitch -= (256 - f) * 100 * s_pitch.fine[i] >> 23;
    return static_cast<uint16_t>(pitch + static_cast<uint32_t>(pitchOffset));
}

// The bend runs around 8192, and bendRange is the number of semitones at full deflection. It is a
// divisor here, so callers must rule out 0 first, as NoteEvent and BendEvent do.
uint16_t BendPitch(const SeqTone* tone, int key, int32_t bend)
{
    // The bend splits into whole semitones, which move the table index, and a rest, which is
    // interpolated over the width. With range 2 the step is 4096; a bend of 14336 is 6144 off
    // centre, one semitone and 2048 over, so from the root 4339 + 258 / 2 = 4468. Division
    // truncates towards zero, so a downward rest is negative and is taken off with the width of
    // the semitone it starts from.
    const int32_t step = 8192 / tone->bendRange;
    const int32_t b = bend - 8192;
    const int i = PitchIndex(key + b / step - tone->rootNote);
    const int32_t pitch = static_cast<int32_t>(s_pitch.base[i]) + BendFineTerm(i, tone->fineTune) +
                          (b % step) * static_cast<int32_t>(s_pitch.width[i]) / step;
    return static_cast<uint16_t>(pitch);
}

void SetEnvelope(int voice, const SeqTone* tone)
{
    // The tone keeps its envelope as two packed little-endian words, which are taken apart into
    // separate rates and modes for the sound processor. Bits 15 and 14 of the second word choose
    // the sustain mode: 0x0000 gives 1, 0x4000 gives 3, 0x8000 gives 5 and 0xC000 gives 7.
    const uint16_t w1 = ByteOrder_ReadLe16(tone->envelope1, 0).value_or(0);
    const uint16_t w2 = ByteOrder_ReadLe16(tone->envelope2, 0).value_or(0);
    const bool sustainExponential = w2 & 0x8000, sustainDown = w2 & 0x4000;
    const int sustainMode = sustainExponential ? (sustainDown ? 7 : 5) : (sustainDown ? 3 : 1);
    Spu_SetVoiceEnvelope(voice, (w1 >> 8) & 0x7F, (w1 >> 4) & 0xF, (w2 >> 6) & 0x7F, w2 & 0x1F, w1 & 0xF,
                         (w1 & 0x8000) ? 5 : 1, sustainMode, (w2 & 0x20) ? 7 : 3);
}

// All that starting a voice needs, so that music notes and sound effects share StartVoice. Notes
// pass their channel as bendChannel when the bend is in use; effects leave it null and use
// pitchOffset, which the bend form ignores.
struct VoiceStart {
    const SeqTone* tone;
    uint32_t address;
    const SeqProgram* program;
    int key;
    int velocity;
    int channelVolume, channelPan, slotVolume, master;
    int32_t pitchOffset;
    const SeqChannel* bendChannel; // the bend form when set
};

// Programs a voice that AllocateVoice has granted and records what later volume and pitch changes
// need. The caller must still set handle, owner, note and program, because notes and effects fill
// them differently.
void StartVoice(SoundEngine* e, SeqVoice& v, const VoiceStart& s)
{
    int16_t left, right;
    VoiceVolume(e, Squared(s.velocity), s.tone, s.program, s.channelVolume, s.channelPan, s.slotVolume, s.master, &left,
                &right);
    Spu_SetVoiceVolume(v.voice, left, right);
    Spu_SetVoicePitch(v.voice, s.bendChannel ? BendPitch(s.tone, s.key, s.bendChannel->bend)
                                             : NotePitch(s.tone, s.key, s.pitchOffset));
    Spu_SetVoiceAddress(v.voice, s.address);
    SetEnvelope(v.voice, s.tone);
    if (s.tone->reverb == 4)
        e->reverbMask |= v.bit;
    else
        e->reverbMask &= ~v.bit;
    // The voice is only marked here. Seq_Tick keys on all marked voices together at its end, when
    // their volume, pitch, address and envelope are all in place.
    e->keyOnMask |= v.bit;
    v.tone = s.tone;
    v.programRecord = s.program;
    v.velocity = static_cast<uint8_t>(s.velocity);
    v.channelVolume = static_cast<uint8_t>(s.channelVolume);
    v.channelPan = static_cast<uint8_t>(s.channelPan);
    v.priority = s.tone->priority;
}

// Priority allocation; -1 when no voice may be taken.
int AllocateVoice(SoundEngine* e, int priority)
{
    int releasing = -1, sounding = -1;
    for (int n = 0; n < SEQ_VOICES; ++n) {
        const SeqVoice& v = e->voices[n];
        // A reserved voice belongs to whoever asked for it by command and is never handed out
        // here, whatever its state.
        if (v.flags & SEQ_VOICE_RESERVED)
            continue;
        const uint8_t state = e->voiceStates[n].load(std::memory_order_relaxed);
        // The first silent voice is taken at once, whatever the priority. Its state is set to on
        // by hand because the processor is asked again only at the next tick; without that, a
        // second note in the same tick would be given the same voice.
        if (state == SEQ_VOICE_OFF) {
            releasing = sounding = -1;
            e->voiceStates[n] = SEQ_VOICE_ON;
            e->voices[n].flags |= SEQ_VOICE_NEW;
            return n;
        }
        if (state == SEQ_VOICE_RELEASING) {
            // The strict comparison keeps the lowest-numbered voice among equal priorities.
            if (releasing < 0 || v.priority < e->voices[releasing].priority)
                releasing = n;
        } else if (sounding < 0 || v.priority < e->voices[sounding].priority) {
            sounding = n;
        }
    }
    int chosen = -1;
    // A fading voice is preferred to a sounding one, but either is taken only by an equal or
    // higher priority. A request of 10 facing a releasing voice of 12 and a sounding one of 8
    // takes the sounding one; a request of 5 gets nothing and the new sound is dropped.
    if (releasing >= 0 && priority >= e->voices[releasing].priority)
        chosen = releasing;
    else if (sounding >= 0 && priority >= e->voices[sounding].priority)
        chosen = sounding;
    if (chosen >= 0) {
        e->voiceStates[chosen] = SEQ_VOICE_ON;
        e->voices[chosen].flags |= SEQ_VOICE_NEW;
    }
    return chosen;
}

// Clearing the key-on bit matters when a voice starts and ends within one tick: it then never
// sounds. Once the owner is free, the voice no longer answers to its note, channel or handle, even
// though its state still reads as on until the next tick.
void ReleaseVoice(SoundEngine* e, SeqVoice& v)
{
    e->keyOffMask |= v.bit;
    e->keyOnMask &= ~v.bit;
    v.owner = SEQ_OWNER_FREE;
}

// States come from the last tick or from an allocation since then. Anything but off and releasing
// counts as on, including a voice that has ended and is not yet keyed off.
bool IsOn(const SoundEngine* e, int n)
{
    const uint8_t state = e->voiceStates[n].load(std::memory_order_relaxed);
    return state != SEQ_VOICE_OFF && state != SEQ_VOICE_RELEASING;
}

// Silences the voices whose owner matches under the mask (0xF0: a slot, 0xFF: a channel).
void SilenceOwners(SoundEngine* e, uint8_t owner, uint8_t mask)
{
    // An owner byte is the slot's tag in the high four bits and the channel in the low four: slot
    // 2, channel 5 is 0x25. Masked with 0xF0 it matches tag 0x20. The codes for free and effect
    // voices share this byte, so they are ruled out before masking.
    for (SeqVoice& v : e->voices) {
        const uint8_t o = v.owner.load(std::memory_order_relaxed);
        if (o == SEQ_OWNER_FREE || o == SEQ_OWNER_EFFECT || (o & mask) != owner)
            continue;
        v.flags |= SEQ_VOICE_NEW;
        ReleaseVoice(e, v);
    }
}

// Turns a caller's slot number into a slot, or null when it is out of range or there is no engine.
// Only slotCount slots may be touched, as the state block may be sized for fewer than the maximum.
SeqSlot* SlotAt(SoundEngine* e, int32_t slot)
{
    if (!e || slot < 0 || slot >= e->slotCount)
        return nullptr;
    return &e->slots[slot];
}

const SeqMusicBank* LoadedBank(const SoundEngine* e, int32_t bank)
{
    if (bank < 0 || bank >= SEQ_MUSIC_BANKS || e->music[bank].state.load() != SEQ_BANK_LOADED)
        return nullptr;
    return &e->music[bank];
}

// The caller must have checked the sequence number against sequenceCount. The offsets count from
// the start of the sequence data, not from the bank header.
const uint8_t* SequenceAt(const SeqMusicBank& bank, uint32_t sequence)
{
    const std::span<const uint8_t> offsets(bank.sequenceOffsets, 4 * size_t(bank.sequenceCount));
    return bank.sequenceData + ByteOrder_ReadLe32(offsets, 4 * size_t(sequence)).value_or(0);
}

// The bank's bytes from p, which lies inside it, to the end of its file.
std::span<const uint8_t> BankBytesFrom(const uint8_t* p, const uint8_t* end)
{
    return {p, static_cast<size_t>(end - p)};
}

void SetTempo(SoundEngine* e, SeqSlot& s, uint32_t tempo, uint32_t resolution)
{
    if (resolution == 0 || resolution > 0xFFFF)
        return;
    // Length of one music tick in 16.16 microseconds, tempo being microseconds per beat and
    // resolution ticks per beat. Whole part and remainder are divided separately, because tempo <<
    // 16 would not fit 32 bits. 500000 at 480 gives 1041 and 320 over, that is (1041 << 16) +
    // 43690 = 68266666.
    const uint32_t t = ((tempo / resolution) << 16) + ((tempo % resolution) << 16) / resolution;
    if (t == 0)
        return;
    // How many music ticks pass in one engine tick, split into a whole count and a rest that
    // AdvanceSlot carries over. At the first rate and a tick length of 68266666 this gives 16
    // whole ticks and a rest of 11. A tempo refused above leaves the previous values in force.
    const uint32_t l = SEQ_RATES[e->timerRateIndex & 3].tickLength;
    s.tempo = tempo;
    s.resolution = static_cast<uint16_t>(resolution);
    s.tickLength = t;
    s.wholeStep = static_cast<uint16_t>(l / t);
    s.fractionStep = l % t;
}

// The sequence header holds the tempo at byte 4, the resolution at 8, the track count at 12 and
// from 16 on one offset per track, counted from the start of the sequence.
const uint8_t* TrackStart(const SeqSlot& s, int track)
{
    return s.sequence + ByteOrder_ReadLe32(BankBytesFrom(s.sequence, s.dataEnd), 16 + 4 * size_t(track)).value_or(0);
}

// Rewinds a slot to the start of its sequence and leaves it stopped. It releases no voices, so
// callers that need silence call SilenceOwners themselves. Tempo, slot volume and the mute mask
// stay as they are.
void ResetSlot(SoundEngine* e, SeqSlot& s)
{
    s.flags &= static_cast<uint16_t>(~SEQ_SLOT_PLAYING);
    uint32_t trackCount = 0;
    if (s.sequence)
        trackCount = ByteOrder_ReadLe32(BankBytesFrom(s.sequence, s.dataEnd), 12).value_or(0);
    for (int t = 0; t < SEQ_TRACKS; ++t) {
        SeqTrack& track = s.tracks[t];
        // Tracks beyond the sequence's count get a null pointer, which is also where AdvanceSlot's
        // loops over the tracks end. With no sequence loaded, every track is null.
        track.pointer = static_cast<uint32_t>(t) < trackCount ? TrackStart(s, t) : nullptr;
        track.write = track.read = track.count = 0;
        track.flags = SEQ_TRACK_RETIME;
        track.loopDepth = 0;
        track.runningStatus = 0;
    }
    // Channels return to the slot's own bank, centred bend, no program (255), full volume and
    // centre pan, so notes stay silent until a program is chosen. Transpose alone survives a
    // rewind; LoadSequence clears it separately.
    for (SeqChannel& c : s.channels)
        c = {static_cast<uint8_t>(s.bank), 8192, 255, 127, 63, c.transpose};
    s.target = &s;
    s.targetIndex = s.index;
    s.holdMask = s.heldMutes = s.heldUnmutes = 0;
    (void)e;
}

void LoadSequence(SoundEngine* e, SeqSlot& s, int32_t bankIndex, uint32_t sequence)
{
    const SeqMusicBank& bank = e->music[bankIndex];
    s.sequenceNumber = static_cast<uint8_t>(sequence);
    s.bank = bankIndex;
    // sequence and dataEnd must be set before ResetSlot, which reads the track table through them.
    s.sequence = SequenceAt(bank, sequence);
    s.dataEnd = bank.header + bank.size;
    ResetSlot(e, s);
    SilenceOwners(e, s.tag, 0xF0);
    // The header's tempo is taken only while the slot has none. A later load keeps the tempo in
    // force, and engine event 6 is the way to adopt a sequence's own.
    if (s.wholeStep == 0)
        SetTempo(e, s, ByteOrder_ReadLe32(BankBytesFrom(s.sequence, s.dataEnd), 4).value_or(0),
                 ByteOrder_ReadLe16(BankBytesFrom(s.sequence, s.dataEnd), 8).value_or(0));
    s.muteMask = s.immediateMask = s.absoluteMask = 0;
    for (SeqChannel& c : s.channels)
        c.transpose = 0;
}

void StopSlot(SoundEngine* e, SeqSlot& s)
{
    s.flags &= static_cast<uint16_t>(~SEQ_SLOT_PLAYING);
    SilenceOwners(e, s.tag, 0xF0);
}

// Starts from the beginning, but does nothing for a slot that is already playing or has no
// sequence. Engine event 11 sets a slot going without the rewind.
void PlaySlot(SoundEngine* e, SeqSlot& s)
{
    if ((s.flags & SEQ_SLOT_PLAYING) || s.sequenceNumber == 255 || !s.sequence)
        return;
    ResetSlot(e, s);
    s.flags |= SEQ_SLOT_PLAYING;
}

// Silences and rewinds the slot and leaves it stopped at its start; the playing flag is set by a
// following PlaySlot.
void RestartSlot(SoundEngine* e, SeqSlot& s)
{
    if (s.sequenceNumber == 255 || !s.sequence)
        return;
    StopSlot(e, s);
    ResetSlot(e, s);
}

// Re-applies the volume of every voice of the slot (channel < 0) or of one channel.
void ReapplyVolumes(SoundEngine* e, SeqSlot& s, int channel)
{
    // Works from what StartVoice stored in each voice, combined with the present channel, slot and
    // master volumes. Effect voices are passed over, since they follow the effects master and have
    // no channel.
    for (SeqVoice& v : e->voices) {
        const uint8_t o = v.owner.load(std::memory_order_relaxed);
        if (o == SEQ_OWNER_FREE || o == SEQ_OWNER_EFFECT || (o & 0xF0) != s.tag || !v.tone)
            continue;
        const int c = o & 15;
        if (channel >= 0 && c != channel)
            continue;
        const SeqChannel& ch = s.channels[c];
        int16_t left, right;
        VoiceVolume(e, v.velocity * v.velocity, v.tone, v.programRecord, ch.volume, ch.pan, s.volume, *s.master, &left,
                    &right);
        Spu_SetVoiceVolume(v.voice, left, right);
        v.channelVolume = ch.volume;
        v.channelPan = ch.pan;
    }
}

void ReapplyAll(SoundEngine* e)
{
    for (int i = 0; i < e->slotCount; ++i)
        ReapplyVolumes(e, e->slots[i], -1);
}

void MuteChannels(SoundEngine* e, SeqSlot& s, uint16_t mask)
{
    // Channels on hold are only noted in heldMutes and change when engine event 77 lets them go.
    // With holdMask 0x0003 and mask 0x0006, channel 1 is noted and channel 2 is muted now. Muting
    // also releases the channel's voices, so its note ends can be ignored afterwards.
    s.heldMutes |= mask & s.holdMask;
    const uint16_t now = mask & static_cast<uint16_t>(~s.holdMask);
    s.muteMask |= now;
    for (int c = 0; c < SEQ_CHANNELS; ++c)
        if (now & (1u << c))
            SilenceOwners(e, static_cast<uint8_t>(s.tag | c), 0xFF);
}

// The counterpart of MuteChannels, with the same rule for held channels. Notes released by the
// mute do not come back; the channel is heard again from its next note.
void UnmuteChannels(SeqSlot& s, uint16_t mask)
{
    s.heldUnmutes |= mask & s.holdMask;
    s.muteMask &= static_cast<uint16_t>(~(mask & ~s.holdMask));
}

// Must follow every change of a track's pointer: events decoded ahead belong to the old position
// and would otherwise still play. Clearing the finished and loop-wait flags lets the track be read
// again.
void DropQueue(SeqTrack& track)
{
    track.write = track.read = track.count = 0;
    track.flags &= static_cast<uint8_t>(~(SEQ_TRACK_FINISHED | SEQ_TRACK_LOOP_WAIT));
}

// Labels are shared by the whole bank, but their offsets count from the start of the jumping
// track, so one label leads each track to a different place. Without a loaded bank, a track
// pointer or a valid label the track simply goes on.
void JumpTrack(SoundEngine* e, SeqSlot& s, int track, uint32_t label)
{
    const SeqMusicBank* bank = LoadedBank(e, s.bank);
    if (!bank || !s.sequence || !s.tracks[track].pointer || label >= bank->labelCount)
        return;
    const uint8_t* start = TrackStart(s, track);
    const uint32_t offset =
        ByteOrder_ReadLe32({bank->labels, 4 * size_t(bank->labelCount)}, 4 * size_t(label)).value_or(0);
    if (offset >= static_cast<uint32_t>(s.dataEnd - start)) {
        EngineLog_ErrorOnce(ONCE_SEQUENCER, SEQ_LOG_BAD_TRACK, LOG_SOUND,
                            "a jump leads outside its music bank, ignored");
        return;
    }
    s.tracks[track].pointer = start + offset;
    DropQueue(s.tracks[track]);
}

void NoteEvent(SoundEngine* e, SeqSlot& s, int c, uint8_t note, uint8_t velocity)
{
    SeqChannel& ch = s.channels[c];
    // A muted channel ignores note ends too. Nothing hangs, because muting has already released
    // its voices.
    if ((s.muteMask & (1u << c)) || ch.program == 255)
        return;
    const uint8_t owner = static_cast<uint8_t>(s.tag | c);
    // A note event of velocity 0 ends the note and releases all voices it started, since one note
    // may have sounded several tones.
    if (velocity == 0) {
        for (int n = 0; n < SEQ_VOICES; ++n) {
            SeqVoice& v = e->voices[n];
            if (v.owner.load(std::memory_order_relaxed) == owner && v.note == note && IsOn(e, n))
                ReleaseVoice(e, v);
        }
        return;
    }
    const SeqMusicBank* bank = LoadedBank(e, ch.bank);
    if (!bank || ch.program >= bank->programCount)
        return;
    // Transpose changes the pitch only. Tones are chosen below, and voices matched later, by the
    // note as written, so a note end finds its voices even if the transpose changed in between.
    const int key = (s.absoluteMask & (1u << c)) ? note : note + ch.transpose;
    const SeqProgram* program = &bank->programs[ch.program];
    const uint32_t first = ByteOrder_ReadLe16(program->firstTone, 0).value_or(0);
    const uint32_t count = ByteOrder_ReadLe16(program->toneCount, 0).value_or(0);
    // Each tone whose key range holds the note gets its own voice, so ranges that overlap sound as
    // layers. A tone refused a voice is skipped and the rest are still tried, as a later one may
    // have a higher priority.
    for (uint32_t t = first; t < first + count; ++t) {
        const SeqTone* tone = &bank->tones[t];
        if (note < tone->lowKey || note > tone->highKey)
            continue;
        const int n = AllocateVoice(e, tone->priority);
        if (n < 0)
            continue;
        SeqVoice& v = e->voices[n];
        const uint32_t address = ByteOrder_ReadLe32({bank->sampleAddresses, 4 * size_t(bank->sampleCount)},
                                                    4 * size_t(ByteOrder_ReadLe16(tone->sampleIndex, 0).value_or(0)))
                                     .value_or(0);
        // The bend form is used only when the tone allows bending and the bend is off centre,
        // which also keeps a range of 0 away from BendPitch's division.
        const bool bend = tone->bendRange != 0 && ch.bend != 8192;
        StartVoice(
            e, v,
            {tone, address, program, key, velocity, ch.volume, ch.pan, s.volume, *s.master, 0, bend ? &ch : nullptr});
        v.handle = 0;
        v.owner = owner;
        v.note = note;
        v.program = ch.program;
    }
}

void BendEvent(SoundEngine* e, SeqSlot& s, int c, int32_t value)
{
    // Stored for notes to come and then applied to the channel's present voices. Their stored note
    // is untransposed, so the transpose is added again here just as NoteEvent does.
    s.channels[c].bend = static_cast<int16_t>(value);
    const uint8_t owner = static_cast<uint8_t>(s.tag | c);
    for (SeqVoice& v : e->voices) {
        if (v.owner.load(std::memory_order_relaxed) != owner || !v.tone || !v.tone->bendRange)
            continue;
        const int key = (s.absoluteMask & (1u << c)) ? v.note : v.note + s.channels[c].transpose;
        Spu_SetVoicePitch(v.voice, BendPitch(v.tone, key, value));
    }
}

void ControllerEvent(SoundEngine* e, SeqSlot& s, int c, uint8_t controller, uint8_t value)
{
    // Only the low four bits choose the controller, so 23 acts as 7. Volume and pan changes reach
    // sounding notes only when the channel's immediate bit is set (engine events 73 and 74);
    // otherwise they count from the next note.
    switch (controller & 15) {
    case 7:
        s.channels[c].volume = value;
        if (s.immediateMask & (1u << c))
            ReapplyVolumes(e, s, c);
        break;
    case 10:
        s.channels[c].pan = value;
        if (s.immediateMask & (1u << c))
            ReapplyVolumes(e, s, c);
        break;
    case 11:
        if (e->eventCallback)
            e->eventCallback(e->eventUserData, s.index, c, value);
        break;
    default:
        EngineLog_UnknownCode(LOG_SEQUENCER, "music controller", controller & 15, "ignored");
        break;
    }
}

void SetVariable(SoundEngine* e, uint32_t index, uint8_t value)
{
    if (index < SEQ_VARIABLES)
        e->variables[index] = value;
}

bool Compare(uint8_t code, uint8_t a, uint8_t b)
{
    switch (code) {
    case 57:
        return a == b;
    case 58:
        return a != b;
    case 59:
        return a < b;
    case 60:
        return a > b;
    case 61:
        return a <= b;
    case 62:
        return a >= b;
    case 63:
        return (a & b) != 0;
    default: // 64: no bit in common
        return (a & b) == 0;
    }
}

// Carries out events with a status below 0x80. Most act on the target slot and channel chosen by
// events 0 and 1, but jumps, comparisons and loops act on the track that holds them. The target
// stays chosen for later events until it is changed or the slot is reset.
void EngineEvent(SoundEngine* e, SeqSlot& s, int trackIndex, SeqEvent& ev)
{
    SeqTrack& track = s.tracks[trackIndex];
    const uint8_t code = ev.status;
    // Events 65 to 67 announce that the first, second or third data byte of the next event is a
    // variable's index. With 65 before event 14 and data 5, the slot volume becomes the value of
    // variable 5. The three are exempt here so that several can be combined ahead of one event.
    if ((track.flags & SEQ_TRACK_VAR_MASK) && (code < 65 || code > 67)) {
        for (int b = 0; b < 3; ++b)
            if ((track.flags & (1 << b)) && ev.data[b] < SEQ_VARIABLES)
                ev.data[b] = e->variables[ev.data[b]];
        track.flags &= static_cast<uint8_t>(~SEQ_TRACK_VAR_MASK);
    }
    const uint8_t d1 = ev.data[0], d2 = ev.data[1], d3 = ev.data[2];
    const uint16_t mask = static_cast<uint16_t>(d1 | d2 << 8);
    SeqSlot& t = *s.target;
    SeqChannel& tc = t.channels[s.targetChannel];
    const SeqMusicBank* bank = LoadedBank(e, s.bank);
    switch (code) {
    case 0:
        if (d1 < SEQ_CHANNELS)
            s.targetChannel = d1;
        break;
    case 1:
        if (d1 == 127) {
            s.target = &s;
            s.targetIndex = s.index;
        } else if (d1 < e->slotCount) {
            s.target = &e->slots[d1];
            s.targetIndex = d1;
        }
        break;
    case 2:
        if (bank && d1 < bank->sequenceCount)
            LoadSequence(e, t, s.bank, d1);
        break;
    case 5:
        // The tempo arrives high byte first, while event 35 stores it low byte first: 500000 is
        // 0x07A120 and goes out as 0x20, 0xA1, 0x07.
        SetTempo(e, t, static_cast<uint32_t>(d1 << 16 | d2 << 8 | d3), t.resolution);
        break;
    case 6:
        if (bank && d1 < bank->sequenceCount) {
            const uint8_t* sequence = SequenceAt(*bank, d1);
            const uint8_t* end = bank->header + bank->size;
            SetTempo(e, t, ByteOrder_ReadLe32(BankBytesFrom(sequence, end), 4).value_or(0),
                     ByteOrder_ReadLe16(BankBytesFrom(sequence, end), 8).value_or(0));
        }
        break;
    case 7:
        // d1 is the speed in percent of the present one. Tempo is a duration, so 200 turns 500000
        // into 250000. Repeated events multiply up, because the base is the current tempo.
        if (d1 != 0)
            SetTempo(e, t, t.tempo * 100 / d1, t.resolution);
        break;
    case 8:
        PlaySlot(e, t);
        break;
    case 9:
        RestartSlot(e, t);
        break;
    case 10:
        StopSlot(e, t);
        break;
    case 11:
        // Resumes where the tracks stand, without the rewind of event 8. The tracks are marked for
        // retiming, since the slot's clock and their last event times may no longer fit.
        if (t.sequenceNumber != 255 && t.sequence) {
            for (SeqTrack& tr : t.tracks)
                tr.flags |= SEQ_TRACK_RETIME;
            t.flags |= SEQ_SLOT_PLAYING;
        }
        break;
    case 14:
        t.volume = d1;
        ReapplyVolumes(e, t, -1);
        break;
    case 15:
        t.pan = d1;
        ReapplyVolumes(e, t, -1);
        break;
    case 16:
        tc.volume = d1;
        ReapplyVolumes(e, t, s.targetChannel);
        break;
    case 17:
        tc.pan = d1;
        ReapplyVolumes(e, t, s.targetChannel);
        break;
    case 18:
        MuteChannels(e, t, static_cast<uint16_t>(1u << s.targetChannel));
        break;
    case 19:
        UnmuteChannels(t, static_cast<uint16_t>(1u << s.targetChannel));
        break;
    case 20:
        MuteChannels(e, t, mask);
        break;
    case 21:
        UnmuteChannels(t, mask);
        break;
    case 26:
        tc.program = d1;
        break;
    case 28:
        tc.transpose = static_cast<int8_t>(d1);
        break;
    case 29:
        t.absoluteMask |= static_cast<uint16_t>(1u << s.targetChannel);
        break;
    case 30:
        t.absoluteMask &= static_cast<uint16_t>(~(1u << s.targetChannel));
        break;
    case 34:
        SetVariable(e, d1, t.sequenceNumber);
        break;
    case 35:
        SetVariable(e, d1, static_cast<uint8_t>(t.tempo));
        SetVariable(e, d2, static_cast<uint8_t>(t.tempo >> 8));
        SetVariable(e, d3, static_cast<uint8_t>(t.tempo >> 16));
        break;
    case 36:
        SetVariable(e, d1, static_cast<uint8_t>(t.flags.load()));
        break;
    case 37:
        SetVariable(e, d1, t.volume);
        break;
    case 38:
        SetVariable(e, d1, t.pan);
        break;
    case 39:
        SetVariable(e, d1, tc.volume);
        break;
    case 40:
        SetVariable(e, d1, tc.pan);
        break;
    case 41:
        SetVariable(e, d1, static_cast<uint8_t>(t.muteMask));
        SetVariable(e, d2, static_cast<uint8_t>(t.muteMask >> 8));
        break;
    case 44:
        SetVariable(e, d1, tc.program);
        break;
    case 46:
        // Decoding waits at a loop start, so the pointer has not yet run ahead into the body and
        // can be kept as the place to return to. Clearing the wait flag lets decoding go on.
        if (track.loopDepth < SEQ_LOOP_LEVELS) {
            track.loops[track.loopDepth] = {track.pointer, d1};
            ++track.loopDepth;
        }
        track.flags &= static_cast<uint8_t>(~SEQ_TRACK_LOOP_WAIT);
        break;
    case 47: {
        if (track.loopDepth == 0)
            break;
        auto& level = track.loops[track.loopDepth - 1];
        // A count of 0 loops for ever. Otherwise the count is the number of times the body plays:
        // with 3 it returns twice and falls through on the third pass. Leaving keeps the queue, as
        // the events behind the loop end are the right ones; returning must drop it.
        if (level.remaining != 0 && --level.remaining == 0) {
            --track.loopDepth;
            break;
        }
        track.pointer = level.pointer;
        DropQueue(track);
        break;
    }
    case 50:
        JumpTrack(e, s, trackIndex, d1);
        break;
    case 51:
        SetVariable(e, d2, d1);
        break;
    case 52:
        if (d1 < SEQ_VARIABLES)
            SetVariable(e, d2, e->variables[d1]);
        break;
    case 53:
    case 54:
    case 55:
    case 56:
        if (d2 < SEQ_VARIABLES) {
            // The variable is a byte, so results wrap: 250 + 10 stores 4, and 3 - 5 stores 254.
            uint8_t& v = e->variables[d2];
            v = code == 53 ? v + d1 : code == 54 ? v - d1 : code == 55 ? (v | d1) : (v & ~d1);
        }
        break;
    case 57:
    case 58:
    case 59:
    case 60:
    case 61:
    case 62:
    case 63:
    case 64:
        // Compares a variable with a constant and jumps to label d3 when it holds. An index out of
        // range counts as not fulfilled.
        if (d1 < SEQ_VARIABLES && Compare(code, e->variables[d1], d2))
            JumpTrack(e, s, trackIndex, d3);
        break;
    case 65:
    case 66:
    case 67:
        track.flags |= static_cast<uint8_t>(1 << (code - 65));
        break;
    case 68:
        // The sequence ends itself. ResetSlot clears the playing flag and the queues, and that
        // stops AdvanceSlot's loops from going on with this slot. The listener is then called with
        // channel 0 and value 0.
        ResetSlot(e, s);
        SilenceOwners(e, s.tag, 0xF0);
        if (e->eventCallback)
            e->eventCallback(e->eventUserData, s.index, 0, 0);
        break;
    case 72:
        JumpTrack(e, t, trackIndex, d1);
        break;
    case 73:
        t.immediateMask |= static_cast<uint16_t>(1u << s.targetChannel);
        break;
    case 74:
        t.immediateMask &= static_cast<uint16_t>(~(1u << s.targetChannel));
        break;
    case 75:
        // Makes the mute mask equal to the given one for all channels not on hold: those outside
        // it are unmuted, those inside muted.
        UnmuteChannels(t, static_cast<uint16_t>(~mask));
        MuteChannels(e, t, mask);
        break;
    case 76:
        t.holdMask |= mask;
        break;
    case 77: {
        // The hold is lifted first, or MuteChannels and UnmuteChannels would put the same channels
        // back on the held lists. Unmutes come last, so a channel held for both has its voices
        // released but ends up audible.
        t.holdMask &= static_cast<uint16_t>(~mask);
        const uint16_t mutes = t.heldMutes & mask, unmutes = t.heldUnmutes & mask;
        t.heldMutes &= static_cast<uint16_t>(~mask);
        t.heldUnmutes &= static_cast<uint16_t>(~mask);
        MuteChannels(e, t, mutes);
        UnmuteChannels(t, unmutes);
        break;
    }
    default:
        EngineLog_UnknownCode(LOG_SEQUENCER, "music engine event", code, "ignored");
        break;
    }
}

void Dispatch(SoundEngine* e, SeqSlot& s, int track, SeqEvent& ev)
{
    // Status bytes from 0x80 on are laid out as in MIDI, the event in the high four bits and the
    // channel in the low four. A bend joins two 7-bit halves, low one first, so 0 and 64 make the
    // centre of 8192.
    if (ev.status < 0x80) {
        EngineEvent(e, s, track, ev);
        return;
    }
    const int c = ev.status & 15;
    switch (ev.status & 0xF0) {
    case 0x90:
        NoteEvent(e, s, c, ev.data[0], ev.data[1]);
        break;
    case 0xB0:
        ControllerEvent(e, s, c, ev.data[0], ev.data[1]);
        break;
    case 0xC0:
        s.channels[c].program = ev.data[0];
        break;
    case 0xE0:
        BendEvent(e, s, c, ev.data[1] << 7 | ev.data[0]);
        break;
    default:
        break; // 0x80, 0xA0, 0xD0, 0xF0: a note ends by a note event of velocity 0
    }
}

// Moves one slot on by an engine tick: its clock advances, then events that are due are run in
// passes. Passes are needed because an event can move a pointer or end a loop wait, after which
// there is more to decode that may be due at the same time.
void AdvanceSlot(SoundEngine* e, SeqSlot& s)
{
    s.now += s.wholeStep;
    s.fraction += s.fractionStep;
    // The rest of the division is carried here, which keeps the tempo exact over time. While the
    // tempo stays the same both terms are below tickLength, so one carry is enough.
    if (s.fraction >= s.tickLength) {
        s.fraction -= s.tickLength;
        ++s.now;
    }
    // Asked again before each event, since an event can stop its own slot in the middle of a
    // queue.
    const auto running = [&] { return (s.flags & SEQ_SLOT_PLAYING) && !(s.paused & 1); };
    for (int pass = 0; pass < SEQ_MAX_PASSES; ++pass) {
        bool dispatched = false;
        for (int t = 0; t < SEQ_TRACKS && s.tracks[t].pointer; ++t)
            while (s.tracks[t].count < SEQ_EVENTS_AHEAD && Seq_ReadTrackEvent(s, t)) {
            }
        for (int t = 0; t < SEQ_TRACKS && s.tracks[t].pointer && running(); ++t) {
            SeqTrack& track = s.tracks[t];
            while (track.count && running() && s.now >= track.lastTime + track.queue[track.read].delta) {
                // The event is copied and taken off the queue before it is run. A jump or loop
                // empties the queue, and updating read and count afterwards would spoil that empty
                // state.
                SeqEvent ev = track.queue[track.read];
                // The track's time moves by the event's own delta and not to the slot's present
                // time, so running an event a little late does not delay those behind it.
                track.lastTime += ev.delta;
                track.read = (track.read + 1) % SEQ_EVENT_QUEUE;
                --track.count;
                Dispatch(e, s, t, ev);
                dispatched = true;
            }
        }
        if (!dispatched || !running())
            return;
    }
    EngineLog_ErrorOnce(ONCE_SEQUENCER, SEQ_LOG_RUNAWAY, LOG_SOUND,
                        "a music track loops without time passing, cut short this tick");
}

void PlayCommand(SoundEngine* e, const SoundCommand& c)
{
    const SeqTone* tone;
    uint32_t address;
    // The low half of a handle is the sound's number. A sound that is not cached, or whose sample
    // is being moved, is dropped and not tried again.
    if (!SeqRam_FindSound(e, static_cast<uint32_t>(c.handle) & 0xFFFF, &tone, &address))
        return;
    const int n = AllocateVoice(e, tone->priority);
    if (n < 0)
        return;
    // An effect plays its tone's lowest key at full velocity, so its basic pitch is fixed by the
    // distance from the root to that key. The command supplies volume, pan and a raw pitch offset.
    SeqVoice& v = e->voices[n];
    StartVoice(e, v,
               {tone, address, &s_effectsProgram, tone->lowKey, 127, c.volume, c.pan, e->effectsChannelVolume,
                e->effectsMaster, c.pitchOffset, nullptr});
    v.handle = c.handle;
    v.owner = SEQ_OWNER_EFFECT;
    v.note = tone->lowKey;
    v.program = 0;
}

// The handle picks out one playing of a sound, so the search ends at the first voice that matches.
// If that voice has ended or was taken by another sound, nothing changes.
void SetParamsCommand(SoundEngine* e, const SoundCommand& c, bool pitch)
{
    for (int n = 0; n < SEQ_VOICES; ++n) {
        SeqVoice& v = e->voices[n];
        if (v.owner.load(std::memory_order_relaxed) != SEQ_OWNER_EFFECT || v.handle.load() != c.handle || !IsOn(e, n) ||
            !v.tone)
            continue;
        int16_t left, right;
        VoiceVolume(e, v.velocity * v.velocity, v.tone, v.programRecord, c.volume, c.pan, e->effectsChannelVolume,
                    e->effectsMaster, &left, &right);
        Spu_SetVoiceVolume(v.voice, left, right);
        v.channelVolume = c.volume;
        v.channelPan = c.pan;
        if (pitch) {
            // The pitch is worked out afresh from the tone, so the offset replaces the earlier one
            // and does not add to it.
            const int i = PitchIndex(v.note - v.tone->rootNote);
            Spu_SetVoicePitch(v.voice, static_cast<uint16_t>(static_cast<int32_t>(s_pitch.base[i]) +
                                                             BendFineTerm(i, v.tone->fineTune) + c.pitchOffset));
        }
        return;
    }
}

void RunCommand(SoundEngine* e, const SoundCommand& c)
{
    switch (c.command) {
    case SEQ_CMD_PLAY:
        PlayCommand(e, c);
        break;
    case SEQ_CMD_STOP:
    case SEQ_CMD_STOP_ALL:
        for (int n = 0; n < SEQ_VOICES; ++n) {
            SeqVoice& v = e->voices[n];
            if (v.owner.load(std::memory_order_relaxed) == SEQ_OWNER_EFFECT && IsOn(e, n) &&
                (c.command == SEQ_CMD_STOP_ALL || v.handle.load() == c.handle))
                ReleaseVoice(e, v);
        }
        break;
    case SEQ_CMD_SET_VOLUME_PAN:
    case SEQ_CMD_SET_VOLUME_PAN_PITCH:
        SetParamsCommand(e, c, c.command == SEQ_CMD_SET_VOLUME_PAN_PITCH);
        break;
    case SEQ_CMD_RESERVE: {
        // Asks with priority 255, so a free, releasing or sounding voice can be taken. Once
        // flagged, AllocateVoice passes it over. The command's handle carries a function, which
        // learns the voice's bit, or 0 when none could be had.
        const int n = AllocateVoice(e, 255);
        if (n >= 0)
            e->voices[n].flags |= SEQ_VOICE_RESERVED;
        if (const auto callback = FunctionFromWord<void(uint32_t)>(static_cast<uint32_t>(c.handle)))
            callback(n >= 0 ? e->voices[n].bit : 0);
        break;
    }
    case SEQ_CMD_LOAD_REGISTERS: {
        const auto* r = HostPointerOf<const SeqVoiceRegisters>(static_cast<uint32_t>(c.handle));
        if (!r)
            break;
        // Writes the registers to the lowest voice in the mask only and then stops. The voice is
        // not keyed on here; that takes a separate command whose handle is the mask of voices.
        for (int n = 0; n < SEQ_VOICES; ++n) {
            if (!(r->mask & (1u << n)))
                continue;
            Spu_SetVoiceVolume(n, r->volumeLeft, r->volumeRight);
            Spu_SetVoicePitch(n, r->pitch);
            Spu_SetVoiceAddress(n, r->address);
            // A blank tone serves merely to carry the two envelope words, split into bytes,
            // through SetEnvelope.
            SeqTone envelope{};
            envelope.envelope1[0] = static_cast<uint8_t>(r->envelope1);
            envelope.envelope1[1] = static_cast<uint8_t>(r->envelope1 >> 8);
            envelope.envelope2[0] = static_cast<uint8_t>(r->envelope2);
            envelope.envelope2[1] = static_cast<uint8_t>(r->envelope2 >> 8);
            SetEnvelope(n, &envelope);
            break;
        }
        break;
    }
    case SEQ_CMD_KEY_ON:
        e->keyOnMask |= static_cast<uint32_t>(c.handle);
        break;
    case SEQ_CMD_KEY_OFF:
        e->keyOffMask |= static_cast<uint32_t>(c.handle);
        e->keyOnMask &= ~static_cast<uint32_t>(c.handle);
        break;
    default:
        break;
    }
}

void RunFades(SoundEngine* e)
{
    if (e->masterFadeStep != 0) {
        int32_t v = e->masterVolume + e->masterFadeStep;
        // The master fade ends only once it would pass its target. From 10 to 0 in steps of -5 it
        // goes 5, 0, and a third tick calls the callback. A step pointing away from the target
        // jumps straight to it on the first tick.
        if ((e->masterFadeStep < 0 && v < e->masterFadeTarget) || (e->masterFadeStep > 0 && v > e->masterFadeTarget)) {
            v = e->masterFadeTarget;
            // The step is cleared before the callback, so the callback can start another fade. The
            // volume is written after it, so a volume set inside the callback is overwritten by
            // the target.
            e->masterFadeStep = 0;
            if (e->masterFadeDone)
                e->masterFadeDone();
        }
        e->masterVolume = v;
        Spu_SetMasterVolume(static_cast<int16_t>(v), static_cast<int16_t>(v));
    }
    // Music fades move on every second tick only, taking twice as long as a master fade with the
    // same numbers. They end as soon as the target is reached, without the extra step, and each
    // step reworks the volume of all music voices.
    if ((e->tickCounter.load() & 1) == 0 && e->musicFadeStep != 0) {
        int32_t v = e->musicMaster + e->musicFadeStep;
        if ((e->musicFadeStep < 0 && v <= e->musicFadeTarget) || (e->musicFadeStep > 0 && v >= e->musicFadeTarget)) {
            v = e->musicFadeTarget;
            e->musicFadeStep = 0;
            if (e->musicFadeDone)
                e->musicFadeDone();
        }
        e->musicMaster = v;
        ReapplyAll(e);
    }
}

// Runs f on the engine inside the critical section.
template <typename F> void Locked(F f)
{
    SoundEngine* e = Engine();
    if (!e)
        return;
    Irq_Lock();
    f(e);
    Irq_Unlock();
}

} // namespace

bool Seq_WaitTransfer()
{
    for (int i = 0; i < SEQ_TRANSFER_POLLS; ++i)
        if (Spu_IsTransferDone())
            return true;
    return false;
}

// Size of the block the caller must hand to Seq_Init. The slots stand at the end of the part
// counted, so fewer slots need less room. The count is limited to 1..SEQ_MAX_SLOTS exactly as in
// Seq_Init, and the two must stay alike; null parameters ask for the maximum.
uint32_t Seq_StateSize(const SeqParams* params)
{
    int32_t count = params ? params->slotCount : SEQ_MAX_SLOTS;
    count = count < 1 ? 1 : (count > SEQ_MAX_SLOTS ? SEQ_MAX_SLOTS : count);
    return static_cast<uint32_t>(offsetof(SoundEngine, slots) + count * sizeof(SeqSlot));
}

int32_t Seq_Init(const SeqParams* params, void* stateBlock)
{
    if (!stateBlock)
        return SEQ_ERR_NO_STATE;
    if (!params || !params->reader || !params->bankReader || !params->allocate)
        return SEQ_ERR_NO_READER;
    Irq_Lock();
    // Only the block's slots exist: the record is built in place up to them.
    auto* e = new (stateBlock) SoundEngine();
    e->params = *params;
    e->timerRateIndex = params->timerRateIndex;
    e->slotCount = params->slotCount < 1 ? 1 : (params->slotCount > SEQ_MAX_SLOTS ? SEQ_MAX_SLOTS : params->slotCount);
    SeqRam_Init(e);
    Spu_Init();
    Spu_SetMasterVolume(0, 0);
    for (int i = 0; i < e->slotCount; ++i) {
        // A slot starts empty: number 255 marks that no sequence is loaded, and PlaySlot refuses
        // it. The tag is the slot number in the high four bits, which leaves the low four for the
        // channel in a voice's owner.
        SeqSlot& s = e->slots[i];
        s.index = static_cast<uint8_t>(i);
        s.tag = static_cast<uint8_t>(i << 4);
        s.sequenceNumber = 255;
        s.volume = 127;
        s.pan = 63;
        s.master = &e->musicMaster;
        s.target = &s;
        s.targetIndex = s.index;
        for (SeqChannel& c : s.channels)
            c = {0, 8192, 255, 127, 63, 0};
    }
    e->serial = SEQ_FIRST_SERIAL;
    e->effectsChannelVolume = 127;
    e->effectsMaster = e->musicMaster = 127;
    for (int n = 0; n < SEQ_VOICES; ++n) {
        e->voices[n].bit = 1u << n;
        e->voices[n].voice = static_cast<uint8_t>(n);
        e->voices[n].owner = SEQ_OWNER_FREE;
    }
    // Published only when slots and voices are filled in, and before the counter is started, so
    // the first tick finds a complete record.
    g_SoundEngine.store(e, std::memory_order_release);
    Irq_Unlock();
    // With a rate index outside 0..3 no counter is set up, and Seq_Tick runs only when it is
    // called from elsewhere.
    if (e->timerRateIndex >= 0 && e->timerRateIndex < 4) {
        const uint32_t event = Irq_AttachHandler(SEQ_COUNTER1, SEQ_EVENT_INTERRUPT, SEQ_COUNTER_MODE, Seq_TickCallback);
        Irq_EnableHandler(event);
        Irq_SetCounter(SEQ_COUNTER1, SEQ_RATES[e->timerRateIndex].counterTarget, SEQ_COUNTER_MODE);
        Irq_StartCounter(SEQ_COUNTER1);
    }
    // Slots and tracks hold raw pointers into the music data, so the sequencer is held before such
    // a block moves and its pointers are shifted afterwards. The payload starts right behind the
    // header; its new address less the distance is the old one.
    Mem_SetMoveHooks(MEM_TYPE_MUSIC, {[](void*) { Seq_HoldForMove(); },
                                     [](MemBlockHeader* newHeader, int32_t distance, uint32_t) {
                                         Seq_RelocateTracks(reinterpret_cast<uintptr_t>(newHeader + 1) - distance,
                                                            distance);
                                     }});
    Mem_SetMoveHooks(MEM_TYPE_SOUND_BANK, {nullptr, [](MemBlockHeader* newHeader, int32_t, uint32_t oldPayload) {
                                                Seq_RelocateBanks(oldPayload,
                                                                  reinterpret_cast<uintptr_t>(newHeader + 1));
                                            }});
    e->flags = 0;
    return SEQ_OK;
}

void Seq_Shutdown()
{
    SoundEngine* e = Engine();
    if (!e)
        return;
    // The counter goes first, so no tick can start while the engine is taken down. The state block
    // is not released here and remains the caller's.
    Irq_StopCounter(SEQ_COUNTER1);
    Irq_DisableHandler(IRQ_EVENT_COUNTER1);
    Irq_DetachHandler(IRQ_EVENT_COUNTER1);
    Irq_Lock();
    e->flags |= SEQ_FLAG_HOLD;
    Spu_KeyOnOff(0, 0xFFFFFF);
    Spu_ClearReverbArea(SEQ_REVERB_MODE);
    Spu_AllKeysOff();
    g_SoundEngine.store(nullptr, std::memory_order_release);
    Irq_Unlock();
}

void Seq_ResetSpu()
{
    // Reverb is taken off all 24 voices before its memory is cleared. Seq_Tick sets the voices
    // again from reverbMask. A transfer that stays busy does not stop the reset; the wait merely
    // ends at its poll limit.
    Spu_SetReverbMode(SEQ_REVERB_MODE);
    Spu_SetReverbVoices(0, 0xFFFFFF);
    Seq_WaitTransfer();
    Spu_ClearReverbArea(SEQ_REVERB_MODE);
    Spu_SetReverbDepth(10000, 10000);
    Spu_SetReverb(1);
}

void Seq_MasterOff()
{
    Locked([](SoundEngine* e) {
        e->masterVolume = 0;
        Spu_SetCdMix(0);
        Spu_SetMasterVolume(0, 0);
    });
}

// The step is added once per tick and its sign must lead to the target. From 0 to 100 in steps of
// 30 the fade passes 30, 60 and 90 and ends at 100 on the fourth tick. A step of 0 starts no fade,
// and the callback is then not called.
void Seq_FadeMaster(int32_t target, int32_t step, SeqFadeCallback callback)
{
    Locked([&](SoundEngine* e) {
        e->masterFadeTarget = target;
        e->masterFadeDone = callback;
        e->masterFadeStep = step;
    });
}

void Seq_FadeMusic(int32_t target, int32_t step, SeqFadeCallback callback)
{
    Locked([&](SoundEngine* e) {
        e->musicFadeTarget = target;
        e->musicFadeDone = callback;
        e->musicFadeStep = step;
    });
}

void Seq_SetMusicMaster(int32_t volume)
{
    Locked([&](SoundEngine* e) {
        e->musicMaster = volume;
        ReapplyAll(e);
    });
}

void Seq_SetEffectsMaster(int32_t volume)
{
    // Sounding effects keep their volume; the new master counts when an effect starts or has its
    // parameters set.
    Locked([&](SoundEngine* e) { e->effectsMaster = volume & 0xFF; });
}

void Seq_SetMute(int32_t on)
{
    // While held, Seq_Tick leaves out voices, music and commands, so commands pile up in the ring.
    // Fades and the tick counter go on, and voices already sounding are not silenced.
    if (SoundEngine* e = Engine()) {
        if (on)
            e->flags |= SEQ_FLAG_HOLD;
        else
            e->flags &= ~SEQ_FLAG_HOLD;
    }
}

void Seq_ClearPauseFlags()
{
    // Lifts the pause without giving the voices their pitches back, which is the difference from
    // Seq_ResumeVoices.
    if (SoundEngine* e = Engine())
        e->flags &= ~(SEQ_FLAG_SEQUENCES_PAUSED | SEQ_FLAG_VOICES_PAUSED);
}

void Seq_WaitSpuIdle()
{
    if (Seq_WaitTransfer())
        Spu_ClearReverbArea(SEQ_REVERB_MODE);
}

SeqEventCallback Seq_SetEventCallback(SeqEventCallback callback, int32_t userData)
{
    SeqEventCallback previous = nullptr;
    Locked([&](SoundEngine* e) {
        previous = e->eventCallback;
        e->eventCallback = callback;
        e->eventUserData = userData;
    });
    return previous;
}

void Seq_SetMusicVariable(int32_t index, int32_t value)
{
    Locked([&](SoundEngine* e) {
        if (index >= 0)
            SetVariable(e, static_cast<uint32_t>(index), static_cast<uint8_t>(value));
    });
}

void Seq_PauseVoices()
{
    Locked([](SoundEngine* e) {
        // A second pause must do nothing: it would save the zero pitches of the first and lose the
        // real ones.
        if (e->flags.load() & SEQ_FLAG_VOICES_PAUSED)
            return;
        e->flags |= SEQ_FLAG_SEQUENCES_PAUSED | SEQ_FLAG_VOICES_PAUSED;
        for (SeqVoice& v : e->voices) {
            // Marks the voices present at the pause. Commands still run while paused, so an effect
            // may take one of these voices; allocation sets the flag again, and Seq_ResumeVoices
            // then leaves that voice its new pitch.
            v.flags &= static_cast<uint16_t>(~SEQ_VOICE_NEW);
            Spu_GetVoicePitch(v.voice, &e->pausedPitches[v.voice]);
            Spu_SetVoicePitch(v.voice, 0);
        }
    });
}

void Seq_ResumeVoices()
{
    Seq_ResetSpu();
    Locked([](SoundEngine* e) {
        if (!(e->flags.load() & SEQ_FLAG_VOICES_PAUSED))
            return;
        e->flags &= ~(SEQ_FLAG_SEQUENCES_PAUSED | SEQ_FLAG_VOICES_PAUSED);
        for (SeqVoice& v : e->voices)
            if (!(v.flags & SEQ_VOICE_NEW))
                Spu_SetVoicePitch(v.voice, static_cast<uint16_t>(e->pausedPitches[v.voice]));
    });
}

int32_t Seq_LoadSequence(int32_t bank, int32_t sequence, int32_t slot)
{
    int32_t result = SEQ_OK;
    // The error covers only a bank that is not loaded or a sequence number it does not have. With
    // no engine, or a slot out of range, nothing is loaded and the result is still SEQ_OK.
    Locked([&](SoundEngine* e) {
        const SeqMusicBank* b = LoadedBank(e, bank);
        if (!b || sequence < 0 || static_cast<uint32_t>(sequence) >= b->sequenceCount) {
            result = SEQ_ERR_NOT_LOADED;
            return;
        }
        if (SeqSlot* s = SlotAt(e, slot))
            LoadSequence(e, *s, bank, static_cast<uint32_t>(sequence));
    });
    return result;
}

void Seq_PlaySlot(int32_t slot)
{
    Locked([&](SoundEngine* e) {
        if (SeqSlot* s = SlotAt(e, slot))
            PlaySlot(e, *s);
    });
}

void Seq_RestartSlot(int32_t slot)
{
    Locked([&](SoundEngine* e) {
        if (SeqSlot* s = SlotAt(e, slot))
            RestartSlot(e, *s);
    });
}

void Seq_StopSlot(int32_t slot)
{
    Locked([&](SoundEngine* e) {
        if (SeqSlot* s = SlotAt(e, slot))
            StopSlot(e, *s);
    });
}

void Seq_StopAllSlots()
{
    Locked([](SoundEngine* e) {
        for (int i = 0; i < e->slotCount; ++i) {
            SeqSlot& s = e->slots[i];
            if (s.flags & SEQ_SLOT_PLAYING) {
                ResetSlot(e, s);
                SilenceOwners(e, s.tag, 0xF0);
            }
            // All slots are emptied, not just stopped, so each needs a new load before it can
            // play.
            s.sequenceNumber = 255;
            s.sequence = nullptr;
        }
    });
}

void Seq_PauseSlot(int32_t slot)
{
    Locked([&](SoundEngine* e) {
        if (SeqSlot* s = SlotAt(e, slot)) {
            // The playing flag and the track positions stay, so unpausing goes on from the same
            // place. The notes cut here do not return; music is heard again from the next note
            // events.
            s->paused |= 1;
            SilenceOwners(e, s->tag, 0xF0);
        }
    });
}

void Seq_UnpauseSlot(int32_t slot)
{
    Locked([&](SoundEngine* e) {
        if (SeqSlot* s = SlotAt(e, slot))
            s->paused &= static_cast<uint8_t>(~1);
    });
}

uint16_t Seq_SlotFlags(int32_t slot)
{
    SeqSlot* s = SlotAt(Engine(), slot);
    return s ? s->flags.load() : 0;
}

int32_t Seq_PlaySound(int32_t soundId, int32_t volume, int32_t pan, int32_t pitchOffset)
{
    int32_t handle = 0;
    Locked([&](SoundEngine* e) {
        // The serial skips 0 when it wraps, so a handle is never 0 and 0 can mean that there is no
        // engine. Serial 0x0012 and sound 5 make 0x00120005. A handle is no promise of sound: the
        // command may still be dropped by a full ring or for want of a voice.
        e->serial = e->serial == 0xFFFF ? 1 : e->serial + 1;
        handle =
            static_cast<int32_t>(static_cast<uint32_t>(e->serial) << 16 | (static_cast<uint32_t>(soundId) & 0xFFFF));
    });
    if (handle)
        Seq_PutCommand(SEQ_CMD_PLAY, volume, pan, handle, pitchOffset);
    return handle;
}

void Seq_SetSoundParams(int32_t handle, int32_t volume, int32_t pan, int32_t pitchOffset)
{
    Seq_PutCommand(SEQ_CMD_SET_VOLUME_PAN_PITCH, volume, pan, handle, pitchOffset);
}

void Seq_StopSound(int32_t handle)
{
    Seq_PutCommand(SEQ_CMD_STOP, 0, 0, handle, 0);
}

void Seq_StopAllSounds()
{
    Seq_PutCommand(SEQ_CMD_STOP_ALL, 0, 0, 0, 0);
}

void Seq_PutCommand(int32_t command, int32_t volume, int32_t pan, int32_t handle, int32_t pitchOffset)
{
    Locked([&](SoundEngine* e) {
        // One entry is never used. A command that finds SEQ_COMMAND_RING - 2 waiting is turned
        // into the stop below, and later ones are dropped until the tick empties the ring.
        if (e->ringCount > SEQ_COMMAND_RING - 2)
            return;
        SoundCommand& c = e->ring[e->ringWrite];
        // The last free entry always stops all effects, so that a flood of commands ends quiet.
        c.command = static_cast<uint8_t>(e->ringCount == SEQ_COMMAND_RING - 2 ? SEQ_CMD_STOP_ALL : command);
        c.volume = static_cast<uint8_t>(volume);
        c.pan = static_cast<uint8_t>(pan);
        c.handle = handle;
        c.pitchOffset = static_cast<int16_t>(pitchOffset);
        e->ringWrite = (e->ringWrite + 1) % SEQ_COMMAND_RING;
        ++e->ringCount;
    });
}

int32_t Seq_IsHandleSounding(int32_t handle)
{
    const SoundEngine* e = Engine();
    if (!e)
        return 0;
    // Looks at the voices alone and takes no lock. A sound just requested reads as silent until a
    // tick has run its command; Seq_IsHandleActive counts it already.
    for (int n = 0; n < SEQ_VOICES; ++n)
        if (e->voices[n].owner.load() == SEQ_OWNER_EFFECT && e->voices[n].handle.load() == handle && IsOn(e, n))
            return 1;
    return 0;
}

namespace {
// A sound is active when its play command still waits in the ring or a voice carries it. The mask
// decides what is compared: the whole handle for one playing, or the low 16 bits for any playing
// of that sound. The lock keeps a command from moving from ring to voice between the two searches.
int32_t IsActive(int32_t key, uint32_t mask)
{
    int32_t active = 0;
    Locked([&](SoundEngine* e) {
        const uint32_t want = static_cast<uint32_t>(key) & mask;
        for (int i = 0, r = e->ringRead; i < e->ringCount; ++i, r = (r + 1) % SEQ_COMMAND_RING)
            if (e->ring[r].command == SEQ_CMD_PLAY && (static_cast<uint32_t>(e->ring[r].handle) & mask) == want)
                active = 1;
        for (int n = 0; n < SEQ_VOICES && !active; ++n)
            if (e->voices[n].owner.load() == SEQ_OWNER_EFFECT &&
                (static_cast<uint32_t>(e->voices[n].handle.load()) & mask) == want && IsOn(e, n))
                active = 1;
    });
    return active;
}
} // namespace

int32_t Seq_IsHandleActive(int32_t handle)
{
    return IsActive(handle, 0xFFFFFFFF);
}

int32_t Seq_IsSoundIdActive(int32_t soundId)
{
    return IsActive(soundId, 0xFFFF);
}

int32_t Seq_TickCallback()
{
    Seq_Tick();
    return 0;
}

void Seq_Tick()
{
    SoundEngine* e = Engine();
    if (!e)
        return;
    if (!(e->flags.load() & SEQ_FLAG_HOLD)) {
        uint8_t states[SPU_VOICES];
        // Fresh states come first, because voice allocation and IsOn rely on them for the rest of
        // the tick.
        Spu_GetVoiceStates(states);
        for (int n = 0; n < SEQ_VOICES; ++n) {
            e->voiceStates[n].store(states[n], std::memory_order_relaxed);
            const uint32_t bit = 1u << n;
            // A key-off stays requested, and is sent again each tick, until the processor reports
            // the voice releasing or off.
            if (states[n] == SEQ_VOICE_ENDED)
                e->keyOffMask |= bit;
            else if ((e->keyOffMask & bit) && (states[n] == SEQ_VOICE_OFF || states[n] == SEQ_VOICE_RELEASING))
                e->keyOffMask &= ~bit;
        }
        if (!(e->flags.load() & SEQ_FLAG_SEQUENCES_PAUSED))
            for (int i = 0; i < e->slotCount; ++i) {
                SeqSlot& s = e->slots[i];
                if ((s.flags & SEQ_SLOT_PLAYING) && !(s.paused & 1))
                    AdvanceSlot(e, s);
            }
        // Commands run after the music, so when voices are scarce an effect can take one from a
        // note of equal priority started in the same tick.
        while (e->ringCount != 0) {
            RunCommand(e, e->ring[e->ringRead]);
            --e->ringCount;
            e->ringRead = (e->ringRead + 1) % SEQ_COMMAND_RING;
        }
        // A voice released and then reused within the tick is in both masks. The new start wins,
        // or the pending key-off would cut it.
        e->keyOffMask &= ~e->keyOnMask;
        if (e->keyOffMask)
            Spu_KeyOnOff(0, e->keyOffMask);
        Spu_SetReverbVoices(1, e->reverbMask);
        Spu_SetReverbVoices(0, ~e->reverbMask & 0xFFFFFF);
        if (e->keyOnMask) {
            // Sent last, after reverb and key-offs, and cleared at once so that each start is
            // keyed on a single time.
            Spu_KeyOnOff(1, e->keyOnMask);
            e->keyOnMask = 0;
        }
    }
    // Outside the hold check, so fades still run and can finish while the engine is held.
    RunFades(e);
    ++e->tickCounter;
}
