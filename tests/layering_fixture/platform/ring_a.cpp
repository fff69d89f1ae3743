#include "platform/ring_a.h"

#include "platform/ring_b.h"
