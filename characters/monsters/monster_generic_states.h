// The generic states' helpers that other monster code calls: the grab and throw, the switch by
// notice behaviour and the impaling spike. Main thread only.
#pragma once

#include <cstdint>

struct Instance;
struct Intro;
struct Level;

void MonKind_DefaultCleanup(Instance* instance);
// The hold that monster code obeys, with the instance's own bit that keeps it awake.
void Monster_HoldAnimations(Instance* instance, bool hold);
void Monster_SwitchByBehaviour(Instance* instance, int32_t type);
void Monster_Throw(Instance* instance, int32_t heading, int32_t speed, int32_t upward);
// Let go by its holder: state 4 without its entry. Without a target the parent is left and
// nobody is told.
void Monster_DropFromHolder(Instance* instance);
// The first spike intro of the level within three grab radii of the grab point, while falling
// or held (apiMode 0x100000); else null.
Intro* Monster_ImpalingPoint(Instance* instance, Level* level);
