// A host header on the engine side.
#include <SDL.h>
