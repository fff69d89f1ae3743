// The shared character state machine: the animation and scratch-record helpers the engine uses.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

uint32_t State_ReturnZero(Instance* instance, uint32_t code);
void State_AnimCreateSections(Instance* instance, int32_t count);
void State_AnimPlay(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames);
void State_AnimSetMode(Instance* instance, int32_t section, int32_t mode);
int32_t State_AnimStepAll(Instance* instance);
int32_t State_AnimCurrentFrame(Instance* instance, int32_t section);
uint32_t State_MakeDataRef(int32_t size, const void* pointer);
