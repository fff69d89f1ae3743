#include "platform/cradle/memory_card.h"

#include "common/byte_order.h"
#include "platform/command_line.h"
#include "common/program_folder.h"
#include "common/regular_file.h"
#include "common/replace_file.h"

#include <algorithm>
#include <climits>
#include <array>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

namespace {

constexpr int BROKEN_LIST_FIRST = 16;
constexpr int BROKEN_LIST_LAST = 35;
constexpr int WRITE_TEST_FRAME = 63;
constexpr uint16_t NO_NEXT = 0xFFFF;
// Byte offsets inside a directory frame.
constexpr int ENTRY_SIZE = 4;
constexpr int ENTRY_NEXT = 8;
constexpr int ENTRY_NAME = 10;
constexpr int FRAME_CHECKSUM = 127;

using CardImage = std::array<uint8_t, MEMCARD_SIZE>;

struct MemCardSlot {
    char path[MEMCARD_PATH_SIZE];
    int32_t present;
    int32_t changed; // set when loaded; MemCard_Exist reports a new card until MemCard_Accept
    CardImage image; // what the engine sees; all zero while the card is absent
    // What the file holds, put back when a change cannot be written. It differs from the image
    // only by a created file waiting for its first write.
    CardImage stored;
};

struct MemCardState {
    std::array<MemCardSlot, MEMCARD_COUNT> cards;
    int32_t loaded; // the cards are read on the first open of the run only
    int32_t pending;
    int32_t pendingCommand;
    int32_t pendingResult;
};
MemCardState s_memCards;

enum CopyDirection { COPY_TO_BUFFER, COPY_TO_CARD };

uint8_t* Frame(uint8_t* image, int frame)
{
    return image + frame * MEMCARD_FRAME_SIZE;
}

uint8_t* Entry(MemCardSlot& card, int slot)
{
    return Frame(card.image.data(), slot);
}

uint8_t* Block(MemCardSlot& card, int slot)
{
    return card.image.data() + slot * MEMCARD_BLOCK_SIZE;
}

// One frame's bytes, for the words read and written at offsets within it.
std::span<uint8_t> FrameBytes(uint8_t* frame)
{
    return {frame, MEMCARD_FRAME_SIZE};
}
std::span<const uint8_t> FrameBytes(const uint8_t* frame)
{
    return {frame, MEMCARD_FRAME_SIZE};
}

void SetChecksum(uint8_t* frame)
{
    uint8_t sum = 0;
    for (int i = 0; i < FRAME_CHECKSUM; ++i)
        sum ^= frame[i];
    frame[FRAME_CHECKSUM] = sum;
}

bool IsFree(uint8_t state)
{
    return (state & 0xF0) == 0xA0;
}

MemCardSlot* CardOf(int32_t channel)
{
    if (channel & 0x0F)
        return nullptr;
    return &s_memCards.cards[(channel & 0x10) ? 1 : 0];
}

MemCardSlot* PresentCard(int32_t channel)
{
    MemCardSlot* card = CardOf(channel);
    return card && card->present ? card : nullptr;
}

bool IsFormatted(const MemCardSlot& card)
{
    return card.image[0] == 'M' && card.image[1] == 'C';
}

// The slot of the first file of that name, or 0.
int FindFile(MemCardSlot& card, const char* name)
{
    for (int slot = 1; slot <= MEMCARD_FILE_SLOTS; ++slot) {
        const uint8_t* entry = Entry(card, slot);
        if (entry[0] == MEMCARD_BLOCK_FIRST &&
            std::strncmp(name, reinterpret_cast<const char*>(entry + ENTRY_NAME), MEMCARD_NAME_SIZE) == 0)
            return slot;
    }
    return 0;
}

// The slot after this one in its file's chain, or 0 at the end: the card's own "none" and a
// value that leads outside slots 1-15 both end it.
int NextSlot(MemCardSlot& card, int slot)
{
    const uint16_t next = ByteOrder_ReadLe16(FrameBytes(Entry(card, slot)), ENTRY_NEXT).value_or(NO_NEXT);
    return next < MEMCARD_FILE_SLOTS ? next + 1 : 0;
}

// The file a card is replaced through sits beside the card's file, where a symbolic link leads.
struct CardTarget {
    char target[PATH_MAX];
    char temporary[PATH_MAX + 8];
};

void TargetOf(const MemCardSlot& card, CardTarget& out)
{
    ReplaceFile_Target(card.path, out.target, sizeof(out.target));
    std::snprintf(out.temporary, sizeof(out.temporary), "%s.tmp", out.target);
}

// A temporary file left by a run that ended during a write holds no card anyone uses.
void RemoveStrayTemporary(const MemCardSlot& card)
{
    CardTarget paths;
    TargetOf(card, paths);
    struct stat status;
    if (lstat(paths.temporary, &status) == 0 && !S_ISDIR(status.st_mode) && unlink(paths.temporary) == 0)
        std::fprintf(stderr, "[brenmoriat] memcard: removed '%s', left by a write that did not finish\n",
                     paths.temporary);
}

// Replaces the file whole: a temporary file beside it, flushed to the disk, then renamed over
// it, so that a full disk or a crash leaves the old card. A card reached through a symbolic link
// is replaced where the link leads, and the link stays.
bool WriteCardFile(const MemCardSlot& card)
{
    if (card.path[0] == '\0')
        return false;
    CardTarget paths;
    TargetOf(card, paths);
    const char* target = paths.target;
    const char* temporary = paths.temporary;
    const int descriptor = open(temporary, O_WRONLY | O_CREAT | O_TRUNC | O_CLOEXEC, 0666);
    if (descriptor >= 0 && ReplaceFile_Commit(descriptor, temporary, target, card.image.data(), card.image.size()))
        return true;
    std::fprintf(stderr, "[brenmoriat] memcard: cannot write '%s'\n", card.path);
    return false;
}

// Stores the image, with any created file still waiting in it. When the file cannot be written
// the image goes back to what the file holds and the call fails, so that what the engine sees is
// what the file holds.
int32_t CommitChange(MemCardSlot& card)
{
    if (WriteCardFile(card)) {
        card.stored = card.image;
        return MEMCARD_DONE;
    }
    card.image = card.stored;
    return MEMCARD_NO_CARD;
}

// Fills chain with the slots of the file whose first block is first and returns how many there
// are, or 0 when the chain is broken: it loops, passes through a block that is not a later
// block of a file, or shares a block with another file's chain. Nothing may be copied or freed
// through such a chain.
int FileChain(MemCardSlot& card, int first, std::array<int, MEMCARD_FILE_SLOTS>& chain)
{
    // How many files' chains reach each block, each walk stopping where it would loop.
    std::array<int, MEMCARD_FILE_SLOTS + 1> reached{};
    bool loops = false;
    for (int start = 1; start <= MEMCARD_FILE_SLOTS; ++start) {
        if (Entry(card, start)[0] != MEMCARD_BLOCK_FIRST)
            continue;
        std::array<bool, MEMCARD_FILE_SLOTS + 1> seen{};
        for (int slot = start; slot; slot = NextSlot(card, slot)) {
            if (seen[slot]) {
                loops = loops || start == first;
                break;
            }
            seen[slot] = true;
            ++reached[slot];
        }
    }
    if (loops)
        return 0;
    int count = 0;
    for (int slot = first; slot; slot = NextSlot(card, slot)) {
        const uint8_t state = Entry(card, slot)[0];
        const bool laterBlock = state == MEMCARD_BLOCK_MIDDLE || state == MEMCARD_BLOCK_LAST;
        if (reached[slot] != 1 || (count > 0 && !laterBlock))
            return 0;
        chain[count++] = slot;
    }
    return count;
}

// Copies length bytes at offset of the file whose first block is slot. The whole chain is
// checked before a byte moves, so a broken file fails without a partial copy.
int32_t MemCard_CopyChain(MemCardSlot& card, int slot, int32_t offset, uint8_t* buffer, int32_t length,
                          CopyDirection direction)
{
    const uint32_t size = ByteOrder_ReadLe32(FrameBytes(Entry(card, slot)), ENTRY_SIZE).value_or(0);
    const int64_t end = static_cast<int64_t>(offset) + length;
    if (offset < 0 || length < 0 || end > size)
        return MEMCARD_NOT_FOUND;
    if (length == 0)
        return MEMCARD_DONE;
    std::array<int, MEMCARD_FILE_SLOTS> chain;
    if ((end - 1) / MEMCARD_BLOCK_SIZE >= FileChain(card, slot, chain))
        return MEMCARD_NOT_FOUND;
    int32_t done = 0;
    int32_t within = offset % MEMCARD_BLOCK_SIZE;
    for (int i = offset / MEMCARD_BLOCK_SIZE; done < length; ++i, within = 0) {
        uint8_t* data = Block(card, chain[i]) + within;
        const int32_t piece = std::min(MEMCARD_BLOCK_SIZE - within, length - done);
        if (direction == COPY_TO_CARD)
            std::memcpy(data, buffer + done, piece);
        else
            std::memcpy(buffer + done, data, piece);
        done += piece;
    }
    return MEMCARD_DONE;
}

// The present, formatted card of a channel; else the result that refuses the call.
int32_t FormattedCard(int32_t channel, MemCardSlot** card)
{
    *card = PresentCard(channel);
    if (!*card)
        return MEMCARD_NO_CARD;
    return IsFormatted(**card) ? MEMCARD_DONE : MEMCARD_UNFORMATTED;
}

// The card and first slot of a named file; else the result that refuses the call.
int32_t LocateFile(int32_t channel, const char* name, MemCardSlot** card, int* slot)
{
    if (const int32_t refusal = FormattedCard(channel, card))
        return refusal;
    *slot = FindFile(**card, name);
    return *slot ? MEMCARD_DONE : MEMCARD_NOT_FOUND;
}

int32_t TransferFile(int32_t channel, const char* name, uint8_t* buffer, int32_t offset, int32_t length,
                     CopyDirection direction)
{
    MemCardSlot* card;
    int slot;
    if (const int32_t refusal = LocateFile(channel, name, &card, &slot))
        return refusal;
    if (direction == COPY_TO_BUFFER)
        return MemCard_CopyChain(*card, slot, offset, buffer, length, direction);
    const int32_t result = MemCard_CopyChain(*card, slot, offset, buffer, length, direction);
    return result == MEMCARD_DONE ? CommitChange(*card) : result;
}

// "*" matches the rest, "?" any one character; otherwise both must end together.
bool MatchesPattern(const char* pattern, const uint8_t* name)
{
    const size_t length = strnlen(reinterpret_cast<const char*>(name), MEMCARD_NAME_SIZE);
    size_t i = 0;
    for (; *pattern; ++pattern, ++i) {
        if (*pattern == '*')
            return true;
        if (i >= length || (*pattern != '?' && *pattern != static_cast<char>(name[i])))
            return false;
    }
    return i == length;
}

} // namespace

