// Root motion: the root section's translation keys summed over a span of time, as the segment
// build moves an animated instance by them. A frame at full rate takes the difference of two
// totals from time 0; those come from a table of running sums per keylist and model, built on
// first use and bounded in keylists and steps, so that a frame costs no walk over every key
// before it. The table gives the walk's own sums bit for bit. Main thread only.
#pragma once

#include "engine/level/world_calls.h"

#include <cstdint>

struct AnimRecord;
struct Keylist;
struct Object;

// Keylists and models that hold a table at once (the least recently used is replaced).
constexpr int32_t ROOT_MOTION_TABLES = 32;
// Steps of one table; a total past its last step is walked.
constexpr int32_t ROOT_MOTION_MAX_STEPS = 512;
// Steps kept past the last key, where the walk steps by the keylist's frame.
constexpr int32_t ROOT_MOTION_STEPS_PAST_LAST_KEY = 64;

// The root translation summed from time over length, key span by key span, decoded from the
// root section (section 0 starting at segment 0, not blending); zeros when it cannot be decoded.
void RootMotion_Walk(AnimRecord* record, int32_t time, int32_t length, int16_t* out);
// The same from time 0 over length, from the table where it reaches (else walked).
void RootMotion_Total(AnimRecord* record, int32_t length, int16_t* out);
// RootMotion_Clear (engine/level/world_calls.h) drops every table: a new world, or objects moved.
// The tables of keylists or models inside this object's block dropped (a new object there).
void RootMotion_ForgetObject(const Object* object);
