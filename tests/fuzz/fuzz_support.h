// The readers under fuzzing take file paths: each input is written to one scratch file, in a
// folder of its own that goes with the process.
#pragma once

#include "common/archive_format.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>
#include <vector>
#include <sys/mman.h>
#include <unistd.h>

struct FuzzScratch {
    std::string folder;
    std::string path; // empty when no folder could be made
    FuzzScratch()
    {
        char pattern[] = "/tmp/brenmoriat-fuzz-XXXXXX";
        if (mkdtemp(pattern)) {
            folder = pattern;
            path = folder + "/input";
        }
    }
    ~FuzzScratch()
    {
        if (path.empty())
            return;
        unlink(path.c_str());
        rmdir(folder.c_str());
    }
};

inline const char* Fuzz_WriteInput(const uint8_t* data, size_t size)
{
    static FuzzScratch scratch;
    if (scratch.path.empty())
        return nullptr;
    FILE* file = std::fopen(scratch.path.c_str(), "wb");
    if (!file)
        return nullptr;
    std::fwrite(data, 1, size, file);
    std::fclose(file);
    return scratch.path.c_str();
}

// Pages below 2 GB, so that 32-bit console words can point into them: a guard page, the pages
// for the payload and a closing guard page. With an end address (a page boundary) the payload's
// pages end there, at the asked place or nowhere (base null when the range is taken).
struct GuardedRegion {
    uint8_t* base = nullptr;
    size_t size = 0;
    size_t page = 0;

    explicit GuardedRegion(size_t bytes, uintptr_t pagesEndAt = 0)
    {
        page = size_t(sysconf(_SC_PAGESIZE));
        size = (bytes + page - 1) / page * page + 2 * page;
        void* asked = pagesEndAt ? reinterpret_cast<void*>(pagesEndAt + page - size) : nullptr;
        void* map = mmap(asked, size, PROT_NONE,
                         MAP_PRIVATE | MAP_ANONYMOUS | (asked ? MAP_FIXED_NOREPLACE : MAP_32BIT), -1, 0);
        if (map == MAP_FAILED)
            return;
        if (asked && map != asked) {
            munmap(map, size);
            return;
        }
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
    // Every page closed, so that a pointer still aiming here faults.
    void Close() const { mprotect(base, size, PROT_NONE); }
};

// A .drm from outside relocated as the load queue relocates it, its payload placed in a region
// of its own to end at the closing guard page; null when it is no .drm or no region was made.
struct PlacedDrm {
    std::unique_ptr<GuardedRegion> region;
    uint8_t* payload = nullptr;
    uint32_t size = 0;
};

// The bytes of a .drm's payload, what follows its relocation table; 0 when it is no .drm.
inline size_t Fuzz_DrmPayloadSize(const uint8_t* data, size_t size)
{
    uint32_t count;
    if (size < 4)
        return 0;
    std::memcpy(&count, data, 4);
    const uint64_t header = (uint64_t(count) + 512) / 512 * 2048;
    return header >= size ? 0 : size - size_t(header);
}

// The .drm relocated to run at the place (which has room for its payload), its payload copied
// there; false when its relocation table is refused.
inline bool Fuzz_RelocateDrmTo(const uint8_t* data, size_t size, uint8_t* place)
{
    std::vector<uint8_t> file(data, data + size);
    if (Bigfile_RelocateBuffer(file, static_cast<uint32_t>(reinterpret_cast<uintptr_t>(place))) == 0)
        return false;
    std::memcpy(place, file.data(), Fuzz_DrmPayloadSize(data, size));
    return true;
}

inline PlacedDrm Fuzz_PlaceDrm(const uint8_t* data, size_t size)
{
    PlacedDrm placed;
    const size_t payload = Fuzz_DrmPayloadSize(data, size);
    if (!payload)
        return placed;
    placed.region = std::make_unique<GuardedRegion>(payload + 4);
    if (!placed.region->base)
        return placed;
    uint8_t* place = placed.region->PlaceFor(payload);
    if (!Fuzz_RelocateDrmTo(data, size, place))
        return placed;
    placed.payload = place;
    placed.size = uint32_t(payload);
    return placed;
}
