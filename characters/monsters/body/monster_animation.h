// A monster's animation as its states drive it: entries played by slot on every section with the
// entry's blend, start frame, speed and curve, idle choices by weighted chance, and the two
// animation-event bits of the frame. Head tracking and the fade are monster_head.h's, the hit
// spheres and the knock-back monster_spheres.h's. Main thread only.
#pragma once

#include "characters/monsters/core/monster_data.h"

#include <cstdint>

struct AnimRecord;
struct Instance;

constexpr int32_t MONSTER_PLAY_ONCE = 1, MONSTER_PLAY_LOOP = 2;

// Animation slots the generic states play.
enum MonsterSlot : int32_t {
    SLOT_KNOCKED_FRONT = 0,
    SLOT_KNOCKED_BEHIND = 1,
    SLOT_WALK = 2,
    SLOT_RUN = 3,
    SLOT_GRABBED = 4,
    SLOT_STUNNED = 5,
    SLOT_STARTLED = 9,
    SLOT_STAND = 10,
    SLOT_STAND_STUN_EFFECT = 11,
    SLOT_GET_UP = 12,
    SLOT_DRAINED = 13,
    SLOT_HELD = 14,
    SLOT_HELD_END = 15,
    SLOT_THROWN = 16,
    SLOT_SLAMMED = 17,
    SLOT_LAND = 18,
    SLOT_FALL = 19,
    SLOT_FALL_DROPPED = 20,
    SLOT_LAND_THROWN = 21,
    SLOT_DRAINED_END = 22,
    SLOT_RISE = 23,
    SLOT_LYING_DEAD = 24,
    SLOT_LIFTED = 25,
    SLOT_NOTICE_CLOSE = 26,
    SLOT_BURNING = 27,
    SLOT_LEAVE_LURK = 28,
    SLOT_NOTICE_ALONE = 29,
    SLOT_FEED = 30,
    SLOT_IMPALED = 31,
    SLOT_IMPALED_SIDE = 32,
    SLOT_COLLAPSE = 36,
    SLOT_SIDE_STEP_LEFT = 40,
    SLOT_SIDE_STEP_RIGHT = 41,
    SLOT_NOTICE_CALL = 42,
    SLOT_STUNNED_HAZARD_512 = 43,
    SLOT_STUNNED_HAZARD = 44,
};

// Animation. An entry index outside the attribute's entries plays nothing; so does a slot that
// names none (-1). Either way the next frame reports the animation's end.
void Monster_SetupAnimation(Instance* instance);
void Monster_PlayEntry(Instance* instance, int32_t entry, int32_t mode);
void Monster_PlaySlot(Instance* instance, int32_t slot, int32_t mode);
void Monster_PlaySlotIfNew(Instance* instance, int32_t slot, int32_t mode);
void Monster_PlayFromList(Instance* instance, const int8_t* list, int32_t position, int32_t mode);
void Monster_PlayFromListIfNew(Instance* instance, const int8_t* list, int32_t position, int32_t mode);
void Monster_PlayStand(Instance* instance, int32_t mode);
void Monster_PlayIdle(Instance* instance, int32_t mode);
int32_t Monster_AnimEvent(AnimRecord* record, int32_t section, int32_t event, int32_t a, int32_t b, uint32_t data);
int32_t Monster_SlotIsCurrent(const Instance* instance, int32_t slot);
int32_t Monster_ListEntryIsCurrent(const Instance* instance, const int8_t* list, int32_t position);
MonsterAnimEntry* Monster_EntryOfList(const Instance* instance, const int8_t* list, int32_t position);
// The entry slot n names, or null.
MonsterAnimEntry* Monster_EntryOfSlot(const Instance* instance, int32_t slot);
int32_t Monster_RootMoves(Instance* instance);
// Called by the frame after it clears the event bits: a play that played nothing ends now.
void Monster_RaisePendingEnd(Instance* instance);
// The animation-ended bit of this frame, taken so that it counts once.
bool Monster_TakeAnimEnded(Instance* instance);
