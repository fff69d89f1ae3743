// The message ids of the engine-wide number space that instances post to each other
// (`Instance_Post`, the character queues): each is named once here, with the data it carries.
// A record named as data lives in the scratch ring of the character code (its builder is named
// State_Make*) or is an engine record whose address the data word holds. Ids used inside one
// file only may stay there; every id that crosses a file is here.
#pragma once

#include <cstdint>

// The character state machine (0x100000-0x100016).
constexpr uint32_t MSG_STATE_NEXT = 0x100000; // a state moves on; data: 0, or a handler the default handler switches to
constexpr uint32_t MSG_STATE_ENTER = 0x100001;  // data: the switch's argument
constexpr uint32_t MSG_STATE_REPEAT = 0x100002; // put into the deferred queue to run again next frame
constexpr uint32_t MSG_STATE_EXIT = 0x100004;
constexpr uint32_t MSG_SECTION_FOLLOW = 0x100005;   // data: the section that follows section 0
constexpr uint32_t MSG_PLAYER_HAND_POSE = 0x100006; // the hand pose held again (posted to itself until it has matrices)
constexpr uint32_t MSG_RESTORE_DATA = 0x100007;     // data: {size, pointer} to saved bytes (State_MakeDataRef)
constexpr uint32_t MSG_WORLD_SHIFT = 0x100008;      // data: the offset, three s16
constexpr uint32_t MSG_LOOK_PAUSE = 0x100009;       // data non-zero: pause to look; 0: resume
constexpr uint32_t MSG_PAUSE = 0x10000a;            // data 1: the pause menu opens; 0: it closes
constexpr uint32_t MSG_DEBUG_HEIGHT = 0x100010;     // data 1: the debug height keys hold the player; 0: free
constexpr uint32_t MSG_PLAYER_SINK = 0x100011;      // the dive's sink settled; data: the sink speed
constexpr uint32_t MSG_CHILD_ATTACHED = 0x100012;   // data: the child
constexpr uint32_t MSG_CHILD_PLACED = 0x100013;     // placed or detached; data: the child
// The player has just shifted to the spectral plane (its own notice of the shift; the ids that ask
// for a shift are MSG_SHIFT_PLANE_SIGNAL and the two after it).
constexpr uint32_t MSG_SHIFTED_TO_SPECTRAL = 0x100014;
constexpr uint32_t MSG_PLAYER_TICK = 0x100015;    // the player's tick timer ran out; data: the overshoot
constexpr uint32_t MSG_SOUND_SEQUENCE = 0x100016; // the player's sound sequence starts; data: its time in frames

// Senses, hit primitives and collisions (0x200000-0x400000).
constexpr uint32_t MSG_PROXIMITY_START = 0x200000;  // the sight pass begins
constexpr uint32_t MSG_PROXIMITY = 0x200001;        // one instance in range; data: the sense record
constexpr uint32_t MSG_HIT_SPHERES_ON = 0x200002;   // data: the segment bits
constexpr uint32_t MSG_HIT_SPHERES_OFF = 0x200003;  // data: the segment bits
constexpr uint32_t MSG_PARENT_COLLISION = 0x200004; // a held object's collision; data: a copy of its record
constexpr uint32_t MSG_PRIMS_HOLD_OFF = 0x200005;   // a held object's hit primitives kept off
constexpr uint32_t MSG_PRIMS_HOLD_RELEASE = 0x200006;
constexpr uint32_t MSG_HIT = 0x400000; // data: the hit record (State_MakeHitRecord)

