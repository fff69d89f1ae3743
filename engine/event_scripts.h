// Event scripts: the instance links they keep.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

#include <cstdint>

struct Instance;

void Event_LinkInstance(Instance* instance);
void Event_UnlinkInstance(Instance* instance);
