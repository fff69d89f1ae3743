// A monster's head and its fade: head tracking on the attribute's head segments, and the fade
// word toward a target. Main thread only.
#pragma once

#include <cstdint>

struct Instance;
struct MathVector;

// Head tracking on the attribute's head segments.
void Monster_HeadTrackOn(Instance* instance);
void Monster_HeadTrackOff(Instance* instance);
void Monster_AddHeadControllers(Instance* instance);
void Monster_RemoveHeadControllers(Instance* instance);
void Monster_SetHeadAngles(Instance* instance, int32_t pitch, int32_t yaw);
void Monster_LookToward(Instance* instance, const MathVector* point);
void Monster_HeadUpdate(Instance* instance);

// The fade word toward a target over steps frames, and its upkeep each frame.
void Monster_StartFade(Instance* instance, int32_t target, int32_t steps);
void Monster_FadeUpdate(Instance* instance);
