// Calls of the monster code up into the port's extras, implemented there (extras/qol.cpp).
#pragma once

struct Instance;

// With the option that keeps puzzle monsters dead: marks the intro of a puzzle room's
// wall-crawler killed, so that no revival brings it back.
void Qol_OnPuzzleBlock(Instance* instance);
