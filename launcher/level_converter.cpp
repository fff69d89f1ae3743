/*
 * Converts a level of one of five dated layouts to one common layout and returns the new bytes, or
 * an empty vector when something does not fit. Convert_Level splits the input into a relocation
 * table and data, then runs its steps on one shared ConvertBuffer, steered by the date's
 * ConvertRecord. The table lists the words that hold data offsets, so a step that moves bytes
 * adjusts both those positions and the stored values. The list stays sorted for binary searches,
 * and a sticky error flag ends the conversion. Step order matters, because some field offsets hold
 * only before or only after a relayout.
 */
#include "launcher/level_converter.h"

#include <algorithm>
#include <cstring>
#include <string>

namespace {

constexpr uint32_t LEVEL_HEADER_ALIGNMENT = 2048;
constexpr uint32_t LEVEL_HEADER_STEP = 512;
constexpr uint16_t NO_ATTRIBUTE = 0xFFFF;
constexpr uint8_t SIGNAL_FACE_BITS = 0xC0;
constexpr uint32_t FACE_SIZE = 12;
constexpr uint32_t FACE_FLAGS = 6;
constexpr uint32_t FACE_ATTRIBUTE = 10;
constexpr uint32_t OLD_ATTRIBUTE_SIZE = 16;
constexpr uint32_t NEW_ATTRIBUTE_SIZE = 12;
constexpr uint32_t OLD_INTRO_SIZE = 80;
constexpr uint32_t NEW_INTRO_SIZE = 76;
constexpr uint32_t INTRO_NAME_SIZE = 16;
constexpr uint32_t INTRO_FLAGS = 44;
constexpr uint32_t INTRO_OBJECT_MISSING = 0x4000;
constexpr uint32_t OBJECT_NAME_SIZE = 16;
constexpr uint8_t OBJECT_NAMES_END = 0xFF;
constexpr uint32_t SIGNAL_END_WORD = 15;
constexpr uint32_t SIGNAL_OPTIONAL_BIT = 0x80000000;
constexpr uint32_t CRM_TEXTURE_AREA = 20;
constexpr uint32_t CRM_MIN_SIZE = 36;
constexpr uint16_t DEFAULT_TEXTURE_WIDTH = 512;
constexpr uint16_t DEFAULT_TEXTURE_HEIGHT = 256;

// Level fields (offsets in the level data).
enum LevelField : uint32_t {
    // Offsets in the new header. The terrain and the two cleared words are used before
    // RelayoutHeader too, which works because H1, H2 and H3 keep the first 72 bytes in place. The
    // old intro count lies elsewhere, so ConvertRecord carries its own offset for it.
    LEVEL_TERRAIN = 0,
    LEVEL_CLEARED_A = 8,
    LEVEL_CLEARED_B = 12,
    LEVEL_FOG = 68,
    LEVEL_FOG_COPY_A = 72,
    LEVEL_FOG_COPY_B = 76,
    LEVEL_INTRO_COUNT = 120,
    LEVEL_INTRO_LIST = 124,
    LEVEL_OBJECT_NAMES = 140,
    LEVEL_TEXTURE_AREA = 156,
    LEVEL_SIGNALS_START = 208,
    LEVEL_SIGNALS_END = 212,
};

// Terrain fields (offsets from the terrain).
enum TerrainField : uint32_t {
    TERRAIN_INTRO_COUNT = 8,
    TERRAIN_INTRO_LIST = 12,
    TERRAIN_FACE_COUNT = 20,
    TERRAIN_FACES = 32,
    TERRAIN_ATTRIBUTES_START = 52,
    TERRAIN_ATTRIBUTES_END = 56,
    // Valid only after the terrain relayout: T1 and T2 both move this word from 88 to 80. The
    // other terrain fields listed here keep their offsets, so they can be read before or after.
    TERRAIN_SIGNAL_BASE = 80,
};

// A layout is the old size, the number of moves, and moves of {old offset, new offset, length}.
// Old bytes that no move covers are lost, and new bytes that none fills become zero. With H1 the
// intro count at 112 falls in {80, 88, 68} and lands at 88 + 32 = 120, which is LEVEL_INTRO_COUNT;
// with H2 it comes from 116.
constexpr ConvertLayout H1 = {368, 5, {{{0, 0, 72}, {72, 80, 4}, {80, 88, 68}, {156, 164, 68}, {224, 240, 144}}}};
constexpr ConvertLayout H2 = {372, 5, {{{0, 0, 76}, {76, 80, 4}, {84, 88, 68}, {160, 164, 68}, {228, 240, 144}}}};
constexpr ConvertLayout H3 = {376, 2, {{{0, 0, 232}, {232, 240, 144}}}};
// Differs from T2 only at the start: T1 drops the first 8 bytes, which become zero, while T2 keeps
// them.
constexpr ConvertLayout T1 = {92, 3, {{{8, 8, 36}, {48, 48, 12}, {68, 60, 24}}}};
constexpr ConvertLayout T2 = {92, 3, {{{0, 0, 44}, {48, 48, 12}, {68, 60, 24}}}};
constexpr ConvertLayout R = {OLD_ATTRIBUTE_SIZE, 1, {{{0, 0, 12}}}};
// Drops the four bytes at 24, so everything behind them moves down by 4; the flags word at
// INTRO_FLAGS (44) was at 48 in the old record.
constexpr ConvertLayout I = {OLD_INTRO_SIZE, 2, {{{0, 0, 24}, {28, 24, 52}}}};

// Number of 4-byte argument words that follow each old signal id. RewriteSignals steps through the
// entries with these counts, so one wrong value puts every later read in the region out of place.
constexpr std::array<uint8_t, CONVERT_SIGNAL_IDS> ARGUMENTS_1 = {
    1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 1, 1, 1, 2, 1, 1, 1, 1, 4, 1, 2, 1, 1, 1, 2, 2, 1, 1, 1, 0, 0, 0,
    0, 1, 1, 0, 0, 1, 1, 1, 1, 1, 2, 2, 1, 1, 1, 2, 2, 1, 2, 1, 1, 1, 0, 0, 1, 0, 0, 2, 2, 1, 2, 3, 1, 1, 1, 1, 1,
    1, 1, 1, 1, 6, 3, 2, 1, 1, 1, 1, 0, 1, 2, 1, 2, 2, 1, 1, 1, 2, 0, 0, 2, 1, 4, 2, 2, 3, 0, 1, 1, 1, 0, 1, 1, 1,
};

constexpr std::array<uint8_t, CONVERT_SIGNAL_IDS> MakeArguments2()
{
    std::array<uint8_t, CONVERT_SIGNAL_IDS> table = ARGUMENTS_1;
    // None of these four ids is in SIGNAL_PAIRS, so their entries are dropped with either table;
    // the counts only decide how many bytes are skipped.
    table[67] = 1;
    table[68] = 1;
    table[69] = 0;
    table[70] = 0;
    return table;
}
constexpr std::array<uint8_t, CONVERT_SIGNAL_IDS> ARGUMENTS_2 = MakeArguments2();

constexpr uint8_t SIGNAL_DROPPED = 0xFF;
// Old id, new id. Ids missing here are dropped. The new ids stop at 26, so SIGNAL_DROPPED cannot
// collide with one.
constexpr std::array<std::array<uint8_t, 2>, 27> SIGNAL_PAIRS = {{
    {12, 0},  {13, 1},  {14, 2},  {15, 3},  {16, 4},  {17, 5},   {18, 6},   {19, 7},   {20, 8},
    {21, 9},  {22, 10}, {43, 11}, {44, 12}, {48, 13}, {54, 14},  {60, 15},  {62, 16},  {63, 17},
    {78, 18}, {80, 19}, {81, 20}, {93, 21}, {98, 22}, {106, 23}, {107, 24}, {108, 25}, {109, 26},
}};

constexpr std::array<uint8_t, CONVERT_SIGNAL_IDS> MakeSignalMap()
{
    std::array<uint8_t, CONVERT_SIGNAL_IDS> map{};
    for (uint8_t& id : map)
        id = SIGNAL_DROPPED;
    for (const auto& pair : SIGNAL_PAIRS)
        map[pair[0]] = pair[1];
    return map;
}
constexpr std::array<uint8_t, CONVERT_SIGNAL_IDS> SIGNAL_MAP = MakeSignalMap();

// A null layout means that this part already has the new shape and its step is skipped. The
// terrain layout is used without a null test, so each row needs one. The intro count offset
// matters only when the row has an intro layout.
constexpr std::array<ConvertRecord, 5> RECORDS = {{
    {"1999-01-23", &H1, &T1, &R, &I, 112, true, true, &ARGUMENTS_1, false},
    {"1999-02-04", &H1, &T1, &R, &I, 112, false, true, &ARGUMENTS_1, false},
    {"1999-02-16", &H2, &T1, &R, nullptr, 116, false, true, &ARGUMENTS_1, false},
    {"1999-04-14", &H3, &T2, nullptr, nullptr, 120, false, false, &ARGUMENTS_2, true},
    {"1999-05-12", nullptr, &T2, nullptr, nullptr, 120, false, false, &ARGUMENTS_2, true},
}};

bool Inside(const ConvertBuffer* buffer, int64_t offset, int64_t bytes)
{
    // Done in 64 bits, so a 32-bit offset near its maximum plus a length cannot wrap around and
    // pass.
    return offset >= 0 && offset + bytes <= static_cast<int64_t>(buffer->data.size());
}

uint32_t LittleU32(const uint8_t* bytes)
{
    // The top byte is widened to unsigned first, because shifting a byte of 128 or more by 24
    // would not fit a signed int.
    return bytes[0] | (bytes[1] << 8) | (bytes[2] << 16) | (static_cast<uint32_t>(bytes[3]) << 24);
}

void SortRelocations(ConvertBuffer* buffer)
{
    std::sort(buffer->relocations.begin(), buffer->relocations.end());
}

// Every relocated word whose value lies in [start, end) gets map(value).
template <typename Map> void MapRelocatedValues(ConvertBuffer* buffer, uint32_t start, uint32_t end, Map map)
{
    // Positions must already match the current data, so callers that move relocated words run
    // MapRelocationPositions and copy the new bytes before this.
    for (const uint32_t position : buffer->relocations) {
        const uint32_t value = Convert_ReadU32(buffer, position);
        if (value >= start && value < end)
            Convert_WriteU32(buffer, position, map(value));
    }
}

// Every relocation position in [start, end) becomes map(position), or is removed when what it
// held was dropped.
template <typename Map> void MapRelocationPositions(ConvertBuffer* buffer, uint32_t start, uint32_t end, Map map)
{
    std::vector<uint32_t> kept;
    kept.reserve(buffer->relocations.size());
    for (const uint32_t position : buffer->relocations) {
        // Positions outside the range stay as they are. The result may be out of order, so callers
        // sort afterwards.
        if (position < start || position >= end) {
            kept.push_back(position);
            continue;
        }
        bool dropped = false;
        const uint32_t mapped = map(position, &dropped);
        if (!dropped)
            kept.push_back(mapped);
    }
    buffer->relocations = std::move(kept);
}

void RelayoutIntroLists(ConvertBuffer* buffer, const ConvertRecord& row)
{
    struct IntroList {
        uint32_t offset;
        uint32_t count;
    };
    std::vector<IntroList> lists;
    const uint32_t terrain = Convert_ReadU32(buffer, LEVEL_TERRAIN);
    bool levelList = false;
    if (Convert_IsRelocated(buffer, row.introCountOffset + 4)) {
        lists.push_back(
            {Convert_ReadU32(buffer, row.introCountOffset + 4), Convert_ReadU32(buffer, row.introCountOffset)});
        levelList = true;
    }
    if (Convert_IsRelocated(buffer, terrain + TERRAIN_INTRO_LIST)) {
        const uint32_t offset = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_INTRO_LIST);
        // The level and the terrain may point at the same list; converting it twice would shrink
        // records that are already 76 bytes long.
        if (!levelList || offset != lists[0].offset)
            lists.push_back({offset, Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_INTRO_COUNT)});
    }
    // Highest offset first, so that a relayout that inserted bytes could only shift lists already
    // done. Going from 80 to 76 bytes inserts nothing.
    std::sort(lists.begin(), lists.end(), [](const IntroList& a, const IntroList& b) { return a.offset > b.offset; });
    // A count of zero or above the maximum skips the list without raising an error.
    for (const IntroList& list : lists)
        if (list.count >= 1 && list.count <= static_cast<uint32_t>(CONVERT_MAX_INTROS) && !buffer->error)
            Convert_RelayoutArray(buffer, list.offset, static_cast<int32_t>(list.count), *row.intros, NEW_INTRO_SIZE);
}

