// The packet parser: walks chains of GPU packets in console memory, turns primitives into
// vertices in draw splits, applies environment packets to the current draw environment and
// carries out fills and VRAM transfers. Packets come from engine memory and are checked against
// the memory they lie in before they are read. Main thread only, inside an open frame.
#pragma once

#include <cstdint>

// A texture bound by packet 0xB1 for the textured primitives that follow; it stays across
// frames until another 0xB1 packet changes it.
struct BoundTexture {
    uint32_t name; // GL texture name (24 bits), 0 none
    int16_t width;
    int16_t height;
};

// Null does nothing. Single mode (1) parses the one packet at chain; list mode (0) walks the
// chain of tags to the end link 0xFFFFFF.
void ParsePrimitivesLinkedList(const uint32_t* chain, int32_t single);
// Decodes the primitive whose command word follows p (for the first primitive of a packet, p is
// the tag) and returns the words it used after p, or 0 when the code is not handled.
int32_t ParsePrimitive(const uint32_t* p);

// 1 while a single primitive is parsed (it is stored into every split opened meanwhile).
int32_t Parser_GetSingleFlag();
const BoundTexture* Parser_GetBoundTexture();
