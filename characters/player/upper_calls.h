// Calls of the player code up into higher layers, implemented there: the monster side of the
// camera's character calls and of the lock-on steering (characters/monsters), the restored
// content option (extras), the hints (game/events) and the port's abilities hook that the
// player's process hook goes through (game/main).
#pragma once

#include <cstdint>

struct GamePad;
struct GameTracker;
struct Instance;

int32_t Monster_ApiTestState(Instance* instance);
void Monster_ApiLookOff(Instance* instance);
void Monster_ApiLookOn(Instance* instance);
void Monster_ApiTurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker);
// The heading from the monster to the other instance in the high half, its difference from the
// monster's facing (-2047..2048) in the low half.
int32_t Monster_AngleToPoint(Instance* monster, Instance* other);

// The eighth glyph's ability bit while the restored content is on, else 0.
uint32_t Uncut_EighthGlyphBit();
// The glyph ring's icon count (7, or 8 with the eighth glyph) and the angle between its icons.
int32_t Uncut_GlyphCount();
int32_t Uncut_GlyphAngleStep();
// The blade's init ends here: the restored variants' colours go into its variant words.
void Uncut_InitBlade(Instance* blade);
void Uncut_OnCutscene(int32_t on);

// Implemented by game/events/event_scripts.cpp: the hint shown (-1 none), showing one, and
// clearing it when it is the one shown.
void Event_ShowHint(int32_t number);
int32_t Event_GetHintState();
int32_t Event_GetHintText(int32_t number);

// Implemented by game/main/start_options.cpp: the start options' ability bits added, then
// Player_Process.
void Port_PlayerAbilitiesHook(Instance* instance, GameTracker* tracker, GamePad* pad);