void MemCard_Open()
{
    if (!s_memCards.loaded) {
        MemCard_LoadSlot(0);
        MemCard_LoadSlot(1);
        s_memCards.loaded = 1;
    }
    s_memCards.pending = 0;
}

void MemCard_Close()
{
    s_memCards.pending = 0;
}

void MemCard_LoadSlot(int slot)
{
    if (slot < 0 || slot >= MEMCARD_COUNT)
        return;
    MemCardSlot& card = s_memCards.cards[slot];
    const char* option = Port_OptionValue(slot == 0 ? "-memcard1" : "-memcard2");
    card.present = 0;
    card.changed = 0;
    if (option && std::strlen(option) >= sizeof(card.path)) {
        // A cut path would name another file; the card stays absent and nothing is created.
        std::fprintf(stderr, "[brenmoriat] memcard: the path given with %s is too long\n",
                     slot == 0 ? "-memcard1" : "-memcard2");
        card.path[0] = '\0';
        card.image.fill(0);
        card.stored = card.image;
        return;
    }
    if (option) {
        std::snprintf(card.path, sizeof(card.path), "%s", option);
    } else {
        char name[16];
        std::snprintf(name, sizeof(name), "memcard%d.mcd", slot + 1);
        Port_ProgramFilePath(card.path, sizeof(card.path), name);
    }
    RemoveStrayTemporary(card);
    FILE* file = RegularFile_Open(card.path, "rb");
    const bool missing = !file && (errno == ENOENT || errno == ENOTDIR);
    if (file) {
        // A file of another size is no card (another format, or another file named by mistake):
        // taken, the first write would cut whatever lies past the card's bytes.
        card.present = RegularFile_Size(file) == int64_t{MEMCARD_SIZE} &&
                       std::fread(card.image.data(), 1, card.image.size(), file) == card.image.size();
        std::fclose(file);
        if (card.present && !IsFormatted(card))
            std::fprintf(stderr,
                         "[brenmoriat] memcard: '%s' is not formatted (it does not begin \"MC\"): the card menus "
                         "offer to format it, which rewrites its directory\n",
                         card.path);
    } else if (missing && slot == 0) {
        card.image.fill(0);
        MemCard_FormatImage(card.image.data());
        if (WriteCardFile(card))
            std::printf("[brenmoriat] memcard: created '%s'\n", card.path);
        card.present = 1;
    }
    if (!card.present) {
        // Left alone until the card is formatted.
        if (!missing)
            std::fprintf(stderr, "[brenmoriat] memcard: '%s' is not a 128 KB card image\n", card.path);
        card.image.fill(0);
    }
    card.stored = card.image;
    card.changed = card.present;
}

