// The bank queue of the effects banks (.snf headers with their .smf samples streamed into
// sound RAM), the music banks (.snd in a pool block, .smp in sound RAM), and the fixing of
// pointers when the memory pool moves a bank.
#include "engine/sound/seq_local.h"
#include "engine/core/engine_log.h"

#include "engine/files/archive.h"
#include "engine/core/memory_pool.h"
#include "engine/sound/sound.h"
#include "common/byte_order.h"
#include "platform/api/interrupts.h"
#include "platform/api/spu.h"

#include <cctype>
#include <cstdio>
#include <cstring>
#include <span>

namespace {

// Loads and unloads sound banks in steps driven by reader callbacks. Each kind of load has a
// single shared record in the engine, so one effects load and one music load can run at a time.
// Seq_PumpBankQueue takes at most one request from the ring per call; an effects load then passes
// through SnfArrived, SmfChunk and ConsumeStream, which UploadContinuation re-enters after a
// transfer. Music bypasses the ring: Seq_LoadMusic leads to SndArrived, then SmpChunk. The pump
// must be called repeatedly, since it also drives compaction. Seq_HoldForMove belongs before a
// block moves, and Seq_RelocateTracks ends the hold.
constexpr uint16_t SMF_VERSION = 256;

// Null while no engine is set up, so callers test the result; a reader callback that arrives after
// shutdown then returns without touching anything.
SoundEngine* Engine()
{
    return g_SoundEngine.load(std::memory_order_acquire);
}

// A bank stays in the loading state from Seq_LoadMusic until SmpChunk completes it or FailMusic
// marks it failed.
bool AnyMusicLoading(const SoundEngine* e)
{
    for (const SeqMusicBank& b : e->music)
        if (b.state.load() == SEQ_BANK_LOADING)
            return true;
    return false;
}

uint32_t BlockBytes(const void* block)
{
    return Mem_BlockSize(block);
}

// The music bank index rides in the reader's first argument.
void* BankArgument(int32_t bank)
{
    return reinterpret_cast<void*>(static_cast<intptr_t>(bank));
}

int32_t BankOf(void* argument)
{
    return static_cast<int32_t>(reinterpret_cast<intptr_t>(argument));
}

// Effects banks of a unit are read from that unit's archive directory.
template <typename F> void QueueWithDirectory(int32_t unitId, F queue)
{
    // Unit 0 sets no directory before the read is queued.
    if (unitId != 0)
        Bigfile_SetPendingDirectory(unitId);
    queue();
    // Reset at once, so that reads queued later by other code do not inherit this unit's
    // directory.
    Bigfile_SetPendingDirectory(0);
}

// A table entry counts as used when its block is set; the id alone does not decide. Returns null
// for an id that is not loaded, which callers take as nothing to do.
SeqLoadedBank* FindLoaded(SoundEngine* e, int32_t bankId)
{
    for (SeqLoadedBank& b : e->loadedBanks)
        if (b.block && b.bankId == bankId)
            return &b;
    return nullptr;
}

// The table entry and the load record point to the same block, so the entry is cleared before the
// single release. Zeroing the progress also drops the loading bit, which lets the pump go on to
// the next request.
void UnlinkAndFree(SoundEngine* e, SfxBankLoad& load)
{
    if (load.progress.load() & SEQ_LOAD_LINKED)
        if (SeqLoadedBank* b = FindLoaded(e, load.bankId))
            *b = {};
    if (load.block)
        e->params.release(load.block);
    load.block = nullptr;
    load.progress = 0;
}

// Clears just the loading bit: the block now belongs to its table entry, and UnloadEffectsBank
// releases it later.
void FinishEffectsLoad(SfxBankLoad& load)
{
    Spu_SetTransferDoneHandler(nullptr);
    load.pending = nullptr;
    load.pendingBytes = 0;
    load.progress &= ~SEQ_LOAD_LOADING;
}

// Reached while the .snf or the .smf file header is being checked, before any sample of this bank
// is placed, so there is nothing in sound RAM to give back.
void FailEffectsLoad(SoundEngine* e, int32_t code)
{
    EngineLog_Error(LOG_SOUND, "effects bank \"%s\" refused (%d)", e->sfxLoad.snfPath, code);
    Spu_SetTransferDoneHandler(nullptr);
    UnlinkAndFree(e, e->sfxLoad);
}

// Moves the stream on to the next sample header, or ends the load after the last sample. The count
// must be at least 1 on entry, which is why a bank with no samples is finished in ConsumeStream
// instead.
void SampleDone(SfxBankLoad& load)
{
    if (--load.samplesLeft == 0) {
        FinishEffectsLoad(load);
        return;
    }
    load.streamState = SEQ_STREAM_SAMPLE_HEADER;
    load.wanted = SEQ_SAMPLE_HEADER_BYTES;
    load.gathered = 0;
}

void UploadContinuation();

// Consumes a piece of the .smf stream. Stops early after an upload that leaves part of the
// chunk: the continuation takes the rest once the processor has the transfer.
void ConsumeStream(SoundEngine* e, const uint8_t* p, uint32_t n)
{
    // In the two header states wanted is the full size of the part and gathered counts up to it;
    // in the skip and upload states wanted counts down to 0. A first chunk of 2048 bytes thus
    // gives 16 to the file header, 24 to the first sample header and leaves 2008 for sample data.
    SfxBankLoad& load = e->sfxLoad;
    const std::span<const uint8_t> header(load.sampleHeader, SEQ_SAMPLE_HEADER_BYTES);
    while (n > 0 && (load.progress.load() & SEQ_LOAD_LOADING)) {
        if (load.streamState == SEQ_STREAM_HEADER || load.streamState == SEQ_STREAM_SAMPLE_HEADER) {
            const uint32_t take = n < load.wanted - load.gathered ? n : load.wanted - load.gathered;
            std::memcpy(load.sampleHeader + load.gathered, p, take);
            load.gathered += take;
            p += take;
            n -= take;
            // The chunk ran out inside a header. The bytes gathered stay in sampleHeader and the
            // next chunk continues behind them.
            if (load.gathered < load.wanted)
                return;
            if (load.streamState == SEQ_STREAM_HEADER) {
                const std::span<const uint8_t> snf(load.block, load.blockSize);
                if (std::memcmp(load.sampleHeader, "FMSa", 4) != 0)
                    return FailEffectsLoad(e, SEQ_ERR_EFFECTS_MAGIC);
                if (ByteOrder_ReadLe16(header, 4).value_or(0) != SMF_VERSION)
                    return FailEffectsLoad(e, SEQ_ERR_EFFECTS_VERSION);
                const uint16_t count = ByteOrder_ReadLe16(header, 8).value_or(0);
                // The two files of a bank must agree: the 16-bit words at offset 6 must be equal,
                // and the count at offset 8 here must match the one at offset 10 of the .snf.
                if (ByteOrder_ReadLe16(header, 6) != ByteOrder_ReadLe16(snf, 6) ||
                    count != ByteOrder_ReadLe16(snf, 10).value_or(0))
                    return FailEffectsLoad(e, SEQ_ERR_EFFECTS_MISMATCH);
                load.samplesLeft = count;
                // Without this a bank with no samples would wait for a sample header, and the
                // first SampleDone would wrap the unsigned count.
                if (count == 0)
                    return FinishEffectsLoad(load);
                load.streamState = SEQ_STREAM_SAMPLE_HEADER;
                load.wanted = SEQ_SAMPLE_HEADER_BYTES;
                load.gathered = 0;
                continue;
            }
            SeqTone tone;
            // The 24-byte sample header holds two 16-bit ids at 0 and 2, the 16-byte tone at 4 to
            // 19 and the data size at 20.
            std::memcpy(&tone, load.sampleHeader + 4, sizeof tone);
            const uint32_t size = ByteOrder_ReadLe32(header, 20).value_or(0);
            const bool upload =
                SeqRam_PlaceSample(e, ByteOrder_ReadLe16(header, 0).value_or(0),
                                   ByteOrder_ReadLe16(header, 2).value_or(0), tone, size, &load.transferAddress);
            // Data that is not to be uploaded must still be stepped over byte by byte, or the next
            // sample header would be read from the wrong place.
            load.streamState = upload ? SEQ_STREAM_UPLOAD : SEQ_STREAM_SKIP;
            load.wanted = size;
            // A sample without data is counted here. If its header ended the chunk, the loop would
            // stop before the data branch could count it, and as the last sample it would leave
            // the load unfinished.
            if (size == 0)
                SampleDone(load);
            continue;
        }
        const uint32_t take = n < load.wanted ? n : load.wanted;
        const bool uploading = load.streamState == SEQ_STREAM_UPLOAD;
        if (uploading) {
            Seq_WaitTransfer();
            Spu_SetTransferDoneHandler(UploadContinuation);
            Spu_SetTransferAddress(load.transferAddress);
            Spu_Write(p, take);
            // A sample can span several chunks, so the address advances with each piece. With 3000
            // bytes of data and 2008 left in the chunk, the next piece starts 2008 bytes further
            // on and has 992 to go.
            load.transferAddress += take;
        }
        p += take;
        n -= take;
        load.wanted -= take;
        if (load.wanted == 0)
            SampleDone(load);
        // One chunk may hold the end of one sample and the start of others. The rest is parked as
        // a pointer into the reader's chunk, not copied, so that buffer has to stay unchanged
        // until the continuation has used it.
        if (uploading && n > 0 && (load.progress.load() & SEQ_LOAD_LOADING)) {
            load.pending = p;
            load.pendingBytes = n;
            return;
        }
    }
    // The chunk is used up and nothing is parked, so no continuation is wanted when the transfer
    // ends.
    if (load.progress.load() & SEQ_LOAD_LOADING)
        Spu_SetTransferDoneHandler(nullptr);
}

void UploadContinuation()
{
    SoundEngine* e = Engine();
    Spu_SetTransferDoneHandler(nullptr);
    if (!e || !e->sfxLoad.pending)
        return;
    const uint8_t* p = e->sfxLoad.pending;
    const uint32_t n = e->sfxLoad.pendingBytes;
    // Cleared before ConsumeStream runs, because that call may park a new remainder in the same
    // two fields.
    e->sfxLoad.pending = nullptr;
    e->sfxLoad.pendingBytes = 0;
    ConsumeStream(e, p, n);
}

// Once the load has finished or failed the loading bit is clear, so the remaining chunks of the
// file are ignored.
void SmfChunk(void* chunk, int32_t byteCount, int32_t last, void*, void*)
{
    const auto* buffer = static_cast<const uint8_t*>(chunk);
    SoundEngine* e = Engine();
    if (!e || !(e->sfxLoad.progress.load() & SEQ_LOAD_LOADING))
        return;
    if (buffer && byteCount > 0)
        ConsumeStream(e, buffer, static_cast<uint32_t>(byteCount));
    // A file that ends before its last sample ends the load with what arrived.
    if (last && (e->sfxLoad.progress.load() & SEQ_LOAD_LOADING) && !e->sfxLoad.pending) {
        EngineLog_Error(LOG_SOUND, "effects bank \"%s\" ends early, %u samples missing", e->sfxLoad.smfPath,
                        e->sfxLoad.samplesLeft);
        FinishEffectsLoad(e->sfxLoad);
    }
}

// Checks the .snf, enters it in the table of loaded banks and starts the chunked read of the .smf.
// A null block is a failed read and ends the load as a refused header does.
void SnfArrived(void* block, void*, void*)
{
    SoundEngine* e = Engine();
    if (!e)
        return;
    SfxBankLoad& load = e->sfxLoad;
    load.block = static_cast<uint8_t*>(block);
    load.blockSize = block ? BlockBytes(block) : 0;
    if (!block || Seq_CheckEffectsHeader(load.block, load.blockSize) != SEQ_OK)
        return FailEffectsLoad(e, SEQ_ERR_EFFECTS_MAGIC);
    // Stamps the id given by Seq_QueueBank into the header. Those ids lie between 0x4000 and
    // 0x7FFF, so the 16-bit field holds them whole.
    ByteOrder_WriteLe16(std::span<uint8_t>(load.block, load.blockSize), 8, static_cast<uint16_t>(load.bankId));
    SeqLoadedBank* slot = nullptr;
    for (SeqLoadedBank& b : e->loadedBanks)
        if (!b.block && !slot)
            slot = &b;
    if (!slot) {
        EngineLog_ErrorOnce(ONCE_SEQUENCER, SEQ_LOG_BANK_TABLE_FULL, LOG_SOUND,
                            "too many effects banks loaded, one refused");
        return FailEffectsLoad(e, SEQ_ERR_QUEUE_FULL);
    }
    *slot = {load.bankId, load.block};
    // Set after the entry is filled, so that a later failure knows there is an entry to clear. The
    // stream state must also be ready before the .smf read is queued, since SmfChunk relies on it.
    load.progress |= SEQ_LOAD_LINKED;
    load.streamState = SEQ_STREAM_HEADER;
    load.wanted = SEQ_SMF_HEADER_BYTES;
    load.gathered = 0;
    QueueWithDirectory(load.unitId, [&] { e->params.bankReader(load.smfPath, SmfChunk, nullptr, nullptr); });
}

// The sound ids are stored in the bank's own block, so the sounds are freed before the block is
// released. An id that is not in the table is ignored.
void UnloadEffectsBank(SoundEngine* e, int32_t bankId)
{
    SeqLoadedBank* b = FindLoaded(e, bankId);
    if (!b)
        return;
    const uint32_t size = BlockBytes(b->block);
    const std::span<const uint8_t> snf(b->block, size);
    const uint32_t count = ByteOrder_ReadLe16(snf, 10).value_or(0);
    // The ids follow the 20-byte header, two bytes each: the one for i = 3 is at offset 26. A read
    // past the block yields no value and is skipped.
    for (uint32_t i = 0; i < count; ++i)
        if (const auto id = ByteOrder_ReadLe16(snf, SEQ_SNF_HEADER_BYTES + 2 * i))
            SeqRam_FreeSound(e, *id);
    e->params.release(b->block);
    *b = {};
    // Room has been given back, so the full mark no longer holds.
    e->full = false;
}

bool StartEffectsLoad(SoundEngine* e, const SeqBankRequest& r)
{
    SfxBankLoad& load = e->sfxLoad;
    int a, b;
    if (r.flags & SEQ_BANK_AREA) {
        // The directory of an area bank is its name up to the first digit: "cave12" is read from
        // the directory "cave" as cave12.snf and cave12.smf. A name without digits is used whole.
        size_t stem = 0;
        while (r.name[stem] && !std::isdigit(static_cast<unsigned char>(r.name[stem])))
            ++stem;
        a = std::snprintf(load.snfPath, sizeof load.snfPath, "\\vael2\\area\\%.*s\\bin\\%s.snf", static_cast<int>(stem),
                          r.name, r.name);
        b = std::snprintf(load.smfPath, sizeof load.smfPath, "\\vael2\\area\\%.*s\\bin\\%s.smf", static_cast<int>(stem),
                          r.name, r.name);
    } else {
        a = std::snprintf(load.snfPath, sizeof load.snfPath, "\\vael2\\sfx\\object\\%s\\%s.snf", r.name, r.name);
        b = std::snprintf(load.smfPath, sizeof load.smfPath, "\\vael2\\sfx\\object\\%s\\%s.smf", r.name, r.name);
    }
    // The two paths differ in one letter of the extension and their buffers are equally large, so
    // one length check covers both.
    if (a < 0 || b < 0 || static_cast<size_t>(b) >= sizeof load.smfPath)
        return false;
    load.bankId = r.bankId;
    load.unitId = r.unitId;
    load.flags = r.flags;
    load.block = nullptr;
    load.pending = nullptr;
    // Assigned rather than or-ed in, which drops the linked bit left by the previous load;
    // otherwise a failure before linking would search the table for an entry this load never made.
    load.progress = SEQ_LOAD_LOADING;
    QueueWithDirectory(load.unitId, [&] {
        e->params.reader(load.snfPath, LoadCallback(SnfArrived), nullptr, nullptr, &load.out, MEM_TYPE_SOUND_BANK);
    });
    return true;
}

// Ends a music load from any stage. The state leaves loading, so SmpChunk drops the chunks that
// still arrive, and the callback gets the full error code.
void FailMusic(SoundEngine* e, int32_t bank, int32_t code)
{
    SeqMusicBank& m = e->music[bank];
    if (code == SEQ_ERR_MUSIC_NO_ROOM)
        EngineLog_Error(LOG_SOUND, "music bank \"%s\": %u bytes of samples do not fit sound memory (%d)",
                        e->musicLoad.sndPath, e->musicLoad.sampleSize, code);
    else
        EngineLog_Error(LOG_SOUND, "music bank \"%s\" refused (%d)", e->musicLoad.sndPath, code);
    if (m.header)
        e->params.release(m.header);
    m.header = nullptr;
    // Keeps the low seven bits of the code beside the failed bit: 4110 is 0x100E, which gives
    // 0x8E.
    m.state = SEQ_BANK_FAILED | (code & 0x7F);
    if (e->musicLoad.done)
        e->musicLoad.done(bank, code);
}

// Reads the 8-byte head, places the samples, then uploads the data chunk by chunk. The bank
// becomes usable on the last chunk, after its sample table has been rewritten.
void SmpChunk(void* chunk, int32_t byteCount, int32_t last, void* argument1, void*)
{
    const auto* buffer = static_cast<const uint8_t*>(chunk);
    const int32_t bank = BankOf(argument1);
    SoundEngine* e = Engine();
    if (!e || bank < 0 || bank >= SEQ_MUSIC_BANKS || e->music[bank].state.load() != SEQ_BANK_LOADING)
        return;
    SeqMusicBank& m = e->music[bank];
    SeqMusicLoad& load = e->musicLoad;
    const uint8_t* p = buffer;
    uint32_t n = buffer && byteCount > 0 ? static_cast<uint32_t>(byteCount) : 0;
    // The 8-byte head may straddle chunks: its bytes are kept in sampleSize until complete.
    while (load.received < 8 && n > 0) {
        // Bytes 0 to 3 are passed over; bytes 4 to 7 form the data size, lowest byte first. The
        // bytes 00 10 00 00 give 0x1000.
        if (load.received >= 4)
            load.sampleSize |= static_cast<uint32_t>(*p) << (8 * (load.received - 4));
        ++load.received;
        ++p;
        --n;
        if (load.received == 8) {
            // With two banks, flipping the lowest bit of the index gives the other one. Its range
            // must be kept free if it is loaded; otherwise an empty range is passed.
            const SeqMusicBank& other = e->music[bank ^ 1];
            const bool otherIn = other.state.load() == SEQ_BANK_LOADED;
            if (!Seq_PlaceMusicSamples(load.sampleSize, load.placement, otherIn ? other.sampleBase : 0,
                                       otherIn ? other.sampleBase + other.sampleSize : 0, &m.sampleBase))
                return FailMusic(e, bank, SEQ_ERR_MUSIC_NO_ROOM);
            // At this point the table still holds offsets into the .smp. Each must lie below the
            // data size, because they are later turned into sound-RAM addresses without another
            // check.
            bool inside = true;
            for (uint32_t i = 0; inside && i < m.sampleCount; ++i)
                inside = ByteOrder_ReadLe32(std::span<const uint8_t>(m.sampleAddresses + 4 * i, 4), 0).value_or(0) <
                         load.sampleSize;
            if (!inside)
                return FailMusic(e, bank, SEQ_ERR_MUSIC_MAGIC);
            m.sampleSize = load.sampleSize;
            load.transferAddress = m.sampleBase;
        }
    }
    // Limits the upload to the size the head declared, so surplus bytes in the file cannot run
    // into memory behind the bank. For 0x1000 bytes in 2048-byte chunks the pieces are 2040, 2048
    // and 8, since the head takes 8 of the first chunk.
    const uint32_t room = load.received >= 8 ? m.sampleBase + m.sampleSize - load.transferAddress : 0;
    const uint32_t take = n < room ? n : room;
    if (take > 0) {
        Seq_WaitTransfer();
        Spu_SetTransferAddress(load.transferAddress);
        Spu_Write(p, take);
        load.transferAddress += take;
    }
    if (!last)
        return;
    if (load.received < 8)
        return FailMusic(e, bank, SEQ_ERR_MUSIC_MAGIC);
    // Offsets become absolute addresses exactly once, and before the state says loaded, so whoever
    // sees that state finds finished addresses.
    const std::span<uint8_t> table(m.sampleAddresses, 4 * static_cast<size_t>(m.sampleCount));
    for (uint32_t i = 0; i < m.sampleCount; ++i)
        ByteOrder_WriteLe32(table, 4 * i, m.sampleBase + ByteOrder_ReadLe32(table, 4 * i).value_or(0));
    m.state = SEQ_BANK_LOADED;
    if (load.done)
        load.done(bank, SEQ_OK);
}

void SndArrived(void* block, void* argument1, void*)
{
    const int32_t bank = BankOf(argument1);
    SoundEngine* e = Engine();
    if (!e || bank < 0 || bank >= SEQ_MUSIC_BANKS)
        return;
    SeqMusicBank& m = e->music[bank];
    // Stored before the checks, so that FailMusic can release the block if the header is refused.
    m.header = static_cast<uint8_t*>(block);
    if (!block)
        return FailMusic(e, bank, SEQ_ERR_MUSIC_MAGIC);
    const int32_t result = Seq_ParseMusicHeader(m.header, BlockBytes(block), &m);
    if (result != SEQ_OK)
        return FailMusic(e, bank, result);
    // SmpChunk builds both values up byte by byte across chunks and or-s into the size, so
    // leftovers of an earlier load would corrupt it.
    e->musicLoad.received = 0;
    e->musicLoad.sampleSize = 0;
    e->params.bankReader(e->musicLoad.smpPath, SmpChunk, BankArgument(bank), nullptr);
}

// Shifts a pointer by a signed byte distance, whatever type it points to. Null stays null, as it
// marks something that does not exist.
template <typename T> void Move(T*& pointer, int32_t distance)
{
    if (pointer)
        pointer = reinterpret_cast<T*>(reinterpret_cast<uintptr_t>(pointer) + static_cast<intptr_t>(distance));
}

} // namespace

