/*
 * Reads files out of one large archive on the CD, through directories of rows found by hash, and
 * also loads loose disc files and uploads TIM pictures to VRAM. Two state machines share
 * s_bigfile: Bigfile_Step moves the reader state on, while the drive's callbacks move the sector
 * state and copy the data. A read starts with BeginTransfer and a start state, Bigfile_Step then
 * issues the command, and each delivered sector advances the transfer until the step finds it
 * done. Bigfile_Open must come first, since it finds the archive's start sector, installs the
 * handlers and loads the top table and the global directory. One transfer is in hand at a time, so
 * callers wait for Bigfile_IsBusy to turn false before starting another.
 */
#include "engine/files/archive.h"
#include "engine/core/engine_log.h"

#include "engine/core/fatal_error.h"
#include "engine/core/font.h"
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/core/memory_pool.h"
#include "engine/core/sound_calls.h"
#include "engine/core/extras_calls.h"
#include "common/byte_order.h"
#include "platform/api/cd.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/api/interrupts.h"
#include "platform/console_ptr.h"

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <utility>

namespace {

constexpr uint8_t CD_STATUS_DISC_ERROR = 5;
constexpr int32_t SECTOR_HEADER_WORDS = 3; // header and subheader before the data (mode 0x20)
constexpr uint32_t TIM_FLAG_4BIT_PALETTE = 8;
constexpr uint32_t TIM_PALETTE_BLOCK_SIZE = 44; // block header and 16 colours before the pixel block
constexpr size_t TIM_HEADER_SIZE = 8;           // id word, flag word
constexpr size_t TIM_PALETTE_OFFSET = 20;       // the 16 colours, after the palette block's head
constexpr size_t TIM_PALETTE_BYTES = 32;
constexpr size_t TIM_PIXEL_HEAD_SIZE = 12; // block size, x, y, width, height
constexpr uint16_t TIM_MAX_WIDTH = 1024;   // VRAM, in 16-bit units
constexpr uint16_t TIM_MAX_HEIGHT = 512;

// A cached directory block: a u32 count and the rows that the top table gave it room for.
struct BigfileDirectory {
    // Owned here and allocated as MEM_TYPE_DIRECTORY, so the pool may move it; DirectoryMoved then
    // corrects this pointer. Null means nothing is cached.
    uint8_t* block;
    int32_t id;
    int32_t rows;
};

// The transfer in hand. The destination is console memory, or the reader's own count word.
struct BigfileTransfer {
    // StartSectors divides this by the sector size and drops the remainder, so data is taken from
    // the start of a sector.
    int64_t offset; // bytes from the archive's start; negative for a disc file before it
    uint32_t size;
    uint32_t received;
    uint8_t* destination;
    // Where the next sector goes. A plain read moves it forward through the destination; a chunked
    // read flips it between the two sector buffers.
    uint8_t* write;
    uint32_t checksum;
    int32_t check; // 1: verify
    uint32_t sum;
    uint8_t* sumAt;
    // Bytes already added to the sum, a multiple of 4. It trails received, because sectors arrive
    // in the callback while the summing is done in the step.
    uint32_t summed;
    // Absolute disc sector expected next. It moves on only after a sector with the right address,
    // so a re-issued read resumes here without losing what was received.
    int32_t nextSector;
    BigfileChunkCallback chunk;
    void* argument1;
    void* argument2;
    int32_t rereads;  // whole re-reads after a checksum mismatch
    int32_t reissues; // re-issues in a row after an unexpected sector
};

struct BigfileState {
    int32_t startSector;  // disc sector of the archive's first byte
    uint32_t archiveSize; // bytes, from the disc's directory record
    uint32_t directoryCount;
    uint8_t* topTable; // u32 count, then the rows
    BigfileDirectory global;
    BigfileDirectory current;
    BigfileDirectory previous;
    int32_t pendingDirectory;
    // True from the moment a switch begins until its rows have arrived. Meanwhile the current
    // directory is not searched, as its rows are not all there.
    bool directoryLoading;
    bool lookupFailed;
    int32_t readerState;
    int32_t sectorState;
    BigfileTransfer transfer;
    std::array<uint8_t*, 2> sectorBuffers;
    uint32_t stamp; // engine ms of the last read command the step issued, 0 when none
    int32_t seekStart;
    int32_t seekTime;
    int32_t lastDelivery;
    int32_t deliveryTime;
};
BigfileState s_bigfile;

BigfileHeader* TopTableRows()
{
    return reinterpret_cast<BigfileHeader*>(s_bigfile.topTable + 4);
}

// The length comes from the row count in the top table, not from the count word at the start of
// the block.
std::span<const uint8_t> DirectoryBytes(const BigfileDirectory& directory)
{
    return {directory.block, static_cast<size_t>(directory.rows) * sizeof(BigfileEntry) + 4};
}

// The index counts rows after the 4-byte count word; a negative one means the hash is not there.
BigfileEntry* FindIn(const BigfileDirectory& directory, uint32_t hash)
{
    if (!directory.block)
        return nullptr;
    const int32_t index = Bigfile_FindInDirectory(DirectoryBytes(directory), hash);
    return index < 0 ? nullptr : reinterpret_cast<BigfileEntry*>(directory.block + 4) + index;
}

void IssueRead(int32_t sector)
{
    CdLocation location{};
    Cd_IntToPos(sector, &location);
    CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, reinterpret_cast<const uint8_t*>(&location));
}