int MemCard_Exist(int32_t channel)
{
    const MemCardSlot* card = PresentCard(channel);
    const int32_t result = !card ? MEMCARD_NO_CARD : card->changed ? MEMCARD_NEW_CARD : MEMCARD_DONE;
    return MemCard_PostResult(MEMCARD_COMMAND_EXIST, result);
}

int MemCard_Accept(int32_t channel)
{
    MemCardSlot* card = PresentCard(channel);
    int32_t result = MEMCARD_NO_CARD;
    if (card) {
        card->changed = 0;
        result = IsFormatted(*card) ? MEMCARD_DONE : MEMCARD_UNFORMATTED;
    }
    return MemCard_PostResult(MEMCARD_COMMAND_ACCEPT, result);
}

int MemCard_ReadFile(int32_t channel, const char* name, void* buffer, int32_t offset, int32_t length)
{
    const int32_t result = TransferFile(channel, name, static_cast<uint8_t*>(buffer), offset, length, COPY_TO_BUFFER);
    return MemCard_PostResult(MEMCARD_COMMAND_READ, result);
}

int MemCard_WriteFile(int32_t channel, const char* name, const void* buffer, int32_t offset, int32_t length)
{
    // Only read from when copying to the card.
    uint8_t* source = static_cast<uint8_t*>(const_cast<void*>(buffer));
    return MemCard_PostResult(MEMCARD_COMMAND_WRITE, TransferFile(channel, name, source, offset, length, COPY_TO_CARD));
}

