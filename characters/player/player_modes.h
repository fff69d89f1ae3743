// The bits of the player's mode word (`PlayerRecord::mode`, the player's answer to QUERY_MODE),
// each named once: the player's states set them, and the monsters, the camera and the event
// scripts read them. Most states set the word whole; a few add a bit to it.
#pragma once

#include <cstdint>

constexpr uint32_t MODE_STANDING = 0x1; // on the ground with nothing else going on (casting adds it)
constexpr uint32_t MODE_LOCK_ON_WALK = 0x2;
constexpr uint32_t MODE_MOVING = 0x4;
constexpr uint32_t MODE_RUN_JUMP = 0x8;
constexpr uint32_t MODE_STAND_JUMP = 0x10;
constexpr uint32_t MODE_CROUCH_JUMP = 0x20;
constexpr uint32_t MODE_CROUCH = 0x40;
constexpr uint32_t MODE_LEDGE = 0x100;
constexpr uint32_t MODE_INTERACT = 0x200; // using a block or device
constexpr uint32_t MODE_PUSHING = 0x400;
constexpr uint32_t MODE_LIFTING = 0x800; // lifting or holding an object
constexpr uint32_t MODE_LANDING = 0x1000;
constexpr uint32_t MODE_AIR = 0x2000;
constexpr uint32_t MODE_TURNING = 0x4000;
constexpr uint32_t MODE_KNOCKED_BACK = 0x8000;
constexpr uint32_t MODE_FINISHING = 0x10000; // finishing a held enemy
constexpr uint32_t MODE_THROWING = 0x20000;  // holding a grabbed enemy, to throw it
constexpr uint32_t MODE_SWIMMING = 0x40000;
constexpr uint32_t MODE_LOOKING = 0x80000;
constexpr uint32_t MODE_OUT_ABOVE = 0x100000; // climbing out of the water
constexpr uint32_t MODE_COMBO = 0x200000;
constexpr uint32_t MODE_SLIDING = 0x400000;
constexpr uint32_t MODE_PRESSING = 0x800000;
constexpr uint32_t MODE_CROUCH_WALK = 0x1000000;
constexpr uint32_t MODE_LOCK_ON = 0x2000000; // locked on to QUERY_LOCK_ON_TARGET; no strafe resumes
constexpr uint32_t MODE_WALL_CRAWL = 0x4000000;
constexpr uint32_t MODE_FEEDING = 0x10000000;
constexpr uint32_t MODE_GRABBING = 0x20000000; // winding up a grab
constexpr uint32_t MODE_HELD_STILL = 0x40000000;
constexpr uint32_t MODE_WARP = 0x80000000;

// Masks of the mode word.
constexpr uint32_t MODE_KEPT_BY_GAITS = MODE_COMBO | MODE_LIFTING;
constexpr uint32_t MODE_ENTERS_SWIM = MODE_SLIDING | MODE_MOVING;
// The modes in which monsters do not hear the player.
constexpr uint32_t MODE_SILENT = MODE_CROUCH_WALK | MODE_LOOKING | MODE_THROWING | MODE_FINISHING | MODE_LEDGE |
                                 MODE_CROUCH | MODE_LOCK_ON_WALK | MODE_STANDING;
// The modes in which the player cannot be attacked.
constexpr uint32_t MODE_REFUSES_ATTACK = MODE_GRABBING | MODE_FINISHING;
static_assert(MODE_SILENT == 0x10b0143 && MODE_REFUSES_ATTACK == 0x20010000);
