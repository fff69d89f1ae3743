// Calls up into the engine by its header.
#include "engine/core/clean.h"
