// Quality-of-life changes: the hooks the engine calls.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/core/extras_calls.h"

#include <cstdint>

struct Intro;

void Qol_UpdateChargers();
