#include "platform/cd_image.h"

#include "common/byte_order.h"
#include "platform/api/display.h"
#include "platform/api/engine_hooks.h"
#include "platform/cradle/cd_search.h"
#include "platform/critical_section.h"
#include "platform/spu.h"
#include "common/regular_file.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cstring>
#include <memory>
#include <sys/types.h>

namespace {

constexpr uint8_t SUBMODE_AUDIO = 0x04;
constexpr uint8_t SUBMODE_DATA = 0x08;
constexpr int SUBHEADER_SUBMODE = 18; // raw byte of the first subheader's submode

enum CdStreamSlotState : int32_t {
    CD_SLOT_FREE = 0,
    CD_SLOT_FILLING = 1,
    CD_SLOT_COMPLETE = 2,
    CD_SLOT_HANDED_OUT = 3,
};

struct CdStreamSlot {
    CdStreamSlotState state;
    uint32_t frame;
    int32_t sectorCount;   // 1-64
    int32_t received;      // distinct sectors stored so far
    uint64_t receivedMask; // bit i: sector i stored, so that a sector read twice counts once
    std::array<uint32_t, CD_STREAM_HEADER_SIZE / 4> header;
    std::array<uint32_t, CD_STREAM_MAX_FRAME_SECTORS * CD_STREAM_PAYLOAD_SIZE / 4> data;
};

int LayerVBlankCount()
{
    return Display_WaitVBlank(-1);
}

// The stream's frame slots are large and host-only: they live on the heap, allocated once at
// start, so that the static data stays small.
using CdStreamSlots = std::array<CdStreamSlot, CD_STREAM_SLOTS>;

struct CdImageState {
    FILE* image;
    int32_t sectorCount;
    std::array<uint8_t, CD_RAW_SECTOR_SIZE> sector; // the pump's and the location query's
    int32_t readOffset;                             // 12 or 24, advanced by each copy

    uint8_t mode;
    CdLocation location; // last set location
    bool reading;
    bool completionPending;
    bool pumpBusy;
    // The head, taken whole by the CD-audio reader on the audio thread (CdImage_CurrentSector):
    // bits 0-31 the sector where the head rests (the next one the pump reads) or where the running
    // clock started, bits 32-62 the vertical blank it started at, bit 63 the clock running.
    std::atomic<uint64_t> head;
    uint32_t filter; // byte 0 file, byte 1 channel
    std::array<uint8_t, CD_RESULT_SIZE> result;
    uint32_t pumpCalls;
    uint32_t sectorsDelivered;

    CdCallback dataReady;
    CdCallback commandDone;
    std::atomic<CdVBlankSource> vblankSource = LayerVBlankCount; // also read on the audio thread
    void (*streamWait)() = nullptr;