void Pause()
{
    CdImage_CommandNoResult(CD_COMMAND_PAUSE, nullptr);
}

// A read left running goes on at the pump's 64 sectors a poll, on past the end of the disc,
// until the idle pause. A voice streams through the same drive and is left to play.
void StopReading()
{
    if (!Voice_IsPlaying())
        Pause();
}

// Resets the whole transfer, including the retry counters and the chunk callback, so a caller sets
// the callback afterwards. Nothing is sent to the drive yet: the caller sets a start state and the
// next step issues the read.
void BeginTransfer(int64_t offset, uint32_t size, void* destination, uint32_t checksum, int32_t check)
{
    BigfileTransfer& t = s_bigfile.transfer;
    t = BigfileTransfer{};
    t.offset = offset;
    t.size = size;
    t.destination = static_cast<uint8_t*>(destination);
    t.checksum = checksum;
    t.check = check;
    s_bigfile.lookupFailed = false;
}

// Reader states 1 and 5: the first sector's read command.
void StartSectors(uint8_t* destination, int32_t nextState)
{
    BigfileTransfer& t = s_bigfile.transfer;
    t.write = destination;
    t.sumAt = destination;
    t.sum = 0;
    t.summed = 0;
    t.received = 0;
    t.nextSector = static_cast<int32_t>(t.offset / BIGFILE_SECTOR_SIZE + s_bigfile.startSector);
    // Set before the command goes out, because Bigfile_SyncCallback ignores a completion that
    // arrives in any other state.
    s_bigfile.sectorState = BIGFILE_SECTOR_COMMAND;
    IssueRead(t.nextSector);
    s_bigfile.stamp = Game_GetTime();
    s_bigfile.readerState = nextState;
}

// Leaves the reader in the failed state, which still counts as busy; Bigfile_AbortRead brings it
// back to idle.
void Fail(const char* what)
{
    EngineLog_Print(LOG_ARCHIVE, "%s at archive offset %lld; the read is given up", what,
                    static_cast<long long>(s_bigfile.transfer.offset));
    s_bigfile.sectorState = BIGFILE_SECTOR_ERROR;
    s_bigfile.readerState = BIGFILE_READER_FAILED;
}

// Adds the whole little-endian words that arrived since the last call, wrapping at 32 bits. With
// 10 bytes received and none summed it adds 2 words and sets summed to 8; the other 2 bytes wait
// for more data. One to three bytes left at the very end of a file never enter the sum.
void SumReceived()
{
    BigfileTransfer& t = s_bigfile.transfer;
    const uint32_t words = (t.received - t.summed) / 4;
    for (uint32_t i = 0; i < words; ++i, t.sumAt += 4)
        t.sum += *ByteOrder_ReadLe32({t.sumAt, 4}, 0);
    t.summed += words * 4;
}