// Records a request and returns its bank id, or 0 if it was refused; the read itself starts from
// the pump. A later failure is not visible in this return value.
int32_t Seq_QueueBank(const char* name, int32_t unitId, int32_t flags)
{
    SoundEngine* e = Engine();
    if (!e || !name || e->bankQueueCount >= SEQ_BANK_QUEUE)
        return 0;
    SeqBankRequest& r = e->bankQueue[e->bankQueueWrite];
    if (std::strlen(name) >= sizeof r.name) {
        EngineLog_Error(LOG_SOUND, "bank name \"%s\" is too long, not loaded", name);
        return 0;
    }
    // The ids run from 0x4000 to 0x7FFF and then repeat after 16384 requests, so none is ever 0.
    const int32_t id = static_cast<int32_t>((e->bankIdCounter++ & 0x3FFF) | 0x4000);
    r = {SEQ_BANK_OP_LOAD, id, unitId, flags, {}};
    std::strcpy(r.name, name);
    e->bankQueueWrite = (e->bankQueueWrite + 1) % SEQ_BANK_QUEUE;
    ++e->bankQueueCount;
    return id;
}

// A load still in the ring is cancelled in place; its entry keeps its position and uses up one
// pump call. For other ids an unload is queued, and an unknown id is discovered only when the pump
// reaches it.
int32_t Seq_UnloadBank(int32_t bankId)
{
    SoundEngine* e = Engine();
    if (!e)
        return SEQ_OK;
    for (int i = 0, at = e->bankQueueRead; i < e->bankQueueCount; ++i, at = (at + 1) % SEQ_BANK_QUEUE) {
        SeqBankRequest& r = e->bankQueue[at];
        if (r.operation == SEQ_BANK_OP_LOAD && r.bankId == bankId) {
            r.operation = SEQ_BANK_OP_CANCELLED;
            return SEQ_OK;
        }
    }
    if (e->bankQueueCount >= SEQ_BANK_QUEUE)
        return SEQ_ERR_QUEUE_FULL;
    // Steps the read position back so that the unload runs before waiting loads and frees room for
    // them: from 0 it goes to 15. Several unloads therefore run newest first.
    e->bankQueueRead = (e->bankQueueRead + SEQ_BANK_QUEUE - 1) % SEQ_BANK_QUEUE;
    e->bankQueue[e->bankQueueRead] = {SEQ_BANK_OP_UNLOAD, bankId, 0, 0, {}};
    ++e->bankQueueCount;
    return SEQ_OK;
}

