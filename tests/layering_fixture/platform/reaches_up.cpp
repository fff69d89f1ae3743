// Calls up into the engine by its header.
#include "engine/clean.h"
