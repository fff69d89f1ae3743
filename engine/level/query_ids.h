// The query codes that instances ask each other (`Instance_Query`, the families' query hooks),
// each named once here with the word it answers, and the bits of the two words that every family
// reads alike: the status word (code 0) and the type word (code 1). A family that does not
// answer a code gives 0. Bits of other answer words belong to their answering family (the
// player's mode word: characters/player/player_modes.h; a physical object's words:
// world/physical_objects.h).
#pragma once

#include <cstdint>

// Who it is and how it is.
constexpr uint32_t QUERY_STATUS = 0;     // the status word (STATUS_* below)
constexpr uint32_t QUERY_TYPE = 1;       // the type word (TYPE_* below); the sense masks and broadcasts test it
constexpr uint32_t QUERY_PROPERTIES = 2; // a physical object's property bits; a monster's behaviour byte
constexpr uint32_t QUERY_OBJECT_FLAGS = 3; // a physical object's state flags (at rest, lit, in water...)
constexpr uint32_t QUERY_CLASS = 4;        // a physical object's class number by its type; the blade: 4096
constexpr uint32_t QUERY_SWITCH_WORD = 5;  // a mechanism's switch word (bit 0 worked)
// Where it is.
constexpr uint32_t QUERY_POSITION = 6;     // a scratch position record of its position
constexpr uint32_t QUERY_ROTATION = 7;     // a scratch position record of its rotation
constexpr uint32_t QUERY_FRAME_ANGLES = 8; // three s16 angles that turn its segment-0 frame (the player's head offset)
constexpr uint32_t QUERY_WATER = 9;        // its water word: a monster 16 in water, else 32; the camera reads 0x40, 0x50
constexpr uint32_t QUERY_MODE = 10;  // the mode word: the player's (MODE_*), a monster's apiMode; the camera's state bits
constexpr uint32_t QUERY_PLANE = 11; // its plane: 1 material, 2 spectral (3 a physical object in both)
constexpr uint32_t QUERY_HEAD_MATRIX = 12;   // the console address of its head's (or first) segment matrix
constexpr uint32_t QUERY_SENSOR_MATRIX = 13; // the matrix it senses from (the body segment's); none: not a sensor
constexpr uint32_t QUERY_SENSED_POINT = 14;  // the point others sense it at; none: its first segment matrix
constexpr uint32_t QUERY_HEAD_TRACK_SEGMENT = 15; // the segment its head tracking turns
constexpr uint32_t QUERY_FORWARD = 16;            // a scratch position record of its forward axis
constexpr uint32_t QUERY_ANIMATION = 17;          // the animation of its first section
constexpr uint32_t QUERY_ANIMATION_FRAME = 18;    // the current frame of its first section
// What it owns and offers.
constexpr uint32_t QUERY_GLYPHS = 19;         // the player's glyphs that can be cast now
constexpr uint32_t QUERY_USE_RECORD = 21;     // the console address of its use record
constexpr uint32_t QUERY_OBJECT_RECORD = 22;  // the console address of its lift record (and effect record)
constexpr uint32_t QUERY_DEVICE_RECORD = 23;  // the console address of a mechanism's record (a switch's reach)
constexpr uint32_t QUERY_SAVE_DATA = 24;      // a scratch {size, pointer} of its custom save data
constexpr uint32_t QUERY_SPAWN_VALUE = 25;    // a monster's spawn value
constexpr uint32_t QUERY_SWITCHED_ON = 26;    // 1 while a switch is kept on
constexpr uint32_t QUERY_SWITCHED_OFF = 27;   // 1 while a switch is kept off
constexpr uint32_t QUERY_MECHANISM = 28;      // the console address of a mechanism's record
constexpr uint32_t QUERY_PICKUP_RECORD = 29;  // the console address of a timed object's pick-up record
constexpr uint32_t QUERY_BOSS_PROGRESS = 30;  // a boss's progress bits for the event scripts (each boss's own)
constexpr uint32_t QUERY_HEALTH_PIECES = 31;  // the player's health pieces
constexpr uint32_t QUERY_MANA = 32;           // the player's mana
constexpr uint32_t QUERY_DOUBLE_DAMAGE = 33;  // 1 while a monster takes double damage
constexpr uint32_t QUERY_LOCK_ON_TARGET = 34; // the console address of the instance the player is locked on to (0: none)
constexpr uint32_t QUERY_KEEP_AWAKE = 35;     // non-zero while it has a message waiting: it is kept awake
constexpr uint32_t QUERY_ABILITIES = 36;      // the player's ability bits
constexpr uint32_t QUERY_MUSIC_ENEMY = 37;    // non-zero when it counts as an enemy for the music
constexpr uint32_t QUERY_EFFECT_SEGMENTS = 38; // a scratch record of the segments its effects start from
constexpr uint32_t QUERY_SENSE_MASK = 39;      // the player's sense mask
constexpr uint32_t QUERY_BLADE_GLOW = 40;      // the blade: 0 off, 1 on with its glow put out, 3 glowing
constexpr uint32_t QUERY_HINT_FLAGS = 41;      // the player's hint flags
constexpr uint32_t QUERY_STORY_FLAGS = 42;     // the player's story flags
constexpr uint32_t QUERY_FULL_HEALTH = 43;     // 1 when the player's health is full
constexpr uint32_t QUERY_HELD_OBJECT = 44;     // the console address of the object the player holds
constexpr uint32_t QUERY_MANA_MAX = 45;        // the player's mana limit
constexpr uint32_t QUERY_DAMAGE_COOLDOWN = 46; // the player's damage cooldown; monsters hold off while it runs
constexpr uint32_t QUERY_ACTIVE = 47;          // non-zero while it moves on its own (flags4 bit 0x4, kept awake)

