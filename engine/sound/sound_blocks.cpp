// The sound blocks (0xBE 0xEF) that objects and areas carry, run once a frame over the 16
// game-side sound slots: periodic ambient sounds, loops that scripts switch, sounds triggered
// by the owner's flags, with their volume and pitch ramps.
#include "engine/sound/sound.h"

#include "common/byte_order.h"

#include "engine/core/game_tracker.h"
#include "engine/core/random.h"
#include "engine/sound/seq_engine.h"

#include <array>

namespace {

// Parses sound blocks into bounded entries and runs a small state machine for each. The owner
// keeps three bytes of state per entry; the slots, shared by all owners, hold the handle and the
// ramps of a playing sound. Each frame Sound_RunObjectBlock reads the block anew and hands every
// entry to the runner for its type, which starts, refreshes or stops the sound. The start, stop
// and ramp calls change only the state and slot, and a later run acts on them. An entry must have
// been run once before its slot byte means anything.
constexpr uint8_t SOUND_BLOCK_MAGIC0 = 0xBE, SOUND_BLOCK_MAGIC1 = 0xEF;
constexpr uint32_t SOUND_BLOCK_HEAD = 4;
// A periodic entry has four more bytes after this head, for its play and pause times.
constexpr uint32_t SOUND_ENTRY_HEAD = 14;
constexpr uint8_t SOUND_NO_SLOT = 255;

enum SoundEntryType : uint8_t { SOUND_PERIODIC = 0, SOUND_LOOP = 1 };

// An entry as stored, its reads bounded by the block.
struct Entry {
    // Points into the owner's block, as ids does, so an Entry is good only while that data stays
    // in place.
    const uint8_t* p;
    uint8_t type, idCount, conditions;
    uint16_t maxDistance;
    int16_t pitch;
    uint16_t pitchSpread;
    uint8_t volume, volumeSpread, delay, delaySpread;
    uint8_t play, playSpread, pause, pauseSpread; // periodic entries
    const uint8_t* ids;
    uint32_t size;
};

// A slot belongs to the one entry state that holds its index; inUse alone decides whether
// StartSound may take it.
std::array<SoundSlot, SOUND_SLOTS> s_slots;

// The entry's sound ids, 16 bits each.
std::span<const uint8_t> Ids(const Entry& e)
{
    return {e.ids, 2 * size_t(e.idCount)};
}

// The entries of a block, each inside it; count 0 when the data is not a sound block.
struct Block {
    // The count in the block is one byte, so 255 rows hold any block.
    std::array<Entry, 255> entries;
    int count = 0;
};

bool ReadBlock(const uint8_t* block, uint32_t size, Block* out)
{
    if (!block || size < SOUND_BLOCK_HEAD || block[0] != SOUND_BLOCK_MAGIC0 || block[1] != SOUND_BLOCK_MAGIC1)
        return false;
    out->count = 0;
    uint32_t at = SOUND_BLOCK_HEAD;
    for (int i = 0; i < block[2]; ++i) {
        // The subtraction can't wrap: at grows only by entry sizes already checked against what
        // remains.
        if (size - at < SOUND_ENTRY_HEAD)
            return false;
        const uint8_t* p = block + at;
        const std::span<const uint8_t> fields(p, SOUND_ENTRY_HEAD);
        Entry& e = out->entries[i];
        e = {p,
             p[0],
             p[1],
             p[3],
             ByteOrder_ReadLe16(fields, 4).value_or(0),
             static_cast<int16_t>(ByteOrder_ReadLe16(fields, 6).value_or(0)),
             ByteOrder_ReadLe16(fields, 8).value_or(0),
             p[10],
             p[11],
             p[12],
             p[13],
             0,
             0,
             0,
             0,
             nullptr,
             0};
        const uint32_t head = e.type == SOUND_PERIODIC ? SOUND_ENTRY_HEAD + 4 : SOUND_ENTRY_HEAD;
        // A periodic entry with 3 ids takes 14 + 4 + 6 = 24 bytes; a loop with 3 ids takes 20.
        e.size = head + 2u * e.idCount;
        if (size - at < e.size)
            return false;
        if (e.type == SOUND_PERIODIC) {
            e.play = p[14];
            e.playSpread = p[15];
            e.pause = p[16];
            e.pauseSpread = p[17];
        }
        e.ids = p + head;
        at += e.size;
        out->count = i + 1;
    }
    return true;
}

int32_t Spread(int32_t value, int32_t spread)
{
    // With a non-negative random number, value 60 and spread 10 give 70 minus 0 to 19, so 51 to
    // 70. A spread of 0 must skip the remainder, which would divide by zero.
    return spread ? value + spread - Random_Next() % (2 * spread) : value;
}

uint8_t State(const SoundEntryState& s)
{
    return s.state & 0x0F;
}

void SetState(SoundEntryState& s, uint8_t state)
{
    // The high bits stay, so a change of state doesn't disturb the refresh toggle.
    s.state = static_cast<uint8_t>((s.state & ~0x0F) | state);
}

// Flips the toggle; true on every second frame.
bool Toggle(SoundEntryState& s)
{
    s.state ^= SOUND_ENTRY_TOGGLE;
    return s.state & SOUND_ENTRY_TOGGLE;
}

SoundSlot* SlotOf(const SoundEntryState& s)
{
    // The no-slot value 255 fails this test too, so callers need only check for null.
    return s.slot < SOUND_SLOTS ? &s_slots[s.slot] : nullptr;
}

// Gives the slot back without silencing it; a sound that should end has to be stopped first, as
// StopAndFree does.
void FreeSlot(SoundEntryState& s)
{
    if (SoundSlot* slot = SlotOf(s))
        slot->inUse = 0;
    s.slot = SOUND_NO_SLOT;
}

void StopAndFree(SoundEntryState& s)
{
    if (SoundSlot* slot = SlotOf(s))
        Seq_StopSound(slot->handle);
    FreeSlot(s);
}

// What one run of a block knows about its owner and the world, the same for all its entries.
struct Context {
    SoundPosition position;
    int32_t planeBound, planeFlag, blocking, enabling;
    int32_t plane;
    uint8_t phaseBit;
};

// The low four bits list the day phases allowed, and none set means any phase. 0x10 needs a plane
// other than 0, 0x20 needs plane 0, 0x40 fails while blocking, and 0x80 needs enabling. So 0x12
// plays only in the phase of bit 2 and off plane 0.
bool Conditions(const Entry& e, const Context& c)
{
    const uint8_t times = e.conditions & 0x0F;
    return (!times || (times & c.phaseBit)) && !((e.conditions & 0x10) && c.plane == 0) &&
           !((e.conditions & 0x20) && c.plane != 0) && !((e.conditions & 0x40) && c.blocking) &&
           (!(e.conditions & 0x80) || c.enabling);
}

// Only periodic entries ask this; an owner not bound to a plane passes everywhere.
bool PlaneTest(const Context& c)
{
    return !c.planeBound || (c.planeFlag ? c.plane != 0 : c.plane == 0);
}

void SetRamp(SoundRamp& r, int32_t value)
{
    r = {static_cast<int16_t>(value), 0, 0, 0, 1, 0, 0};
}

void StepRamp(SoundRamp& r)
{
    if (r.stepsLeft <= 0)
        return;
    r.value = static_cast<int16_t>(r.value + r.step);
    r.error = static_cast<int16_t>(r.error + r.remainder);
    // The error gathers the remainder of the division and adds one unit when it fills a step, so
    // the ramp ends exactly on its target. A delta of -10 over 4 frames moves -2, -3, -2, -3.
    if (r.error >= r.totalSteps) {
        r.value = static_cast<int16_t>(r.value + r.sign);
        r.error = static_cast<int16_t>(r.error - r.totalSteps);
    }
    --r.stepsLeft;
}

void StartRamp(SoundRamp& r, int32_t delta, int32_t frames)
{
    // No frames means a jump to the new value, which also ends a ramp under way.
    if (frames == 0) {
        r.value = static_cast<int16_t>(r.value + delta);
        r.stepsLeft = 0;
        return;
    }
    // A negative frame count works as its positive one.
    const int32_t n = frames < 0 ? -frames : frames;
    r.totalSteps = static_cast<int16_t>(n);
    r.stepsLeft = static_cast<int16_t>(n);
    r.step = static_cast<int16_t>(delta / n);
    r.remainder = static_cast<int16_t>(delta % n < 0 ? -(delta % n) : delta % n);
    r.sign = static_cast<int16_t>(delta < 0 ? -1 : 1);
    r.error = 0;
}

// Takes the first free slot, draws volume, pitch and id, and plays. With no free slot, no ids or
// no handle it returns false and leaves the entry state untouched, so the runners try again on a
// later frame.
bool StartSound(const Entry& e, SoundEntryState& s, const Context& c)
{
    int index = -1;
    for (int i = 0; i < SOUND_SLOTS && index < 0; ++i)
        if (!s_slots[i].inUse)
            index = i;
    if (index < 0 || e.idCount == 0)
        return false;
    SoundSlot& slot = s_slots[index];
    slot.inUse = 255;
    SetRamp(slot.volume, Spread(e.volume, e.volumeSpread));
    SetRamp(slot.pitch, Spread(e.pitch, e.pitchSpread));
    const uint16_t id = ByteOrder_ReadLe16(Ids(e), 2 * size_t(Random_Next() % e.idCount)).value_or(0);
    slot.handle = Sound_PlayAt(c.position, id, slot.pitch.value, slot.volume.value, e.maxDistance);
    if (!slot.handle) {
        // The slot was claimed before the play call, so a refused sound has to hand it back.
        slot.inUse = 0;
        return false;
    }
    s.slot = static_cast<uint8_t>(index);
    return true;
}

// The refresh of every second frame; false when the sound went out of range (it is stopped).
bool Refresh(const Entry& e, SoundEntryState& s, const Context& c)
{
    SoundSlot* slot = SlotOf(s);
    // The toggle flips before the slot is looked at, and a skipped frame counts as success. On
    // failure the sound is stopped but the slot stays taken, and the caller frees it.
    if (!Toggle(s) || !slot)
        return true;
    if (Sound_UpdateAt(c.position, slot->handle, slot->pitch.value, slot->volume.value, e.maxDistance))
        return true;
    Seq_StopSound(slot->handle);
    return false;
}

// Enters the pause, state 3. It doesn't stop the sound, so callers come here with one that has
// ended or was just stopped.
void ResetPeriodic(const Entry& e, SoundEntryState& s)
{
    FreeSlot(s);
    SetState(s, 3);
    s.countdown = static_cast<uint8_t>(Spread(e.pause, e.pauseSpread));
}

// State 1 waits out the first delay, 2 plays and 3 pauses; states 1 and 3 differ only in how their
// countdown was set.
void RunPeriodic(const Entry& e, SoundEntryState& s, const Context& c)
{
    switch (State(s)) {
    case 1:
    case 3:
        // The wait stands still while the conditions fail, rather than running out unheard.
        if (!PlaneTest(c) || !Conditions(e, c))
            return;
        if (s.countdown > 0)
            --s.countdown;
        // A failed start leaves the countdown at 0, so the next allowed frame tries again.
        if (s.countdown == 0 && StartSound(e, s, c)) {
            SetState(s, 2);
            s.countdown = static_cast<uint8_t>(Spread(e.play, e.playSpread));
        }
        return;
    case 2: {
        SoundSlot* slot = SlotOf(s);
        if (!slot || !Seq_IsHandleActive(slot->handle))
            return ResetPeriodic(e, s);
        // Play time counts only on frames where the voice sounds.
        if (!Seq_IsHandleSounding(slot->handle))
            return;
        if (!PlaneTest(c) || !Conditions(e, c)) {
            Seq_StopSound(slot->handle);
            return ResetPeriodic(e, s);
        }
        if (s.countdown > 0)
            --s.countdown;
        if (s.countdown == 0) {
            // Without a pause the sound is never cut by time; each play period just draws a new
            // volume and pitch, which the next refresh sends.
            if (e.pause != 0) {
                Seq_StopSound(slot->handle);
                return ResetPeriodic(e, s);
            }
            if (e.volumeSpread)
                slot->volume.value = static_cast<int16_t>(Spread(e.volume, e.volumeSpread));
            if (e.pitchSpread)
                slot->pitch.value = static_cast<int16_t>(Spread(e.pitch, e.pitchSpread));
            s.countdown = static_cast<uint8_t>(Spread(e.play, e.playSpread));
        }
        if (!Refresh(e, s, c))
            ResetPeriodic(e, s);
        return;
    }
    default:
        s.slot = SOUND_NO_SLOT; // a fresh owner's slot byte names no slot of its own
        SetState(s, 1);
        s.countdown = static_cast<uint8_t>(Spread(e.delay, e.delaySpread));
        return;
    }
}

// State 1 is off and 2 is on, switched by Sound_EntryStart and Sound_EntryStop. While on, a loop
// that lost its slot to range or conditions starts again by itself.
void RunLoop(const Entry& e, SoundEntryState& s, const Context& c)
{
    switch (State(s)) {
    case 1:
        return;
    case 2: {
        SoundSlot* slot = SlotOf(s);
        if (!slot) {
            if (Conditions(e, c))
                StartSound(e, s, c);
            return;
        }
        // A sound that ended on its own turns the loop off, unlike one out of range, which stays
        // in state 2.
        if (!Seq_IsHandleActive(slot->handle)) {
            FreeSlot(s);
            SetState(s, 1);
            return;
        }
        if (!Seq_IsHandleSounding(slot->handle))
            return;
        // Ramps move every sounding frame, though Refresh passes the values on only every second
        // one.
        StepRamp(slot->volume);
        StepRamp(slot->pitch);
        if (!Refresh(e, s, c)) {
            FreeSlot(s);
            return;
        }
        if (!Conditions(e, c))
            StopAndFree(s);
        return;
    }
    default:
        s.slot = SOUND_NO_SLOT;
        SetState(s, 1);
        return;
    }
}

void RunTriggered(const Entry& e, SoundEntryState& s, const Context& c, uint32_t* flags)
{
    // Types 2, 3 and 4 watch the bits 0x1000, 0x2000 and 0x4000.
    const uint32_t bit = 0x1000u << (e.type - 2);
    switch (State(s)) {
    case 2:
        if (s.countdown > 0)
            --s.countdown;
        if (s.countdown == 0)
            SetState(s, 3);
        return;
    case 3: {
        SoundSlot* slot = SlotOf(s);
        if (!slot) {
            StartSound(e, s, c);
            return;
        }
        if (!Seq_IsHandleActive(slot->handle)) {
            FreeSlot(s);
            SetState(s, 1);
            *flags &= ~bit;
            return;
        }
        // Out of range keeps state 3, so the sound is tried again until it has played out, and the
        // flag stays set until then.
        if (!Refresh(e, s, c))
            FreeSlot(s);
        return;
    }
    default:
        // Any state but 1 is a fresh owner's (an instance starts all zero): its slot byte
        // names no slot of its own, and a set bit (a death sound) still plays at once.
        if (State(s) != 1) {
            s.slot = SOUND_NO_SLOT;
            SetState(s, 1);
        }
        if (!(*flags & bit))
            return;
        // Conditions count only at the moment of the trigger. When they fail the request is
        // dropped, not kept for later.
        if (!Conditions(e, c)) {
            *flags &= ~bit;
            return;
        }
        s.countdown = static_cast<uint8_t>(Spread(e.delay, e.delaySpread));
        // The start comes a frame after state 3 is set: a delay of 0 plays on the next run, a
        // delay of 2 on the third.
        SetState(s, s.countdown == 0 ? 3 : 2);
        return;
    }
}

// The bits match the low four of an entry's conditions; a phase not listed counts as 2.
uint8_t PhaseBit(int32_t phase)
{
    switch (phase) {
    case 600:
        return 1;
    case 1800:
        return 4;
    case 1900:
        return 8;
    default:
        return 2;
    }
}

} // namespace