// The n data bytes of the delivered sector: whole words, then the bytes of a last part word.
void CopySectorData(uint8_t* destination, uint32_t n)
{
    CdImage_CopySectorWords(destination, static_cast<int32_t>(n / 4));
    if (n % 4) {
        uint8_t tail[4];
        CdImage_CopySectorWords(tail, 1);
        std::memcpy(destination + (n & ~3u), tail, n % 4);
    }
}

// Takes one sector from the drive, checks that it is the expected one, stores its data and decides
// whether the transfer is over. A transfer of size 0 still waits for one sector, then ends with no
// data stored.
void DeliverSector()
{
    BigfileTransfer& t = s_bigfile.transfer;
    const uint32_t n = std::min<uint32_t>(t.size - t.received, BIGFILE_SECTOR_SIZE);
    // Neither callback acts in this state, so the pause issued below, or another delivery during
    // the chunk callback, cannot disturb the sector in hand.
    s_bigfile.sectorState = BIGFILE_SECTOR_COPYING;
    uint32_t header[SECTOR_HEADER_WORDS];
    // The header words come out ahead of the data and have to be taken first, or the copy below
    // would start with them. Their first bytes hold the sector's own disc address.
    CdImage_CopySectorWords(header, SECTOR_HEADER_WORDS);
    CdLocation location;
    std::memcpy(&location, header, sizeof(location));
    if (CdImage_MsfToSector(&location) != t.nextSector) {
        // The count returns to zero with each good sector, so the limit applies to wrong sectors
        // in a row and not to the whole transfer.
        if (++t.reissues > BIGFILE_MAX_REISSUES) {
            Fail("the expected sector never arrived");
            return;
        }
        s_bigfile.sectorState = BIGFILE_SECTOR_COMMAND;
        IssueRead(t.nextSector);
        return;
    }
    t.reissues = 0;
    ++t.nextSector;
    CopySectorData(t.write, n);
    t.received += n;
    const bool last = t.received == t.size;
    if (last)
        StopReading();
    if (s_bigfile.readerState == BIGFILE_READER_READING) {
        t.write += n;
    } else if (s_bigfile.readerState == BIGFILE_READER_READING_CHUNKED) {
        if (t.chunk)
            t.chunk(t.write, static_cast<int32_t>(n), last, t.argument1, t.argument2);
        // Alternating the buffers keeps a chunk intact while the following sector arrives; it is
        // overwritten by the one after that.
        t.write = t.write == s_bigfile.sectorBuffers[0] ? s_bigfile.sectorBuffers[1] : s_bigfile.sectorBuffers[0];
    }
    s_bigfile.sectorState = last ? BIGFILE_SECTOR_DONE : BIGFILE_SECTOR_WAITING;
}

// How far the archive's rows may reach: its own size, or the CD's address range past the disc,
// where the mods store's files lie.
uint32_t ArchiveExtent()
{
    const uint32_t reachable = (MODS_LAST_ADDRESSABLE_SECTOR + 1 - s_bigfile.startSector) * BIGFILE_SECTOR_SIZE;
    return std::max(reachable, s_bigfile.archiveSize);
}

// A row that runs past the archive would have its size asked of the memory pool, or be read
// beyond the disc: it is emptied as it arrives, with a line naming it, so that its file is absent.
void DropRowsPastArchive(const BigfileDirectory& directory)
{
    if (!directory.block)
        return;
    auto* rows = reinterpret_cast<BigfileEntry*>(directory.block + 4);
    const uint32_t extent = ArchiveExtent();
    for (int32_t i = 0; i < directory.rows; ++i) {
        BigfileEntry& row = rows[i];
        if (Bigfile_RowFits(row, extent))
            continue;
        EngineLog_Print(LOG_ARCHIVE,
                        "directory %d row %d: the file %08X of %u bytes at %u runs past the archive; it is left out",
                        directory.id, i, row.hash, row.size, row.offset);
        row = {};
    }
}

// Does nothing for ordinary file reads. After a switch, the rows are filtered before the block is
// unlocked and may move again.
void EndDirectoryLoad()
{
    if (!s_bigfile.directoryLoading)
        return;
    s_bigfile.directoryLoading = false;
    DropRowsPastArchive(s_bigfile.current);
    if (s_bigfile.current.block)
        Mem_UnlockBlock(s_bigfile.current.block);
}

