// The monster and boss modules that the console loaded as code with their objects; the overlay
// table binds their heads to these. Those not built yet: each entry point says so once and does
// nothing more, and each module's state override list is only its end row {-1, 0, 0}. A built
// module's list is its MonsterStateOverride rows (characters/monsters/monster_data.h).
#pragma once

#include <cstdint>

struct Instance;

struct MonsterStateOverride;

#define MONSTER_MODULE_FUNCTIONS(Module)                                                                               \
    void Module##_Init(Instance* instance);                                                                            \
    void Module##_CleanUp(Instance* instance);                                                                         \
    void Module##_Effect(Instance* instance, const void* record);                                                      \
    uint32_t Module##_Query(Instance* instance, uint32_t code);                                                        \
    uint32_t Module##_Message(Instance* instance, uint32_t id, uint32_t data);
#define MONSTER_MODULE_ENTRIES(Module)                                                                                 \
    MONSTER_MODULE_FUNCTIONS(Module)                                                                                   \
    extern const int32_t Module##_StateOverrides[3];
#define MONSTER_MODULE_BUILT(Module)                                                                                   \
    MONSTER_MODULE_FUNCTIONS(Module)                                                                                   \
    extern const MonsterStateOverride Module##_StateOverrides[];

MONSTER_MODULE_ENTRIES(Aluka)
MONSTER_MODULE_ENTRIES(AlukaBoss)
MONSTER_MODULE_ENTRIES(Hunter)
MONSTER_MODULE_ENTRIES(Vael)
MONSTER_MODULE_BUILT(RoninBoss)
MONSTER_MODULE_BUILT(SkinnerBoss)
MONSTER_MODULE_ENTRIES(Skinner)
MONSTER_MODULE_ENTRIES(WallBossB)
MONSTER_MODULE_ENTRIES(WallBoss)
MONSTER_MODULE_ENTRIES(WallCrawler)

#undef MONSTER_MODULE_BUILT
#undef MONSTER_MODULE_ENTRIES
#undef MONSTER_MODULE_FUNCTIONS
