// The launcher reaches common/ and nothing of the game.
#include "common/clean.h"
#include "engine/core/clean.h"

#include <gtk/gtk.h>