SoundSlot* Sound_Slot(int32_t index)
{
    return index >= 0 && index < SOUND_SLOTS ? &s_slots[index] : nullptr;
}

void Sound_RunObjectBlock(const uint8_t* block, uint32_t blockSize, SoundEntryState* states, SoundPosition position,
                          int32_t planeBound, int32_t planeFlag, int32_t blocking, int32_t enabling,
                          uint32_t* triggerFlags)
{
    const GameTracker* t = Game_GetTracker();
    // Static keeps the large table off the stack. Each call overwrites it, so this must not run on
    // two threads at once.
    static Block entries;
    if (t->gameMode == SOUND_PAUSE_MODE || !states || !ReadBlock(block, blockSize, &entries))
        return;
    const Context c = {position, planeBound, planeFlag, blocking, enabling, t->plane, PhaseBit(t->dayPhase)};
    // An owner without flags gets this zero word, so its triggered entries never fire.
    uint32_t noFlags = 0;
    for (int i = 0; i < entries.count; ++i) {
        const Entry& e = entries.entries[i];
        if (e.type == SOUND_PERIODIC)
            RunPeriodic(e, states[i], c);
        else if (e.type == SOUND_LOOP)
            RunLoop(e, states[i], c);
        else if (e.type <= 4)
            RunTriggered(e, states[i], c, triggerFlags ? triggerFlags : &noFlags);
    }
}