// Counts ring entries of every kind, unloads and cancelled ones included. The load under way has
// already left the ring and is not counted.
int32_t Seq_PendingLoads()
{
    const SoundEngine* e = Engine();
    return e ? e->bankQueueCount : 0;
}

// Runs one request or one step of compaction at a time, and nothing while a load runs, so samples
// are not moved while new ones arrive.
void Seq_PumpBankQueue()
{
    SoundEngine* e = Engine();
    if (!e || (e->sfxLoad.progress.load() & SEQ_LOAD_LOADING) || AnyMusicLoading(e))
        return;
    // With no request waiting, or a compaction already under way, the call goes to compaction
    // alone.
    if (e->bankQueueCount == 0 || e->compactState != SEQ_COMPACT_IDLE) {
        if (!e->compactRequested) {
            SeqRam_CompactStep(e);
            return;
        }
    } else if (!e->compactRequested) {
        // Copied out, because the ring entry may be reused as soon as the count drops.
        const SeqBankRequest r = e->bankQueue[e->bankQueueRead];
        e->bankQueueRead = (e->bankQueueRead + 1) % SEQ_BANK_QUEUE;
        --e->bankQueueCount;
        switch (r.operation) {
        case SEQ_BANK_OP_UNLOAD:
            UnloadEffectsBank(e, r.bankId);
            // The request flag holds back later entries, so the gaps are closed before the next
            // load looks for room.
            if (SeqRam_IsFragmented(e))
                e->compactRequested = true;
            break;
        case SEQ_BANK_OP_LOAD:
            if (!StartEffectsLoad(e, r))
                EngineLog_Error(LOG_SOUND, "bank paths of \"%s\" do not fit, not loaded", r.name);
            break;
        default:
            break;
        }
        if (!e->compactRequested) {
            SeqRam_CompactStep(e);
            return;
        }
    }
    // A requested compaction begins once music is no longer busy. Until then the flag stays set
    // and the bank queue stands still.
    if (!Sound_IsMusicBusy()) {
        e->compactRequested = false;
        e->compactState = SEQ_COMPACT_FIND;
    }
    SeqRam_CompactStep(e);
}

