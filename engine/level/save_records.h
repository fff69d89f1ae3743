// The saved info's records as bytes: their types and sizes, and the check that a record chain
// from outside (a memory card) must pass before any of it is read. Pure functions over a byte
// span: no console memory, so the fuzz target runs them under AddressSanitizer.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <span>

constexpr uint32_t SAVE_BUFFER_SIZE = 24576;
constexpr uint32_t SAVE_CARD_HEADER_SIZE = 384;  // the card-file header before the records
constexpr uint32_t SAVE_RECORD_MAX_BYTES = 1020; // the size byte counts words: 255 x 4
constexpr uint16_t SAVE_GLOBAL_MARK = 0x5521;    // written into the global record by a save
constexpr int32_t SAVE_KILLED_IDS = 6656;        // ids 0-6655 have a bit in the killed set
constexpr uint32_t SAVE_EVICTABLE = 0x100;       // flags 2 of an instance record that may be dropped

enum SaveRecordType : uint8_t {
    SAVE_END = 0, // no record: the zero bytes after the last one
    SAVE_INSTANCE_STATE = 1,
    SAVE_EVENT_VARIABLES = 2,
    SAVE_MOVED_SECTIONS = 3,
    SAVE_KILLED_SET = 4,
    SAVE_CUSTOM_DATA = 5,
    SAVE_GLOBAL = 6,
    SAVE_INTRO_INSTANCE = 7,
    SAVE_PATH_STATE = 8,
    SAVE_SMALL_EVENT_VARIABLES = 9,
};
constexpr uint8_t SAVE_LAST_TYPE = SAVE_SMALL_EVENT_VARIABLES;

// Bytes before the payload, by type.
constexpr std::array<uint16_t, SAVE_LAST_TYPE + 1> SAVE_HEADER_SIZES = {0, 40, 16, 8, 834, 4, 120, 32, 12, 10};

// Field offsets the records share or that the checks need.
constexpr uint32_t SAVE_MOVED_COUNT = 6;   // type 3: 16-bit entry count m
constexpr uint32_t SAVE_MOVED_ENTRY = 8;   // type 3: bytes of each entry
constexpr uint32_t SAVE_KILLED_BITS = 2;   // type 4: the bit field
constexpr uint32_t SAVE_GLOBAL_USED = 116; // type 6: bytes of records in use
constexpr uint32_t SAVE_GLOBAL_MARK_AT = 6;

// The whole size of a new record with that payload: header and payload rounded up to a
// multiple of 4. The type must be 1-9.
constexpr uint32_t SaveRecord_Bytes(uint8_t type, uint32_t payload)
{
    return (SAVE_HEADER_SIZES[type] + payload + 3u) & ~3u;
}

// Result of a record chain check.
enum SaveChainFault : int32_t {
    SAVE_CHAIN_OK = 0,
    SAVE_CHAIN_BAD_TYPE,    // a type byte above 9
    SAVE_CHAIN_BAD_SIZE,    // a size byte of 0, or smaller than the type's header
    SAVE_CHAIN_OVERRUN,     // a record passes the end of the area
    SAVE_CHAIN_BAD_ENTRIES, // a moved-sections record claims more entries than it holds
    SAVE_CHAIN_BAD_LENGTH,  // the killed set or the global record is not of its fixed size
    SAVE_CHAIN_NOT_ENDED,   // the records do not end where the bytes in use say
    SAVE_CHAIN_NO_GLOBAL,   // no global record, or more than one
};

// Walks the records from the start of area: every record must have a type 1-9, a size that
// holds its type's header and lies inside area, and the fixed-size records their sizes. The
// walk ends at a type byte 0 or at the area's end. Exactly one global record must stand among
// the records, and its bytes in use must be where the walk ended. On success *used (may be
// null) receives that count.
SaveChainFault SaveRecords_Check(std::span<const uint8_t> area, uint32_t* used);
// A short text for the fault, for the log.
const char* SaveRecords_FaultText(SaveChainFault fault);
