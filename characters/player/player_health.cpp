#include "characters/player/player_health.h"

#include "characters/player/player.h"
#include "engine/core/not_built.h"

void Player_ShiftToMaterial(Instance*)
{
    g_player.plane = PLAYER_PLANE_MATERIAL;
    g_player.health = Player_MaxHealth();
}

void Player_ShiftToSpectral(Instance*)
{
    g_player.plane = PLAYER_PLANE_SPECTRAL;
    g_player.health = Player_MaxHealth();
}

void Player_PlaneShift(Instance*)
{
    NOT_BUILT_YET("Player_PlaneShift");
}

bool Player_CanShiftToMaterial()
{
    NOT_BUILT_YET("Player_CanShiftToMaterial");
    return true;
}

void Player_Timers()
{
    NOT_BUILT_YET("Player_Timers");
}

void Player_HealthProcess(Instance*)
{
    NOT_BUILT_YET("Player_HealthProcess");
}

void Player_HealthDrain(int32_t)
{
    NOT_BUILT_YET("Player_HealthDrain");
}

void Player_UpdateMusicStatus()
{
    NOT_BUILT_YET("Player_UpdateMusicStatus");
}

void Player_BladeUpkeep(Instance*)
{
    NOT_BUILT_YET("Player_BladeUpkeep");
}

void Player_BladeOn(Instance*)
{
    NOT_BUILT_YET("Player_BladeOn");
}

void Player_SetBladeType(int32_t)
{
    NOT_BUILT_YET("Player_SetBladeType");
}

void Player_DeathSounds()
{
    NOT_BUILT_YET("Player_DeathSounds");
}

void Player_SetManaFull(int32_t value)
{
    g_player.mana = value > 0 ? g_player.manaMax : 0;
}

void Player_SetStatusBit(int32_t, int32_t)
{
    NOT_BUILT_YET("Player_SetStatusBit");
}

bool Player_StepSoundRamp(int32_t)
{
    NOT_BUILT_YET("Player_StepSoundRamp");
    return false;
}

void Player_StopSoundSlot(int32_t)
{
    NOT_BUILT_YET("Player_StopSoundSlot");
}

void Player_StartSoundRamp(int32_t)
{
    NOT_BUILT_YET("Player_StartSoundRamp");
}

void Player_StartSlotSound(int32_t, int32_t, int32_t, int32_t, int32_t, int32_t)
{
    NOT_BUILT_YET("Player_StartSlotSound");
}

void Player_RefillHealth()
{
    g_player.health = Player_MaxHealth();
}

void Player_RefillMana()
{
    g_player.mana = g_player.manaMax;
}

void Player_SetHealthLevel(int32_t level)
{
    g_player.healthLevel = int16_t(level);
    g_player.healthPieces = int16_t((level - 1) * 5);
    g_player.health = (level + 1) * PLAYER_HEALTH_MATERIAL_STEP;
}

void Player_SetManaLevel(int32_t level)
{
    g_player.manaMax = uint16_t(4 * level);
    g_player.mana = g_player.manaMax;
}

void Player_DebugHurt()
{
    NOT_BUILT_YET("Player_DebugHurt");
}

void Player_BladeOff(Instance*)
{
    NOT_BUILT_YET("Player_BladeOff");
}

void Player_BladeHide(Instance*)
{
    NOT_BUILT_YET("Player_BladeHide");
}

void Player_BladeShow(Instance*)
{
    NOT_BUILT_YET("Player_BladeShow");
}

void Player_BladeGlow(Instance*, int32_t)
{
    NOT_BUILT_YET("Player_BladeGlow");
}

void Player_AttachBlade(Instance*, Instance*)
{
    NOT_BUILT_YET("Player_AttachBlade");
}

void Player_Damage(int32_t)
{
    NOT_BUILT_YET("Player_Damage");
}
