// Restored cut content: the hook the pad reading calls.
// Not built yet: each entry point says so once and does nothing more.
#pragma once

struct GameTracker;

// The cut-content possession step.
void Uncut_Update(GameTracker* tracker);
