// Sound RAM of the effects: the cache of sounds, the sample references, the block allocator
// over the effects heap and its stepwise compaction through the bounce buffer.
#include "engine/sound/seq_local.h"
#include "engine/core/engine_log.h"

#include "platform/api/spu.h"

#include <cstring>

namespace {

// Keeps effect samples in one heap of sound RAM, measured in units of 8 bytes. A sound id leads to
// a cache entry with its tone, the entry's sample id to a counted reference, and the reference to
// a block, so several sounds can share one sample. The blocks form a list in address order, split
// on allocation and joined on release. SeqRam_Init must run before the rest. Compaction advances
// one state per call and changes the same tables, so addresses have to be looked up afresh through
// SeqRam_FindSound.
bool InUse(const SeqBlock& b)
{
    return b.flags & SEQ_BLOCK_IN_USE;
}

// An entry in use belongs to the list, whether free or allocated; a spare entry has neither flag,
// so both tests are needed.
bool IsFree(const SeqBlock& b)
{
    return InUse(b) && !(b.flags & SEQ_BLOCK_ALLOCATED);
}

// The end mark is tested as a bit mask, so a block index must not share bits with it.
bool HasNext(const SeqBlock& b)
{
    return !(b.next & SEQ_BLOCK_NONE);
}

// Takes the follower into the block (the follower's entry becomes spare).
void MergeNext(SoundEngine* e, int index)
{
    // Only the follower is checked here; the caller guarantees that the block itself is free.
    SeqBlock& b = e->blocks[index];
    if (!HasNext(b) || !IsFree(e->blocks[b.next]))
        return;
    SeqBlock& n = e->blocks[b.next];
    b.size = static_cast<uint16_t>(b.size + n.size);
    b.next = n.next;
    if (HasNext(b))
        e->blocks[b.next].previous = static_cast<uint8_t>(index);
    n.flags = 0;
}

int SpareEntry(SoundEngine* e)
{
    // The search wraps around the table from a moving start, which advances only when an entry is
    // found.
    for (int i = 0; i < SEQ_BLOCKS; ++i) {
        const int at = (e->blockSearch + i) % SEQ_BLOCKS;
        if (!InUse(e->blocks[at])) {
            e->blockSearch = (e->blockSearch + SEQ_SEARCH_STEP) % SEQ_BLOCKS;
            return at;
        }
    }
    return -1;
}

// For sizes in whole units of 8 this rounds up to 64: 72 gives 1 * 64 + 64 = 128, while 64 gives
// (1 - 1) * 64 + 64 = 64. For 0 the unsigned subtraction wraps and the result is 0 again.
uint32_t RoundedRequest(uint32_t size)
{
    return (size / 64 - ((size & 0x38) == 0 ? 1 : 0)) * 64 + 64;
}

} // namespace

void SeqRam_Init(SoundEngine* e)
{
    e->soundIds.fill(SEQ_SOUND_NONE);
    e->sampleIds.fill(SEQ_SOUND_NONE);
    for (SeqBlock& b : e->blocks)
        b = {};
    e->blocks[0] = {SEQ_BLOCK_IN_USE, SEQ_HEAP_START / 8, SEQ_HEAP_SIZE / 8, SEQ_BLOCK_NONE, SEQ_BLOCK_NONE};
    // Entry 0 stays the head: splits add entries behind a block, merges keep the earlier entry,
    // and compaction swaps contents rather than links.
    e->blockHead = 0;
    e->blockSearch = 0;
    e->cacheSearch = 0;
    e->refSearch = 0;
    e->compactState = SEQ_COMPACT_IDLE;
}

