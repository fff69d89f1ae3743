// The monster family: its hooks, its kinds and the monsters' senses.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/character_calls.h"

#include <cstdint>

struct Instance;
struct Object;
struct GameTracker;

void Monster_Init(Instance* instance, GameTracker* tracker);
void Monster_Process(Instance* instance, GameTracker* tracker);
void Monster_Collide(Instance* instance, GameTracker* tracker);
uint32_t Monster_Query(Instance* instance, uint32_t code);
uint32_t Monster_Message(Instance* instance, uint32_t id, uint32_t data);
void Monster_AdditionalCollide(Instance* instance, GameTracker* tracker);
void Monster_RelocateData(Object* object, int32_t distance);
void Monster_RelocateInstance(Instance* instance, int32_t distance);
void Monster_RevivalProcess();
