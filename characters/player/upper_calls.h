// Calls of the player code up into higher layers, implemented there: the monster side of the
// camera's character calls and of the lock-on steering (characters/monsters), and the restored
// content option (extras).
#pragma once

#include <cstdint>

struct GameTracker;
struct Instance;

int32_t Monster_ApiTestState(Instance* instance);
void Monster_ApiLookOff(Instance* instance);
void Monster_ApiLookOn(Instance* instance);
void Monster_ApiTurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker);
// The angle from the monster's facing to the other instance's position (12-bit, unmasked).
int32_t Monster_AngleToPoint(Instance* monster, Instance* other);

// The eighth glyph's ability bit while the restored content is on, else 0.
uint32_t Uncut_EighthGlyphBit();
void Uncut_OnCutscene(int32_t on);
