// The generic states of a monster that notices (startled, notice close, call) and the lurk it
// leaves when its target comes within reach. Main thread only.
#pragma once

struct Instance;

void MonState_StartledEntry(Instance* instance);
void MonState_StartledProcess(Instance* instance);
void MonState_NoticeCloseEntry(Instance* instance);
void MonState_NoticeCloseProcess(Instance* instance);
void MonState_CallEntry(Instance* instance);
void MonState_CallProcess(Instance* instance);
void MonState_LurkEntry(Instance* instance);
void MonState_LurkProcess(Instance* instance);
