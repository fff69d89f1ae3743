// The generic states of a hurt monster that lives on: hit, stunned, drained and frozen. Main
// thread only.
#pragma once

struct Instance;

void MonState_DrainedEntry(Instance* instance);
void MonState_DrainedProcess(Instance* instance);
void MonState_HitEntry(Instance* instance);
void MonState_HitProcess(Instance* instance);
void MonState_StunnedEntry(Instance* instance);
void MonState_StunnedProcess(Instance* instance);
void MonState_FrozenEntry(Instance* instance);
void MonState_FrozenProcess(Instance* instance);

// The hold that monster code obeys, with the instance's own bit that keeps it awake.
void Monster_HoldAnimations(Instance* instance, bool hold);
