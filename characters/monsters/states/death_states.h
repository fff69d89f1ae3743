// The generic states of a dying and dead monster (fatal hit, dead, impaled) and the kind's default
// cleanup. Main thread only.
#pragma once

struct Instance;

void MonState_FatalHitEntry(Instance* instance);
void MonState_FatalHitProcess(Instance* instance);
void MonState_DeadEntry(Instance* instance);
void MonState_DeadProcess(Instance* instance);
void MonState_ImpaledEntry(Instance* instance);
void MonState_ImpaledProcess(Instance* instance);

// What a monster lets go of as it goes: its children, its holder, the burning sound, its path slot
// and its head controllers.
void MonKind_DefaultCleanup(Instance* instance);