// The sum is brought up to date before the done test, so the comparison at the end covers every
// whole word, those of the last sector included.
void StepReading()
{
    BigfileTransfer& t = s_bigfile.transfer;
    if (t.check == 1)
        SumReceived();
    if (s_bigfile.sectorState != BIGFILE_SECTOR_DONE)
        return;
    if (t.check == 1 && t.sum != t.checksum) {
        if (++t.rereads > BIGFILE_MAX_REREADS) {
            Fail("the checksum stays wrong");
            return;
        }
        // The step after this one turns the state into a start, and the one after that reads the
        // whole transfer again.
        s_bigfile.readerState = BIGFILE_READER_MISMATCH;
        return;
    }
    s_bigfile.readerState = BIGFILE_READER_IDLE;
    EndDirectoryLoad();
}

// The stamp dates from the last read command issued in a step and is not renewed by arriving
// sectors. A read still running after BIGFILE_STALL_MS is therefore issued again from nextSector,
// keeping the data received. In any other state the drive is paused once and the stamp cleared, so
// the pause is not repeated.
void CheckStall()
{
    if (!s_bigfile.stamp || Game_GetTime() - s_bigfile.stamp <= BIGFILE_STALL_MS)
        return;
    if (s_bigfile.readerState == BIGFILE_READER_READING || s_bigfile.readerState == BIGFILE_READER_READING_CHUNKED) {
        // With no command expected, the completion of the set-mode command is not mistaken for
        // that of the read.
        s_bigfile.sectorState = BIGFILE_SECTOR_NONE;
        Bigfile_ResetCd();
        s_bigfile.sectorState = BIGFILE_SECTOR_COMMAND;
        IssueRead(s_bigfile.transfer.nextSector);
        s_bigfile.stamp = Game_GetTime();
        return;
    }
    StopReading();
    s_bigfile.stamp = 0;
}

// One synchronous transfer of the opening, pumped until it ends; false when it failed.
bool ReadSync(int64_t offset, uint32_t size, void* destination)
{
    BeginTransfer(offset, size, destination, 0, 0);
    s_bigfile.readerState = BIGFILE_READER_START;
    while (Bigfile_IsBusy() && !Bigfile_TransferFailed())
        Port_CdPoll();
    if (!Bigfile_TransferFailed())
        return true;
    Bigfile_AbortRead();
    return false;
}

bool SearchDisc(CdFileEntry* entry, const char* path)
{
    for (int32_t i = 0; i < BIGFILE_SEARCH_TRIES; ++i)
        if (CdSearchFile(entry, path))
            return true;
    return false;
}

// The payload begins right after the block header, so one header past newHeader is the block's new
// address.
void DirectoryMoved(MemBlockHeader* newHeader, int32_t, uint32_t oldPayload)
{
    Bigfile_RelocateDirectory(HostPointerOf<void>(oldPayload), newHeader + 1);
}

// The pixel block at an offset of the file: width and height in 16-bit units at +8/+10, pixels
// at +12. A block or pixels past the file's end, or a rectangle wider or taller than VRAM, is
// not loaded.
bool LoadPixels(std::span<const uint8_t> tim, size_t pixelBlock, int32_t x, int32_t y)
{
    const std::optional<uint16_t> w = ByteOrder_ReadLe16(tim, pixelBlock + 8);
    const std::optional<uint16_t> h = ByteOrder_ReadLe16(tim, pixelBlock + 10);
    // The size limits also keep both values within int16_t for the rectangle below. A picture 64
    // units wide and 256 high needs 64 * 256 * 2 = 32768 bytes after the pixel head.
    if (!w || !h || *w > TIM_MAX_WIDTH || *h > TIM_MAX_HEIGHT ||
        !ByteOrder_Fits(tim.size(), pixelBlock + TIM_PIXEL_HEAD_SIZE, size_t{*w} * *h * 2)) {
        EngineLog_Print(LOG_GENERAL, "a picture of %zu bytes does not hold its pixels: not uploaded", tim.size());
        return false;
    }
    const GpuRect rect{static_cast<int16_t>(x), static_cast<int16_t>(y), static_cast<int16_t>(*w),
                       static_cast<int16_t>(*h)};
    Display_LoadVramRect(&rect, reinterpret_cast<const uint16_t*>(tim.data() + pixelBlock + TIM_PIXEL_HEAD_SIZE));
    return true;
}

