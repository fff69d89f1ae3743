// The player character: the hooks of the "talvor__" family and what the engine asks of it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/character_calls.h"
#include "world/character_calls.h"

#include <cstdint>

struct Instance;
struct GameTracker;

void Player_Init(Instance* instance, GameTracker* tracker);
void Player_ProcessHook(Instance* instance, GameTracker* tracker);
void Player_Collide(Instance* instance, GameTracker* tracker);
uint32_t Player_Query(Instance* instance, uint32_t code);
uint32_t Player_Message(Instance* instance, uint32_t id, uint32_t data);
void Player_AdditionalCollide(Instance* instance, GameTracker* tracker);
// The character's own per-frame process, which the port's abilities hook runs.
void Player_Process(Instance* instance, int32_t argument, int32_t argument2);
// The player's global record cleared as a new game starts.
void Player_ClearRecord();

// The health and mana the debug menu and the cheats give.
void Player_RefillHealth();
void Player_RefillMana();
void Player_SetHealthLevel(int32_t level);
void Player_SetManaLevel(int32_t level);
void Player_DebugHurt();

// The player's ability and glyph words, changed in place by the debug menu and the cheats.
uint32_t& Player_AbilityWord();
uint32_t& Player_GlyphWord();
