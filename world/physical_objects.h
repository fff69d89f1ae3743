// Physical objects: the hooks of the "physical" family.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;
struct Object;
struct GameTracker;

void PhysObj_Init(Instance* instance, GameTracker* tracker);
void PhysObj_Process(Instance* instance, GameTracker* tracker);
void PhysObj_Collide(Instance* instance, GameTracker* tracker);
uint32_t PhysObj_Query(Instance* instance, uint32_t code);
uint32_t PhysObj_Message(Instance* instance, uint32_t id, uint32_t data);
void PhysObj_RelocateData(Object* object, int32_t distance);