// The row of the request's file, taken into the request; false (the lookup-failed flag set)
// when no directory has it.
bool LookUp(LoadRequest* request)
{
    const BigfileEntry* entry = Mods_LookupFile(request->hash);
    if (!entry) {
        // A file missing from the directory that is current is fatal. For a request naming another
        // directory, only the flag is set, which Bigfile_LastReadFailed reports.
        if (request->directory == s_bigfile.current.id)
            Debug_FatalError("CD ERROR: File %s does not exist\n", request->name);
        s_bigfile.lookupFailed = true;
        return false;
    }
    request->offset = entry->offset;
    request->size = entry->size;
    request->checksum = entry->checksum;
    return true;
}

} // namespace

void Bigfile_InitCd()
{
    Cd_Init();
    Display_ClearHandlers();
    Cd_SetCallback(0);
}

// Each early return leaves the top table null, and Bigfile_SwitchDirectory then refuses
// directories that are not cached. The count is read on its own first, because the size of the
// table depends on it.
void Bigfile_Open(const char* path)
{
    s_bigfile.sectorState = BIGFILE_SECTOR_NONE;
    CdFileEntry entry;
    if (!SearchDisc(&entry, path)) {
        EngineLog_Print(LOG_ARCHIVE, "%s is not on the disc", path);
        return;
    }
    Bigfile_ResetCd();
    s_bigfile.startSector = CdImage_MsfToSector(&entry.location);
    s_bigfile.archiveSize = entry.size;
    s_bigfile.stamp = 0;
    s_bigfile.readerState = BIGFILE_READER_IDLE;
    s_bigfile.topTable = nullptr;
    s_bigfile.global = {};
    s_bigfile.current = {};
    s_bigfile.previous = {};
    s_bigfile.directoryLoading = false;
    s_bigfile.sectorBuffers = {};
    Mem_SetMoveHooks(MEM_TYPE_DIRECTORY, {nullptr, DirectoryMoved});

    if (!ReadSync(0, 4, &s_bigfile.directoryCount))
        return;
    // Computed in 64 bits, so that a huge count cannot wrap to a small size and pass the test
    // below.
    const uint64_t tableSize = uint64_t{s_bigfile.directoryCount} * sizeof(BigfileHeader) + 4;
    if (tableSize > s_bigfile.archiveSize || tableSize > Mem_FreeBytes()) {
        EngineLog_Print(LOG_ARCHIVE, "%s counts %u directories, more than it holds; it is not read", path,
                        s_bigfile.directoryCount);
        return;
    }
    Pause();
    CdImage_FinishCommand(0, nullptr);
    auto* table = static_cast<uint8_t*>(Mem_Alloc(static_cast<uint32_t>(tableSize), MEM_TYPE_TOP_TABLE));
    // The mods store's new unit directories lie past the disc's end, within the CD's address range.
    if (!ReadSync(0, static_cast<uint32_t>(tableSize), table) ||
        !Bigfile_CheckTopTable({table, static_cast<size_t>(tableSize)}, ArchiveExtent())) {
        EngineLog_Print(LOG_ARCHIVE, "the top table of %s does not fit the archive; it is not read", path);
        Mem_Free(table);
        return;
    }
    // Row 0 of the top table describes the global directory, which stays loaded while unit
    // directories come and go.
    const BigfileHeader global = reinterpret_cast<BigfileHeader*>(table + 4)[0];
    const uint32_t globalSize = static_cast<uint32_t>(global.fileCount) * sizeof(BigfileEntry) + 4;
    auto* block = static_cast<uint8_t*>(Mem_Alloc(globalSize, MEM_TYPE_DIRECTORY));
    s_bigfile.global = {block, 0, global.fileCount};
    if (!ReadSync(global.offset, globalSize, block)) {
        Mem_Free(block);
        s_bigfile.global = {};
    }
    // ReadSync does not filter here, because directoryLoading is false and EndDirectoryLoad
    // returns at once.
    DropRowsPastArchive(s_bigfile.global);
    s_bigfile.topTable = table;
}

