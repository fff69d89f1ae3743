/*
 * Walks a refilled buffer over the movie from start code to start code and hands out one sound or
 * video payload per call. Pss_NextPacket tops the buffer up before every look, steps over stray
 * bytes, pack headers and packets of other streams, and has PayloadStart find where a wanted
 * packet's own header ends. Payloads are pointers into the reader's buffer, which a later refill
 * moves and overwrites. Once ended is set, further calls return false without looking at the data.
 */
#include "extras/program_stream.h"

#include "common/byte_order.h"

#include <algorithm>
#include <cstring>
#include <span>

namespace {

constexpr int32_t START_CODE_BYTES = 4;
constexpr int32_t PACKET_HEADER_BYTES = 6;
constexpr int32_t MPEG2_PACK_BYTES = 14;
constexpr int32_t MPEG1_PACK_BYTES = 12;
constexpr int32_t MPEG2_PES_HEADER_BYTES = 9;
constexpr int32_t MPEG1_MAX_STUFFING = 16;

bool CarriesPayload(uint8_t stream)
{
    return stream == PS_PRIVATE_STREAM_1 || (stream >= 0xC0 && stream <= 0xEF);
}

void Refill(PssReader* reader)
{
    // While this much is held, the largest packet (65541 bytes) is whole in the buffer, so a
    // packet longer than what is left means that the data has run out.
    if (reader->held - reader->offset >= PSS_REFILL_BELOW || reader->remaining <= 0)
        return;
    const int32_t kept = reader->held - reader->offset;
    std::memmove(reader->buffer.data(), reader->buffer.data() + reader->offset, static_cast<size_t>(kept));
    reader->held = kept;
    reader->offset = 0;
    while (reader->held < PSS_FILL_LIMIT && reader->remaining > 0) {
        const int32_t want = static_cast<int32_t>(std::min<int64_t>(PSS_FILL_LIMIT - reader->held, reader->remaining));
        const int32_t got = reader->read(reader->source, reader->buffer.data() + reader->held, want);
        // A count above what was asked for is treated as a failure too, as it would carry held
        // past the fill limit.
        if (got <= 0 || got > want) {
            reader->remaining = 0; // a failed read is the end of the movie
            break;
        }
        reader->held += got;
        reader->remaining -= got;
    }
}

// Where the payload of a whole packet begins (MPEG-2's header with its length byte, or MPEG-1's
// stuffing, buffer size and time stamps); -1 when the header does not fit the packet.
int32_t PayloadStart(std::span<const uint8_t> packet)
{
    // The top bits 10 mark an MPEG-2 header, whose byte 8 counts the header bytes after the ninth:
    // a count of 5 puts the payload at 14.
    if (packet.size() >= MPEG2_PES_HEADER_BYTES && (packet[6] & 0xC0) == 0x80) {
        const int32_t start = MPEG2_PES_HEADER_BYTES + packet[8];
        return start <= static_cast<int32_t>(packet.size()) ? start : -1;
    }
    size_t at = PACKET_HEADER_BYTES;
    for (int32_t i = 0; i < MPEG1_MAX_STUFFING && at < packet.size() && packet[at] == 0xFF; ++i)
        ++at;
    if (at < packet.size() && (packet[at] & 0xC0) == 0x40)
        at += 2;
    // The skips above can pass the packet's end, so this test must come before the next byte is
    // read.
    if (at >= packet.size())
        return -1;
    if ((packet[at] & 0xF0) == 0x20)
        at += 5;
    else if ((packet[at] & 0xF0) == 0x30)
        at += 10;
    else if (packet[at] == 0x0F)
        at += 1;
    else
        return -1;
    return at <= packet.size() ? static_cast<int32_t>(at) : -1;
}

} // namespace

bool Pss_NextPacket(PssReader* reader, PsPacket* packet)
{
    while (!reader->ended) {
        Refill(reader);
        const uint8_t* at = reader->buffer.data() + reader->offset;
        const int32_t left = reader->held - reader->offset;
        if (left < START_CODE_BYTES)
            break;
        if (at[0] != 0 || at[1] != 0 || at[2] != 1) {
            ++reader->offset;
            continue;
        }
        const uint8_t code = at[3];
        if (code == PS_END_CODE)
            break;
        if (code == PS_PACK_CODE) {
            // Byte 13's low three bits count MPEG-2 stuffing, so 14 to 21 bytes are skipped.
            const int32_t size = left >= MPEG2_PACK_BYTES && (at[4] & 0xC0) == 0x40 ? MPEG2_PACK_BYTES + (at[13] & 7)
                                 : left >= MPEG2_PACK_BYTES                         ? MPEG1_PACK_BYTES
                                                                                    : START_CODE_BYTES;
            reader->offset += size;
            continue;
        }
        if (code < PS_PACK_CODE || left <= PACKET_HEADER_BYTES - 1) {
            reader->offset += START_CODE_BYTES;
            continue;
        }
        // The length field doesn't count the six bytes up to its own end: a field of 100 means 106
        // bytes.
        const int32_t size = PACKET_HEADER_BYTES + *ByteOrder_ReadBe16(std::span<const uint8_t>(at, 6), 4);
        if (size > left)
            break; // the data ends inside the packet
        reader->offset += size;
        if (!CarriesPayload(code))
            continue;
        const int32_t start = PayloadStart(std::span<const uint8_t>(at, static_cast<size_t>(size)));
        if (start < 0)
            continue;
        *packet = {code, at + start, size - start};
        return true;
    }
    reader->ended = true;
    return false;
}
