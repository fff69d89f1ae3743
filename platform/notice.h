// The on-screen notice line: a short message (display mode changed, controller connected...)
// shown over the game for two seconds.
#pragma once

#include "platform/api/log.h"

#include <cstdint>

// The notice while it is at most NOTICE_DURATION_MS old at time now (SDL ticks); clears an
// older one and returns null.
const char* Notice_Current(uint32_t now);
