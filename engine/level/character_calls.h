// The calls the level layer makes into the characters above it: the instances' and objects'
// calls into the character state machine, the player and monsters, and the stream units' calls
// into the path planner. characters/ implements them.
#pragma once

#include "engine/core/fixed_math.h"

#include <cstdint>

struct Instance;
struct Level;
struct Object;

// Implemented by characters/monsters/core/monster_queries.cpp and core/monster_kinds.cpp.
int32_t Monster_ClassifyInstance(Instance* instance);
void Monster_InstallKind(Object* object);

// Implemented by characters/player/scratch_records.cpp.
uint32_t State_MakeDataRef(int32_t size, const void* pointer);
// Implemented by characters/player/character_anim.cpp: sections appended until the record has
// count; play and mode in the callers' units (0 paused, 1 once, any other value looping).
void State_AnimCreateSections(Instance* instance, int32_t count);
int32_t State_AnimCurrentFrame(Instance* instance, int32_t section);
void State_AnimPlay(Instance* instance, int32_t section, int32_t animation, int32_t startFrame, int32_t blendFrames);
void State_AnimSetMode(Instance* instance, int32_t section, int32_t mode);
int32_t State_AnimStepAll(Instance* instance);

// Implemented by characters/player/player.cpp.
void Player_ForgetInstance(Instance* instance);

// Implemented by characters/monsters/behaviour/planning.cpp.
// Removes the planner's nodes that the unit owns.
void Plan_RemoveUnitNodes(int32_t unitId);
// Moves the planner's nodes and its further position with the world.
void Plan_ShiftNodes(const MathVector* offset);
// Drops the level's planner markers onto its terrain.
void Plan_SnapMarkers(Level* level);