void RelayoutFaceAttributes(ConvertBuffer* buffer, const ConvertRecord& row)
{
    const uint32_t terrain = Convert_ReadU32(buffer, LEVEL_TERRAIN);
    if (!Convert_IsRelocated(buffer, terrain + TERRAIN_ATTRIBUTES_START))
        return;
    const uint32_t start = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_ATTRIBUTES_START);
    const uint32_t end = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_ATTRIBUTES_END);
    if (end < start)
        return;
    const uint32_t records = (end - start) / OLD_ATTRIBUTE_SIZE;
    const uint32_t faceCount = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_FACE_COUNT);
    const uint32_t faces = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_FACES);
    for (uint32_t f = 0; f < faceCount && !buffer->error; ++f) {
        const int64_t face = int64_t(faces) + int64_t(f) * FACE_SIZE;
        const uint16_t value = Convert_ReadU16(buffer, face + FACE_ATTRIBUTE);
        const uint8_t flags = Inside(buffer, face + FACE_FLAGS, 1) ? buffer->data[face + FACE_FLAGS] : 0;
        // The value is a byte offset into the attribute array, so it is rescaled by record: 48 is
        // record 3 and becomes 36. Faces with a signal bit hold an offset into the signals
        // instead, and Convert_RewriteSignals handles those.
        if (value != NO_ATTRIBUTE && (flags & SIGNAL_FACE_BITS) == 0)
            Convert_WriteU16(buffer, face + FACE_ATTRIBUTE,
                             static_cast<uint16_t>(value / OLD_ATTRIBUTE_SIZE * NEW_ATTRIBUTE_SIZE));
    }
    if (records > 0 && !buffer->error)
        Convert_RelayoutArray(buffer, start, static_cast<int32_t>(records), *row.faceAttributes, NEW_ATTRIBUTE_SIZE);
    // The end offset lies just past the range whose values the relayout maps, so it has to be set
    // here. Three records at 1000 ended at 1048 and now end at 1036.
    Convert_WriteU32(buffer, int64_t(terrain) + TERRAIN_ATTRIBUTES_END, start + NEW_ATTRIBUTE_SIZE * records);
}