// Physical-object commands (0x800000-0x80002E).
constexpr uint32_t MSG_PHYSOBJ_MONSTER_PUSH = 0x800000; // data: the push request (State_MakeShortsPtr)
constexpr uint32_t MSG_PHYSOBJ_PUSH = 0x800001;         // the player's push; data: the push request
constexpr uint32_t MSG_PHYSOBJ_PICK_UP = 0x800002;      // data: {0, 0, blend length, segment, holder, result}
constexpr uint32_t MSG_PHYSOBJ_PUT_DOWN = 0x800004;
constexpr uint32_t MSG_PHYSOBJ_RELEASE = 0x800008; // let go; data: the release flags
constexpr uint32_t MSG_LAUNCH = 0x800010;          // thrown; data: the launch record (State_MakeMsg800010)
constexpr uint32_t MSG_PHYSOBJ_OPERATE = 0x800020; // a switch worked
constexpr uint32_t MSG_PHYSOBJ_ENABLE = 0x800021;
constexpr uint32_t MSG_PHYSOBJ_DISABLE = 0x800022;
constexpr uint32_t MSG_PHYSOBJ_ATTACH = 0x800023;  // data: {holder, segment, kind} (State_MakeInstanceShorts)
constexpr uint32_t MSG_PHYSOBJ_PRESENT = 0x800024; // an object tells the player of itself; data: its record
constexpr uint32_t MSG_PHYSOBJ_COLLECT = 0x800026; // data: the new count
constexpr uint32_t MSG_PHYSOBJ_RESTING = 0x800027; // data 0: at rest; else moving (for the player: the ground check)
constexpr uint32_t MSG_BLADE_CHARGING = 0x800028;  // to every instance whose type has 0x20; data: {blade, 0, 60}
constexpr uint32_t MSG_PHYSOBJ_OSCILLATION = 0x800029; // data 1: lit, 2: put out, 0: fading in
constexpr uint32_t MSG_PHYSOBJ_SWITCH_WORD = 0x80002A; // data: the switch word
constexpr uint32_t MSG_PHYSOBJ_UNHELD = 0x80002B;
constexpr uint32_t MSG_PHYSOBJ_HELD = 0x80002C;
constexpr uint32_t MSG_PHYSOBJ_OPERATED = 0x80002D;   // data: the frames of the operating animation
constexpr uint32_t MSG_PHYSOBJ_HOLD_CHECK = 0x80002E; // may I lift you; data: as the pick-up's

// The blade (0x800100-0x800109).
constexpr uint32_t MSG_BLADE_ON = 0x800100;
constexpr uint32_t MSG_BLADE_OFF = 0x800101;
constexpr uint32_t MSG_BLADE_TYPE = 0x800103; // data: the type
constexpr uint32_t MSG_BLADE_CHARGE = 0x800104;
constexpr uint32_t MSG_BLADE_RESET = 0x800105;
constexpr uint32_t MSG_BLADE_GLOW = 0x800107; // data: the glow target
constexpr uint32_t MSG_BLADE_SHOW = 0x800108;
constexpr uint32_t MSG_BLADE_HIDE = 0x800109;

// Blows, grabs and the monsters' notices (0x1000000-0x1000024).
constexpr uint32_t MSG_IMPACT = 0x1000000;        // data: the impact record (State_MakeImpact)
constexpr uint32_t MSG_PLAYER_STRAFE = 0x1000001; // the lock-on strafe; data: the strafe command
constexpr uint32_t MSG_GRAB = 0x1000002;          // data: the grab record, or 1/0 from the player's pick-up check
constexpr uint32_t MSG_THROWN = 0x1000003;        // a held enemy thrown; data: State_MakeMsg1000003
constexpr uint32_t MSG_GRAB_ESCAPED = 0x1000006;  // to the holder; data: the monster that broke free
constexpr uint32_t MSG_HIT_WALL = 0x1000007;      // a thrown monster struck a wall; data: the wall record
constexpr uint32_t MSG_CONTACT = 0x1000008;       // data: {other, kind}
constexpr uint32_t MSG_FEED = 0x1000009;          // fed from; data: the feeder's point (State_MakeInstancePoint)
constexpr uint32_t MSG_FINISH = 0x100000A;        // a finishing move; data: the enemy's acceptance or the hurt args
constexpr uint32_t MSG_LOST_GROUND = 0x100000B;
constexpr uint32_t MSG_HAZARD = 0x100000C; // data: the hazard kind (16, 32 or 64)
constexpr uint32_t MSG_RISE = 0x100000D;   // a drained monster's rising test
constexpr uint32_t MSG_ENEMY_NEAR =
    0x100000E;                             // a newly sensed enemy inside the near-notice range; data: its sense record
