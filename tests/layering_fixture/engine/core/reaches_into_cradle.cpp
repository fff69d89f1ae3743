// Reaches past the boundary.
#include "platform/cradle/window.h"
