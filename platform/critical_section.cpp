/*
 * Plain holds are uncounted and nested ones counted per thread, over one mutex whose recorded
 * owner keeps a thread from locking it twice.
 */
#include "platform/critical_section.h"

CritSection g_CritSection;

namespace {

// Per thread: the depth of nested holds and whether the outermost one took the mutex.
struct CritDepth {
    bool tookTheLock;
    int depth;
};
thread_local CritDepth s_depth;

bool OwnedByCaller()
{
    return g_CritSection.owned && g_CritSection.owner == SDL_ThreadID();
}

void Take()
{
    SDL_LockMutex(g_CritSection.mutex);
    // Stored before the flag, or the previous owner could see the flag set beside its own old id
    // and skip the lock.
    g_CritSection.owner = SDL_ThreadID();
    g_CritSection.owned = true;
}

void Release()
{
    // Cleared before the unlock, or it could wipe the next owner's flag.
    g_CritSection.owned = false;
    SDL_UnlockMutex(g_CritSection.mutex);
}

} // namespace

void CritSection_Create()
{
    if (!g_CritSection.mutex)
        g_CritSection.mutex = SDL_CreateMutex();
}

int Irq_Lock()
{
    if (g_CritSection.mutex && s_depth.depth <= 0 && !OwnedByCaller())
        Take();
    return 1;
}

void Irq_Unlock()
{
    // Two plain enters end with one leave.
    if (g_CritSection.mutex && s_depth.depth <= 0 && OwnedByCaller())
        Release();
}

void Irq_LockNested()
{
    if (s_depth.depth++ <= 0) {
        s_depth.tookTheLock = false;
        if (g_CritSection.mutex && !OwnedByCaller()) {
            Take();
            s_depth.tookTheLock = true;
        }
    }
}

void Irq_UnlockNested()
{
    // Inside a plain hold the nested pair took nothing, so that hold outlasts it.
    if (--s_depth.depth <= 0 && s_depth.tookTheLock) {
        s_depth.tookTheLock = false;
        Release();
    }
}

bool CritSection_IsHeldByCaller()
{
    return OwnedByCaller();
}
