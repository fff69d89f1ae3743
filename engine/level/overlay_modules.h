// The monster and boss modules that the console loaded as code with their objects; the overlay
// table binds their heads to these. A state override list is {state, entry, process} word
// triples ended by {-1, 0, 0}. Modules not built yet: each entry point says so once and does
// nothing more, and the override list is only its end row.
#pragma once

#include <cstdint>

struct Instance;

#define MONSTER_MODULE_ENTRIES(Module)                                                                                 \
    void Module##_Init(Instance* instance);                                                                            \
    void Module##_CleanUp(Instance* instance);                                                                         \
    void Module##_Effect(Instance* instance, const void* record);                                                      \
    uint32_t Module##_Query(Instance* instance, uint32_t code);                                                        \
    uint32_t Module##_Message(Instance* instance, uint32_t id, uint32_t data);                                         \
    extern const int32_t Module##_StateOverrides[];

MONSTER_MODULE_ENTRIES(Aluka)
MONSTER_MODULE_ENTRIES(AlukaBoss)
MONSTER_MODULE_ENTRIES(Hunter)
MONSTER_MODULE_ENTRIES(Vael)
MONSTER_MODULE_ENTRIES(RoninBoss)
MONSTER_MODULE_ENTRIES(SkinnerBoss)
MONSTER_MODULE_ENTRIES(Skinner)
MONSTER_MODULE_ENTRIES(WallBossB)
MONSTER_MODULE_ENTRIES(WallBoss)
MONSTER_MODULE_ENTRIES(WallCrawler)

#undef MONSTER_MODULE_ENTRIES