// Takes a sound id, not a bank id: 1 when the sound is in the cache, -1 when it failed, 0 when it
// is absent, out of range or there is no engine.
int32_t Seq_BankState(int32_t soundId)
{
    const SoundEngine* e = Engine();
    if (!e || soundId < 0 || soundId >= SEQ_SOUND_IDS)
        return 0;
    const uint8_t v = e->soundIds[soundId];
    return v < SEQ_CACHED_SOUNDS ? 1 : (v == SEQ_SOUND_FAILED ? -1 : 0);
}

// Success means the read was queued; the outcome reaches the done callback later. Both banks share
// one load record, so a load of either one refuses a second.
int32_t Seq_LoadMusic(const char* sndPath, const char* smpPath, int32_t bank, int32_t placement, SeqDoneCallback done)
{
    SoundEngine* e = Engine();
    if (!e)
        return SEQ_ERR_NOT_LOADED;
    if (AnyMusicLoading(e))
        return SEQ_ERR_MUSIC_LOADING;
    if (bank < 0 || bank >= SEQ_MUSIC_BANKS)
        return SEQ_ERR_BANK_INDEX;
    SeqMusicLoad& load = e->musicLoad;
    if (std::strlen(sndPath) >= sizeof load.sndPath || std::strlen(smpPath) >= sizeof load.smpPath) {
        EngineLog_Error(LOG_SOUND, "music path \"%s\" is too long, not loaded", sndPath);
        return SEQ_ERR_NOT_LOADED;
    }
    SeqMusicBank& m = e->music[bank];
    // A failed bank needs no release here, since FailMusic has already freed its block and cleared
    // the pointer.
    if (m.state.load() == SEQ_BANK_LOADED && m.header) {
        e->params.release(m.header);
        m.header = nullptr;
        m.state = SEQ_BANK_EMPTY;
    }
    m.state = SEQ_BANK_LOADING;
    // The paths are copied because the .smp path is used again in SndArrived, long after this call
    // has returned.
    std::strcpy(load.sndPath, sndPath);
    std::strcpy(load.smpPath, smpPath);
    load.bank = bank;
    load.placement = placement;
    load.done = done;
    e->params.reader(load.sndPath, LoadCallback(SndArrived), BankArgument(bank), nullptr, &load.out, MEM_TYPE_MUSIC);
    return SEQ_OK;
}

