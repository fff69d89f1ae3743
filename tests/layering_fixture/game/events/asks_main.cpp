// The events sit below the main loop: asking it is a call up the order.
#include "game/main/loop.h"
