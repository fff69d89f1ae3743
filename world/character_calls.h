// The calls the world makes up into the player's character code, which implements them: the
// glyph gain of a collected physical object.
#pragma once

struct Instance;

// The glyph-gain timer's start and step.
void Glyph_SetPickupTiming();
// The glyph-gain sequence at the collected instance.
void Glyph_StartPickup(Instance* instance);
