// Restored cut content: the hook the pad reading calls.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include "engine/core/extras_calls.h"

struct GameTracker;
