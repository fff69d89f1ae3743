// The player's senses: the engine reports each nearby instance once a frame (message 0x200001
// after the reset 0x200000) and Player_Senses sorts it into the 15 sense slots, collects
// pick-ups, marks shift points and feeding sources and counts the constrict ring's loops round
// enemies; the hints and the action buttons' choice read the slots. Head tracking, the look
// pause's head turn and the position ring are player_head.cpp. Main thread only.
#pragma once

#include <cstdint>

struct GameTracker;
struct MathVector;
struct Instance;
struct PlayerRecord;
struct ProximityRecord;

// Sense slots (bit n of senseMask while slot n holds an instance).
enum PlayerSense : int32_t {
    SENSE_BLOCK = 0,
    SENSE_BLOCK_FACE = 1,
    SENSE_CROUCH_OBJECT = 2,
    SENSE_DEVICE = 3,
    SENSE_USE_FIRST = 4,
    SENSE_LIFT = 5,
    SENSE_LOCK_ON = 6,
    SENSE_DISTANT = 7,
    SENSE_GRAB = 8,
    SENSE_ATTACK = 9,
    SENSE_LOOK = 10,
    SENSE_FREE_BLADE = 11,
    SENSE_FEED = 12,
    SENSE_USE_SECOND = 13,
    SENSE_WARP_GATE = 14,
};

// The records other objects answer to the senses' queries (little-endian, in console memory).
// Query 22: an updraft's lift, posted on to the player scaled by where it stands (0x4000007).
struct SenseLiftRecord {
    int16_t value;
    uint16_t reach;
    uint16_t fade; // 4096ths of the lift that fades with the ground distance
    int16_t depth;
};
static_assert(sizeof(SenseLiftRecord) == 8);
// Query 29: a pick-up; kinds 1 health piece, 2 mana, 3 glyph (amount: ability number in the low
// byte, mana added in the second), 4 nothing, 5 mana maximum, 6 health, 7 mana refill.
struct SensePickupRecord {
    int16_t kind;
    int16_t amount;
    int32_t radius;
};
static_assert(sizeof(SensePickupRecord) == 8);

// The point (in an eye frame, which faces -y) lies within the yaw and pitch limits (12-bit angles).
bool Player_InCone(const MathVector& local, int32_t yawLimit, int32_t pitchLimit);
// One report of the sight pass.
void Player_Senses(const ProximityRecord* sense, PlayerRecord* player);
// The slot takes the instance when it is empty or the new distance is strictly smaller; true
// when it did.
bool Player_SenseOffer(PlayerRecord* player, const ProximityRecord* sense, int32_t slot);
void Player_UpdateHints();
// What the action buttons would do now: 0 nothing, else the message, with its data in *data.
uint32_t Player_CheckPickup(Instance* instance, uint32_t* data);

// Head tracking toward the target, or the look point when target is null.
void Player_HeadTrack(Instance* instance, Instance* target);
void Player_LookOff(Instance* instance);
void Player_LookOn(Instance* instance);
// The character API's head turn: the pad and mouse turn the angles, which come back wrapped
// and spread over the upper body, neck and head.
void Player_TurnHead(Instance* instance, int16_t* pitch, int16_t* yaw, GameTracker* tracker);
// The pitch clamped to -768..512 and the yaw to -1024..1024 and spread over the three controllers.
void Player_SpreadHeadTurn(Instance* instance, int32_t pitch, int32_t yaw);
void Player_RecordPosition(Instance* instance);
void Player_StopFootControl(Instance* instance);
// The senses' loop count forgotten (a new birth, tests).
void Player_ForgetSenses();