// Best fit over the free blocks, the earliest winning a tie. Returns the block index, or -1 if no
// block fits or the split finds no spare entry.
int32_t SeqRam_AllocBlock(SoundEngine* e, uint16_t sampleId, uint32_t size)
{
    const uint32_t want = RoundedRequest(size);
    int best = -1;
    int at = e->blockHead;
    // The walk count ends the loop even if the links should form a ring.
    for (int walked = 0; walked < SEQ_BLOCKS && at >= 0; ++walked) {
        const SeqBlock& b = e->blocks[at];
        if (IsFree(b) && b.size * 8u >= want && (best < 0 || b.size < e->blocks[best].size))
            best = at;
        at = HasNext(b) ? b.next : -1;
    }
    if (best < 0)
        return -1;
    SeqBlock& b = e->blocks[best];
    // The rounded size only selects the block; the cut is made in units of 8. A request of 72
    // bytes needs a free block of at least 128 but takes 9 units, leaving 7 of 16 as the rest.
    const uint32_t units = (size + 7) / 8;
    if (b.size > units) {
        const uint16_t rest = static_cast<uint16_t>(b.size - units);
        // A free follower grows downwards over the rest, which saves a list entry.
        if (HasNext(b) && IsFree(e->blocks[b.next])) {
            SeqBlock& n = e->blocks[b.next];
            n.address = static_cast<uint16_t>(n.address - rest);
            n.size = static_cast<uint16_t>(n.size + rest);
        } else {
            const int spare = SpareEntry(e);
            if (spare < 0)
                return -1;
            SeqBlock& n = e->blocks[spare];
            n = {SEQ_BLOCK_IN_USE, static_cast<uint16_t>(b.address + units), rest, static_cast<uint8_t>(best), b.next};
            if (HasNext(b))
                e->blocks[b.next].previous = static_cast<uint8_t>(spare);
            b.next = static_cast<uint8_t>(spare);
        }
        // Shrunk only after the rest has an owner, so a failed split leaves the free block as it
        // was.
        b.size = static_cast<uint16_t>(units);
    }
    b.flags = static_cast<uint16_t>(SEQ_BLOCK_IN_USE | SEQ_BLOCK_ALLOCATED | (sampleId & SEQ_BLOCK_SAMPLE_MASK));
    return best;
}

void SeqRam_FreeBlock(SoundEngine* e, int32_t index)
{
    if (index < 0 || index >= SEQ_BLOCKS)
        return;
    SeqBlock& b = e->blocks[index];
    b.flags = SEQ_BLOCK_IN_USE;
    // The follower is merged first, so the previous block then takes in the joined piece: free 10,
    // released 20 and free 30 become 50, then 60 in the previous entry.
    MergeNext(e, index);
    if (b.previous != SEQ_BLOCK_NONE && IsFree(e->blocks[b.previous]))
        MergeNext(e, b.previous);
}

// True means that a new block was reserved and the caller has to fill it at the returned address.
// False covers rejected ids, a sound or sample already present, and lack of room; only in the last
// case is the sound marked failed and the full flag set.
bool SeqRam_PlaceSample(SoundEngine* e, uint16_t soundId, uint16_t sampleId, const SeqTone& tone, uint32_t size,
                        uint32_t* address)
{
    if (soundId >= SEQ_SOUND_IDS || sampleId >= SEQ_SAMPLE_IDS) {
        EngineLog_ErrorOnce(ONCE_SEQUENCER, SEQ_LOG_BAD_SAMPLES, LOG_SOUND,
                            "an effects bank names a sound or sample id above 511, skipped");
        return false;
    }
    uint8_t& sound = e->soundIds[soundId];
    // An earlier failure does not stick: the sound is tried again.
    if (sound == SEQ_SOUND_FAILED)
        sound = SEQ_SOUND_NONE;
    if (sound != SEQ_SOUND_NONE) {
        // Each further placement counts as a use and needs its own SeqRam_FreeSound.
        ++e->cache[sound].useCount;
        return false;
    }
    int entry = -1;
    for (int i = 0; i < SEQ_CACHED_SOUNDS && entry < 0; ++i) {
        const int at = (e->cacheSearch + i) % SEQ_CACHED_SOUNDS;
        if (e->cache[at].useCount == 0)
            entry = at;
    }
    e->cacheSearch = (e->cacheSearch + SEQ_SEARCH_STEP) % SEQ_CACHED_SOUNDS;
    const auto fail = [&] {
        sound = SEQ_SOUND_FAILED;
        SeqRam_TakeStats(e);
        e->full = true;
        return false;
    };
    if (entry < 0)
        return fail();
    e->cache[entry] = {1, sampleId, tone};
    sound = static_cast<uint8_t>(entry);
    // The sample already has a block, so the new sound only adds a use to its reference and keeps
    // its own tone.
    if (e->sampleIds[sampleId] != SEQ_SOUND_NONE) {
        ++e->sampleRefs[e->sampleIds[sampleId]].useCount;
        return false;
    }
    int ref = -1;
    for (int i = 0; i < SEQ_SAMPLE_REFS && ref < 0; ++i) {
        const int at = (e->refSearch + i) % SEQ_SAMPLE_REFS;
        if (e->sampleRefs[at].useCount == 0)
            ref = at;
    }
    e->refSearch += SEQ_SEARCH_STEP;
    if (e->refSearch >= SEQ_SAMPLE_REFS)
        e->refSearch -= SEQ_SAMPLE_REFS;
    const int32_t block = ref < 0 ? -1 : SeqRam_AllocBlock(e, sampleId, size);
    if (block < 0) {
        // Undoes the cache entry while the sound id still leads to it; the failure mark written
        // afterwards would hide the index. The sample has no reference yet, so no block is
        // touched.
        SeqRam_FreeSound(e, soundId);
        return fail();
    }
    e->sampleRefs[ref] = {1, 0, static_cast<uint8_t>(block)};
    e->sampleIds[sampleId] = static_cast<uint8_t>(ref);
    *address = e->blocks[block].address * 8u;
    return true;
}

