// The player's health, mana, planes and blade upkeep as the rest of the player calls them.
// Built: the plane and health words of the two plane changes and the refills and levels of the
// debug menu and the cheats; the other entry points say once that they are not built yet.
#pragma once

#include <cstdint>

struct Instance;

// The plane word and health the plane gives; no realm shift starts here.
void Player_ShiftToMaterial(Instance* instance);
void Player_ShiftToSpectral(Instance* instance);
void Player_PlaneShift(Instance* instance);
bool Player_CanShiftToMaterial();

void Player_Timers();
void Player_HealthProcess(Instance* instance);
void Player_HealthDrain(int32_t amount);
void Player_UpdateMusicStatus();
void Player_BladeUpkeep(Instance* instance);
void Player_BladeOn(Instance* instance);
void Player_BladeOff(Instance* instance);
void Player_BladeHide(Instance* instance);
void Player_BladeShow(Instance* instance);
void Player_BladeGlow(Instance* instance, int32_t value);
void Player_AttachBlade(Instance* instance, Instance* blade);
void Player_Damage(int32_t amount);
void Player_SetBladeType(int32_t type);
void Player_DeathSounds();
void Player_SetManaFull(int32_t data);
void Player_SetStatusBit(int32_t code, int32_t on);
// False when the ramp of the sound slot has ended.
bool Player_StepSoundRamp(int32_t slot);
void Player_StopSoundSlot(int32_t slot);
void Player_StartSoundRamp(int32_t ramp);
void Player_StartSlotSound(int32_t slot, int32_t sound, int32_t pitch, int32_t volume, int32_t rampTime,
                           int32_t distance);

// The debug menu's and the cheats' health and mana.
void Player_RefillHealth();
void Player_RefillMana();
void Player_SetHealthLevel(int32_t level);
void Player_SetManaLevel(int32_t level);
void Player_DebugHurt();