// The current directory goes first, so its row wins over a global one with the same hash. The
// previous directory is kept only for switching back and is not searched.
BigfileEntry* Bigfile_FindEntry(uint32_t hash)
{
    if (!s_bigfile.directoryLoading)
        if (BigfileEntry* entry = FindIn(s_bigfile.current, hash))
            return entry;
    return FindIn(s_bigfile.global, hash);
}

// A row of size 0 counts as absent, which is also how the rows emptied by DropRowsPastArchive
// look.
bool Bigfile_Exists(const char* path)
{
    const BigfileEntry* entry = Mods_LookupFile(Bigfile_HashPath(path));
    return entry && entry->size != 0;
}

// Returns 1 when the directory is cached or its load has been started, 0 when it cannot be found.
// After a fresh load begins, its rows can be used only once the reader is idle again.
int32_t Bigfile_SwitchDirectory(int32_t id)
{
    // Empty cache slots carry id 0, so without this test they would match the comparisons below.
    if (id == 0)
        return 0;
    if (id == s_bigfile.current.id)
        return 1;
    if (id == s_bigfile.previous.id) {
        // Going back to the directory used before this one costs no disc read.
        std::swap(s_bigfile.current, s_bigfile.previous);
        return 1;
    }
    if (!s_bigfile.topTable)
        return 0;
    const auto count = static_cast<int32_t>(s_bigfile.directoryCount);
    const BigfileHeader* rows = TopTableRows();
    const int32_t variant = Earlier_FindUnitVariant(id, rows, count);
    int32_t found = -1;
    // The first row that has the id or is the variant wins. Either way the directory is cached
    // under the id that was asked for, so asking again finds it.
    for (int32_t i = 0; i < count && found < 0; ++i)
        if (rows[i].id == id || i == variant)
            found = i;
    if (found < 0)
        return 0;
    if (s_bigfile.previous.block)
        Mem_Free(s_bigfile.previous.block);
    s_bigfile.previous = s_bigfile.current;
    s_bigfile.directoryLoading = true;
    const BigfileHeader row = rows[found];
    const uint32_t size = static_cast<uint32_t>(row.fileCount) * sizeof(BigfileEntry) + 4;
    auto* block = static_cast<uint8_t*>(Mem_Alloc(size, MEM_TYPE_DIRECTORY));
    // The transfer writes through a plain pointer that the move hook does not correct, so the
    // block must stay put until EndDirectoryLoad unlocks it.
    Mem_LockBlock(block);
    BeginTransfer(row.offset, size, block, 0, 0);
    s_bigfile.readerState = BIGFILE_READER_START;
    s_bigfile.current = {block, id, row.fileCount};
    return 1;
}

void Bigfile_SetPendingDirectory(int32_t id)
{
    s_bigfile.pendingDirectory = id;
}

int32_t Bigfile_GetPendingDirectory()
{
    return s_bigfile.pendingDirectory;
}

int32_t Bigfile_GetCurrentDirectory()
{
    return s_bigfile.current.id;
}

// Only starts the read; completion shows in Bigfile_IsBusy. A null destination is replaced by a
// new block of the file's size, which is left in the request for the caller.
void Bigfile_StartRead(LoadRequest* request)
{
    if (!LookUp(request))
        return;
    if (!request->destination)
        request->destination = Mem_Alloc(request->size, static_cast<int32_t>(request->memoryType));
    BeginTransfer(request->offset, request->size, request->destination, request->checksum, request->check);
    s_bigfile.readerState = BIGFILE_READER_START;
}

// Streams a file through the two sector buffers, so Bigfile_AllocReadBuffers has to be called
// first. The check is off: the buffers are reused while the step sums, so there is no whole file
// in memory to add up.
void Bigfile_ReadToBuffer(LoadRequest* request)
{
    if (!LookUp(request))
        return;
    BeginTransfer(request->offset, request->size, s_bigfile.sectorBuffers[0], request->checksum, 0);
    BigfileTransfer& t = s_bigfile.transfer;
    t.chunk = request->callback.chunk;
    t.argument1 = request->argument1;
    t.argument2 = request->argument2;
    s_bigfile.readerState = BIGFILE_READER_START_CHUNKED;
}

