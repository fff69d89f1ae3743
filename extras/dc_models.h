// Dreamcast models: which models are replacements, and the hook on each object load.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/core/extras_calls.h"

#include <cstdint>

struct Model;
struct Object;
