/*
 * Checks the path from a console pad buffer to the buttons and stick values the game reads. The
 * Frame helper plays one frame: it fills the buffer of pad 0, lets Gamepad_ReadRaw turn it into
 * the tracker's raw pad and lets Gamepad_Convert derive the final one. Presses and releases depend
 * on the frame before, so the order of Frame calls in a test is part of what it checks. The
 * tracker and the gamepad module both keep state between frames, and the fixture resets both
 * around each test.
 */
#include "engine/core/gamepad.h"

#include "engine/core/game_tracker.h"

#include <gtest/gtest.h>

namespace {

// Console pad bits (active low in the buffer).
constexpr uint16_t PAD_CROSS = 0x4000;
constexpr uint16_t PAD_L1 = 0x0400;
constexpr uint16_t PAD_R1 = 0x0800;
constexpr uint16_t PAD_L2 = 0x0100;

class GamepadTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        *Game_GetTracker() = {};
        Gamepad_Reset();
        // A frame of nominal length. The cleared tracker would have 0 here, and the motor test
        // counts on each frame using up 4096 of a motor's time.
        Game_GetTracker()->frameTimeMultiplier = 4096;
    }
    void TearDown() override
    {
        *Game_GetTracker() = {};
        Gamepad_Reset();
    }

    // One frame with these console buttons held (active high here) and the stick at x, y.
    GameTracker* Frame(uint16_t held, uint8_t id = PAD_ID_DIGITAL, uint8_t x = 128, uint8_t y = 128)
    {
        PadBuffer* buffer = Gamepad_Buffer(0);
        // Zero means a pad is answering; the test for a missing pad writes 0xFF here instead.
        buffer->status = 0;
        buffer->id = id;
        // The buffer is active low, so the held bits are inverted. The cast drops the upper bits
        // that ~ sets after promotion to int.
        buffer->buttons = static_cast<uint16_t>(~held);
        buffer->leftX = x;
        buffer->leftY = y;
        GameTracker* t = Game_GetTracker();
        Gamepad_ReadRaw(t);
        Gamepad_Convert(t, 0);
        return t;
    }
};

TEST_F(GamepadTest, PressedOnTheFirstFrameOnlyAndReleasedOnTheNext)
{
    // A reference into the global tracker, so it shows the new state after every Frame call.
    const GamePad& pad = Game_GetTracker()->pads[0];
    Frame(PAD_CROSS);
    EXPECT_EQ(pad.held, BUTTON_CROSS);
    EXPECT_EQ(pad.pressed, BUTTON_CROSS);
    for (int i = 0; i < 2; ++i) {
        Frame(PAD_CROSS);
        EXPECT_EQ(pad.held, BUTTON_CROSS);
        EXPECT_EQ(pad.pressed, 0u);
        EXPECT_EQ(pad.released, 0u);
    }
    Frame(0);
    EXPECT_EQ(pad.held, 0u);
    EXPECT_EQ(pad.released, BUTTON_CROSS);
    Frame(0);
    EXPECT_EQ(pad.released, 0u);
}

TEST_F(GamepadTest, EveryButtonMapsToItsEngineBit)
{
    const std::pair<uint16_t, uint32_t> rows[] = {
        {0x0010, BUTTON_UP},       {0x0040, BUTTON_DOWN},   {0x0080, BUTTON_LEFT},   {0x0020, BUTTON_RIGHT},
        {0x1000, BUTTON_TRIANGLE}, {0x8000, BUTTON_SQUARE}, {0x2000, BUTTON_CIRCLE}, {0x4000, BUTTON_CROSS},
        {0x0400, BUTTON_L1},       {0x0800, BUTTON_R1},     {0x0100, BUTTON_L2},     {0x0200, BUTTON_R2},
        {0x0002, BUTTON_L3},       {0x0004, BUTTON_R3},     {0x0008, BUTTON_START},  {0x0001, BUTTON_SELECT}};
    for (const auto& [console, engine] : rows) {
        Frame(0);
        EXPECT_EQ(Frame(console)->rawPads[0].held, engine) << std::hex << console;
    }
}

