// Quality-of-life changes: the hooks the engine calls.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Intro;

void Qol_OnChargerLoad(Intro* intro);
void Qol_UpdateChargers();