int32_t MemCard_CreateFile(int32_t channel, const char* name, int32_t blocks)
{
    MemCardSlot* card;
    if (const int32_t refusal = FormattedCard(channel, &card))
        return refusal;
    if (FindFile(*card, name))
        return MEMCARD_EXISTS;
    std::array<int, MEMCARD_FILE_SLOTS> chosen;
    int count = 0;
    for (int slot = 1; slot <= MEMCARD_FILE_SLOTS && count < blocks; ++slot)
        if (IsFree(Entry(*card, slot)[0]))
            chosen[count++] = slot;
    if (blocks <= 0 || count < blocks)
        return MEMCARD_FULL;
    for (int i = 0; i < count; ++i) {
        uint8_t* entry = Entry(*card, chosen[i]);
        std::memset(entry + 1, 0, MEMCARD_FRAME_SIZE - 1);
        entry[0] = i == 0 ? MEMCARD_BLOCK_FIRST : i == count - 1 ? MEMCARD_BLOCK_LAST : MEMCARD_BLOCK_MIDDLE;
        if (i == 0) {
            ByteOrder_WriteLe32(FrameBytes(entry), ENTRY_SIZE, static_cast<uint32_t>(blocks) * MEMCARD_BLOCK_SIZE);
            std::memcpy(entry + ENTRY_NAME, name, strnlen(name, MEMCARD_NAME_SIZE));
        }
        ByteOrder_WriteLe16(FrameBytes(entry), ENTRY_NEXT,
                            i + 1 < count ? static_cast<uint16_t>(chosen[i + 1] - 1) : NO_NEXT);
        SetChecksum(entry);
        std::memset(Block(*card, chosen[i]), 0, MEMCARD_BLOCK_SIZE);
    }
    // Held in the image: the file's first write (or any other change) stores the entry and its
    // blocks in one replacement, so a run that ends between the two leaves no empty file behind.
    return MEMCARD_DONE;
}

