#include "platform/cradle/window.h"

#include "platform/ring_a.h"
