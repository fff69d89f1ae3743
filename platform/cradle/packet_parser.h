// The packet parser: walks chains of GPU packets in console memory, turns primitives into
// vertices in draw splits, applies environment packets to the current draw environment and
// carries out fills and VRAM transfers in order with the drawing. Packets come from engine
// memory and are checked against the memory they lie in before they are read. Main thread only,
// inside an open frame.
#pragma once

#include "platform/cradle/draw_splits.h"

#include <cstdint>

// Null does nothing. Single mode (1) parses the one packet at chain; list mode (0) walks the
// chain of tags to the end link 0xFFFFFF.
void ParsePrimitivesLinkedList(const uint32_t* chain, int32_t single);
// Decodes the primitive whose command word follows p (for the first primitive of a packet, p is
// the tag) and returns the words it used after p, or 0 when the code is not handled.
int32_t ParsePrimitive(const uint32_t* p);

const BoundTexture* Parser_GetBoundTexture();