void Sound_StopObjectSounds(const uint8_t* block, uint32_t blockSize, SoundEntryState* states)
{
    static Block entries;
    if (!states || !ReadBlock(block, blockSize, &entries))
        return;
    for (int i = 0; i < entries.count; ++i) {
        // State 0 was never run (an instance starts all zero): its slot byte is not its own.
        const bool owned = State(states[i]) != 0;
        // Periodic sounds and loops are cut here, while triggered ones only give up their slot and
        // play on.
        if (owned && entries.entries[i].type <= SOUND_LOOP)
            StopAndFree(states[i]);
        else if (owned)
            FreeSlot(states[i]);
        states[i].slot = SOUND_NO_SLOT;
        states[i].state = 0;
    }
}

// Gives 1 when the banks of all the entry's sounds have a positive state, 0 when one of them is at
// 0, and -1 for a bad block, a bad index or a negative bank state.
int32_t Sound_CheckObjectBlock(const uint8_t* block, uint32_t blockSize, int32_t entry)
{
    static Block entries;
    if (!ReadBlock(block, blockSize, &entries) || entry < 0 || entry >= entries.count)
        return -1;
    const Entry& e = entries.entries[entry];
    int32_t result = 1;
    for (int i = 0; i < e.idCount; ++i) {
        const int32_t state = Seq_BankState(ByteOrder_ReadLe16(Ids(e), 2 * size_t(i)).value_or(0));
        if (state < 0)
            return -1;
        if (state == 0)
            result = 0;
    }
    return result;
}