void SeqRam_FreeSound(SoundEngine* e, uint16_t soundId)
{
    // One range check turns away ids that hold no cache index, which relies on the none and failed
    // marks lying outside the cache range.
    if (soundId >= SEQ_SOUND_IDS || e->soundIds[soundId] >= SEQ_CACHED_SOUNDS)
        return;
    SeqCachedSound& sound = e->cache[e->soundIds[soundId]];
    if (--sound.useCount > 0)
        return;
    sound.useCount = 0;
    e->soundIds[soundId] = SEQ_SOUND_NONE;
    uint8_t& refIndex = e->sampleIds[sound.sampleId];
    if (refIndex >= SEQ_SAMPLE_REFS)
        return;
    SeqSampleRef& ref = e->sampleRefs[refIndex];
    // The block goes only when the last cached sound using the sample is gone.
    if (--ref.useCount > 0)
        return;
    ref.useCount = 0;
    refIndex = SEQ_SOUND_NONE;
    SeqRam_FreeBlock(e, ref.block);
}

// The address is read from the block on each call, so it follows a sample that compaction has
// moved. The tone points into the cache and is valid only while that entry keeps its sound.
bool SeqRam_FindSound(const SoundEngine* e, uint32_t soundId, const SeqTone** tone, uint32_t* address)
{
    if (soundId >= SEQ_SOUND_IDS || e->soundIds[soundId] >= SEQ_CACHED_SOUNDS)
        return false;
    const SeqCachedSound& sound = e->cache[e->soundIds[soundId]];
    const uint8_t ref = e->sampleIds[sound.sampleId];
    if (ref >= SEQ_SAMPLE_REFS)
        return false;
    *tone = &sound.tone;
    *address = e->blocks[e->sampleRefs[ref].block].address * 8u;
    return true;
}

bool SeqRam_IsFragmented(const SoundEngine* e)
{
    uint32_t count = 0, total = 0, smallest = UINT32_MAX;
    int at = e->blockHead;
    for (int walked = 0; walked < SEQ_BLOCKS && at >= 0; ++walked) {
        const SeqBlock& b = e->blocks[at];
        if (IsFree(b)) {
            ++count;
            total += b.size;
            smallest = b.size < smallest ? b.size : smallest;
        }
        at = HasNext(b) ? b.next : -1;
    }
    // Free blocks of 10, 50 and 60 units total 120, and 10 is below 30, so they count as
    // fragmented; three of 40 do not. Two or fewer free blocks never do.
    return count > 2 && smallest < total / 4;
}

void SeqRam_TakeStats(SoundEngine* e)
{
    SeqRamStats s{};
    int at = e->blockHead;
    for (int walked = 0; walked < SEQ_BLOCKS && at >= 0; ++walked) {
        const SeqBlock& b = e->blocks[at];
        const uint32_t bytes = b.size * 8u;
        if (IsFree(b)) {
            s.freeBytes += bytes;
            ++s.freeBlocks;
            s.largestFree = bytes > s.largestFree ? bytes : s.largestFree;
        } else {
            s.usedBytes += bytes;
            ++s.usedBlocks;
        }
        at = HasNext(b) ? b.next : -1;
    }
    e->stats = s;
}