void RelayoutHeader(ConvertBuffer* buffer, const ConvertLayout& full)
{
    ConvertLayout layout = full;
    uint32_t first = 0;
    // Looks for the lowest nonzero offset stored in the header. If it points inside the assumed
    // header size, other data begins there and the header is really shorter. The list is sorted,
    // so the loop can stop at the first position past the header.
    for (const uint32_t position : buffer->relocations) {
        if (position >= layout.oldSize)
            break;
        const uint32_t value = Convert_ReadU32(buffer, position);
        if (value > 0 && (first == 0 || value < first))
            first = value;
    }
    first &= ~3u;
    if (first > 0 && first < layout.oldSize) {
        ConvertLayout cut{first, 0, {}};
        for (uint32_t m = 0; m < layout.moveCount; ++m) {
            ConvertMove move = layout.moves[m];
            if (static_cast<uint32_t>(move.oldOffset) >= first)
                continue;
            // A move that crosses the cut is shortened. With H3 and data starting at 300, the
            // second move keeps 300 - 232 = 68 bytes, and the data from 300 on is shifted as a
            // whole instead of being split up as header fields.
            if (static_cast<uint32_t>(move.oldOffset + move.length) > first)
                move.length = static_cast<int16_t>(first - move.oldOffset);
            cut.moves[cut.moveCount++] = move;
        }
        layout = cut;
    }
    Convert_RelayoutArray(buffer, 0, 1, layout, CONVERT_NEW_HEADER_SIZE);
}

