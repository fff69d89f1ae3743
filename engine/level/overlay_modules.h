// The monster and boss modules that the console loaded as code with their objects; the overlay
// table binds their heads to these. A module's data word is its state override list. Modules
// not built yet: each entry point says so once and does nothing more, and the override list is
// only its end row {-1, 0, 0}.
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
// A built module's overrides: its rows up to the end row.
#define BUILT_MODULE_ENTRIES(Module)                                                                                   \
    MONSTER_MODULE_FUNCTIONS(Module)                                                                                   \
    extern const MonsterStateOverride Module##_StateOverrides[];

BUILT_MODULE_ENTRIES(Aluka)
BUILT_MODULE_ENTRIES(AlukaBoss)
BUILT_MODULE_ENTRIES(Vael)
MONSTER_MODULE_ENTRIES(RoninBoss)
MONSTER_MODULE_ENTRIES(SkinnerBoss)
BUILT_MODULE_ENTRIES(WallBossB)
BUILT_MODULE_ENTRIES(WallBoss)
BUILT_MODULE_ENTRIES(WallCrawler)

#undef MONSTER_MODULE_ENTRIES
#undef BUILT_MODULE_ENTRIES
#undef MONSTER_MODULE_FUNCTIONS

// The hunter (characters/monsters/modules/hunter.cpp): no hit effect and no message handler.
void Hunter_Init(Instance* instance);
void Hunter_CleanUp(Instance* instance);
uint32_t Hunter_Query(Instance* instance, uint32_t code);
extern const MonsterStateOverride Hunter_StateOverrides[];
// The burrowing monster (characters/monsters/modules/skinner.cpp): its overrides only.
extern const MonsterStateOverride Skinner_StateOverrides[];