constexpr uint32_t MSG_NOTICE = 0x1000011; // data: a position notice of the noticed instance
constexpr uint32_t MSG_ENEMY_SENSED = 0x1000012;      // a newly sensed enemy; data: its sense record
constexpr uint32_t MSG_FEED_HOLD = 0x1000014;         // to the source fed from; data 1: held, 0: let go
constexpr uint32_t MSG_HEAL = 0x1000016;              // data: the health gained
constexpr uint32_t MSG_BOSS_ORDER = 0x1000017;        // from the event scripts; data: the order
constexpr uint32_t MSG_FINISH_WEAPON = 0x1000018;     // a finishing move with a weapon; data: as MSG_FINISH
constexpr uint32_t MSG_CAUGHT = 0x1000019;            // data: the object that caught the receiver
constexpr uint32_t MSG_DOUBLE_HEALTH = 0x100001A;     // data 1: on, 0: off
constexpr uint32_t MSG_HELD_TAKEN = 0x100001B;        // to the holder of an object the player lifts
constexpr uint32_t MSG_IMPALE = 0x100001C;            // data: the spike intro's id
constexpr uint32_t MSG_BLADE_IMPACT = 0x100001F;      // data: the impact record
constexpr uint32_t MSG_REALM_SHIFT_START = 0x1000020; // broadcast when a realm shift starts
constexpr uint32_t MSG_THROWN_IMPACT = 0x1000021; // what a thrown blade or projectile strikes; data: the impact record
constexpr uint32_t MSG_ATTACK_ORDER = 0x1000022;  // from the event scripts; data: the order's value
constexpr uint32_t MSG_BLADE_FINISH = 0x1000023;  // a finishing move with the blade; data: as MSG_FINISH
constexpr uint32_t MSG_HIT_OVER = 0x1000024;      // an attack's contact ended

// The player's frame.
constexpr uint32_t MSG_PLAYER_INTERACT = 0x2000000; // an action press with something to interact with
constexpr uint32_t MSG_STRUCK_UNSENT =
    0x2000001;                             // the struck id's neighbour: nothing sends it; the standing state ignores it
constexpr uint32_t MSG_STRUCK = 0x2000002; // an attack or a held object struck; data: the impact record

// Physics probes and the terrain (0x4000001-0x4020000); data: the probe's request record unless said.
constexpr uint32_t MSG_GROUND_NONE = 0x4000001;
constexpr uint32_t MSG_PLAYER_PUSHED = 0x4000004; // the collision push moved the player; data: the frame counter
constexpr uint32_t MSG_SLIDE_ANGLE = 0x4000005;   // data: the slope limit (the cosine, 4.12)
constexpr uint32_t MSG_WARP_DONE = 0x4000006;     // a pending warp finished; the slope limit back to its default
constexpr uint32_t MSG_UPDRAFT = 0x4000007;       // data: the updraft record (State_MakeFiveShorts)
constexpr uint32_t MSG_LEDGE_GRAB_FACE = 0x4000011;
constexpr uint32_t MSG_GROUND_LANDED = 0x4010008; // also while riding a platform, data: the platform record
constexpr uint32_t MSG_LEDGE = 0x4010010;         // data: the ledge record
constexpr uint32_t MSG_SEGMENT_WALL = 0x4010011;  // data: the cling record
constexpr uint32_t MSG_DROP_AHEAD = 0x4010080;    // data 1: standable ground ahead, 0: none
constexpr uint32_t MSG_GROUND_SLIDING = 0x4010200;
constexpr uint32_t MSG_WALL_AHEAD = 0x4010400;
constexpr uint32_t MSG_STEP_AHEAD = 0x4010401;
constexpr uint32_t MSG_WATER = 0x4020000; // data: the water record (WaterCheck)

