// The monster kinds: the default kind table, the built-in kinds found by the attribute type
// word, the module kinds whose bound head is their table, and the install at object load that
// picks the table and checks the attribute data. A built-in table lives in the object's module
// word, which only a module object uses for its head. Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Instance;
struct Object;

constexpr uint32_t MONSTER_MODULE_HEAD_SIZE = sizeof(MonsterKindTable);

struct MonsterKindKey {
    uint32_t key; // 0 ends the list
    const MonsterKindTable* table;
};
// The built-in list in its order, ended by a 0 key.
const MonsterKindKey* MonKind_BuiltinKeys();
const MonsterKindTable* MonKind_DefaultTable();

// The object's kind table, or null (the defaults then).
const MonsterKindTable* Monster_KindTable(const Object* object);
void Monster_InstallKind(Object* object);
// Stores the table of the last built-in row whose key equals the type word.
void MonKind_LookupBuiltin(Object* object);

MonsterInitFn* MonKind_InitFn(const Instance* instance);
MonsterInitFn* MonKind_CleanupFn(const Instance* instance);
MonsterEffectFn* MonKind_EffectFn(const Instance* instance);
void MonKind_InstallQuery(Instance* instance);
void MonKind_InstallMessage(Instance* instance);
