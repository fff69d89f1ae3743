// A monster's 16-byte save record (query 24) and its restore when it is born again (message
// 0x100007 with the saved bytes). Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct Instance;

constexpr uint32_t MONSTER_SAVE_RECORD_SIZE = sizeof(MonsterSaveRecord);

void Monster_MakeSaveRecord(Instance* instance, MonsterSaveRecord* record);
// data: the {size, pointer} reference of the message; a record shorter than 16 bytes is ignored.
void Monster_RestoreSaved(Instance* instance, uint32_t data);