void* Bigfile_AllocReadBuffers()
{
    for (uint8_t*& buffer : s_bigfile.sectorBuffers)
        buffer = static_cast<uint8_t*>(Mem_Alloc(BIGFILE_SECTOR_SIZE, MEM_TYPE_WORK_BUFFER));
    return s_bigfile.sectorBuffers[0];
}

void Bigfile_FreeReadBuffers()
{
    for (uint8_t*& buffer : s_bigfile.sectorBuffers) {
        if (buffer)
            Mem_Free(buffer);
        buffer = nullptr;
    }
}

// Tells only of a file that no directory had. Drive errors and checksum failures show in
// Bigfile_TransferFailed. The flag stays set until the next transfer begins.
bool Bigfile_LastReadFailed()
{
    return s_bigfile.lookupFailed;
}

// Also true after a failure, so a loop that waits on this alone would not end; it has to test
// Bigfile_TransferFailed as well.
bool Bigfile_IsBusy()
{
    return s_bigfile.readerState != BIGFILE_READER_IDLE;
}

bool Bigfile_TransferFailed()
{
    return s_bigfile.readerState == BIGFILE_READER_FAILED;
}

// Advances the reader by at most one state per call, so it must be called repeatedly for a read to
// start and to finish. The copying itself happens in the sector callback between calls.
void Bigfile_Step()
{
    if (Game_GetTracker()->debugFlags & DEBUG_CD_LOG)
        Font_Print("CD St %d LS %d sk %d tm %d rd %d cs %d\n", s_bigfile.readerState, s_bigfile.sectorState,
                   s_bigfile.seekTime, s_bigfile.deliveryTime, static_cast<int32_t>(s_bigfile.transfer.received),
                   s_bigfile.transfer.nextSector);
    switch (s_bigfile.readerState) {
    case BIGFILE_READER_START:
        StartSectors(s_bigfile.transfer.destination, BIGFILE_READER_READING);
        break;
    case BIGFILE_READER_READING:
        StepReading();
        break;
    case BIGFILE_READER_START_CHUNKED:
        StartSectors(s_bigfile.sectorBuffers[0], BIGFILE_READER_READING_CHUNKED);
        break;
    case BIGFILE_READER_READING_CHUNKED:
        if (s_bigfile.sectorState == BIGFILE_SECTOR_DONE)
            s_bigfile.readerState = BIGFILE_READER_IDLE;
        break;
    case BIGFILE_READER_MISMATCH:
        s_bigfile.readerState = BIGFILE_READER_START;
        return;
    default:
        break;
    }
    CheckStall();
}

void Bigfile_AbortRead()
{
    StopReading();
    // In this state both callbacks ignore whatever the drive still reports for the abandoned read.
    s_bigfile.sectorState = BIGFILE_SECTOR_DONE;
    s_bigfile.readerState = BIGFILE_READER_IDLE;
    s_bigfile.directoryLoading = false;
}

void Bigfile_ResetCd()
{
    CdImage_SetSectorHandler(Bigfile_ReadDoneCallback);
    CdImage_SetCommandDoneHandler(Bigfile_SyncCallback);
    const uint8_t mode = BIGFILE_CD_MODE;
    CdImage_CommandNoResult(CD_COMMAND_SET_MODE, &mode);
}

uint32_t Bigfile_Relocate(void* block, uint32_t fileSize)
{
    return Bigfile_RelocateBuffer({static_cast<uint8_t*>(block), fileSize}, ConsoleAddressOf(block));
}

// The global directory is kept. Clearing the ids as well makes the next switch to either directory
// read it from the disc again.
void Bigfile_FreeDirectories()
{
    for (BigfileDirectory* directory : {&s_bigfile.current, &s_bigfile.previous}) {
        if (directory->block)
            Mem_Free(directory->block);
        *directory = {};
    }
}

void Bigfile_RelocateDirectory(void* oldAddress, void* newAddress)
{
    // Every directory that names the block: while a switch allocates the next directory's block,
    // the current and the previous directory are one, and a compaction may move it then.
    for (BigfileDirectory* directory : {&s_bigfile.global, &s_bigfile.current, &s_bigfile.previous})
        if (directory->block == oldAddress)
            directory->block = static_cast<uint8_t*>(newAddress);
}

