// Entry points of subsystems that are not built yet: each says so once on the standard output
// (through the log's one not-built call) and does nothing more, so that callers can be built and
// tested before their neighbours.
#pragma once

#include "platform/api/log.h"

#define NOT_BUILT_YET(name) Log_NotBuiltYet(name)
