/*
 * Steps through packed records from one size byte to the next and maps the resulting fault code to
 * a log text. The walk returns at its first fault, so the code names the earliest bad record; the
 * tests on the global record's count and on the bytes in use come after the walk has ended.
 */
#include "engine/level/save_records.h"

#include "common/byte_order.h"

namespace {

// Records whose size is fixed by their layout.
bool HasFixedSize(uint8_t type)
{
    return type == SAVE_KILLED_SET || type == SAVE_GLOBAL;
}

} // namespace

SaveChainFault SaveRecords_Check(std::span<const uint8_t> area, uint32_t* used)
{
    size_t at = 0;
    int32_t globals = 0;
    size_t global = 0;
    while (at < area.size() && area[at] != SAVE_END) {
        const uint8_t type = area[at];
        if (type > SAVE_LAST_TYPE)
            return SAVE_CHAIN_BAD_TYPE;
        if (!ByteOrder_Fits(area.size(), at, 2))
            return SAVE_CHAIN_OVERRUN;
        const uint32_t bytes = uint32_t(area[at + 1]) * 4;
        if (bytes == 0 || bytes < SAVE_HEADER_SIZES[type])
            return SAVE_CHAIN_BAD_SIZE;
        if (!ByteOrder_Fits(area.size(), at, bytes))
            return SAVE_CHAIN_OVERRUN;
        // The killed set's 834 bytes round up to 836, so its size byte must be 209; the global
        // record's must be 30.
        if (HasFixedSize(type) && bytes != SaveRecord_Bytes(type, 0))
            return SAVE_CHAIN_BAD_LENGTH;
        if (type == SAVE_MOVED_SECTIONS) {
            const uint32_t entries = *ByteOrder_ReadLe16(area, at + SAVE_MOVED_COUNT);
            // A 24-byte record has room for (24 - 8) / 8 = 2 entries; a count of 3 needs 32 bytes
            // and is refused.
            if (SAVE_HEADER_SIZES[type] + entries * SAVE_MOVED_ENTRY > bytes)
                return SAVE_CHAIN_BAD_ENTRIES;
        }
        if (type == SAVE_GLOBAL) {
            ++globals;
            global = at;
        }
        at += bytes;
    }
    if (globals != 1)
        return SAVE_CHAIN_NO_GLOBAL;
    // Needs no bounds test: the walk accepted this record with its full 120 bytes, so the field at
    // 116 lies inside area.
    if (*ByteOrder_ReadLe16(area, global + SAVE_GLOBAL_USED) != at)
        return SAVE_CHAIN_NOT_ENDED;
    if (used)
        *used = uint32_t(at);
    return SAVE_CHAIN_OK;
}

const char* SaveRecords_FaultText(SaveChainFault fault)
{
    switch (fault) {
    case SAVE_CHAIN_OK:
        return "valid";
    case SAVE_CHAIN_BAD_TYPE:
        return "a record of an unknown type";
    case SAVE_CHAIN_BAD_SIZE:
        return "a record too small for its type";
    case SAVE_CHAIN_OVERRUN:
        return "a record past the buffer's end";
    case SAVE_CHAIN_BAD_ENTRIES:
        return "more moved sections than the record holds";
    case SAVE_CHAIN_BAD_LENGTH:
        return "a fixed-size record of another size";
    case SAVE_CHAIN_NOT_ENDED:
        return "records that do not end at the bytes in use";
    case SAVE_CHAIN_NO_GLOBAL:
        return "no single global record";
    }
    return "unknown fault";
}
