// The monster and boss modules that the console loaded as code with their objects; the overlay
// table binds their heads to these (characters/monsters/modules/). A module's data word is its
// state override list, rows ended by state -1. Each module defines the entry points its row names.
#pragma once

#include <cstdint>

struct Instance;
struct MonsterStateOverride;

#define MONSTER_MODULE_ENTRIES(Module)                                                                                 \
    void Module##_Init(Instance* instance);                                                                            \
    void Module##_CleanUp(Instance* instance);                                                                         \
    void Module##_Effect(Instance* instance, const void* record);                                                      \
    uint32_t Module##_Query(Instance* instance, uint32_t code);                                                        \
    uint32_t Module##_Message(Instance* instance, uint32_t id, uint32_t data);                                         \
    extern const MonsterStateOverride Module##_StateOverrides[];

MONSTER_MODULE_ENTRIES(Aluka)
MONSTER_MODULE_ENTRIES(AlukaBoss)
MONSTER_MODULE_ENTRIES(Vael)
MONSTER_MODULE_ENTRIES(RoninBoss)
MONSTER_MODULE_ENTRIES(SkinnerBoss)
MONSTER_MODULE_ENTRIES(WallBossB)
MONSTER_MODULE_ENTRIES(WallBoss)
MONSTER_MODULE_ENTRIES(WallCrawler)

#undef MONSTER_MODULE_ENTRIES

// The hunter: no hit effect and no message handler.
void Hunter_Init(Instance* instance);
void Hunter_CleanUp(Instance* instance);
uint32_t Hunter_Query(Instance* instance, uint32_t code);
extern const MonsterStateOverride Hunter_StateOverrides[];
// The burrowing monster: its overrides only.
extern const MonsterStateOverride Skinner_StateOverrides[];