    std::unique_ptr<CdStreamSlots> slotTable = std::make_unique<CdStreamSlots>();
    CdStreamSlots& slots = *slotTable;
    bool streaming;
    bool streamStopped;
    int32_t streamPosition; // the next sector the stream reads
    std::array<uint8_t, CD_RAW_SECTOR_SIZE> streamSector;
};
CdImageState s_cdImage;

bool InsideImage(int32_t n)
{
    return s_cdImage.image && n >= 0 && n < s_cdImage.sectorCount;
}

// Reads up to count bytes at byte offset within image sector n; returns the bytes read.
size_t ReadImage(int32_t n, int offset, uint8_t* destination, size_t count)
{
    const off_t at = static_cast<off_t>(n) * CD_RAW_SECTOR_SIZE + offset;
    if (fseeko(s_cdImage.image, at, SEEK_SET) != 0)
        return 0;
    return std::fread(destination, 1, count, s_cdImage.image);
}

void BuildVirtualSector(int32_t n, const uint8_t* userData)
{
    uint8_t* sector = s_cdImage.sector.data();
    std::memset(sector, 0, CD_RAW_SECTOR_SIZE);
    Cd_WriteSectorHeader(sector, n);
    sector[SUBHEADER_SUBMODE] = SUBMODE_DATA;
    sector[SUBHEADER_SUBMODE + 4] = SUBMODE_DATA;
    std::memcpy(sector + CD_USER_DATA_OFFSET, userData, CD_USER_DATA_SIZE);
}

struct CdHead {
    int32_t sector;
    bool running;
    uint32_t startVBlank; // 31 bits
};

constexpr uint32_t HEAD_VBLANK_MASK = 0x7FFFFFFF;

CdHead LoadHead()
{
    const uint64_t word = s_cdImage.head.load();
    return {static_cast<int32_t>(static_cast<uint32_t>(word)), (word >> 63) != 0,
            static_cast<uint32_t>(word >> 32) & HEAD_VBLANK_MASK};
}

void StoreHead(int32_t sector, bool running, uint32_t startVBlank)
{
    s_cdImage.head = uint64_t{static_cast<uint32_t>(sector)} | uint64_t{startVBlank & HEAD_VBLANK_MASK} << 32 |
                     uint64_t{running} << 63;
}

// The head rests at sector; a running clock stops.
void RestHead(int32_t sector)
{
    StoreHead(sector, false, 0);
}

bool ClockRunning()
{
    return LoadHead().running;
}

void StopHead()
{
    s_cdImage.reading = false;
    RestHead(LoadHead().sector);
    Spu_StopCdAudio();
}

// The sector clock runs from sector at the current vertical-blank count; CD audio follows it
// when the mode asks for it.
void StartClock(int32_t sector)
{
    StoreHead(sector, true, static_cast<uint32_t>(s_cdImage.vblankSource.load()()));
    if (s_cdImage.mode & CD_MODE_START_AUDIO)
        Spu_StartCdAudio(sector, s_cdImage.mode & CD_MODE_FILTER, s_cdImage.filter & 0xFF,
                         s_cdImage.filter >> 8 & 0xFF);
}

// Where the clock has got to: 150 sectors a second against 60 vertical blanks a second.
int32_t ClockSector(const CdHead& head)
{
    const uint32_t now = static_cast<uint32_t>(s_cdImage.vblankSource.load()());
    // The 31-bit difference, sign-extended.
    const int32_t elapsed = static_cast<int32_t>(((now - head.startVBlank) & HEAD_VBLANK_MASK) << 1) >> 1;
    return head.sector + elapsed * 5 / 2;
}

void SetLocationFrom(const uint8_t* parameter)
{
    if (parameter)
        std::memcpy(&s_cdImage.location, parameter, sizeof(CdLocation));
}

void DeliverCompletion()
{
    if (!s_cdImage.completionPending)
        return;
    s_cdImage.completionPending = false;
    if (s_cdImage.commandDone) {
        Irq_LockNested();
        s_cdImage.commandDone(CD_STATUS_COMPLETE, s_cdImage.result.data());
        Irq_UnlockNested();
    }
}

// Command 17's answer: track 1, index 1, then the position twice.
void PhysicalLocation(uint8_t* result)
{
    CdLocation position;
    Cd_IntToPos(CdImage_CurrentSector(), &position);
    const uint8_t answer[CD_RESULT_SIZE] = {
        1, 1, position.minute, position.second, position.sector, position.minute, position.second, position.sector};
    std::memcpy(result, answer, sizeof(answer));
}

void FreeAllSlots()
{
    for (CdStreamSlot& slot : s_cdImage.slots)
        slot.state = CD_SLOT_FREE;
}

CdStreamSlot* SlotForFrame(uint32_t frame, int32_t sectorCount)
{
    for (CdStreamSlot& slot : s_cdImage.slots)
        if (slot.state == CD_SLOT_FILLING && slot.frame == frame)
            return &slot;
    if (sectorCount < 1 || sectorCount > CD_STREAM_MAX_FRAME_SECTORS)
        return nullptr;
    // A free slot; else a newer frame takes the oldest incomplete one, so that frames which
    // lost sectors cannot hold the ring for good.
    CdStreamSlot* taken = nullptr;
    for (CdStreamSlot& slot : s_cdImage.slots) {
        if (slot.state == CD_SLOT_FREE) {
            taken = &slot;
            break;
        }
        if (slot.state == CD_SLOT_FILLING && slot.frame < frame && (!taken || slot.frame < taken->frame))
            taken = &slot;
    }
    if (taken) {
        taken->state = CD_SLOT_FILLING;
        taken->frame = frame;
        taken->sectorCount = sectorCount;
        taken->received = 0;
        taken->receivedMask = 0;
    }
    return taken;
}

// Files one streamed sector (in the stream buffer) into its frame's slot.
void StoreStreamSector()
{
    const uint8_t* raw = s_cdImage.streamSector.data();
    const uint8_t* user = raw + CD_USER_DATA_OFFSET;
    if ((raw[SUBHEADER_SUBMODE] & SUBMODE_AUDIO) || user[0] != 0x60 || user[1] != 0x01)
        return;
    const std::span<const uint8_t> header(user, CD_STREAM_HEADER_SIZE);
    const int32_t index = ByteOrder_ReadLe16(header, 4).value_or(0);
    const int32_t count = ByteOrder_ReadLe16(header, 6).value_or(0);
    const uint32_t frame = ByteOrder_ReadLe32(header, 8).value_or(0);
    CdStreamSlot* slot = SlotForFrame(frame, count);
    if (!slot || index >= slot->sectorCount)
        return;
    const uint64_t bit = uint64_t{1} << index;
    if (slot->receivedMask & bit)
        return;
    if (index == 0)
        std::memcpy(slot->header.data(), user, CD_STREAM_HEADER_SIZE);
    std::memcpy(reinterpret_cast<uint8_t*>(slot->data.data()) + index * CD_STREAM_PAYLOAD_SIZE,
                user + CD_STREAM_HEADER_SIZE, CD_STREAM_PAYLOAD_SIZE);
    slot->receivedMask |= bit;
    if (++slot->received == slot->sectorCount)
        slot->state = CD_SLOT_COMPLETE;
}

// Reads the sectors the clock has passed since the last call into the ring.
void FollowClock()
{
    const CdHead head = LoadHead();
    if (!head.running)
        return;
    const int32_t target = ClockSector(head);
    while (s_cdImage.streamPosition < target && ClockRunning()) {
        const int32_t n = s_cdImage.streamPosition++;
        if (InsideImage(n) && ReadImage(n, 0, s_cdImage.streamSector.data(), CD_RAW_SECTOR_SIZE) == CD_RAW_SECTOR_SIZE)
            StoreStreamSector();
    }
}

CdStreamSlot* LowestCompleteSlot()
{
    CdStreamSlot* lowest = nullptr;
    for (CdStreamSlot& slot : s_cdImage.slots)
        if (slot.state == CD_SLOT_COMPLETE && (!lowest || slot.frame < lowest->frame))
            lowest = &slot;
    return lowest;
}

} // namespace