int32_t Sound_BlockEntryCount(const uint8_t* block, uint32_t blockSize)
{
    static Block entries;
    return ReadBlock(block, blockSize, &entries) ? entries.count : -1;
}

void Sound_EntryStart(SoundEntryState* state)
{
    // Only an entry in state 1 can start; one that has never been run ignores the call.
    if (state && State(*state) == 1)
        SetState(*state, 2);
}

void Sound_EntryStop(SoundEntryState* state)
{
    if (!state)
        return;
    if (state->slot == SOUND_NO_SLOT) {
        SetState(*state, 1);
        return;
    }
    StopAndFree(*state);
    SetState(*state, 1);
}

void Sound_RampVolume(SoundEntryState* state, int32_t delta, int32_t frames)
{
    SoundSlot* slot = state ? SlotOf(*state) : nullptr;
    if (!slot)
        return;
    const int32_t target = slot->volume.value + delta;
    // The change is cut so that the ramp ends within 0-127: from 100, a delta of 50 becomes 27.
    delta = (target < 0 ? 0 : target > 127 ? 127 : target) - slot->volume.value;
    StartRamp(slot->volume, delta, frames);
}

void Sound_RampPitch(SoundEntryState* state, int32_t delta, int32_t frames)
{
    // Pitch has no limits here, unlike volume.
    if (SoundSlot* slot = state ? SlotOf(*state) : nullptr)
        StartRamp(slot->pitch, delta, frames);
}