int32_t MemCard_DeleteFile(int32_t channel, const char* name)
{
    MemCardSlot* card;
    int first;
    if (const int32_t refusal = LocateFile(channel, name, &card, &first))
        return refusal;
    std::array<int, MEMCARD_FILE_SLOTS> chain;
    const int count = FileChain(*card, first, chain);
    if (count == 0)
        return MEMCARD_NOT_FOUND;
    // Names and sizes stay: only the states say the blocks are free.
    for (int i = 0; i < count; ++i) {
        uint8_t* entry = Entry(*card, chain[i]);
        entry[0] = static_cast<uint8_t>((entry[0] & 0x0F) | 0xA0);
        SetChecksum(entry);
    }
    return CommitChange(*card);
}

int32_t MemCard_Format(int32_t channel)
{
    MemCardSlot* card = CardOf(channel);
    if (!card)
        return MEMCARD_NO_CARD;
    MemCard_FormatImage(card->image.data());
    const int32_t result = CommitChange(*card);
    if (result == MEMCARD_DONE)
        card->present = 1;
    return result;
}

int32_t MemCard_Unformat(int32_t channel)
{
    MemCardSlot* card = PresentCard(channel);
    if (!card)
        return MEMCARD_NO_CARD;
    std::memset(card->image.data(), 0, MEMCARD_BLOCK_SIZE);
    return CommitChange(*card);
}

int32_t MemCard_ListDirectory(int32_t channel, const char* pattern, MemCardDirEntry* entries, int32_t* count,
                              int32_t skip, int32_t maximum)
{
    *count = 0;
    MemCardSlot* card;
    if (const int32_t refusal = FormattedCard(channel, &card))
        return refusal;
    int32_t matches = 0, filled = 0;
    for (int slot = 1; slot <= MEMCARD_FILE_SLOTS && filled < maximum; ++slot) {
        const uint8_t* entry = Entry(*card, slot);
        if (entry[0] != MEMCARD_BLOCK_FIRST || !MatchesPattern(pattern, entry + ENTRY_NAME) || matches++ < skip)
            continue;
        MemCardDirEntry& out = entries[filled++];
        out = {};
        std::memcpy(out.name, entry + ENTRY_NAME, MEMCARD_NAME_SIZE);
        out.size = ByteOrder_ReadLe32(FrameBytes(entry), ENTRY_SIZE).value_or(0);
        out.firstBlock = static_cast<uint32_t>(slot);
    }
    *count = filled;
    return MEMCARD_DONE;
}

int MemCard_Sync(int32_t, int32_t* command, int32_t* result)
{
    if (!s_memCards.pending)
        return -1;
    *command = s_memCards.pendingCommand;
    *result = s_memCards.pendingResult;
    s_memCards.pending = 0;
    return 1;
}

int MemCard_PostResult(int32_t command, int32_t result)
{
    const bool busy = s_memCards.pending != 0;
    if (std::getenv("BRENMORIAT_MCTRACE"))
        std::printf("[memcard] request %d -> %d%s\n", command, result, busy ? " (refused: busy)" : "");
    if (busy)
        return 0;
    s_memCards.pendingCommand = command;
    s_memCards.pendingResult = result;
    s_memCards.pending = 1;
    return 1;
}

void MemCard_FormatImage(uint8_t* image)
{
    std::memset(image + 2, 0, MEMCARD_BLOCK_SIZE - 2);
    image[0] = 'M';
    image[1] = 'C';
    SetChecksum(Frame(image, 0));
    for (int slot = 1; slot <= MEMCARD_FILE_SLOTS; ++slot) {
        uint8_t* entry = Frame(image, slot);
        entry[0] = MEMCARD_BLOCK_FREE;
        ByteOrder_WriteLe16(FrameBytes(entry), ENTRY_NEXT, NO_NEXT);
        SetChecksum(entry);
    }
    // The broken-sector list, with no sector broken.
    for (int frame = BROKEN_LIST_FIRST; frame <= BROKEN_LIST_LAST; ++frame) {
        uint8_t* list = Frame(image, frame);
        ByteOrder_WriteLe32(FrameBytes(list), 0, 0xFFFFFFFF);
        ByteOrder_WriteLe16(FrameBytes(list), 8, 0xFFFF);
        SetChecksum(list);
    }
    std::memcpy(Frame(image, WRITE_TEST_FRAME), Frame(image, 0), MEMCARD_FRAME_SIZE);
}
