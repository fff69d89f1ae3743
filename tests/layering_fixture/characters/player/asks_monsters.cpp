// Sideways: the monsters come after the player in the order.
#include "characters/monsters/brain.h"