// The status word (QUERY_STATUS), most of it a monster's.
constexpr uint32_t STATUS_BOSS_AWAKE = 0x1000000; // a boss awake and fighting
constexpr uint32_t STATUS_STILL = 0x2000000;      // held still (frozen): the blade's finish takes it apart
constexpr uint32_t STATUS_DYING = 0x4000000;
constexpr uint32_t STATUS_WEAK = 0x8000000; // weak enough to be fed on
constexpr uint32_t STATUS_IDLE = 0x10000000; // without a target, or not yet fighting: finishes take it held
constexpr uint32_t STATUS_STUNNED = 0x20000000;
constexpr uint32_t STATUS_DEAD = 0x40000000; // also a boss asleep; a holder that holds loosely
constexpr uint32_t STATUS_IDLE_HIGH = 0x80000000; // idle with its behaviour's high flag: a grab takes it
constexpr uint32_t STATUS_FROZEN = STATUS_IDLE | STATUS_STILL;

// The type word (QUERY_TYPE). The low bits are a monster's attribute type, whose meaning the
// monster code gives them; the high ones say which family answers.
constexpr uint32_t TYPE_PLAYER = 0x1;
constexpr uint32_t TYPE_GRABBABLE = 0x2; // the player grabs it; its spheres meet the trees of 0x0002 and 0x0100; it feeds
constexpr uint32_t TYPE_CLINGS = 0x4; // clings to walls: never in water, follows no leader, the player feeds on it
constexpr uint32_t TYPE_HEAVY = 0x8;  // the player grabs it two-handed; a fall hurts it, the sun does not
constexpr uint32_t TYPE_PHYSICAL = 0x20; // a physical object (a weapon the player may hold)
constexpr uint32_t TYPE_SWIMMER = 0x80;  // the swimming monster's kind
constexpr uint32_t TYPE_LARGE = 0x800;
constexpr uint32_t TYPE_LARGE_2 = 0x1000;
constexpr uint32_t TYPE_CLASS_4 = 0x2000; // sense class 4; keeps its own alarm masks
constexpr uint32_t TYPE_CLASS_1 = 0x4000; // sense class 1
constexpr uint32_t TYPE_CLASS_2 = 0x8000; // sense class 2 or 3; never the music's enemy
constexpr uint32_t TYPE_KEEPS_TYPE = 0x10000; // born untyped it keeps its type bits; no water, no crushing
constexpr uint32_t TYPE_BLADE = 0x20000;
constexpr uint32_t TYPE_GENERIC_SPECIAL = 0x40000;  // a generic object whose object flags 2 have 0x4000000
constexpr uint32_t TYPE_GENERIC_UNSAVED = 0x100000; // a generic object that is not saved
constexpr uint32_t TYPE_GENERIC_FLAGGED = 0x200000; // a generic object whose object flags 2 have 0x20
constexpr uint32_t TYPE_GENERIC = 0x80000000;       // any other generic object
// Masks and whole words of the type word.
constexpr uint32_t TYPE_NOTICED = TYPE_PLAYER | TYPE_GRABBABLE | TYPE_HEAVY; // what a monster's contact notices
constexpr uint32_t TYPE_ALARM = TYPE_CLASS_1 | TYPE_CLASS_2;              // the kinds that raise the alarm
constexpr uint32_t TYPE_LARGE_CLASS = TYPE_LARGE | TYPE_LARGE_2 | TYPE_CLINGS; // the class the senses count apart
constexpr uint32_t TYPE_WATER_IMMUNE = TYPE_KEEPS_TYPE | TYPE_HEAVY;
constexpr uint32_t TYPE_CRUSH_IMMUNE = TYPE_KEEPS_TYPE | TYPE_CLINGS;
// A swimmer's whole word: it crosses signal faces from its body segment, and finds its own kin.
constexpr uint32_t TYPE_SWIMMER_WORD = TYPE_SWIMMER | TYPE_GRABBABLE;
// The whole word of a monster that never makes water contact.
constexpr uint32_t TYPE_NO_WATER_CONTACT = TYPE_KEEPS_TYPE | TYPE_SWIMMER_WORD;
