// The two memory cards, kept as 128 KB image files in the console's card layout, behind the
// console SDK's card calls. Every change rewrites the whole file (by replacing it, so that a
// failed or interrupted write leaves the old card), so nothing needs flushing at exit. A created
// file waits in memory for the next change, normally its own first write, so that it reaches the
// file together with its blocks. Main thread only.
#pragma once

#include "platform/api/memory_card.h"

#include <cstddef>
#include <cstdint>

// Card slot 0 or 1 from -memcard1 / -memcard2, else "<program folder>/memcard<n>.mcd". A missing
// card 1 file is formatted and created; a missing card 2 stays absent.
void MemCard_LoadSlot(int slot);

// Stores the result unless one is pending (then it is lost and 0 is returned).
int MemCard_PostResult(int32_t command, int32_t result);

// Writes an empty directory block into a 131 072-byte image; the data blocks stay.
void MemCard_FormatImage(uint8_t* image);
