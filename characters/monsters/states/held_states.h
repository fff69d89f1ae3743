// The generic states of a monster in the air or in someone's hands (lifted, fall, grabbed, held,
// thrown, slammed, land, and the splash, whose process is a switch to the fall), with the throw,
// the drop from a holder and the impaling spike. Main thread only.
#pragma once

#include <cstdint>

struct Instance;
struct Intro;
struct Level;

void MonState_LiftedEntry(Instance* instance);
void MonState_LiftedProcess(Instance* instance);
void MonState_FallEntry(Instance* instance);
void MonState_FallProcess(Instance* instance);
void MonState_GrabbedEntry(Instance* instance);
void MonState_GrabbedProcess(Instance* instance);
void MonState_HeldEntry(Instance* instance);
void MonState_HeldProcess(Instance* instance);
void MonState_ThrownEntry(Instance* instance);
void MonState_ThrownProcess(Instance* instance);
void MonState_SlammedEntry(Instance* instance);
void MonState_SlammedProcess(Instance* instance);
void MonState_LandEntry(Instance* instance);
void MonState_LandProcess(Instance* instance);
void MonState_SplashEntry(Instance* instance);

void Monster_Throw(Instance* instance, int32_t heading, int32_t speed, int32_t upward);
// Let go by its holder: the fall without its entry. Without a target the parent is left and
// nobody is told.
void Monster_DropFromHolder(Instance* instance);
// The first spike intro of the level within three grab radii of the grab point, while falling
// or held (apiMode 0x100000); else null.
Intro* Monster_ImpalingPoint(Instance* instance, Level* level);
