// The player's input: pad button edges into button messages through ten action masks, the
// direction input into one movement command a frame, and the steering modes that turn the body
// by it; the hold counter of the action button that the camera reads. Main thread only.
#pragma once

#include <array>
#include <cstdint>

struct GamePad;
struct Instance;

constexpr int32_t PLAYER_ACTIONS = 10;
constexpr std::array<uint32_t, PLAYER_ACTIONS> PLAYER_ACTION_MASKS = {0x8000, 0x40,  0x20,  0x80,  0x400,
                                                                      0x800,  0x100, 0x200, 0xC00, 0x10};
constexpr int32_t ACTION_MAIN = 2;
constexpr int32_t ACTION_LOCK_ON = 7;

// Movement commands.
constexpr int32_t MOVE_NONE = 0;
constexpr int32_t MOVE_AHEAD = 0x10000001;
constexpr int32_t MOVE_SIDE_B = 0x10000002;
constexpr int32_t MOVE_BEHIND = 0x10000003;
constexpr int32_t MOVE_SIDE_A = 0x10000004;
constexpr int32_t MOVE_UP_RIGHT = 0x10000010;
constexpr int32_t MOVE_UP_LEFT = 0x10000020;
constexpr int32_t MOVE_DOWN_LEFT = 0x10000030;
constexpr int32_t MOVE_DOWN_RIGHT = 0x10000040;
constexpr int32_t MOVE_STRAFE = 0x10001000; // | direction 1-4
constexpr int32_t MOVE_REPEAT_IDLE = 16;
constexpr int32_t MOVE_REPEAT_NEW = 256;

int32_t Player_ButtonsToMessages(GamePad* pad);
int32_t Player_Steering(Instance* instance, GamePad* pad);
void Player_SetSteeringMode(Instance* instance, int32_t mode);
void Player_TrackButtonHold(GamePad* pad);
// The relative command of e = angle - base, wrapped; e and the offset of its quadrant out.
int32_t Player_DirectionFromAngle(int32_t angle, int32_t base, int32_t* outAngle, int32_t* outOffset);
void Player_TurnTowardWanted(Instance* instance, int32_t command);
int32_t Player_Strafe(Instance* instance, int32_t command);
void Player_EndStrafe(Instance* instance);

// The hold value of the action button (0, a tap's length 1-5, or the running count), the
// direction repeat counter, and the module's counters back to their start for tests.
int32_t Player_ButtonHoldValue();
int32_t Player_DirectionRepeat();
void Player_ResetInput();
// The camera's yaw the steering adds to the stick angle (CameraState rotation z).
int32_t Player_CameraYaw();