void FillFogAndTexture(ConvertBuffer* buffer, const uint8_t* crm, uint32_t crmSize)
{
    // The 4-byte fog value is written as two halves into both copies. This must follow
    // RelayoutHeader, since 72 and 76 are still other fields in the old header H1.
    for (const uint32_t copy : {LEVEL_FOG_COPY_A, LEVEL_FOG_COPY_B}) {
        Convert_WriteU16(buffer, copy, Convert_ReadU16(buffer, LEVEL_FOG));
        Convert_WriteU16(buffer, copy + 2, Convert_ReadU16(buffer, LEVEL_FOG + 2));
    }
    // Takes the low 16 bits of four words at 20 to 35, hence the minimum size of 36.
    if (crm && crmSize >= CRM_MIN_SIZE) {
        for (uint32_t k = 0; k < 4; ++k)
            Convert_WriteU16(buffer, LEVEL_TEXTURE_AREA + 2 * k,
                             static_cast<uint16_t>(LittleU32(crm + CRM_TEXTURE_AREA + 4 * k)));
        return;
    }
    // Without usable crm data only the last two values get defaults; the first two stay zero,
    // because the header relayout leaves 156 to 163 unfilled.
    Convert_WriteU16(buffer, LEVEL_TEXTURE_AREA + 4, DEFAULT_TEXTURE_WIDTH);
    Convert_WriteU16(buffer, LEVEL_TEXTURE_AREA + 6, DEFAULT_TEXTURE_HEIGHT);
}

uint32_t HeaderSize(uint64_t relocations)
{
    // Space for the count word plus one word per relocation, rounded up to 2048 bytes. 511
    // relocations fill exactly 2048 bytes, and 512 need 4096.
    return static_cast<uint32_t>((relocations + LEVEL_HEADER_STEP) / LEVEL_HEADER_STEP * LEVEL_HEADER_ALIGNMENT);
}

// The object name in a 16-byte slot (its end at the first zero byte).
std::string SlotName(const uint8_t* slot)
{
    // A name that fills all 16 bytes has no zero byte and is taken whole.
    const void* end = std::memchr(slot, 0, INTRO_NAME_SIZE);
    return std::string(reinterpret_cast<const char*>(slot),
                       end ? static_cast<const uint8_t*>(end) - slot : INTRO_NAME_SIZE);
}

} // namespace

const ConvertRecord* Convert_FindRecord(const char* date)
{
    // The date must match exactly and must not be null. The returned row belongs to the static
    // table, so the caller does not free it.
    for (const ConvertRecord& row : RECORDS)
        if (std::strcmp(row.date, date) == 0)
            return &row;
    return nullptr;
}

int Convert_HasRecord(const char* date)
{
    return Convert_FindRecord(date) ? 1 : 0;
}

int Convert_LoadableAsIs(const char* date)
{
    const ConvertRecord* row = Convert_FindRecord(date);
    // An unknown date also gives 1, so this alone does not tell whether a conversion exists;
    // Convert_HasRecord does.
    return !row || row->loadableAsIs ? 1 : 0;
}

