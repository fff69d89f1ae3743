// Closes the circle through the .cpp of the pair.
#include "platform/ring_b.h"

#include "platform/ring_a.h"
