// A unit file from outside: the input relocated as the load queue relocates a .drm, its payload
// placed to end at a page that may not be read (and after one), then checked as a level. A
// check that reads outside the block faults on those pages.
#include "common/archive_format.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"

#include <sys/mman.h>
#include <unistd.h>

#include <cstring>
#include <vector>

namespace {

constexpr size_t MAX_INPUT = 1 << 20;

// Pages below 2 GB, so that 32-bit console words can point into them: a guard page, the pages
// for the payload and a closing guard page.
struct GuardedRegion {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t page = 0;

    GuardedRegion(size_t bytes)
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        size = (bytes + page - 1) / page * page + 2 * page;
        void* map = mmap(nullptr, size, PROT_NONE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_32BIT, -1, 0);
        if (map == MAP_FAILED)
            return;
        base = static_cast<uint8_t*>(map);
        mprotect(base + page, size - 2 * page, PROT_READ | PROT_WRITE);
    }
    ~GuardedRegion()
    {
        if (base)
            munmap(base, size);
    }
    // Where a payload of that many bytes starts so that it ends (4-aligned) at the closing guard.
    uint8_t* PlaceFor(size_t bytes) const { return base + ((size - page - bytes) & ~size_t(3)); }
};

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 4 || size > MAX_INPUT)
        return 0;
    uint32_t count;
    std::memcpy(&count, data, 4);
    const uint64_t header = (uint64_t(count) + 512) / 512 * 2048;
    if (header >= size)
        return 0;
    const size_t payload = size - size_t(header);
    GuardedRegion region(payload + 4);
    if (!region.base)
        return 0;
    uint8_t* place = region.PlaceFor(payload);
    std::vector<uint8_t> file(data, data + size);
    if (Bigfile_RelocateBuffer(file, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place))) == 0)
        return 0;
    std::memcpy(place, file.data(), payload);
    Stream_CheckLevel(reinterpret_cast<const Level*>(place), static_cast<uint32_t>(payload));
    return 0;
}