// Animation (0x8000000-0x8000010).
constexpr uint32_t MSG_ANIM_END = 0x8000000;
constexpr uint32_t MSG_ANIM_LOOPED = 0x8000001;
constexpr uint32_t MSG_ANIM_BLEND_DONE = 0x8000003;
constexpr uint32_t MSG_ANIM_TRIGGER = 0x8000004;   // the section's trigger time passed
constexpr uint32_t MSG_PLAY_ANIMATION = 0x8000008; // data: State_MakeMsg8000008
constexpr uint32_t MSG_ANIM_MODE = 0x8000010;

// Movement commands and the planes (0x10000000-0x10002002).
constexpr uint32_t MSG_PLAYER_MOVE = 0x10000000;    // | the direction (the MOVE_ commands of the player's input)
constexpr uint32_t MSG_GLYPH_NEXT = 0x10000002;     // the ring's reading of the command to one side
constexpr uint32_t MSG_GLYPH_PREVIOUS = 0x10000004; // and to the other
// Asks for a plane shift (a warp signal); the next two shift to one plane whatever the current.
constexpr uint32_t MSG_SHIFT_PLANE_SIGNAL = 0x10002000;
constexpr uint32_t MSG_SHIFT_TO_SPECTRAL = 0x10002001;
constexpr uint32_t MSG_SHIFT_TO_MATERIAL = 0x10002002;

// Buttons: the press or release id ORed with the button's bit; the action button's bit is 0.
constexpr uint32_t MSG_BUTTON_DOWN = 0x80000000; // alone: the action button pressed
constexpr uint32_t MSG_BUTTON_UP = 0x20000000;
constexpr uint32_t BUTTON_JUMP = 0x1;
constexpr uint32_t BUTTON_FEED = 0x2;    // also the standing state's held test
constexpr uint32_t BUTTON_LOCK_ON = 0x4; // in water: swim fast
constexpr uint32_t BUTTON_CROUCH = 0x8;  // in water: dive
constexpr uint32_t BUTTON_GLYPH = 0x10;  // press only: opens or closes the ring
constexpr uint32_t BUTTON_GRAB = 0x20;   // pick up, grab, throw
constexpr uint32_t MSG_JUMP_DOWN = MSG_BUTTON_DOWN | BUTTON_JUMP;
constexpr uint32_t MSG_JUMP_UP = MSG_BUTTON_UP | BUTTON_JUMP;
constexpr uint32_t MSG_FEED_DOWN = MSG_BUTTON_DOWN | BUTTON_FEED;
constexpr uint32_t MSG_FEED_UP = MSG_BUTTON_UP | BUTTON_FEED;
constexpr uint32_t MSG_LOCK_ON_DOWN = MSG_BUTTON_DOWN | BUTTON_LOCK_ON;
constexpr uint32_t MSG_LOCK_ON_UP = MSG_BUTTON_UP | BUTTON_LOCK_ON;
constexpr uint32_t MSG_CROUCH_DOWN = MSG_BUTTON_DOWN | BUTTON_CROUCH;
constexpr uint32_t MSG_CROUCH_UP = MSG_BUTTON_UP | BUTTON_CROUCH;
constexpr uint32_t MSG_GLYPH_DOWN = MSG_BUTTON_DOWN | BUTTON_GLYPH;
constexpr uint32_t MSG_GRAB_DOWN = MSG_BUTTON_DOWN | BUTTON_GRAB;
constexpr uint32_t MSG_GRAB_UP = MSG_BUTTON_UP | BUTTON_GRAB;