TEST_F(GamepadTest, StickDeadZoneAndDirections)
{
    struct Case {
        uint8_t x, y;
        int32_t horizontal, vertical;
        uint32_t directions;
    };
    // Values are the raw byte less 128. Up to 54 from the centre on both axes reads as zero, so 74
    // and 182 are still inside. Once one axis is outside, both are reported, and so 182 gives 54
    // beside -55. A direction button needs more than 55, which -55 misses and -68 passes.
    const Case cases[] = {
        {75, 180, 0, 0, 0},                            // inside the dead zone
        {74, 182, 0, 0, 0},                            // its edges
        {73, 182, -55, 54, 0},                         // one axis outside: both count
        {73, 128, -55, 0, 0},                          // not past 55: no direction
        {60, 128, -68, 0, BUTTON_LEFT},                //
        {128, 200, 0, 72, BUTTON_DOWN},                //
        {255, 0, 127, -128, BUTTON_RIGHT | BUTTON_UP}, //
    };
    for (const Case& c : cases) {
        GameTracker* t = Frame(0, PAD_ID_ANALOG, c.x, c.y);
        EXPECT_EQ(t->pads[0].horizontal, c.horizontal) << int(c.x) << "," << int(c.y);
        EXPECT_EQ(t->pads[0].vertical, c.vertical) << int(c.x) << "," << int(c.y);
        EXPECT_EQ(t->pads[0].held & BUTTON_DIRECTIONS, c.directions) << int(c.x) << "," << int(c.y);
    }
}

TEST_F(GamepadTest, HeldDirectionsOverrideTheStick)
{
    GameTracker* t = Frame(0x0010, PAD_ID_ANALOG, 255, 255); // Up with the stick right-down
    // The button wins on its own axis only: vertical goes from the stick's 127 to -128 and no Down
    // is reported, while horizontal keeps the stick's 127 and its Right.
    EXPECT_EQ(t->pads[0].vertical, -128);
    EXPECT_EQ(t->pads[0].horizontal, 127);
    EXPECT_EQ(t->pads[0].held & BUTTON_DIRECTIONS, BUTTON_UP | BUTTON_RIGHT);
}

TEST_F(GamepadTest, CombinedButtonReplacesTheSecondShoulders)
{
    GameTracker* t = Game_GetTracker();
    Frame(PAD_L1 | PAD_R1 | PAD_L2);
    EXPECT_EQ(t->pads[0].held, BUTTON_L1 | BUTTON_R1 | BUTTON_L2); // not enabled
    // Releases everything, so that the next frame counts the shoulders as newly pressed.
    Frame(0);
    t->debugFlags2 = DEBUG2_COMBINED_BUTTON;
    Frame(PAD_L1 | PAD_R1 | PAD_L2);
    EXPECT_EQ(t->pads[0].held, BUTTON_L1 | BUTTON_R1 | BUTTON_COMBINED);
    EXPECT_EQ(t->pads[0].pressed, BUTTON_L1 | BUTTON_R1 | BUTTON_COMBINED);
    // L1 and R1 are enough for the combined button; L2 is removed when held and not needed when
    // absent. Since the result equals the last frame's, nothing is newly pressed.
    Frame(PAD_L1 | PAD_R1);
    EXPECT_EQ(t->pads[0].held, BUTTON_L1 | BUTTON_R1 | BUTTON_COMBINED);
    EXPECT_EQ(t->pads[0].pressed, 0u);
    // This flag wins over the enabling one, which is still set, and L2 comes through again.
    t->debugFlags = DEBUG_KEYS_OFF;
    Frame(PAD_L1 | PAD_R1 | PAD_L2);
    EXPECT_EQ(t->pads[0].held, BUTTON_L1 | BUTTON_R1 | BUTTON_L2);
}

