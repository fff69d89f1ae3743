// A saved-info buffer from a card: the input is its record area. The chain check must refuse
// anything malformed without reading past the area; a chain it takes is then walked record by
// record the way the engine walks it, every field read inside its record. The input also names
// a card file, whose slot is looked up.
#include "game/front_end/memcard_names.h"
#include "engine/level/save_records.h"
#include "common/byte_order.h"

#include <algorithm>
#include <span>
#include <string>
#include <vector>

namespace {

volatile uint32_t s_sink; // keeps the walk's reads

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    // A copy of exactly the input's size, so that a read past it is caught.
    const std::vector<uint8_t> area(data, data + size);
    uint32_t used = 0;
    if (SaveRecords_Check(area, &used) == SAVE_CHAIN_OK) {
        uint32_t sum = 0;
        for (size_t at = 0; at < used; at += size_t(area[at + 1]) * 4) {
            const std::span<const uint8_t> record(area.data() + at, size_t(area[at + 1]) * 4);
            const uint8_t type = record[0];
            for (size_t field = 2; field + 2 <= SAVE_HEADER_SIZES[type]; field += 2)
                sum += *ByteOrder_ReadLe16(record, field);
            if (type == SAVE_MOVED_SECTIONS)
                for (size_t entry = 0; entry < *ByteOrder_ReadLe16(record, SAVE_MOVED_COUNT); ++entry)
                    sum += record[SAVE_HEADER_SIZES[type] + entry * SAVE_MOVED_ENTRY + 7];
        }
        s_sink = sum;
    }
    std::string name(reinterpret_cast<const char*>(data), std::min<size_t>(size, 24));
    McName_Slot(name.c_str());
    return 0;
}
