// The monster and boss modules that the console loaded as code with their objects: their head,
// the kind table the monsters read, and the entry points the overlay rows put in it
// (characters/monsters/modules/). A head's override list is the module's state rows, ended by
// state -1; a slot of 0 leaves the monster's default there.
#pragma once

#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;

// A row of a kind's override list: the state it replaces and its pair, as function words.
struct MonsterStateOverride {
    int32_t state; // -1 ends the list
    uint32_t entry;
    uint32_t process;
};
static_assert(sizeof(MonsterStateOverride) == 12);

// A module's head as the engine reads it, and the kind table of every monster object: eight
// words in this order. The overlay rows build one for each module; Overlay_Bind copies it over
// the object's head and Monster_InstallKind accepts it as the object's kind.
struct MonsterKindTable {
    uint32_t init = 0; // function words: init, cleanup, hit effect, query, message; 0 the default
    uint32_t cleanup = 0;
    uint32_t effect = 0;
    uint32_t query = 0;
    uint32_t message = 0;
    ConsolePtr<const MonsterStateOverride> overrides = {};
    ConsolePtr<const char> version = {};    // the engine's version text; a head without it is refused
    ConsolePtr<const char> secondDate = {}; // the bosses' second build date, else null
};
static_assert(sizeof(MonsterKindTable) == 32 && offsetof(MonsterKindTable, overrides) == 20 &&
              offsetof(MonsterKindTable, version) == 24);

// The swimming monster.
void Aluka_Init(Instance* instance);
void Aluka_CleanUp(Instance* instance);
uint32_t Aluka_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride Aluka_StateOverrides[];

// The spinning boss.
void AlukaBoss_Init(Instance* instance);
void AlukaBoss_CleanUp(Instance* instance);
void AlukaBoss_Effect(Instance* instance, const void* record);
uint32_t AlukaBoss_Query(Instance* instance, uint32_t code);
uint32_t AlukaBoss_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride AlukaBoss_StateOverrides[];

// The hunter: no hit effect and no message handler.
void Hunter_Init(Instance* instance);
void Hunter_CleanUp(Instance* instance);
uint32_t Hunter_Query(Instance* instance, uint32_t code);
extern const MonsterStateOverride Hunter_StateOverrides[];

// The teleporting boss.
void Vael_Init(Instance* instance);
void Vael_CleanUp(Instance* instance);
void Vael_Effect(Instance* instance, const void* record);
uint32_t Vael_Query(Instance* instance, uint32_t code);
uint32_t Vael_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride Vael_StateOverrides[];

// The circling boss.
void RoninBoss_Init(Instance* instance);
void RoninBoss_CleanUp(Instance* instance);
void RoninBoss_Effect(Instance* instance, const void* record);
uint32_t RoninBoss_Query(Instance* instance, uint32_t code);
uint32_t RoninBoss_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride RoninBoss_StateOverrides[];

// The plane-walking boss.
void SkinnerBoss_Init(Instance* instance);
void SkinnerBoss_CleanUp(Instance* instance);
void SkinnerBoss_Effect(Instance* instance, const void* record);
uint32_t SkinnerBoss_Query(Instance* instance, uint32_t code);
uint32_t SkinnerBoss_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride SkinnerBoss_StateOverrides[];

// The burrowing monster: its overrides only.
extern const MonsterStateOverride Skinner_StateOverrides[];

// The wall boss's heads: no hit effect.
void WallBossB_Init(Instance* instance);
void WallBossB_CleanUp(Instance* instance);
uint32_t WallBossB_Query(Instance* instance, uint32_t code);
uint32_t WallBossB_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride WallBossB_StateOverrides[];

// The wall boss.
void WallBoss_Init(Instance* instance);
void WallBoss_CleanUp(Instance* instance);
void WallBoss_Effect(Instance* instance, const void* record);
uint32_t WallBoss_Query(Instance* instance, uint32_t code);
uint32_t WallBoss_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride WallBoss_StateOverrides[];

// The wall-crawling monster: no hit effect.
void WallCrawler_Init(Instance* instance);
void WallCrawler_CleanUp(Instance* instance);
uint32_t WallCrawler_Query(Instance* instance, uint32_t code);
uint32_t WallCrawler_Message(Instance* instance, uint32_t id, uint32_t data);
extern const MonsterStateOverride WallCrawler_StateOverrides[];