int CdImage_Command(uint8_t command, const uint8_t* parameter, uint8_t* result)
{
    s_cdImage.result[0] = CD_STATUS_COMPLETE;
    switch (command) {
    case CD_COMMAND_SET_LOCATION:
        SetLocationFrom(parameter);
        break;
    case CD_COMMAND_READ_NORMAL:
        SetLocationFrom(parameter);
        StopHead();
        RestHead(CdImage_MsfToSector(&s_cdImage.location));
        s_cdImage.reading = true;
        break;
    case CD_COMMAND_STOP:
    case CD_COMMAND_PAUSE:
        RestHead(CdImage_CurrentSector());
        StopHead();
        break;
    case CD_COMMAND_MUTE:
    case CD_COMMAND_DEMUTE:
        Spu_SetCdMute(command == CD_COMMAND_MUTE);
        break;
    case CD_COMMAND_SET_FILTER:
        if (parameter)
            s_cdImage.filter = ByteOrder_ReadLe32(std::span<const uint8_t>(parameter, 4), 0).value_or(0);
        break;
    case CD_COMMAND_SET_MODE:
        if (parameter)
            s_cdImage.mode = parameter[0];
        break;
    case CD_COMMAND_GET_LOCATION_LOCAL:
        if (result) {
            CdImage_ReadSector(CdImage_CurrentSector());
            std::memcpy(result, s_cdImage.sector.data() + 12, CD_RESULT_SIZE);
        }
        break;
    case CD_COMMAND_GET_LOCATION_PHYSICAL:
        if (result)
            PhysicalLocation(result);
        break;
    case CD_COMMAND_SEEK_DATA:
    case CD_COMMAND_SEEK_AUDIO:
        StopHead();
        RestHead(CdImage_MsfToSector(&s_cdImage.location));
        break;
    case CD_COMMAND_READ_STREAMING:
        SetLocationFrom(parameter);
        s_cdImage.reading = false;
        StartClock(CdImage_MsfToSector(&s_cdImage.location));
        break;
    default:
        break;
    }
    const bool ownResult = command == CD_COMMAND_GET_LOCATION_LOCAL || command == CD_COMMAND_GET_LOCATION_PHYSICAL;
    if (result && !ownResult)
        std::memcpy(result, s_cdImage.result.data(), CD_RESULT_SIZE);
    s_cdImage.completionPending = true;
    return 1;
}

