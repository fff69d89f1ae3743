// The folder of the running program, where the files kept next to it live (settings, log,
// memory cards, screenshots, the disc, mods and movies folders).
#pragma once

#include "common/files.h"