// Loads a file that lies on the disc itself, not in the archive, and waits for it. The caller owns
// the returned block; null means it was not found, not allocated or not read.
void* Bigfile_LoadFileSync(const char* path, int32_t memoryType)
{
    CdFileEntry entry;
    if (!SearchDisc(&entry, path))
        return nullptr;
    void* block = Mem_Alloc(entry.size, memoryType);
    if (!block)
        return nullptr;
    // Transfers count from the archive's start, which StartSectors adds back. A file at sector 20
    // with the archive at 150 gets an offset of -130 sectors and is read from sector 20.
    const int64_t offset =
        (int64_t{CdImage_MsfToSector(&entry.location)} - s_bigfile.startSector) * BIGFILE_SECTOR_SIZE;
    const bool read = ReadSync(offset, entry.size, block);
    Pause();
    if (read)
        return block;
    Mem_Free(block);
    return nullptr;
}

// The palette is checked before anything is uploaded, so a file too short for it leaves VRAM
// untouched. With a palette the pixel block starts at 8 + 44 = 52 and its pixels at 64; without
// one it starts at 8.
bool Bigfile_UploadImage(std::span<const uint8_t> tim, int32_t x, int32_t y, int32_t paletteX, int32_t paletteY)
{
    const std::optional<uint32_t> flags = ByteOrder_ReadLe32(tim, 4);
    const bool palette = flags == TIM_FLAG_4BIT_PALETTE;
    if (!flags || (palette && !ByteOrder_Fits(tim.size(), TIM_PALETTE_OFFSET, TIM_PALETTE_BYTES))) {
        EngineLog_Print(LOG_GENERAL, "a picture of %zu bytes has no whole header: not uploaded", tim.size());
        return false;
    }
    if (!LoadPixels(tim, TIM_HEADER_SIZE + (palette ? TIM_PALETTE_BLOCK_SIZE : 0), x, y))
        return false;
    if (!palette)
        return true;
    Gpu_DrawSync(0);
    // Sixteen 16-bit colours in one row, which are the 32 bytes checked above.
    const GpuRect rect{static_cast<int16_t>(paletteX), static_cast<int16_t>(paletteY), 16, 1};
    Display_LoadVramRect(&rect, reinterpret_cast<const uint16_t*>(tim.data() + TIM_PALETTE_OFFSET));
    return true;
}

// Does not look at the flag word: the pixel block is taken to follow the 8-byte header directly,
// so this suits pictures without a palette block.
bool Bigfile_UploadImageAt(std::span<const uint8_t> tim, int32_t x, int32_t y)
{
    if (!LoadPixels(tim, TIM_HEADER_SIZE, x, y))
        return false;
    Gpu_DrawSync(0);
    return true;
}

// Acts only while a sector is awaited, so reports from before the read command completed, or after
// the transfer ended, are dropped. A disc error fails the transfer at once, without the retries
// that a wrong sector or a bad checksum gets. The timings feed only the debug line in
// Bigfile_Step.
void Bigfile_ReadDoneCallback(uint8_t status, uint8_t*)
{
    if (s_bigfile.sectorState != BIGFILE_SECTOR_WAITING)
        return;
    const int32_t now = Irq_GetCounter(0);
    if (status == CD_STATUS_DATA_READY) {
        if (s_bigfile.transfer.received == 0)
            s_bigfile.seekTime = now - s_bigfile.seekStart;
        DeliverSector();
    } else if (status == CD_STATUS_DISC_ERROR) {
        s_bigfile.sectorState = BIGFILE_SECTOR_ERROR;
        s_bigfile.readerState = BIGFILE_READER_FAILED;
    } else {
        EngineLog_Trace("something %x\n", status);
    }
    s_bigfile.deliveryTime = now - s_bigfile.lastDelivery;
    s_bigfile.lastDelivery = now;
}

// Pause and set-mode commands complete here too; the state test lets only the completion awaited
// after a read command open the way for sectors.
void Bigfile_SyncCallback(uint8_t, uint8_t*)
{
    if (s_bigfile.sectorState != BIGFILE_SECTOR_COMMAND)
        return;
    s_bigfile.sectorState = BIGFILE_SECTOR_WAITING;
    s_bigfile.seekStart = Irq_GetCounter(0);
}