int CdImage_CommandSync(uint8_t command, const uint8_t* parameter, uint8_t* result)
{
    CdImage_Command(command, parameter, result);
    DeliverCompletion();
    return 1;
}

int CdImage_CommandNoResult(uint8_t command, const uint8_t* parameter)
{
    return CdImage_Command(command, parameter, nullptr);
}

int CdImage_FinishCommand(int, uint8_t* result)
{
    DeliverCompletion();
    if (result)
        std::memcpy(result, s_cdImage.result.data(), CD_RESULT_SIZE);
    return CD_STATUS_COMPLETE;
}

CdCallback CdImage_SetSectorHandler(CdCallback handler)
{
    const CdCallback previous = s_cdImage.dataReady;
    s_cdImage.dataReady = handler;
    return previous;
}

CdCallback CdImage_SetCommandDoneHandler(CdCallback handler)
{
    const CdCallback previous = s_cdImage.commandDone;
    s_cdImage.commandDone = handler;
    return previous;
}

int CdImage_CopySectorWords(void* destination, int32_t words)
{
    const int64_t left = CD_RAW_SECTOR_SIZE - s_cdImage.readOffset;
    const int32_t bytes = static_cast<int32_t>(std::clamp<int64_t>(int64_t{words} * 4, 0, left));
    std::memcpy(destination, s_cdImage.sector.data() + s_cdImage.readOffset, bytes);
    s_cdImage.readOffset += bytes;
    return 1;
}

int CdImage_StartRead(uint8_t mode)
{
    s_cdImage.mode = mode;
    s_cdImage.reading = false;
    const int32_t sector = CdImage_MsfToSector(&s_cdImage.location);
    StartClock(sector);
    s_cdImage.streamPosition = sector;
    return 1;
}

int32_t CdImage_CurrentSector()
{
    const CdHead head = LoadHead();
    return head.running ? ClockSector(head) : head.sector;
}

int32_t CdImage_MsfToSector(const CdLocation* location)
{
    return static_cast<int32_t>((ByteOrder_FromBcd(location->minute) * 60 + ByteOrder_FromBcd(location->second)) * 75 +
                                ByteOrder_FromBcd(location->sector)) -
           CD_PREGAP_SECTORS;
}

int CdImage_StreamStart()
{
    FreeAllSlots();
    s_cdImage.streaming = true;
    s_cdImage.streamStopped = false;
    return 1;
}

int CdImage_StreamResume()
{
    s_cdImage.streamStopped = false;
    return 1;
}

int CdImage_StreamSetStop(int stop)
{
    s_cdImage.streamStopped = stop != 0;
    return 1;
}

int CdImage_StreamEnd()
{
    FreeAllSlots();
    s_cdImage.streaming = false;
    return 1;
}

int CdImage_StreamClear()
{
    FreeAllSlots();
    return 1;
}

int CdImage_StreamFreeFrame(const void* data)
{
    for (CdStreamSlot& slot : s_cdImage.slots) {
        if (slot.data.data() == data) {
            slot.state = CD_SLOT_FREE;
            return 0;
        }
    }
    return 1;
}

int CdImage_StreamLocation(CdLocation* location)
{
    Cd_IntToPos(s_cdImage.streamPosition, location);
    return 1;
}

int CdImage_StreamNextFrame(uint32_t** data, uint32_t** header)
{
    // A wait for a frame ends 200 ms after it began. On a clock set in place of the layer's (the
    // fixed step's presented pictures) it is counted in that clock's blanks: a wait that ended at
    // a time would show as many pictures as the host's speed gives; a clock that does not move (a
    // hidden window's) still ends it after the time.
    const CdVBlankSource clock = s_cdImage.vblankSource.load();
    const bool counted = clock != LayerVBlankCount;
    const int firstBlank = clock();
    int lastBlank = firstBlank;
    const uint32_t start = SDL_GetTicks();
    uint32_t lastMove = start;
    for (;;) {
        FollowClock();
        // The window shows the movie only when the main thread presents it: a reader that finds
        // its frames ready (a machine slower than the disc) must present too, or nothing is seen.
        if (s_cdImage.streamWait)
            s_cdImage.streamWait();
        CdStreamSlot* slot = LowestCompleteSlot();
        if (slot && !s_cdImage.streamStopped) {
            slot->state = CD_SLOT_HANDED_OUT;
            *data = slot->data.data();
            *header = slot->header.data();
            return 0;
        }
        const uint32_t now = SDL_GetTicks();
        const int blank = clock();
        if (blank != lastBlank) {
            lastBlank = blank;
            lastMove = now;
        }
        const bool waitedOut = counted ? blank - firstBlank > CD_STREAM_WAIT_VBLANKS || now - lastMove > CD_STREAM_WAIT_MS
                                       : now - start > CD_STREAM_WAIT_MS;
        if (!s_cdImage.streaming || !ClockRunning() || s_cdImage.streamStopped || waitedOut)
            return 1;
        SDL_Delay(1);
    }
}

