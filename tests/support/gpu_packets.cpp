/*
 * Takes packets and ordering tables from one block of console memory, and walks finished tables
 * back into plain vectors. Packets and tables both get their memory from Words, which moves one
 * position forward; after Reset, later requests overwrite what was handed out before.
 */
#include "tests/support/gpu_packets.h"

#include "platform/console_ptr.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

uint32_t* PacketArena::Words(uint32_t count)
{
    // A request ending exactly at the block's end still fits; one past it aborts, so callers have
    // no null to check.
    if (next_ + count * 4 > base_ + SIZE) {
        std::fprintf(stderr, "packet arena full\n");
        std::abort();
    }
    auto* words = HostPointerOf<uint32_t>(next_);
    std::memset(words, 0, count * 4);
    next_ += count * 4;
    return words;
}

uint32_t* PacketArena::PacketWithLength(uint32_t length, std::span<const uint32_t> words)
{
    uint32_t* packet = Words(static_cast<uint32_t>(words.size()) + 1);
    // The length goes in the top byte and is not compared with the word count, so a tag can
    // disagree with its packet.
    packet[0] = length << 24 | PACKET_END_LINK;
    std::copy(words.begin(), words.end(), packet + 1);
    return packet;
}

uint32_t* PacketArena::Packet(std::span<const uint32_t> words)
{
    return PacketWithLength(static_cast<uint32_t>(words.size()), words);
}

PacketTag* PacketArena::Table(int32_t n)
{
    PacketTag* table = Words(static_cast<uint32_t>(n));
    Gpu_ClearOrderingTableReverse(table, n);
    return table;
}

std::vector<uint32_t> PacketAt(uint32_t address, uint32_t words)
{
    const uint32_t* packet = HostPointerOf<uint32_t>(address);
    std::vector<uint32_t> result(packet, packet + words + 1);
    result[0] &= 0xFF000000;
    return result;
}

uint32_t PacketLinkOf(uint32_t word)
{
    return PacketTag_LinkAddress(word & PACKET_END_LINK);
}

std::vector<DrawnPacket> PacketTable_Packets(const PacketTag* table, int32_t entries)
{
    std::vector<DrawnPacket> packets;
    for (int32_t entry = entries - 1; entry >= 0; --entry) {
        // In a table cleared in reverse, an entry's chain ends by linking to the entry below; an
        // empty entry links there at once. Entry 0 stops at the end mark.
        const uint32_t below = entry > 0 ? ConsoleAddressOf(&table[entry - 1]) : 0;
        for (uint32_t word = table[entry]; (word & PACKET_END_LINK) != PACKET_END_LINK;) {
            const uint32_t link = PacketLinkOf(word);
            if (link == below)
                break;
            word = *HostPointerOf<uint32_t>(link);
            std::vector<uint32_t> words = PacketAt(link, word >> 24);
            words.erase(words.begin());
            packets.push_back({entry, words});
        }
    }
    return packets;
}
