// A unit file from outside: the input relocated as the load queue relocates a .drm, its payload
// placed to end at a page that may not be read (and after one), then checked as a level. A
// check that reads outside the block faults on those pages.
#include "engine/level.h"
#include "engine/stream_units.h"
#include "tests/fuzz/fuzz_support.h"

namespace {

constexpr size_t LARGEST_INPUT = 1 << 20;

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > LARGEST_INPUT)
        return 0;
    const PlacedDrm placed = Fuzz_PlaceDrm(data, size);
    if (placed.payload)
        Stream_CheckLevel(reinterpret_cast<const Level*>(placed.payload), placed.size);
    return 0;
}
