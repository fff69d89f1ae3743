// The character code's layer over the animation sections: callers speak in animation indexes of
// the object, start frames, blend lengths in frames, a play mode (0 paused, 1 once, 2 looping)
// and a blend-curve index 0-6; the layer turns them into keylists, time units (100 a frame) and
// section flags. The instance form takes an instance and a section index, the character form a
// CharacterState and its instance. Also the seven shared blend curves. Main thread only.
#pragma once

#include "engine/core/memory_pool.h"
#include "world/character_calls.h"

#include <cstdint>

struct AnimRecord;
struct BlendCurve;
struct CharacterState;
struct Instance;
struct MathVector;

constexpr int32_t STATE_BLEND_CURVES = 7;

using StateAnimCallback = int32_t(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b,
                                  uint32_t callbackData);

void State_AnimStepSections(CharacterState* character);
void State_AnimSetCallback(Instance* instance, int32_t section, StateAnimCallback* callback, uint32_t data);
int32_t State_AnimCurrent(Instance* instance, int32_t section);
int32_t State_AnimLastFrame(Instance* instance, int32_t section);
// Whether frame n was passed in the section's last step (n 0: always, unless blending).
bool State_AnimPassedFrame(Instance* instance, int32_t section, int32_t n);
void State_AnimSetSpeed(Instance* instance, int32_t section, int32_t speed);
void State_AnimSetSegments(Instance* instance, int32_t section, int32_t first, int32_t last);
// Mode 0 pauses, 2 loops, any other value plays once.
void State_AnimPlayMode(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames,
                        int32_t mode);
void State_AnimPlayCurve(Instance* instance, int32_t section, int32_t animation, int32_t startFrame,
                         int32_t blendFrames, int32_t mode, int32_t curve);
// With the keylist of the other instance's object.
void State_AnimPlayFrom(Instance* instance, Instance* other, int32_t section, int32_t animation, int32_t startFrame,
                        int32_t blendFrames, int32_t mode);
void State_AnimPlayAllFrom(Instance* instance, Instance* other, int32_t animation, int32_t startFrame,
                           int32_t blendFrames, int32_t mode);

int32_t State_CharAnimCurrent(CharacterState* character, int32_t section);
int32_t State_CharAnimCurrentFrame(CharacterState* character, int32_t section);
// 0 paused, else 2 looping, else 1.
int32_t State_CharAnimMode(CharacterState* character, int32_t section);
void State_CharAnimPlay(CharacterState* character, int32_t section, int32_t animation, int32_t startFrame,
                        int32_t blendFrames);
void State_CharCtrlSetVector(Instance* instance, int32_t segment, int32_t type, const MathVector* vector,
                             int32_t frames, uint32_t data);
void State_CharAnimSetMode(CharacterState* character, int32_t section, int32_t mode);
void State_CharAnimSetSegments(CharacterState* character, int32_t section, int32_t first, int32_t last);
void State_CharCreateSections(CharacterState* character, int32_t count);
void State_CharAnimPlayMode(CharacterState* character, int32_t section, int32_t animation, int32_t startFrame,
                            int32_t blendFrames, int32_t mode);
void State_CharAnimPlayCurve(CharacterState* character, int32_t section, int32_t animation, int32_t startFrame,
                             int32_t blendFrames, int32_t mode, int32_t curve);
void State_CharAnimPlayAll(CharacterState* character, int32_t animation, int32_t startFrame, int32_t blendFrames,
                           int32_t mode);
// Section target plays on from where source is and takes its handler and state values.
void State_CharCopySection(CharacterState* character, int32_t target, int32_t source, int32_t blendFrames);

// The curve slots built once (slot 0 stays null: a linear blend).
void State_InitCurves();
BlendCurve* State_BlendCurve(int32_t index); // null outside 1..6
// The slots forgotten, for tests whose memory pool starts anew.
void State_ForgetCurves();