int32_t Seq_UnloadMusic(int32_t bank)
{
    SoundEngine* e = Engine();
    if (bank < 0 || bank >= SEQ_MUSIC_BANKS)
        return SEQ_ERR_BANK_INDEX;
    if (!e || e->music[bank].state.load() != SEQ_BANK_LOADED || !e->music[bank].header)
        return SEQ_ERR_NOT_LOADED;
    // The tick runs on the IRQ thread and follows these pointers, so the slots are detached and
    // the state changed in one locked stretch. The block is released after that, when no slot
    // refers to it.
    Irq_Lock();
    // No slot may go on reading a freed bank.
    for (int i = 0; i < e->slotCount; ++i) {
        SeqSlot& s = e->slots[i];
        if (s.sequence && s.bank == bank) {
            s.flags &= static_cast<uint16_t>(~SEQ_SLOT_PLAYING);
            s.sequence = nullptr;
            s.sequenceNumber = 255;
            for (SeqTrack& t : s.tracks)
                t.pointer = nullptr;
        }
    }
    e->music[bank].state = SEQ_BANK_EMPTY;
    Irq_Unlock();
    e->params.release(e->music[bank].header);
    e->music[bank].header = nullptr;
    return SEQ_OK;
}

int32_t Seq_SequenceCount(int32_t bank)
{
    const SoundEngine* e = Engine();
    if (!e || bank < 0 || bank >= SEQ_MUSIC_BANKS || e->music[bank].state.load() != SEQ_BANK_LOADED)
        return 0;
    return static_cast<int32_t>(e->music[bank].sequenceCount);
}