TEST_F(GamepadTest, ScriptedInputAndLevelReset)
{
    GameTracker* t = Game_GetTracker();
    t->gameFlags = GAME_FLAG_SCRIPTED_INPUT;
    // The script replaces the real pad, so the held Cross does not appear. It passes through the
    // same direction rule: Left forces horizontal from 30 to -128, while vertical keeps its 40.
    t->scriptedPads[0] = {BUTTON_LEFT | BUTTON_TRIANGLE, 0, 0, 30, 40};
    Frame(PAD_CROSS);
    EXPECT_EQ(t->pads[0].held, BUTTON_LEFT | BUTTON_TRIANGLE);
    EXPECT_EQ(t->pads[0].pressed, BUTTON_LEFT | BUTTON_TRIANGLE);
    EXPECT_EQ(t->pads[0].horizontal, -128);
    EXPECT_EQ(t->pads[0].vertical, 40);
    // A plain assignment, so scripted input ends here as well. During a level reset both the raw
    // and the final pad read as empty.
    t->gameFlags = GAME_FLAG_LEVEL_RESET;
    Frame(PAD_CROSS);
    EXPECT_EQ(t->pads[0].held, 0u);
    EXPECT_EQ(t->rawPads[0].held, 0u);
}

TEST_F(GamepadTest, JoystickButtonsAreRemapped)
{
    // The remapping works on console bits, before they become engine buttons. The empty frames
    // between the checks keep one button's state from running into the next.
    Frame(0, PAD_ID_JOYSTICK);
    // Triangle (0x1000) moves to 0x800, R1's place.
    EXPECT_EQ(Frame(0x1000, PAD_ID_JOYSTICK)->pads[0].held, BUTTON_R1);
    Frame(0, PAD_ID_JOYSTICK);
    // L1 (0x400) moves to 0x8000, Square's place.
    EXPECT_EQ(Frame(0x0400, PAD_ID_JOYSTICK)->pads[0].held, BUTTON_SQUARE);
    Frame(0, PAD_ID_JOYSTICK);
    EXPECT_EQ(Frame(0x0010, PAD_ID_JOYSTICK)->pads[0].held, BUTTON_UP); // kept as it is
}

TEST_F(GamepadTest, MissingPadCountsFrames)
{
    PadBuffer* buffer = Gamepad_Buffer(0);
    buffer->status = 0xFF;
    GameTracker* t = Game_GetTracker();
    for (int i = 1; i <= 5; ++i) {
        // Only the raw read is called, because Frame would write status 0 and make the pad
        // present. The count rises by one per read and returns to 0 with the first answer.
        Gamepad_ReadRaw(t);
        EXPECT_EQ(Gamepad_FramesWithoutPad(), i);
        EXPECT_EQ(t->rawPads[0].held, 0u);
    }
    Frame(PAD_CROSS);
    EXPECT_EQ(Gamepad_FramesWithoutPad(), 0);
}

TEST_F(GamepadTest, MotorsRunOutAndTheStateSurvivesMenus)
{
    GameTracker* t = Game_GetTracker();
    // After a reset vibration is off and the request is dropped, not kept for later: the same call
    // has to be made again once it is on.
    Gamepad_SetMotors(1, 8192, 200, 4096);
    EXPECT_EQ(Gamepad_Motors()[0], 0); // vibration is off
    Gamepad_VibrationOn();
    Gamepad_SetMotors(1, 8192, 200, 4096);
    EXPECT_EQ(Gamepad_Motors()[0], 1);
    EXPECT_EQ(Gamepad_Motors()[1], 200);
    // Each frame takes 4096 from both times. The second motor's 4096 is gone after one frame,
    // while the first motor's 8192 lasts until the second.
    Frame(0);
    EXPECT_EQ(Gamepad_Motors()[0], 1);
    EXPECT_EQ(Gamepad_Motors()[1], 0);
    Frame(0);
    EXPECT_EQ(Gamepad_Motors()[0], 0);

    Frame(PAD_L1);
    Gamepad_SaveState(t);
    Frame(0);
    Gamepad_RestoreState(t);
    // The saved L1 returns although the pad is now empty, and Cross is added to it as held. The
    // saved state is used up by this, so a second restore changes nothing.
    EXPECT_EQ(t->pads[0].held, BUTTON_L1 | BUTTON_CROSS);
    t->pads[0].held = 0;
    Gamepad_RestoreState(t); // only once
    EXPECT_EQ(t->pads[0].held, 0u);
}

} // namespace
