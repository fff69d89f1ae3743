// Reaches up the order, past the level layer it sits below.
#include "engine/level/stream.h"