// The hold lasts until Seq_RelocateTracks clears it, so each hold needs that call even if the
// moved block is not a music bank.
void Seq_HoldForMove()
{
    if (SoundEngine* e = Engine())
        e->flags |= SEQ_FLAG_HOLD;
}

// Call it with the address before the move and the signed distance to the new one. With a block at
// 0x8000 and a distance of -0x200, a track pointer of 0x8120 becomes 0x7F20.
void Seq_RelocateTracks(uintptr_t oldBlock, int32_t distance)
{
    SoundEngine* e = Engine();
    if (!e)
        return;
    for (int bank = 0; bank < SEQ_MUSIC_BANKS; ++bank) {
        SeqMusicBank& m = e->music[bank];
        if (!m.header || reinterpret_cast<uintptr_t>(m.header) != oldBlock)
            continue;
        Move(m.header, distance);
        Move(m.programs, distance);
        Move(m.tones, distance);
        Move(m.sampleAddresses, distance);
        Move(m.sequenceOffsets, distance);
        Move(m.labels, distance);
        Move(m.sequenceData, distance);
        for (int i = 0; i < e->slotCount; ++i) {
            SeqSlot& s = e->slots[i];
            if (!s.sequence || s.bank != bank)
                continue;
            Move(s.sequence, distance);
            Move(s.dataEnd, distance);
            for (SeqTrack& t : s.tracks) {
                Move(t.pointer, distance);
                // Loop levels at or above the depth are not in use, so their pointers are left
                // alone.
                for (int level = 0; level < t.loopDepth; ++level)
                    Move(t.loops[level].pointer, distance);
            }
        }
        // Voices of this bank keep their tone and program pointers into it.
        for (SeqVoice& v : e->voices) {
            // A voice is matched by address instead of by slot, because its tone may lie outside
            // this bank. The size is a length and stays valid after the move.
            const uintptr_t tone = reinterpret_cast<uintptr_t>(v.tone);
            if (tone >= oldBlock && tone < oldBlock + m.size) {
                Move(v.tone, distance);
                Move(v.programRecord, distance);
            }
        }
    }
    // Runs even when no bank matched, which ends the hold for moves of other blocks too.
    e->flags &= ~SEQ_FLAG_HOLD;
}

// Takes the new address itself, not a distance. Between linking and the end of a load the table
// and the load record both hold the block, so both are updated.
void Seq_RelocateBanks(uintptr_t oldBlock, uintptr_t newBlock)
{
    SoundEngine* e = Engine();
    if (!e)
        return;
    for (SeqLoadedBank& b : e->loadedBanks)
        if (reinterpret_cast<uintptr_t>(b.block) == oldBlock)
            b.block = reinterpret_cast<uint8_t*>(newBlock);
    if (reinterpret_cast<uintptr_t>(e->sfxLoad.block) == oldBlock)
        e->sfxLoad.block = reinterpret_cast<uint8_t*>(newBlock);
}

// Also true while a requested compaction is still waiting for the music to finish.
bool Seq_IsCompacting()
{
    const SoundEngine* e = Engine();
    return e && (e->compactState != SEQ_COMPACT_IDLE || e->compactRequested);
}

SeqRamStats Seq_RamStats()
{
    const SoundEngine* e = Engine();
    return e ? e->stats : SeqRamStats{};
}

bool Seq_IsRamFull()
{
    const SoundEngine* e = Engine();
    return e && e->full.load();
}