uint32_t Convert_ReadU32(ConvertBuffer* buffer, int64_t offset)
{
    // A read outside the data gives 0 and sets the error flag, which nothing here clears again.
    // Callers can therefore do several reads and test the flag once, before they rely on the
    // values.
    if (!Inside(buffer, offset, 4)) {
        buffer->error = true;
        return 0;
    }
    return LittleU32(buffer->data.data() + offset);
}

uint16_t Convert_ReadU16(ConvertBuffer* buffer, int64_t offset)
{
    if (!Inside(buffer, offset, 2)) {
        buffer->error = true;
        return 0;
    }
    return static_cast<uint16_t>(buffer->data[offset] | (buffer->data[offset + 1] << 8));
}

void Convert_WriteU32(ConvertBuffer* buffer, int64_t offset, uint32_t value)
{
    if (!Inside(buffer, offset, 4)) {
        buffer->error = true;
        return;
    }
    for (int b = 0; b < 4; ++b)
        buffer->data[offset + b] = static_cast<uint8_t>(value >> (8 * b));
}

void Convert_WriteU16(ConvertBuffer* buffer, int64_t offset, uint16_t value)
{
    if (!Inside(buffer, offset, 2)) {
        buffer->error = true;
        return;
    }
    buffer->data[offset] = static_cast<uint8_t>(value);
    buffer->data[offset + 1] = static_cast<uint8_t>(value >> 8);
}

bool Convert_IsRelocated(const ConvertBuffer* buffer, uint32_t offset)
{
    // Needs the list sorted in ascending order; on an unsorted list the search can miss an entry.
    return std::binary_search(buffer->relocations.begin(), buffer->relocations.end(), offset);
}

void Convert_InsertBytes(ConvertBuffer* buffer, int64_t position, uint32_t count)
{
    // A position equal to the data size is allowed and appends.
    if (position < 0 || position > static_cast<int64_t>(buffer->data.size())) {
        buffer->error = true;
        return;
    }
    const uint32_t at = static_cast<uint32_t>(position);
    // Values are changed while the listed positions still match the data; only then are the bytes
    // inserted and the positions shifted. An offset equal to the insertion point moves along with
    // the data behind it.
    for (const uint32_t relocated : buffer->relocations) {
        const uint32_t value = Convert_ReadU32(buffer, relocated);
        if (value >= at)
            Convert_WriteU32(buffer, relocated, value + count);
    }
    buffer->data.insert(buffer->data.begin() + at, count, 0);
    for (uint32_t& relocated : buffer->relocations)
        if (relocated >= at)
            relocated += count;
}

uint32_t Convert_MapRecordOffset(const ConvertRecordMap& map, uint32_t offset, bool* dropped)
{
    const uint32_t k = (offset - map.base) / map.oldSize;
    const uint32_t r = (offset - map.base) % map.oldSize;
    for (uint32_t m = 0; m < map.layout->moveCount; ++m) {
        const ConvertMove& move = map.layout->moves[m];
        if (static_cast<int32_t>(r) >= move.oldOffset && static_cast<int32_t>(r) < move.oldOffset + move.length) {
            *dropped = false;
            return map.base + k * map.newSize + move.newOffset + (r - move.oldOffset);
        }
    }
    *dropped = true;
    // An offset into dropped bytes falls back to the start of its record. Callers that map
    // positions remove the entry, while callers that map values use this result.
    return map.base + k * map.newSize;
}

void Convert_RelayoutArray(ConvertBuffer* buffer, uint32_t base, int32_t count, const ConvertLayout& layout,
                           uint32_t newSize)
{
    if (count <= 0 || buffer->error || layout.oldSize == 0)
        return;
    const uint32_t oldSize = layout.oldSize;
    // All moves are checked against both record sizes before anything changes, since the copy
    // below has no bounds checks of its own.
    for (uint32_t m = 0; m < layout.moveCount; ++m) {
        const ConvertMove& move = layout.moves[m];
        if (move.oldOffset < 0 || move.newOffset < 0 || move.length < 0 ||
            static_cast<uint32_t>(move.oldOffset + move.length) > oldSize ||
            static_cast<uint32_t>(move.newOffset + move.length) > newSize) {
            buffer->error = true;
            return;
        }
    }
    const uint64_t oldBytes = uint64_t(oldSize) * uint32_t(count);
    // Only growing moves the data behind the array. When records shrink, the array keeps its total
    // space and the freed tail becomes zero, so later offsets stay valid.
    if (newSize > oldSize)
        Convert_InsertBytes(buffer, int64_t(base) + int64_t(oldBytes), (newSize - oldSize) * uint32_t(count));
    const uint64_t regionBytes = uint64_t(std::max(oldSize, newSize)) * uint32_t(count);
    if (buffer->error || !Inside(buffer, base, static_cast<int64_t>(regionBytes))) {
        buffer->error = true;
        return;
    }
    // Records are built in a separate buffer, because old and new places overlap. The source
    // pointer is taken after the insertion, which may reallocate the data.
    std::vector<uint8_t> records(regionBytes, 0);
    const uint8_t* old = buffer->data.data() + base;
    for (uint32_t k = 0; k < uint32_t(count); ++k)
        for (uint32_t m = 0; m < layout.moveCount; ++m) {
            const ConvertMove& move = layout.moves[m];
            std::memcpy(records.data() + k * newSize + move.newOffset, old + k * oldSize + move.oldOffset, move.length);
        }
    const ConvertRecordMap map{base, oldSize, newSize, &layout};
    const uint64_t oldEnd = base + oldBytes;
    // First the positions, then the bytes, then the values: the last step reads the words at their
    // new places, so it needs the other two done.
    MapRelocationPositions(buffer, base, static_cast<uint32_t>(oldEnd), [&](uint32_t position, bool* dropped) {
        return Convert_MapRecordOffset(map, position, dropped);
    });
    std::memcpy(buffer->data.data() + base, records.data(), regionBytes);
    MapRelocatedValues(buffer, base, static_cast<uint32_t>(oldEnd), [&](uint32_t value) {
        bool dropped = false;
        return Convert_MapRecordOffset(map, value, &dropped);
    });
    SortRelocations(buffer);
}

