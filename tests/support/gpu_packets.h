// GPU packets and ordering tables built in console main RAM, as the engine builds them, for
// tests and benchmarks. The console memory must be mapped (Test_MapConsoleMemory).
#pragma once

#include "platform/cradle/gpu.h"

#include <cstdint>
#include <initializer_list>
#include <span>
#include <vector>

// A vertex word: x in bits 0-15, y in bits 16-31.
constexpr uint32_t PacketXY(int32_t x, int32_t y)
{
    return static_cast<uint32_t>(y) << 16 | (static_cast<uint32_t>(x) & 0xFFFF);
}
// A colour word with the code in its top byte.
constexpr uint32_t PacketColour(uint32_t code, uint32_t r, uint32_t g, uint32_t b)
{
    return code << 24 | (b & 0xFF) << 16 | (g & 0xFF) << 8 | (r & 0xFF);
}
// A texture-coordinate word with a CLUT or texture page word in its top half.
constexpr uint32_t PacketUV(uint32_t u, uint32_t v, uint32_t high = 0)
{
    return high << 16 | (v & 0xFF) << 8 | (u & 0xFF);
}

// The packet at a console address as a test compares it: its tag with the link cut off (length
// and code stay), then its words.
std::vector<uint32_t> PacketAt(uint32_t address, uint32_t words);
// The console address an ordering-table entry or packet tag links to.
uint32_t PacketLinkOf(uint32_t word);

struct DrawnPacket {
    int32_t entry;
    std::vector<uint32_t> words; // after the tag
};
// Every packet linked into the table of entries entries (cleared plainly or in reverse), in drawing
// order: the last entry first, and within an entry the packet linked last first.
std::vector<DrawnPacket> PacketTable_Packets(const PacketTag* table, int32_t entries);

// Hands out packets from a block of main RAM, front to back.
class PacketArena {
public:
    static constexpr uint32_t DEFAULT_BASE = 0x80100000;
    static constexpr uint32_t SIZE = 0x200000;

    explicit PacketArena(uint32_t base = DEFAULT_BASE) : base_(base), next_(base) {}

    // A packet of the given words after its tag: length = the word count, link = the end mark.
    uint32_t* Packet(std::span<const uint32_t> words);
    uint32_t* Packet(std::initializer_list<uint32_t> words) { return Packet(std::span(words.begin(), words.size())); }
    // A packet whose tag carries the given length, whatever the number of words written.
    uint32_t* PacketWithLength(uint32_t length, std::span<const uint32_t> words);
    uint32_t* PacketWithLength(uint32_t length, std::initializer_list<uint32_t> words)
    {
        return PacketWithLength(length, std::span(words.begin(), words.size()));
    }
    // An ordering table of n entries, cleared in reverse.
    PacketTag* Table(int32_t n);
    // Raw words, zeroed.
    uint32_t* Words(uint32_t count);
    void Reset() { next_ = base_; }

private:
    uint32_t base_;
    uint32_t next_;
};
