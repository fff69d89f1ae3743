// The bits of an instance's two flag words.
#pragma once

#include <cstdint>

// Instance flags.
constexpr uint32_t INSTANCE_NOT_INTRO_BOUND = 0x2;
constexpr uint32_t INSTANCE_DEAD = 0x20;
constexpr uint32_t INSTANCE_HELD_STILL = 0x100;      // the player is held still while a menu shows
constexpr uint32_t INSTANCE_COMBINED_BUTTON = 0x100; // the same bit: the player holds the combined button
constexpr uint32_t INSTANCE_WIDE_RADIUS = 0x200;
constexpr uint32_t INSTANCE_DRAWN = 0x200; // the same bit: the scene pass drew it this frame
constexpr uint32_t INSTANCE_DEATH_DEFERRED = 0x400;
constexpr uint32_t INSTANCE_BOTH_PLANES = 0x800;
constexpr uint32_t INSTANCE_HEIGHT_KEY_CLEARS = 0x800; // the same bit, cleared on the player by the raise keys
constexpr uint32_t INSTANCE_SOUNDS_BLOCKED = 0x800;    // the same bit: its sound block's blocking condition
constexpr uint32_t INSTANCE_HIDDEN = 0x800;            // the same bit: not drawn, nor sensed, nor its effects
constexpr uint32_t INSTANCE_REINIT_ON_FREE = 0x10000;
constexpr uint32_t INSTANCE_REINIT_DONE = 0x20000;
constexpr uint32_t INSTANCE_HIDDEN_BEFORE_SLEEP = 0x40000;
constexpr uint32_t INSTANCE_NO_SPLINE = 0x100000;
constexpr uint32_t INSTANCE_SAVE_KILL = 0x800000;
constexpr uint32_t INSTANCE_SPLINE_BACKWARDS = 0x1000000;
constexpr uint32_t INSTANCE_SPLINE_PLAYING = 0x2000000;
// Instance flags 2.
constexpr uint32_t INSTANCE2_ASLEEP = 0x1;
constexpr uint32_t INSTANCE2_ATTACHED = 0x8;
constexpr uint32_t INSTANCE2_WATCHED = 0x80;
constexpr uint32_t INSTANCE2_PROXIMITY_SENSOR = 0x400;
constexpr uint32_t INSTANCE2_SOUNDS_STOPPING = 0x1000;
constexpr uint32_t INSTANCE2_SAVED = 0x20000;
constexpr uint32_t INSTANCE2_NO_HIT_TABLE = 0x40000;
constexpr uint32_t INSTANCE2_TRACKER_RADIUS = 0x80000;
constexpr uint32_t INSTANCE2_INIT_DONE = 0x200000;
constexpr uint32_t INSTANCE2_NO_POST_COLLIDE = 0x4000000;
constexpr uint32_t INSTANCE2_NOT_DRAWN = 0x4000000; // the same bit: the scene and its lights pass it by
constexpr uint32_t INSTANCE2_SPECTRAL = 0x8000000;
constexpr uint32_t INSTANCE2_NOT_PROCESSED = 0x10000000;
constexpr uint32_t INSTANCE2_HIDDEN = 0x20000000;
