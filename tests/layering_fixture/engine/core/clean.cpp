// Allowed: the boundary and console pointers.
#include "engine/core/clean.h"
#include "platform/api/gpu.h"
#include "platform/console_ptr.h"

#include <cstdint>