uint32_t Convert_MapMovedRange(const std::vector<MovedRange>& ranges, uint32_t offset, uint32_t newEnd, bool* dropped)
{
    *dropped = false;
    // Ranges must be in ascending order of old offset, as the signal walk builds them. An offset
    // outside all of them comes back unchanged.
    for (size_t i = 0; i < ranges.size(); ++i) {
        const MovedRange& range = ranges[i];
        if (offset < range.oldOffset || offset - range.oldOffset >= range.oldLength)
            continue;
        if (range.newOffset >= 0)
            return static_cast<uint32_t>(offset - range.oldOffset + range.newOffset);
        *dropped = true;
        // A dropped range maps to the start of the next kept one, so an offset to a removed entry
        // leads to what followed it, or to the new end if nothing did.
        for (size_t next = i + 1; next < ranges.size(); ++next)
            if (ranges[next].newOffset >= 0)
                return static_cast<uint32_t>(ranges[next].newOffset);
        return newEnd;
    }
    return offset;
}

void Convert_RewriteSignals(ConvertBuffer* buffer, const std::array<uint8_t, CONVERT_SIGNAL_IDS>& arguments)
{
    // A level without relocated signal bounds, or with an empty or impossible range, is left as it
    // is and no error is raised. A malformed list inside a valid range does fail the conversion.
    if (!Convert_IsRelocated(buffer, LEVEL_SIGNALS_START) || !Convert_IsRelocated(buffer, LEVEL_SIGNALS_END))
        return;
    const uint32_t start = Convert_ReadU32(buffer, LEVEL_SIGNALS_START);
    const uint32_t end = Convert_ReadU32(buffer, LEVEL_SIGNALS_END);
    if (buffer->error || end <= start || end > buffer->data.size())
        return;
    // Entries keep their size or vanish, so the output never outgrows the old region and the
    // writes need no bounds check. What remains behind it stays zero.
    std::vector<uint8_t> region(end - start, 0);
    std::vector<MovedRange> ranges;
    ranges.reserve((end - start) / 4 + 4);
    const uint8_t* data = buffer->data.data();
    uint32_t at = start;
    uint32_t written = 0;
    bool fails = false;
    auto put = [&](uint32_t word) {
        for (int b = 0; b < 4; ++b)
            region[written + b] = static_cast<uint8_t>(word >> (8 * b));
        written += 4;
    };
    while (at < end && !fails) {
        // A list is an 8-byte head starting with the entry count, then the entries, then one end
        // word.
        const uint32_t count = end - at >= 8 ? LittleU32(data + at) : 0;
        if (end - at < 8 || count > static_cast<uint32_t>(CONVERT_MAX_SIGNAL_ENTRIES)) {
            fails = true;
            break;
        }
        const uint32_t header = written;
        ranges.push_back({at, 8, int64_t(start) + written});
        std::memcpy(region.data() + written, data + at, 8);
        written += 8;
        at += 8;
        uint32_t keptEntries = 0;
        for (uint32_t e = 0; e < count; ++e) {
            if (end - at < 4) {
                fails = true;
                break;
            }
            const uint32_t word = LittleU32(data + at);
            const uint32_t id = word & ~SIGNAL_OPTIONAL_BIT;
            // The size test comes before any argument is read, so an entry cannot run past the
            // region. Old id 78 has six arguments and takes 4 + 24 = 28 bytes.
            if (id >= static_cast<uint32_t>(CONVERT_SIGNAL_IDS) || 4u + 4u * arguments[id] > end - at) {
                fails = true;
                break;
            }
            const uint32_t size = 4 + 4 * arguments[id];
            if (SIGNAL_MAP[id] == SIGNAL_DROPPED) {
                ranges.push_back({at, size, -1});
            } else {
                ranges.push_back({at, size, int64_t(start) + written});
                // The top bit of the id word is carried over unchanged; only the id below it is
                // translated.
                put((word & SIGNAL_OPTIONAL_BIT) | SIGNAL_MAP[id]);
                std::memcpy(region.data() + written, data + at + 4, size - 4);
                written += size - 4;
                ++keptEntries;
            }
            at += size;
        }
        if (fails || end - at < 4) {
            fails = true;
            break;
        }
        // The count was copied with the head and is now replaced by the number of kept entries,
        // with the upper two bytes zero. A list whose entries were all dropped remains, with a
        // count of 0.
        for (int b = 0; b < 4; ++b)
            region[header + b] = static_cast<uint8_t>(b < 2 ? keptEntries >> (8 * b) : 0);
        ranges.push_back({at, 4, int64_t(start) + written});
        put(SIGNAL_END_WORD);
        at += 4;
    }
    // The lists must fill the region exactly; anything else means that the walk lost its place.
    // Nothing has been written to the buffer up to here.
    if (fails || at != end) {
        buffer->error = true;
        return;
    }
    const uint32_t newEnd = start + written;
    // Read again because the earlier relayouts may have moved the terrain.
    const uint32_t terrain = Convert_ReadU32(buffer, LEVEL_TERRAIN);
    if (Convert_IsRelocated(buffer, terrain + TERRAIN_SIGNAL_BASE)) {
        const uint32_t base = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_SIGNAL_BASE);
        if (base >= start && base < end) {
            bool dropped = false;
            const uint32_t newBase = Convert_MapMovedRange(ranges, base, newEnd, &dropped);
            const uint32_t faceCount = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_FACE_COUNT);
            const uint32_t faces = Convert_ReadU32(buffer, int64_t(terrain) + TERRAIN_FACES);
            // Signal faces hold offsets relative to the base, so both ends are mapped. If a list
            // of 20 bytes at the base loses an 8-byte entry, a face pointing at the next list
            // changes from 20 to 12.
            for (uint32_t f = 0; f < faceCount && !buffer->error; ++f) {
                const int64_t face = int64_t(faces) + int64_t(f) * FACE_SIZE;
                const uint16_t value = Convert_ReadU16(buffer, face + FACE_ATTRIBUTE);
                const uint8_t flags = Inside(buffer, face + FACE_FLAGS, 1) ? buffer->data[face + FACE_FLAGS] : 0;
                if ((flags & SIGNAL_FACE_BITS) != 0 && value != NO_ATTRIBUTE)
                    Convert_WriteU16(
                        buffer, face + FACE_ATTRIBUTE,
                        static_cast<uint16_t>(Convert_MapMovedRange(ranges, base + value, newEnd, &dropped) - newBase));
            }
        }
    }
    if (buffer->error)
        return;
    // Relocated words inside dropped entries leave the list here; otherwise they would later patch
    // unrelated bytes.
    MapRelocationPositions(buffer, start, end, [&](uint32_t position, bool* dropped) {
        return Convert_MapMovedRange(ranges, position, newEnd, dropped);
    });
    std::memcpy(buffer->data.data() + start, region.data(), region.size());
    MapRelocatedValues(buffer, start, end, [&](uint32_t value) {
        bool dropped = false;
        return Convert_MapMovedRange(ranges, value, newEnd, &dropped);
    });
    SortRelocations(buffer);
    // The old end is outside the mapped range, so it has to be written separately, as with the
    // attribute array.
    Convert_WriteU32(buffer, LEVEL_SIGNALS_END, newEnd);
}