// Moves one allocated block down into the free block before it, a chunk at a time. Nothing here
// leaves the idle state, so the find state has to be set from outside.
void SeqRam_CompactStep(SoundEngine* e)
{
    switch (e->compactState) {
    case SEQ_COMPACT_FIND: {
        int at = e->blockHead;
        for (int walked = 0; walked < SEQ_BLOCKS && at >= 0 && !IsFree(e->blocks[at]); ++walked)
            at = HasNext(e->blocks[at]) ? e->blocks[at].next : -1;
        if (at < 0 || !IsFree(e->blocks[at]) || !HasNext(e->blocks[at])) {
            e->compactState = SEQ_COMPACT_IDLE;
            return;
        }
        SeqBlock& hole = e->blocks[at];
        const int movedIndex = hole.next;
        SeqBlock& moved = e->blocks[movedIndex];
        if (!(moved.flags & SEQ_BLOCK_ALLOCATED)) {
            e->compactState = SEQ_COMPACT_IDLE;
            return;
        }
        if (!e->bounce)
            e->bounce = static_cast<uint8_t*>(e->params.allocate(SEQ_BOUNCE_BYTES, MEM_TYPE_SOUND_BOUNCE));
        if (!e->bounce) {
            e->compactState = SEQ_COMPACT_IDLE;
            return;
        }
        // The block's flags carry its sample id, the way back from a block to the reference that
        // must be redirected.
        const uint16_t sampleId = moved.flags & SEQ_BLOCK_SAMPLE_MASK;
        const uint8_t ref = sampleId < SEQ_SAMPLE_IDS ? e->sampleIds[sampleId] : SEQ_SOUND_NONE;
        if (ref >= SEQ_SAMPLE_REFS) {
            e->params.release(e->bounce);
            e->bounce = nullptr;
            e->compactState = SEQ_COMPACT_IDLE;
            return;
        }
        // Effects of this sample do not start while it moves.
        e->sampleIds[sampleId] = SEQ_SOUND_NONE;
        e->movingSample = sampleId;
        e->movingRef = ref;
        // The transfer range is noted before the entries below are rewritten.
        e->moveSource = moved.address * 8u;
        e->moveDestination = hole.address * 8u;
        e->moveLeft = moved.size * 8u;
        // The two entries trade roles and keep their links. A hole of 20 at 100 before a sample of
        // 50 at 120 becomes the sample at 100 and the hole at 150, which then joins a free
        // follower.
        const uint16_t holeSize = hole.size;
        hole.flags = moved.flags;
        hole.size = moved.size;
        moved.flags = SEQ_BLOCK_IN_USE;
        moved.address = static_cast<uint16_t>(hole.address + hole.size);
        moved.size = holeSize;
        MergeNext(e, movedIndex);
        e->sampleRefs[ref].block = static_cast<uint8_t>(at);
        e->compactState = SEQ_COMPACT_READ;
        return;
    }
    case SEQ_COMPACT_READ:
        // Also holds back the next read until the previous chunk has left the bounce buffer.
        if (!Spu_IsTransferDone())
            return;
        e->moveChunk = e->moveLeft < SEQ_BOUNCE_BYTES ? e->moveLeft : SEQ_BOUNCE_BYTES;
        Spu_SetTransferAddress(e->moveSource);
        Spu_Read(e->bounce, e->moveChunk);
        e->compactState = SEQ_COMPACT_WRITE;
        return;
    case SEQ_COMPACT_WRITE:
        if (!Spu_IsTransferDone())
            return;
        Spu_SetTransferAddress(e->moveDestination);
        Spu_Write(e->bounce, e->moveChunk);
        // Chunks go upwards and the destination lies below the source, so a write can overlap only
        // source data that has already been read.
        e->moveSource += e->moveChunk;
        e->moveDestination += e->moveChunk;
        e->moveLeft -= e->moveChunk;
        if (e->moveLeft) {
            e->compactState = SEQ_COMPACT_READ;
            return;
        }
        e->params.release(e->bounce);
        e->bounce = nullptr;
        // Sounds of this sample can be found again, now at the new address.
        e->sampleIds[e->movingSample] = e->movingRef;
        e->compactState = SeqRam_IsFragmented(e) ? SEQ_COMPACT_FIND : SEQ_COMPACT_IDLE;
        return;
    default:
        return;
    }
}
