// Instance spline motion: what the instance passes ask of it.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/level/world_calls.h"

#include <cstdint>

struct Instance;
