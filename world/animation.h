// Animation records of animated instances and the calls the engine makes into animation.
#pragma once

#include "engine/level/world_calls.h"
#include "engine/level/anim_records.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Model;
struct Instance;

// The animation pools emptied at the start of play.
void Anim_ResetPools();
void Anim_InitPools();
