// The player's health, mana, planes and blade upkeep: damage and the drains of the two planes,
// the spectral collapse and the material death, the plane shifts and the blade helpers the states
// call; its sounds and music status are player_sound.h. Main thread only, inside the player's
// frame or its messages.
#pragma once

#include "characters/player/player_sound.h"

#include <cstdint>

struct Instance;

constexpr int32_t PLAYER_HEALTH_COLLAPSE = 525; // the spectral floor the collapse leaves
constexpr int32_t PLAYER_HEALTH_FLOOR = 526;    // below it damage and the drains stop
constexpr int32_t PLAYER_HEALTH_SHIFTED = 83334;
constexpr int32_t PLAYER_HEALTH_DEATH = 50000; // spectral health after a material death

// Planes. The shifts refuse while the tracker's shift lock is set; the spectral shift only from
// the material plane, the material shift only at full spectral health.
void Player_ShiftToMaterial(Instance* instance);
void Player_ShiftToSpectral(Instance* instance);
// 0 while the shift lock is set; else shifts to the other plane and gives 1.
int32_t Player_PlaneShift(Instance* instance);
bool Player_CanShiftToMaterial();

// Damage in 4096ths of a hit (4096 takes 20000 health), the drain of message 0x40006 and of
// water, and the frame's health rules.
void Player_Damage(int32_t amount);
void Player_HealthDrain(int32_t amount);
void Player_HealthProcess(Instance* instance);
// Death in the material plane: the reload request, spectral health 50000 in the spectral world.
void Player_MaterialDeath();

// The blade: the upkeep of every frame and the helpers the states call.
void Player_BladeUpkeep(Instance* instance);
bool Player_BladeOn(Instance* instance);
bool Player_BladeOff(Instance* instance);
void Player_BladeHide(Instance* instance);
void Player_BladeShow(Instance* instance);
void Player_BladeGlow(Instance* instance, int32_t value);
void Player_AttachBlade(Instance* instance, Instance* blade);
void Player_SetBladeType(int32_t type);
// The blade type of the highest type bit (0x400..0x20000, types 1..8) of the mask, 0 without one.
int32_t Player_BladeTypeOfMask(uint32_t mask);

// Health and mana of the debug menu, the cheats and the messages.
void Player_RefillHealth();
void Player_RefillMana();
void Player_SetHealthLevel(int32_t level);
void Player_SetManaLevel(int32_t level);
void Player_SetManaFull(int32_t value);
// Message 0x40008: mana less the cost, never below 0 nor above the maximum.
void Player_SpendMana(int32_t cost);
void Player_DebugHurt();
