// A host library in the shared readers.
#include "common/clean.h"

#include <SDL.h>