void Convert_DisableMissingIntros(ConvertBuffer* buffer, ConvertObjectTest test, void* image)
{
    const uint32_t count = Convert_ReadU32(buffer, LEVEL_INTRO_COUNT);
    const uint32_t list = Convert_ReadU32(buffer, LEVEL_INTRO_LIST);
    // Uses the new field offsets and 76-byte records, so it must run after the relayouts. A count
    // with its top bit set is negative here and is skipped.
    if (Convert_IsRelocated(buffer, LEVEL_INTRO_LIST) && static_cast<int32_t>(count) > 0) {
        for (uint32_t i = 0; i < count && !buffer->error; ++i) {
            const int64_t intro = int64_t(list) + int64_t(i) * NEW_INTRO_SIZE;
            if (!Inside(buffer, intro, NEW_INTRO_SIZE)) {
                buffer->error = true;
                break;
            }
            const std::string name = SlotName(buffer->data.data() + intro);
            // The test returns 0 for an object that is missing. The intro stays in the list and
            // only gets a flag bit, so indices and counts do not change.
            if (!name.empty() && test(image, name.c_str()) == 0)
                Convert_WriteU32(buffer, intro + INTRO_FLAGS,
                                 Convert_ReadU32(buffer, intro + INTRO_FLAGS) | INTRO_OBJECT_MISSING);
        }
    }
    if (!Convert_IsRelocated(buffer, LEVEL_OBJECT_NAMES))
        return;
    const uint32_t names = Convert_ReadU32(buffer, LEVEL_OBJECT_NAMES);
    uint32_t read = names;
    uint32_t keptEnd = names;
    bool removed = false;
    // Names are 16-byte slots up to a 0xFF byte. Kept slots are moved down over removed ones in
    // place, so the data size and all offsets stay the same.
    while (Inside(buffer, read, 1) && buffer->data[read] != OBJECT_NAMES_END) {
        if (!Inside(buffer, read, OBJECT_NAME_SIZE))
            break;
        uint8_t* slot = buffer->data.data() + read;
        if (test(image, SlotName(slot).c_str()) != 0) {
            std::memmove(buffer->data.data() + keptEnd, slot, OBJECT_NAME_SIZE);
            keptEnd += OBJECT_NAME_SIZE;
        } else {
            removed = true;
        }
        read += OBJECT_NAME_SIZE;
    }
    if (!removed)
        return;
    // With the second of three names removed, the third moves to slot 1, slot 2 is cleared, and
    // the new end mark goes to its first byte.
    std::memset(buffer->data.data() + keptEnd, 0, read - keptEnd);
    buffer->data[keptEnd] = OBJECT_NAMES_END;
}