// Commands of the event scripts, signals, bosses and glyphs (0x40000-0x40026).
constexpr uint32_t MSG_PLAYER_RELAX = 0x40000;          // the rest animations (section 2: 0 looping; 0 and 1: 23)
constexpr uint32_t MSG_UNIT_CHANGE = 0x40001;           // data: 0, or the new level's word (the screen warp)
constexpr uint32_t MSG_DEATH = 0x40002;                 // data: the generic death's kind
constexpr uint32_t MSG_PLAY_SOURCE_ANIMATION = 0x40003; // data: State_MakeMsg40003
constexpr uint32_t MSG_FINISH_HELD = 0x40004;           // the finishing move with the held object
constexpr uint32_t MSG_STUN = 0x40005;                  // data: the stun's length
constexpr uint32_t MSG_HEALTH_DRAIN = 0x40006;          // data: the amount
constexpr uint32_t MSG_GLYPH_COST = 0x40008;            // data: the mana the cast takes
constexpr uint32_t MSG_CONSTRICTED = 0x40009;           // to an instance the constrict ring closed round
constexpr uint32_t MSG_MOVE_TO_POINT = 0x4000a;         // data: a position record (State_MakePosition)
constexpr uint32_t MSG_SET_ROTATION = 0x4000b;          // data: three angles
constexpr uint32_t MSG_SCRIPT_TARGET = 0x4000c;         // a new target point; data: a position record
constexpr uint32_t MSG_SCRIPT_HEADING = 0x4000d;        // data: three angles
constexpr uint32_t MSG_CUTSCENE = 0x4000e;              // data 1: a cutscene starts, 0: it ends
constexpr uint32_t MSG_LOOK_AT_POINT = 0x4000f;         // data: a position record
constexpr uint32_t MSG_LOOK_AT_END = 0x40010;
constexpr uint32_t MSG_MATERIAL_DEATH = 0x40011;
constexpr uint32_t MSG_PUT_DOWN = 0x40012;
constexpr uint32_t MSG_HIDDEN = 0x40013;               // data: hidden by a script (1) or shown (0)
constexpr uint32_t MSG_SCRIPT_IDLE = 0x40014;          // the scripted states' idle loop
constexpr uint32_t MSG_ABILITY_GAIN = 0x40015;         // data: the ability bits
constexpr uint32_t MSG_SCRIPT_WALK_TO = 0x40016;       // data: a position record
constexpr uint32_t MSG_HAZARD_KIND = 0x40017;          // data: an index into the hazard kinds
constexpr uint32_t MSG_SCRIPT_POINT_HEADING = 0x40018; // data: a position record
constexpr uint32_t MSG_MANA_FULL = 0x40019;            // data: the amount
constexpr uint32_t MSG_ANIM_CALLBACK_DATA = 0x40020;   // data: the animation callbacks' data
constexpr uint32_t MSG_TURN_RATE = 0x40021;            // data: the scripted turn rate
constexpr uint32_t MSG_FLOAT_SPEED = 0x40022;          // data: the float's vertical speed
constexpr uint32_t MSG_SPLASHED = 0x40024;             // the water splash under the player
constexpr uint32_t MSG_STUN_OTHER = 0x40025;           // the second stun id, read as MSG_STUN
constexpr uint32_t MSG_QUEUE_RESET = 0x40026;          // a monster's queue emptied

// The force push, a command of the player's pick-up check; the glyph casts follow it.
constexpr uint32_t MSG_FORCE_PUSH = 0x80000;
// A cast of glyph 1..8, posted to the player by the ring and by the wave to its victims.
constexpr uint32_t MsgGlyphCast(int32_t glyph)
{
    return MSG_FORCE_PUSH + uint32_t(glyph);
}
constexpr uint32_t MSG_GLYPH_PUSH = MsgGlyphCast(1); // thrown away from the player
constexpr uint32_t MSG_GLYPH_OBJECTS =
    MsgGlyphCast(5); // its wave reaches physical objects too; a breakable one dies of it
constexpr uint32_t MSG_GLYPH_PLANE_SHIFT = MsgGlyphCast(7); // makes no wave
