// The player born in the instance world as a level start births it, with its record, input,
// statics and engine words cleared first; and small props (one-model objects) whose hooks a test
// sets to answer the player's queries and take its messages.
//
// Example:
//   PlayerObjectOptions options;
//   options.damageCooldown = 2;
//   Instance* player = PlayerBirth_Born(TRACKER_PLANE_MATERIAL, "city1", options);
//   Instance* stone = PlayerBirth_Prop(0, -300, 0);
#pragma once

#include "tests/support/player_object.h"

#include <cstdint>

struct Instance;

Instance* PlayerBirth_Born(int16_t worldPlane = 0, const char* area = "city1", const PlayerObjectOptions& options = {});
Instance* PlayerBirth_Prop(int16_t x, int16_t y, int16_t z);
// The player's globals as a test found them before the birth.
void PlayerBirth_Forget();
