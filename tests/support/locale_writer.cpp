/*
 * Lays out the table in two passes over one buffer: the header, string offsets and voice lengths
 * have a fixed size and are written in place, then each string is appended and its start recorded.
 */
#include "tests/support/locale_writer.h"

#include "common/byte_order.h"

std::vector<uint8_t> LocaleTable_Write(const LocaleTable& table)
{
    const size_t count = table.strings.size();
    const size_t voiceOffset = LOCALE_TABLE_HEADER_SIZE + count * 4;
    size_t offset = voiceOffset + table.voiceLengths.size() * 2;
    std::vector<uint8_t> bytes(offset);
    ByteOrder_WriteLe32(bytes, 0, table.language);
    ByteOrder_WriteLe32(bytes, 8, static_cast<uint32_t>(voiceOffset));
    ByteOrder_WriteLe32(bytes, 12, static_cast<uint32_t>(count));
    for (size_t i = 0; i < table.voiceLengths.size(); ++i)
        ByteOrder_WriteLe16(bytes, voiceOffset + i * 2, static_cast<uint16_t>(table.voiceLengths[i]));
    for (size_t i = 0; i < count; ++i) {
        ByteOrder_WriteLe32(bytes, LOCALE_TABLE_HEADER_SIZE + i * 4, static_cast<uint32_t>(offset));
        bytes.insert(bytes.end(), table.strings[i].begin(), table.strings[i].end());
        bytes.push_back(0);
        // The next string starts where the buffer now ends: with strings "ab" and "c" and one
        // voice length, the offsets are 26 and 29.
        offset = bytes.size();
    }
    return bytes;
}
