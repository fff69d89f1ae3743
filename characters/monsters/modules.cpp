/*
 * Gives monster modules a set of entry points that do no work beyond passing their own name to
 * NOT_BUILT_YET. One macro writes the set, and the list of names below expands it once for each
 * module. The state table it adds holds the end row alone, so it overrides no state.
 */
#include "engine/level/overlay_modules.h"

#include "engine/core/not_built.h"

// Pastes the module's name into five functions and a table, and turns it into text for the
// message: Hunter makes Hunter_Init, which passes "Hunter_Init". The 0 returned by _Query and
// _Message is reached if NOT_BUILT_YET comes back. A const at namespace scope is local to its file
// unless declared extern beforehand, so such a declaration has to come before the expansion for
// other files to see the table.
#define MONSTER_MODULE_BODIES(Module)                                                                                  \
    void Module##_Init(Instance*)                                                                                      \
    {                                                                                                                  \
        NOT_BUILT_YET(#Module "_Init");                                                                                \
    }                                                                                                                  \
    void Module##_CleanUp(Instance*)                                                                                   \
    {                                                                                                                  \
        NOT_BUILT_YET(#Module "_CleanUp");                                                                             \
    }                                                                                                                  \
    void Module##_Effect(Instance*, const void*)                                                                       \
    {                                                                                                                  \
        NOT_BUILT_YET(#Module "_Effect");                                                                              \
    }                                                                                                                  \
    uint32_t Module##_Query(Instance*, uint32_t)                                                                       \
    {                                                                                                                  \
        NOT_BUILT_YET(#Module "_Query");                                                                               \
        return 0;                                                                                                      \
    }                                                                                                                  \
    uint32_t Module##_Message(Instance*, uint32_t, uint32_t)                                                           \
    {                                                                                                                  \
        NOT_BUILT_YET(#Module "_Message");                                                                             \
        return 0;                                                                                                      \
    }                                                                                                                  \
    const int32_t Module##_StateOverrides[3] = {-1, 0, 0};

// The macro body supplies its own closing semicolon after the table, so these lines carry none.
MONSTER_MODULE_BODIES(Aluka)
MONSTER_MODULE_BODIES(AlukaBoss)
MONSTER_MODULE_BODIES(Hunter)
MONSTER_MODULE_BODIES(Vael)
MONSTER_MODULE_BODIES(Skinner)
MONSTER_MODULE_BODIES(WallBossB)
MONSTER_MODULE_BODIES(WallBoss)
MONSTER_MODULE_BODIES(WallCrawler)
