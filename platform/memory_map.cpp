#include "platform/memory_map.h"

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <sys/mman.h>

uint32_t g_ScratchpadBase;

namespace {

uint32_t s_portDataUsed; // bytes of the port data area handed out; never freed

// Maps the region at exactly its console address; another mapping already there is refused
// rather than replaced.
bool MapRegion(const char* name, uint32_t address, uint32_t size)
{
    void* wanted = reinterpret_cast<void*>(static_cast<uintptr_t>(address));
    void* got = mmap(wanted, size, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS | MAP_FIXED_NOREPLACE, -1, 0);
    if (got == wanted)
        return true;
    // Older kernels ignore the flag and may place the mapping elsewhere: that is a failure too.
    const int error = got == MAP_FAILED ? errno : EEXIST;
    if (got != MAP_FAILED)
        munmap(got, size);
    std::fprintf(stderr, "[brenmoriat] cannot map the PSX %s at 0x%08X (error %lu)\n", name, address,
                 static_cast<unsigned long>(error));
    return false;
}

} // namespace

void MemMap_MapConsoleMemory()
{
    if (!MapRegion("scratchpad", SCRATCHPAD_ADDRESS, SCRATCHPAD_SIZE))
        std::exit(1);
    g_ScratchpadBase = SCRATCHPAD_ADDRESS;
    if (!MapRegion("main RAM", MAIN_RAM_ADDRESS, MAIN_RAM_SIZE) ||
        !MapRegion("port data area", PORT_DATA_ADDRESS, PORT_DATA_SIZE))
        std::exit(1);
}

uint32_t MemMap_AllocPortData(uint32_t byteCount)
{
    const uint64_t rounded = (static_cast<uint64_t>(byteCount) + 15) & ~uint64_t{15};
    if (s_portDataUsed + rounded > PORT_DATA_SIZE)
        return 0;
    const uint32_t address = PORT_DATA_ADDRESS + s_portDataUsed;
    s_portDataUsed += static_cast<uint32_t>(rounded);
    return address;
}
