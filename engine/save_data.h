// Saved data: what births and kills read and record.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;
struct Intro;

int32_t Save_IntroForbidden(const Intro* intro);
void Save_MarkInstanceKilled(Instance* instance);
void Save_SetKilled(Instance* instance);
const uint32_t* Save_FindInstanceState(int32_t id);
void Save_DeleteInstance(int32_t id);