int CdImage_IsStreaming()
{
    return s_cdImage.streaming;
}

int CdImage_Open(const char* path)
{
    if (s_cdImage.image)
        std::fclose(s_cdImage.image);
    s_cdImage.sectorCount = 0;
    s_cdImage.image = RegularFile_Open(path, "rb");
    if (!s_cdImage.image) {
        std::fprintf(stderr, "[brenmoriat] cd: cannot open image '%s'\n", path);
        return 0;
    }
    fseeko(s_cdImage.image, 0, SEEK_END);
    const off_t size = ftello(s_cdImage.image);
    s_cdImage.sectorCount = static_cast<int32_t>(size > 0 ? size / CD_RAW_SECTOR_SIZE : 0);
    Spu_OpenCdAudioImage(path);
    return 1;
}

int32_t CdImage_SectorCount()
{
    return s_cdImage.sectorCount;
}

const uint8_t* CdImage_ReadSector(int32_t n)
{
    uint8_t* sector = s_cdImage.sector.data();
    if (n >= s_cdImage.sectorCount) {
        if (const uint8_t* data = g_EngineHooks.readVirtualSector ? g_EngineHooks.readVirtualSector(n) : nullptr) {
            BuildVirtualSector(n, data);
            return sector;
        }
    }
    if (InsideImage(n)) {
        ReadImage(n, 0, sector, CD_RAW_SECTOR_SIZE);
        if (g_EngineHooks.readDirectorySector)
            g_EngineHooks.readDirectorySector(n, sector + CD_USER_DATA_OFFSET);
    } else {
        s_cdImage.sector.fill(0);
    }
    return sector;
}

int CdImage_ReadUserData(int32_t n, uint8_t* destination)
{
    return InsideImage(n) && ReadImage(n, CD_USER_DATA_OFFSET, destination, CD_USER_DATA_SIZE) == CD_USER_DATA_SIZE;
}

void CdImage_Pump()
{
    if (s_cdImage.pumpBusy)
        return;
    ++s_cdImage.pumpCalls;
    s_cdImage.pumpBusy = true;
    DeliverCompletion();
    for (int i = 0; i < CD_PUMP_MAX_SECTORS && s_cdImage.reading; ++i) {
        const int32_t n = LoadHead().sector;
        RestHead(n + 1);
        CdImage_ReadSector(n);
        ++s_cdImage.sectorsDelivered;
        s_cdImage.readOffset = (s_cdImage.mode & CD_MODE_WHOLE_SECTOR) ? 12 : CD_USER_DATA_OFFSET;
        if (s_cdImage.dataReady) {
            Irq_LockNested();
            Spu_CompleteTransfer(1);
            s_cdImage.dataReady(CD_STATUS_DATA_READY, s_cdImage.result.data());
            Irq_UnlockNested();
        }
        DeliverCompletion();
    }
    s_cdImage.pumpBusy = false;
}

void Port_CdPoll()
{
    CdImage_Pump();
    if (g_EngineHooks.archiveStep)
        g_EngineHooks.archiveStep();
}

void CdImage_TraceState()
{
    std::printf("[cd] reading %d streaming %d lba %d pending %d pumps %d sectors %d ready %p sync %p\n",
                s_cdImage.reading, LoadHead().running, LoadHead().sector, s_cdImage.completionPending,
                static_cast<int>(s_cdImage.pumpCalls), static_cast<int>(s_cdImage.sectorsDelivered),
                reinterpret_cast<void*>(s_cdImage.dataReady), reinterpret_cast<void*>(s_cdImage.commandDone));
}

CdVBlankSource CdImage_SetVBlankSource(CdVBlankSource source)
{
    return s_cdImage.vblankSource.exchange(source);
}

void CdImage_SetStreamWaitHook(void (*hook)())
{
    s_cdImage.streamWait = hook;
}
