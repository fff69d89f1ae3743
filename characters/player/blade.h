// The blade: the hooks of the "grvmrk__" family.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;
struct GameTracker;

void Blade_Init(Instance* instance, GameTracker* tracker);
void Blade_Process(Instance* instance, GameTracker* tracker);
void Blade_Collide(Instance* instance, GameTracker* tracker);
uint32_t Blade_Query(Instance* instance, uint32_t code);
uint32_t Blade_Message(Instance* instance, uint32_t id, uint32_t data);

// The blade's imbue word, changed in place by the debug menu and the cheats.
uint32_t& Blade_ImbueWord();