std::vector<uint8_t> Convert_Level(const char* date, const uint8_t* level, uint32_t size, const uint8_t* crm,
                                   uint32_t crmSize, ConvertObjectTest test, void* image)
{
    const ConvertRecord* row = Convert_FindRecord(date);
    if (!row || !level || size < 4)
        return {};
    const uint32_t count = LittleU32(level);
    const uint64_t header = HeaderSize(count);
    // The separate test on the table's size also catches huge counts whose header size wraps in 32
    // bits: 0xFFFFFFFF gives a header of 0.
    if (count == 0 || header > size || 4ull * count + 4 > size)
        return {};
    ConvertBuffer buffer;
    buffer.data.assign(level + header, level + size);
    buffer.relocations.reserve(count);
    for (uint32_t r = 0; r < count; ++r) {
        const uint32_t offset = LittleU32(level + 4 + 4 * r);
        // Each relocation must be a multiple of 4 and have its whole word inside the data, so the
        // mapping steps can start from valid positions.
        if (static_cast<int32_t>(offset) < 0 || uint64_t(offset) + 4 > buffer.data.size() || offset % 4 != 0)
            return {};
        buffer.relocations.push_back(offset);
    }
    SortRelocations(&buffer);
    if (!Convert_IsRelocated(&buffer, LEVEL_TERRAIN))
        return {};
    // These two steps come before the terrain and header relayouts because they read the old
    // layout, above all the intro count at its old header offset.
    if (row->faceAttributes)
        RelayoutFaceAttributes(&buffer, *row);
    if (row->intros)
        RelayoutIntroLists(&buffer, *row);
    if (row->clear) {
        Convert_WriteU32(&buffer, LEVEL_CLEARED_A, 0);
        Convert_WriteU32(&buffer, LEVEL_CLEARED_B, 0);
        // The zero just written at offset 12 is no longer a data offset, so its relocation goes
        // too. Erasing one entry keeps the list sorted.
        const auto cleared = std::find(buffer.relocations.begin(), buffer.relocations.end(), LEVEL_CLEARED_B);
        if (cleared != buffer.relocations.end())
            buffer.relocations.erase(cleared);
    }
    if (!buffer.error)
        Convert_RelayoutArray(&buffer, Convert_ReadU32(&buffer, LEVEL_TERRAIN), 1, *row->terrain,
                              CONVERT_NEW_TERRAIN_SIZE);
    if (row->header && !buffer.error)
        RelayoutHeader(&buffer, *row->header);
    // Needs both relayouts done, since it reads the signal bounds and the signal base at their new
    // offsets.
    if (!buffer.error)
        Convert_RewriteSignals(&buffer, *row->arguments);
    if (row->fogAndTexture && !buffer.error)
        FillFogAndTexture(&buffer, crm, crmSize);
    if (!row->loadableAsIs && test && !buffer.error)
        Convert_DisableMissingIntros(&buffer, test, image);
    if (buffer.error)
        return {};
    // Dropped relocations can make the table shorter, so the header is sized again: going from 600
    // entries to 500 shrinks it from 4096 to 2048 bytes. Unused header bytes are zero.
    const uint32_t newCount = static_cast<uint32_t>(buffer.relocations.size());
    const uint32_t newHeader = HeaderSize(newCount);
    std::vector<uint8_t> out(newHeader + buffer.data.size(), 0);
    for (int b = 0; b < 4; ++b)
        out[b] = static_cast<uint8_t>(newCount >> (8 * b));
    for (uint32_t r = 0; r < newCount; ++r)
        for (int b = 0; b < 4; ++b)
            out[4 + 4 * r + b] = static_cast<uint8_t>(buffer.relocations[r] >> (8 * b));
    std::memcpy(out.data() + newHeader, buffer.data.data(), buffer.data.size());
    return out;
}
