// The generic states that move a monster about (pursue, watch, wander, keep away, wait) and the
// switch by notice behaviour. Each state is an entry, run once as it begins, and a process, run
// each frame. Main thread only.
#pragma once

#include <cstdint>

struct Instance;

void MonState_PursueEntry(Instance* instance);
void MonState_PursueProcess(Instance* instance);
void MonState_WatchEntry(Instance* instance);
void MonState_WatchProcess(Instance* instance);
void MonState_WanderEntry(Instance* instance);
void MonState_WanderProcess(Instance* instance);
void MonState_KeepAwayEntry(Instance* instance);
void MonState_KeepAwayProcess(Instance* instance);
void MonState_WaitEntry(Instance* instance);
void MonState_WaitProcess(Instance* instance);

// The state a notice behaviour (TYPE_*) goes to: wander, wait, keep away, else pursue; the
// behaviour becomes the monster's own.
void Monster_SwitchByBehaviour(Instance* instance, int32_t type);
