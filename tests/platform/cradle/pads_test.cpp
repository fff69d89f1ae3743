/*
 * Drives the pad layer from outside and compares the active-low button words, stick bytes, rumble
 * calls and aim state it gives back. Input goes in through SDL's key state array, SDL virtual
 * joysticks or direct arguments, and the fixture then runs one poll and reads the registered
 * buffers. SDL's state and the layer's maps, settings and ports are process-wide, so the fixture
 * resets them before a test and the virtual pads unplug themselves at scope end. The mouse and aim
 * tests call their functions directly, without the fixture's poll.
 */
#include "platform/cradle/pads.h"

#include "platform/command_line.h"
#include "platform/cradle/cradle.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <cstring>
#include <initializer_list>
#include <string>
#include <utility>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

// Button words are active low: a set bit is a button that is up, so all ones means nothing is
// held.
constexpr uint16_t NOTHING = 0xFFFF;

// Builds the expected word by clearing one bit for each listed button. With button numbers 4 and 3
// the result is 0xFFFF - 0x10 - 0x8 = 0xFFE7. An empty list gives NOTHING.
uint16_t Pressed(std::initializer_list<int> buttons)
{
    uint16_t word = NOTHING;
    for (int b : buttons)
        word &= static_cast<uint16_t>(~(1u << b));
    return word;
}

// SDL's own key state array: the pads read it, so the tests press keys in it.
Uint8* Keys()
{
    // Writing here makes no key event and leaves SDL's modifier state alone, so tests that need
    // Alt set it separately. A key stays down until a test or the fixture clears it.
    return const_cast<Uint8*>(SDL_GetKeyboardState(nullptr));
}

// Pumping lets SDL take in device changes and pending virtual joystick values; flushing then drops
// the queued events, so the pad layer hears of a controller only through the explicit calls in
// VirtualPad.
void DrainEvents()
{
    SDL_PumpEvents();
    SDL_FlushEvents(SDL_FIRSTEVENT, SDL_LASTEVENT);
}

// Collects the motor strengths that reach the virtual device, in call order, so a test can check
// both the values and how many calls were made.
struct RumbleLog {
    std::vector<std::pair<Uint16, Uint16>> calls; // low, high
};

// Driver callback for the virtual joystick. SDL passes back the userdata pointer of the
// descriptor, and the return value 0 reports success.
int SDLCALL RecordRumble(void* userdata, Uint16 low, Uint16 high)
{
    static_cast<RumbleLog*>(userdata)->calls.emplace_back(low, high);
    return 0;
}

// A game controller made by SDL's virtual joystick driver: buttons and axes in SDL's
// game-controller order, plugged in and out as the event pump would report it.
struct VirtualPad {
    int device = -1;
    SDL_Joystick* joystick = nullptr;
    // The id SDL gives to this one connection; unlike the device index it differs after the pad is
    // plugged in again, and removal is reported by it.
    SDL_JoystickID instance = -1;
    // SDL holds a pointer to this member while the pad is plugged in, so the object must not be
    // moved or copied in that time.
    RumbleLog rumble;

    void Plug()
    {
        SDL_VirtualJoystickDesc desc = {};
        desc.version = SDL_VIRTUAL_JOYSTICK_DESC_VERSION;
        desc.type = SDL_JOYSTICK_TYPE_GAMECONTROLLER;
        desc.naxes = SDL_CONTROLLER_AXIS_MAX;
        desc.nbuttons = SDL_CONTROLLER_BUTTON_MAX;
        desc.name = "Test Pad";
        desc.userdata = &rumble;
        desc.Rumble = RecordRumble;
        device = SDL_JoystickAttachVirtualEx(&desc);
        ASSERT_GE(device, 0) << SDL_GetError();
        // This handle is the test's own, used to set buttons and axes. The pad layer opens the
        // device for itself when it is told of the controller.
        joystick = SDL_JoystickOpen(device);
        ASSERT_NE(joystick, nullptr);
        instance = SDL_JoystickInstanceID(joystick);
        // Triggers rest at 0, which the joystick's full range puts at its minimum.
        Axis(SDL_CONTROLLER_AXIS_TRIGGERLEFT, -32768);
        Axis(SDL_CONTROLLER_AXIS_TRIGGERRIGHT, -32768);
        // The trigger rest values count only after SDL's next joystick update, so they are pumped
        // in before the layer learns of the controller; otherwise a first read could find the
        // triggers half pulled.
        DrainEvents();
        Pad_OnControllerAdded(device);
    }
    // Closes the handle and detaches the device first, then reports the removal by the saved
    // instance id. Device indices shift when an earlier joystick goes away, so with two pads the
    // later one has to be unplugged first; reverse destruction order does that.
    void Unplug()
    {
        SDL_JoystickClose(joystick);
        SDL_JoystickDetachVirtual(device);
        // Marks the pad as unplugged, so the destructor does not detach it a second time.
        joystick = nullptr;
        DrainEvents();
        Pad_OnControllerRemoved(instance);
    }
    // Takes effect at SDL's next joystick update, not at once. The same holds for Axis.
    void Button(int button, bool down) { SDL_JoystickSetVirtualButton(joystick, button, down ? 1 : 0); }
    // The value must lie in -32768 to 32767, or the cast changes it.
    void Axis(int axis, int value) { SDL_JoystickSetVirtualAxis(joystick, axis, static_cast<Sint16>(value)); }
    // Also covers a test that leaves early through an ASSERT, so the device does not stay attached
    // for the tests that follow.
    ~VirtualPad()
    {
        if (joystick)
            Unplug();
    }
};

class PadTest : public ::testing::Test {
protected:
    // The layer writes into these on a poll. They belong to the fixture object, which is new for
    // each test, so SetUp has to register them again.
    PadBuffer buffers[2] = {};

    void SetUp() override
    {
        ASSERT_EQ(Cradle_Pad_InitSystem(), 1);
        // Names that resolve to nothing keep the layer's defaults; controllers on.
        PortSettings neutral = {};
        // A zeroed settings struct switches controllers off, so this has to be set for the
        // controller tests to read anything.
        neutral.joystickEnabled = 1;
        // The default maps go in first, because applying the neutral settings keeps whatever maps
        // are present. In the other order a map changed by an earlier test would still be there
        // when the settings are applied.
        Pad_SetDefaultMaps();
        Pad_ApplySettings(&neutral);
        // The key array outlives a single test, so keys left down elsewhere are released before
        // the first poll.
        std::fill(Keys(), Keys() + SDL_NUM_SCANCODES, 0);
        SDL_SetModState(KMOD_NONE);
        // Ends any hold an earlier test put on a key; a leftover one would make that key read as
        // up here.
        Pad_HoldBackKey(SDL_SCANCODE_UNKNOWN);
        Pad_InitBuffers(&buffers[0], &buffers[1]);
        Pad_StartReading();
    }
    void TearDown() override { std::fill(Keys(), Keys() + SDL_NUM_SCANCODES, 0); }

    // One call reads both ports; the argument only picks which buffer is returned. The result is a
    // reference, so it shows the values of later polls too.
    PadBuffer& Poll(int port = 0)
    {
        Cradle_ReadPads();
        return buffers[port];
    }
    // Holds the key for exactly one poll of port 1 and returns a copy of its word. The key is up
    // afterwards, even if the test had pressed it before, but no poll has seen the release yet.
    uint16_t PollKey(SDL_Scancode key)
    {
        Keys()[key] = 1;
        const uint16_t buttons = Poll().buttons;
        Keys()[key] = 0;
        return buttons;
    }
};

TEST_F(PadTest, RegisteredBuffersStartIdle)
{
    // The starting values show what registration writes: status 0xAB has to survive, while buttons
    // 0, which would mean everything pressed, has to become NOTHING.
    PadBuffer one = {0xAB, 0x00, 0, 0, 0, 0, 0}, two = {0xCD, PAD_ID_ANALOG, 0, 0, 0, 0, 0};
    Pad_InitBuffers(&one, &two);
    EXPECT_EQ(one.status, 0xAB);
    EXPECT_EQ(one.id, PAD_ID_DIGITAL);
    EXPECT_EQ(two.id, PAD_ID_ANALOG); // an analog port stays analog
    EXPECT_EQ(one.buttons, NOTHING);
    EXPECT_EQ(one.leftX, 0x80);
    EXPECT_EQ(two.rightY, 0x80);
    PadBuffer none = {};
    // The second port with an id of 0 and no controller becomes PAD_ID_NONE, whereas the first
    // port with the same id became digital above.
    Pad_InitBuffer(1, &none);
    EXPECT_EQ(none.id, PAD_ID_NONE);
    // Ports are addressed here as 0x00 and 0x10. The first reports state 6 without any controller
    // plugged in by the test, the second reports 0 until it has one.
    EXPECT_EQ(Pad_GetState(0x00), 6);
    EXPECT_EQ(Pad_GetState(0x10), 0);
    EXPECT_EQ(Pad_GetInfo(0, 2, 0), 7);
}

TEST_F(PadTest, DefaultKeyMapGivesEachButton)
{
    const struct {
        SDL_Scancode key;
        int button;
    } cases[] = {
        {SDL_SCANCODE_X, PAD_SQUARE},        {SDL_SCANCODE_V, PAD_CIRCLE},     {SDL_SCANCODE_Z, PAD_TRIANGLE},
        {SDL_SCANCODE_C, PAD_CROSS},         {SDL_SCANCODE_LSHIFT, PAD_L1},    {SDL_SCANCODE_LCTRL, PAD_L2},
        {SDL_SCANCODE_LEFTBRACKET, PAD_L3},  {SDL_SCANCODE_RSHIFT, PAD_R1},    {SDL_SCANCODE_RCTRL, PAD_R2},
        {SDL_SCANCODE_RIGHTBRACKET, PAD_R3}, {SDL_SCANCODE_RETURN, PAD_START}, {SDL_SCANCODE_SPACE, PAD_SELECT},
        {SDL_SCANCODE_LEFT, PAD_LEFT},       {SDL_SCANCODE_RIGHT, PAD_RIGHT},  {SDL_SCANCODE_UP, PAD_UP},
        {SDL_SCANCODE_DOWN, PAD_DOWN},
    };
    // The keys go down one at a time, so a word with two bits cleared would show a key mapped
    // twice.
    for (const auto& c : cases)
        EXPECT_EQ(PollKey(c.key), Pressed({c.button})) << SDL_GetScancodeName(c.key);

    // A marker the layer would overwrite with 0 if it took the poll as valid keyboard input.
    buffers[0].status = 0xFF;
    EXPECT_EQ(Poll().buttons, NOTHING);
    EXPECT_EQ(buffers[0].status, 0xFF); // only keyboard input marks the data valid
    PollKey(SDL_SCANCODE_C);
    EXPECT_EQ(buffers[0].status, 0);
    // The keyboard feeds port 1 only.
    Keys()[SDL_SCANCODE_C] = 1;
    // C is still held, so an idle word here shows the keyboard is kept out of the second port.
    // TearDown releases the key.
    EXPECT_EQ(Poll(1).buttons, NOTHING);
}

TEST_F(PadTest, StartIsNotReadWithAlt)
{
    // Writing the key array does not change the modifiers, so Alt is set directly. It must block
    // Return alone: C still reads as Cross.
    SDL_SetModState(KMOD_LALT);
    EXPECT_EQ(PollKey(SDL_SCANCODE_RETURN), NOTHING);
    EXPECT_EQ(PollKey(SDL_SCANCODE_C), Pressed({PAD_CROSS}));
    SDL_SetModState(KMOD_NONE);
    EXPECT_EQ(PollKey(SDL_SCANCODE_RETURN), Pressed({PAD_START}));
}

// Alt+Return switches the display mode: its Return presses nothing, also when Alt is let go
// first, until the key is released; then it reads again.
TEST_F(PadTest, TheHotKeysReturnIsNotReadUntilReleased)
{
    Pad_HoldBackKey(SDL_SCANCODE_RETURN);
    // Return stays down over the next three checks, as the hold has to last until the key is seen
    // up.
    Keys()[SDL_SCANCODE_RETURN] = 1;
    EXPECT_EQ(Poll().buttons, NOTHING);                                            // Start of the default map
    EXPECT_EQ(Pad_KeyboardMouseWord(Keys(), SDL_NUM_SCANCODES, 0, 1, 1), NOTHING); // Cross in a menu
    EXPECT_EQ(PollKey(SDL_SCANCODE_C), Pressed({PAD_CROSS}));                      // other keys read
    Keys()[SDL_SCANCODE_RETURN] = 0;
    // This poll with the key up is what ends the hold. Without it the next press would follow with
    // no release seen in between.
    EXPECT_EQ(Poll().buttons, NOTHING);
    EXPECT_EQ(PollKey(SDL_SCANCODE_RETURN), Pressed({PAD_START}));
    Keys()[SDL_SCANCODE_RETURN] = 1;
    // 0xBFFF has only bit 14 cleared, which is Cross: with the menu argument at 1, Return confirms
    // again now that the hold is over.
    EXPECT_EQ(Pad_KeyboardMouseWord(Keys(), SDL_NUM_SCANCODES, 0, 1, 1), 0xBFFF);
    Keys()[SDL_SCANCODE_RETURN] = 0;
}

TEST_F(PadTest, NothingIsReadUntilReadingStartsOrAfterItStops)
{
    Pad_StopReading();
    // C is down during this poll, so the idle word comes from the stopped state and not from a
    // lack of input.
    EXPECT_EQ(PollKey(SDL_SCANCODE_C), NOTHING);
    Pad_StartReading();
    EXPECT_EQ(PollKey(SDL_SCANCODE_C), Pressed({PAD_CROSS}));
}

TEST_F(PadTest, SettingsReplaceKnownKeysAndCopyTheRest)
{
    PortSettings s;
    // Fills the uninitialised struct, so only the entries changed below differ from the defaults.
    Settings_SetDefaults(&s, nullptr);
    std::snprintf(s.keys[ACTION_CIRCLE], SETTINGS_BINDING_SIZE, "NoSuchKey");
    std::snprintf(s.alternateKeys[ACTION_CROSS], SETTINGS_BINDING_SIZE, "Keypad 0");
    // The name carries a raw escape byte, to check that a settings file cannot send control
    // sequences to the terminal through the message.
    std::snprintf(s.alternateKeys[ACTION_DOWN], SETTINGS_BINDING_SIZE, "No\x1b[2JKey");
    std::snprintf(s.joystickBindings[ACTION_L1], SETTINGS_BINDING_SIZE, "paddle9\a");
    s.mouseAttack = MOUSE_X2;
    s.mouseAim = MOUSE_NONE;
    // Capture has to begin before the settings are applied, since the messages are written during
    // that call.
    testing::internal::CaptureStderr();
    Pad_ApplySettings(&s);
    const std::string err = testing::internal::GetCapturedStderr();
    // Each name that is not taken is named with what is used instead.
    // Each name that is not taken is named, its control bytes escaped, with what is used instead:
    // for a key, the action's default key.
    for (const char* line :
         {"[brenmoriat] [Keys] Circle = NoSuchKey is not a key name; F is used\n",
          "[brenmoriat] [Alternate Keys] Down = No\\x1B[2JKey is not a key name; there is none\n",
          "[brenmoriat] [Joystick] L1 = paddle9\\x07 is not a controller button or axis; the binding "
          "stays\n"})
        EXPECT_NE(err.find(line), std::string::npos) << err;
    EXPECT_EQ(err.find('\x1b'), std::string::npos);

    // Compared with the layer's default map, C moves from Cross to L1 and V from Circle to Square,
    // while Return and X no longer press anything.
    const struct {
        SDL_Scancode key;
        uint16_t buttons;
    } cases[] = {
        {SDL_SCANCODE_W, Pressed({PAD_UP})},
        {SDL_SCANCODE_D, Pressed({PAD_RIGHT})},
        {SDL_SCANCODE_SPACE, Pressed({PAD_CROSS})},
        // Circle's name is unknown, so it takes its default F; Square keeps V alone.
        {SDL_SCANCODE_V, Pressed({PAD_SQUARE})},
        {SDL_SCANCODE_F, Pressed({PAD_CIRCLE})},
        {SDL_SCANCODE_LSHIFT, Pressed({PAD_R1})},
        {SDL_SCANCODE_TAB, Pressed({PAD_SELECT})},
        {SDL_SCANCODE_ESCAPE, Pressed({PAD_START})},
        // The layer's keys of replaced actions are gone; the alternate keys still count.
        {SDL_SCANCODE_C, Pressed({PAD_L1})},
        {SDL_SCANCODE_UP, Pressed({PAD_UP})},
        {SDL_SCANCODE_RETURN, NOTHING},
        {SDL_SCANCODE_X, NOTHING},
        // L3 and R3 have no setting.
        {SDL_SCANCODE_LEFTBRACKET, Pressed({PAD_L3})},
        {SDL_SCANCODE_RIGHTBRACKET, Pressed({PAD_R3})},
    };
    for (const auto& c : cases)
        EXPECT_EQ(PollKey(c.key), c.buttons) << SDL_GetScancodeName(c.key);

    // Alternate keys are kept apart from the main ones. An action without a usable alternate gives
    // 0, both for the rejected name of Down and for Start, which has none by default.
    EXPECT_EQ(Pad_AlternateKey(ACTION_UP), SDL_SCANCODE_UP);
    EXPECT_EQ(Pad_AlternateKey(ACTION_RIGHT), SDL_SCANCODE_RIGHT);
    EXPECT_EQ(Pad_AlternateKey(ACTION_CROSS), SDL_SCANCODE_KP_0);
    EXPECT_EQ(Pad_AlternateKey(ACTION_DOWN), 0);
    EXPECT_EQ(Pad_AlternateKey(ACTION_START), 0);
    EXPECT_EQ(Pad_MouseButton(MOUSE_BIND_ATTACK), MOUSE_X2);
    EXPECT_EQ(Pad_MouseButton(MOUSE_BIND_TELEKINESIS), MOUSE_MIDDLE);
    EXPECT_EQ(Pad_MouseButton(MOUSE_BIND_AIM), MOUSE_NONE);
}

// A controller mapping file that is a FIFO is passed over, not waited on (in a child, in a
// scratch working folder).
TEST(PadMappings, FifoMappingFileIsNotWaitedOn)
{
    TempFolder folder;
    // Opening a FIFO for reading blocks while nobody has it open for writing, so a plain open of
    // this file would hang the start.
    ASSERT_EQ(mkfifo((folder / "gamecontrollerdb.txt").c_str(), 0600), 0);
    const ProcessResult r = RunInChildProcess(
        [&folder] {
            // The child's exit code tells the failures apart: 2 for the folder change, 1 for the
            // pad system, 0 for success. Changing folder in the child leaves the test process
            // where it was.
            if (chdir(folder.path().c_str()) != 0)
                return 2;
            return Cradle_Pad_InitSystem() == 1 ? 0 : 1;
        },
        "", 10);
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
}

TEST(PadBindings, ControllerBindingFromName)
{
    // Names match in any letter case, and a single leading minus is taken for axes only. Null,
    // empty, unknown and badly formed names give back the fallback.
    const struct {
        const char* name;
        int32_t binding;
    } cases[] = {
        {nullptr, 77},
        {"", 77},
        {"none", PAD_BINDING_NONE},
        {"NONE", PAD_BINDING_NONE},
        {"a", SDL_CONTROLLER_BUTTON_A},
        {"Y", SDL_CONTROLLER_BUTTON_Y},
        {"DPDOWN", SDL_CONTROLLER_BUTTON_DPAD_DOWN},
        {"touchpad", 20},
        {"leftx", PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_LEFTX},
        {"LeftTrigger", PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_TRIGGERLEFT},
        {"-righty", PAD_BINDING_AXIS | PAD_BINDING_INVERTED | SDL_CONTROLLER_AXIS_RIGHTY},
        {"-righttrigger", 0xC000 | SDL_CONTROLLER_AXIS_TRIGGERRIGHT},
        {"-a", 77},
        {"--leftx", 77},
        {"-", 77},
        {"bogus", 77},
    };
    // The fallback 77 equals no binding in the table that a valid name gives, so getting it back
    // proves the name was refused.
    for (const auto& c : cases)
        EXPECT_EQ(Cradle_ControllerBindingFromName(c.name, 77), c.binding) << (c.name ? c.name : "(null)");
}

TEST_F(PadTest, ControllerButtonsByDefaultBindings)
{
    VirtualPad pad;
    pad.Plug();
    const struct {
        int button;
        int bit;
    } cases[] = {
        {SDL_CONTROLLER_BUTTON_X, PAD_SQUARE},         {SDL_CONTROLLER_BUTTON_B, PAD_CIRCLE},
        {SDL_CONTROLLER_BUTTON_Y, PAD_TRIANGLE},       {SDL_CONTROLLER_BUTTON_A, PAD_CROSS},
        {SDL_CONTROLLER_BUTTON_LEFTSHOULDER, PAD_L1},  {SDL_CONTROLLER_BUTTON_LEFTSTICK, PAD_L3},
        {SDL_CONTROLLER_BUTTON_RIGHTSHOULDER, PAD_R1}, {SDL_CONTROLLER_BUTTON_RIGHTSTICK, PAD_R3},
        {SDL_CONTROLLER_BUTTON_START, PAD_START},      {SDL_CONTROLLER_BUTTON_BACK, PAD_SELECT},
        {SDL_CONTROLLER_BUTTON_DPAD_LEFT, PAD_LEFT},   {SDL_CONTROLLER_BUTTON_DPAD_RIGHT, PAD_RIGHT},
        {SDL_CONTROLLER_BUTTON_DPAD_UP, PAD_UP},       {SDL_CONTROLLER_BUTTON_DPAD_DOWN, PAD_DOWN},
    };
    for (const auto& c : cases) {
        // Pressed and released around one poll, so a wrong binding cannot hide behind a button
        // left down from the row before.
        pad.Button(c.button, true);
        EXPECT_EQ(Poll().buttons, Pressed({c.bit})) << c.button;
        pad.Button(c.button, false);
    }
    const struct {
        int axis;
        int bit;
    } triggers[] = {{SDL_CONTROLLER_AXIS_TRIGGERLEFT, PAD_L2}, {SDL_CONTROLLER_AXIS_TRIGGERRIGHT, PAD_R2}};
    for (const auto& t : triggers) {
        pad.Axis(t.axis, 32767);
        EXPECT_EQ(Poll().buttons, Pressed({t.bit})) << t.axis;
        // Rest for a trigger is the minimum of the joystick range; 0 would leave it half pulled.
        pad.Axis(t.axis, -32768);
    }
    EXPECT_EQ(Poll().buttons, NOTHING);
    EXPECT_EQ(buffers[0].id, PAD_ID_DIGITAL);
}

// The expected bytes follow 0x80 + value / 256, rounded toward zero: -255 gives 0x80, -256 gives
// 0x7F, -16384 gives 0x40 and 32767 gives 0xFF. The left stick presses a direction only beyond
// 16384, so 16384 gives nothing and 16385 gives Right; positive y is down. The right stick moves
// its bytes but presses nothing by default.
TEST_F(PadTest, SticksGiveBytesAndTheLeftStickWorksAsTheDpad)
{
    VirtualPad pad;
    pad.Plug();
    const struct {
        int leftX, leftY, rightX, rightY;
        uint8_t bytes[4]; // right x, right y, left x, left y
        uint16_t buttons;
    } cases[] = {
        {0, 0, 0, 0, {0x80, 0x80, 0x80, 0x80}, NOTHING},
        {-32768, 32767, -255, 255, {0x80, 0x80, 0x00, 0xFF}, Pressed({PAD_LEFT, PAD_DOWN})},
        {-16384, 16384, 32767, -32768, {0xFF, 0x00, 0x40, 0xC0}, NOTHING},
        {16385, -16385, -256, 256, {0x7F, 0x81, 0xC0, 0x40}, Pressed({PAD_RIGHT, PAD_UP})},
    };
    for (const auto& c : cases) {
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTX, c.leftX);
        pad.Axis(SDL_CONTROLLER_AXIS_LEFTY, c.leftY);
        pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, c.rightX);
        pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, c.rightY);
        const PadBuffer& b = Poll();
        const uint8_t got[4] = {b.rightX, b.rightY, b.leftX, b.leftY};
        for (int i = 0; i < 4; ++i)
            EXPECT_EQ(got[i], c.bytes[i]) << c.leftX << " " << c.leftY << " byte " << i;
        EXPECT_EQ(b.buttons, c.buttons) << c.leftX << " " << c.leftY;
    }
}

TEST_F(PadTest, AxesBoundToButtonsAndInvertedAxes)
{
    VirtualPad pad;
    pad.Plug();
    // SDL finds only controllers that are already open, so a result that is not null also shows
    // that the layer opened the pad when it was plugged in.
    SDL_GameController* controller = SDL_GameControllerFromInstanceID(pad.instance);
    ASSERT_NE(controller, nullptr);
    const int32_t inverted = PAD_BINDING_AXIS | PAD_BINDING_INVERTED | SDL_CONTROLLER_AXIS_RIGHTX;
    // Inversion starts beyond 500 either way: 500 stays 500, but 501 becomes -501. The minimum
    // -32768 becomes 32767, as its exact opposite does not fit in 16 bits.
    const struct {
        int value;
        int32_t read;
    } cases[] = {{400, 400}, {-500, -500}, {500, 500}, {501, -501}, {-501, 501}, {32767, -32767}, {-32768, 32767}};
    for (const auto& c : cases) {
        pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, c.value);
        // The input is read directly here, without a poll, so the new axis value has to be brought
        // in by hand.
        SDL_GameControllerUpdate();
        EXPECT_EQ(Pad_ReadControllerInput(controller, inverted), c.read) << c.value;
    }
    EXPECT_EQ(Pad_ReadControllerInput(controller, PAD_BINDING_NONE), 0);

    // Through the settings: Up on the right stick pushed up, Cross on the right stick pushed right.
    PortSettings s = {};
    s.joystickEnabled = 1;
    // Pushing a stick up gives negative y, and an axis presses its button only above 16384, so the
    // axis is inverted: -16385 reads as 16385 and presses Up, while 32767 reads as -32767 and does
    // not.
    std::snprintf(s.joystickBindings[ACTION_UP], SETTINGS_BINDING_SIZE, "-righty");
    std::snprintf(s.joystickBindings[ACTION_CROSS], SETTINGS_BINDING_SIZE, "rightx");
    std::snprintf(s.joystickBindings[ACTION_CIRCLE], SETTINGS_BINDING_SIZE, "none");
    Pad_ApplySettings(&s);
    const struct {
        int rightX, rightY;
        uint16_t buttons;
    } presses[] = {
        {16384, 0, NOTHING}, {16385, 0, Pressed({PAD_CROSS})}, {0, -16385, Pressed({PAD_UP})},
        {0, 32767, NOTHING}, {0, -32768, Pressed({PAD_UP})},
    };
    for (const auto& p : presses) {
        pad.Axis(SDL_CONTROLLER_AXIS_RIGHTX, p.rightX);
        pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, p.rightY);
        EXPECT_EQ(Poll().buttons, p.buttons) << p.rightX << " " << p.rightY;
    }
    // The last row left the stick fully up, which would keep Up pressed in the checks below.
    pad.Axis(SDL_CONTROLLER_AXIS_RIGHTY, 0);
    // B was Circle's default button; the name none removes that binding instead of keeping it.
    pad.Button(SDL_CONTROLLER_BUTTON_B, true);
    EXPECT_EQ(Poll().buttons, NOTHING);
    pad.Button(SDL_CONTROLLER_BUTTON_DPAD_UP, true); // Up's old button is unbound
    EXPECT_EQ(Poll().buttons, NOTHING);
}

TEST_F(PadTest, SelectAndStartToggleAnalogOncePerPressAndAreSwallowed)
{
    VirtualPad pad;
    pad.Plug();
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    testing::internal::CaptureStdout();
    // With the buttons held for five polls the mode flips on the first one only. Cross is held as
    // well and is swallowed along with Select and Start.
    for (int frame = 0; frame < 5; ++frame) {
        EXPECT_EQ(Poll().buttons, NOTHING) << frame;
        EXPECT_EQ(buffers[0].id, PAD_ID_ANALOG) << frame;
    }
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[Cradle] Port 1 ANALOG: ON\n"), std::string::npos);

    pad.Button(SDL_CONTROLLER_BUTTON_BACK, false);
    // Letting go of Select alone ends the swallowing, so Start and Cross read again, and the port
    // stays analog.
    EXPECT_EQ(Poll().buttons, Pressed({PAD_START, PAD_CROSS}));
    EXPECT_EQ(buffers[0].id, PAD_ID_ANALOG);
    // Start was never released: lifting one of the two buttons is enough to arm the toggle for
    // another flip.
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Poll().buttons, NOTHING);
    EXPECT_EQ(buffers[0].id, PAD_ID_DIGITAL);
    EXPECT_NE(testing::internal::GetCapturedStdout().find("[Cradle] Port 1 ANALOG: OFF\n"), std::string::npos);
}

TEST_F(PadTest, KeyPressMakesTheKeyboardPortDigital)
{
    VirtualPad pad;
    pad.Plug();
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, true);
    pad.Button(SDL_CONTROLLER_BUTTON_START, true);
    // This poll sees Select and Start together and makes the port analog, which the rest of the
    // test depends on.
    Poll();
    pad.Button(SDL_CONTROLLER_BUTTON_BACK, false);
    pad.Button(SDL_CONTROLLER_BUTTON_START, false);
    pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
    ASSERT_EQ(Poll().id, PAD_ID_ANALOG);

    buffers[0].status = 0xFF;
    // Keyboard and controller input are merged into one word, so the held Y still gives Triangle
    // beside Cross, while the key press turns the port digital and marks the data valid.
    EXPECT_EQ(PollKey(SDL_SCANCODE_C), Pressed({PAD_TRIANGLE, PAD_CROSS}));
    EXPECT_EQ(buffers[0].id, PAD_ID_DIGITAL);
    EXPECT_EQ(buffers[0].status, 0);
}

TEST_F(PadTest, WithoutAControllerTheSticksRead7F)
{
    // With no controller the stick bytes read 0x7F, one below the 0x80 that a plugged-in
    // controller gives with its sticks centred.
    const PadBuffer& b = Poll();
    EXPECT_EQ(b.buttons, NOTHING);
    EXPECT_EQ(b.rightX, 0x7F);
    EXPECT_EQ(b.leftY, 0x7F);
    EXPECT_EQ(buffers[1].leftX, 0x7F);
    EXPECT_EQ(buffers[1].id, PAD_ID_NONE);

    // Controllers switched off in the settings read the same, whatever is held.
    VirtualPad pad;
    pad.Plug();
    pad.Button(SDL_CONTROLLER_BUTTON_A, true);
    // The zeroed struct has joystickEnabled at 0, so the held A must not reach the port although
    // the pad stays plugged in.
    PortSettings off = {};
    Pad_ApplySettings(&off);
    EXPECT_EQ(Poll().buttons, NOTHING);
    EXPECT_EQ(buffers[0].leftX, 0x7F);
}

TEST_F(PadTest, SecondControllerGoesToPort2)
{
    VirtualPad first, second;
    // Plug order decides the port: the first pad takes port 1 and the next one port 2.
    first.Plug();
    second.Plug();
    EXPECT_EQ(Pad_GetState(0x10), 6);
    second.Button(SDL_CONTROLLER_BUTTON_A, true);
    first.Button(SDL_CONTROLLER_BUTTON_B, true);
    Cradle_ReadPads();
    EXPECT_EQ(buffers[0].buttons, Pressed({PAD_CIRCLE}));
    EXPECT_EQ(buffers[1].buttons, Pressed({PAD_CROSS}));
    second.Unplug();
    EXPECT_EQ(Pad_GetState(0x10), 0);
    EXPECT_EQ(Poll(1).buttons, NOTHING);
}

// Each plug-in gets a new SDL instance id while its device index stays: the removal must be
// matched by the instance id, or the port keeps a dead controller and never opens the new one.
TEST_F(PadTest, ControllerWorksAfterBeingPluggedInAgain)
{
    VirtualPad pad;
    for (int plug = 0; plug < 3; ++plug) {
        pad.Plug();
        pad.Button(SDL_CONTROLLER_BUTTON_Y, true);
        EXPECT_EQ(Poll().buttons, Pressed({PAD_TRIANGLE})) << "plug " << plug;
        pad.Unplug();
        EXPECT_EQ(Poll().buttons, NOTHING) << "plug " << plug;
    }
}

// The small motor drives the high frequency and the big motor the low one. A strength is the byte
// times 255, raised to 4096 if it is lower but not zero: 17 gives 4335, 16 would give 4080 and so
// becomes 4096, and 0 stays 0. With a count of 1 only the small motor is set, so the 200 in the
// first row is ignored.
TEST_F(PadTest, VibrationStrengths)
{
    VirtualPad pad;
    pad.Plug();
    const struct {
        uint8_t small, big;
        int32_t count;
        Uint16 low, high;
    } cases[] = {
        {10, 200, 1, 0, 4096},     {0, 200, 2, 51000, 0},     {1, 16, 2, 4096, 4096},
        {17, 255, 2, 65025, 4335}, {200, 10, 2, 4096, 51000},
    };
    const uint8_t stop[2] = {0, 0};
    for (const auto& c : cases) {
        // Stopping the motors first gives each row the same starting point, and clearing the log
        // drops whatever the stop recorded, so exactly one call must remain.
        Pad_SetActuator(0, stop, 2);
        pad.rumble.calls.clear();
        const uint8_t motors[2] = {c.small, c.big};
        Pad_SetActuator(0, motors, c.count);
        ASSERT_EQ(pad.rumble.calls.size(), 1u) << int(c.small) << " " << int(c.big);
        EXPECT_EQ(pad.rumble.calls[0], std::make_pair(c.low, c.high)) << int(c.small) << " " << int(c.big);
    }
    pad.rumble.calls.clear();
    const uint8_t motors[2] = {100, 100};
    // A count of 0 carries no motor values, so nothing may be sent to the device.
    Pad_SetActuator(0, motors, 0);
    Pad_SetActuator(0x10, motors, 2); // port 2 has no controller
    EXPECT_TRUE(pad.rumble.calls.empty());
}

TEST_F(PadTest, BackspaceOpensTheDebugMenuOncePerPress)
{
    // The argument arrays are static, so the pointers handed over stay valid after the test
    // returns.
    static char program[] = "brenmoriat";
    static char* argv[] = {program, nullptr};
    Port_SetArguments(1, argv);
    g_PortSettings.debugMenu = 1;
    Keys()[SDL_SCANCODE_BACKSPACE] = 1;
    int opened = 0;
    // Adding up the results over ten frames with the key held counts how often the menu would
    // open; a press counts once.
    for (int frame = 0; frame < 10; ++frame)
        opened += Port_DebugMenuKey();
    EXPECT_EQ(opened, 1);
    Keys()[SDL_SCANCODE_BACKSPACE] = 0;
    // A call with the key up is what arms the next press, so the function has to run in frames
    // without the key too.
    EXPECT_EQ(Port_DebugMenuKey(), 0);
    Keys()[SDL_SCANCODE_BACKSPACE] = 1;
    EXPECT_EQ(Port_DebugMenuKey(), 1);
    Keys()[SDL_SCANCODE_BACKSPACE] = 0;
    Port_DebugMenuKey();

    g_PortSettings.debugMenu = 0;
    // With the setting off and no option given the press is refused. The key stays down, and the
    // last check still gets 1 from it once the option is there, so a refused press is not used up.
    Keys()[SDL_SCANCODE_BACKSPACE] = 1;
    EXPECT_EQ(Port_DebugMenuKey(), 0);
    static char option[] = "-debugmenu";
    static char* withOption[] = {program, option, nullptr};
    Port_SetArguments(2, withOption);
    EXPECT_EQ(Port_DebugMenuKey(), 1);
}

// Two mouse counts make one unit. The sum of remainder and count is halved toward zero and the odd
// count is carried with its sign: 5 gives 2 and leaves 1, then -4 makes -3, which gives -1 and
// leaves -1.
TEST(Aim, MouseCountsTurnHalfAUnitAndKeepTheRest)
{
    const struct {
        std::vector<int32_t> counts;
        std::vector<int32_t> units;
    } cases[] = {
        {{1, 1, 1, 1}, {0, 1, 0, 1}}, {{-1, -1}, {0, -1}}, {{3, 0}, {1, 0}}, {{1, -1}, {0, 0}},
        {{-3, 1}, {-1, 0}},           {{5, -4}, {2, -1}},
    };
    for (const auto& c : cases) {
        // The caller owns the remainder, and it starts at 0 for each row so that rows do not
        // affect one another.
        int32_t remainder = 0;
        for (size_t i = 0; i < c.counts.size(); ++i)
            EXPECT_EQ(Aim_TakeUnits(&remainder, c.counts[i]), c.units[i]) << "step " << i;
    }
}

TEST(Aim, MenusAndPauseAreTracked)
{
    // Of these rows only state 1 with mode 0 or 7 counts as play. States 2 and 9, and modes 4 and
    // 6 within state 1, count as a menu or pause.
    const struct {
        int32_t gameState, gameMode;
        int menu;
    } cases[] = {{1, 0, 0}, {9, 0, 1}, {2, 0, 1}, {1, 4, 1}, {1, 6, 1}, {1, 7, 0}};
    for (const auto& c : cases) {
        Aim_UpdateMenuState(c.gameState, c.gameMode);
        EXPECT_EQ(Aim_IsMenuOrPaused(), c.menu) << c.gameState << " " << c.gameMode;
    }
}

// Relative mouse mode comes with the first aiming frame and goes two frames after the last.
TEST(Aim, RelativeMouseModeFollowsAiming)
{
    int32_t pitch = 100, yaw = 200;
    Aim_ApplyMouse(&pitch, &yaw); // no window has the keyboard focus
    EXPECT_FALSE(SDL_GetRelativeMouseMode());

    ASSERT_EQ(SDL_InitSubSystem(SDL_INIT_VIDEO), 0) << SDL_GetError();
    SDL_Window* window = SDL_CreateWindow("aim", 0, 0, 320, 240, SDL_WINDOW_SHOWN);
    ASSERT_NE(window, nullptr) << SDL_GetError();
    SDL_RaiseWindow(window);
    // Focus arrives through window system events, so they are pumped for up to 100 rounds of 10
    // ms. If it never comes the test is skipped, since the mode depends on focus.
    for (int i = 0; i < 100 && !SDL_GetKeyboardFocus(); ++i) {
        SDL_PumpEvents();
        SDL_Delay(10);
    }
    if (!SDL_GetKeyboardFocus()) {
        SDL_DestroyWindow(window);
        GTEST_SKIP() << "the window never had the keyboard focus";
    }
    Aim_ApplyMouse(&pitch, &yaw);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    // Switching the mode on must not turn the aim: the angles keep their values.
    EXPECT_EQ(pitch, 100);
    EXPECT_EQ(yaw, 200);
    // An update after an aiming frame does not end the mode by itself, and aiming again starts the
    // count afresh. After the last aiming frame the first update leaves the mode on and the second
    // one turns it off.
    Aim_UpdateMenuState(1, 0);
    Aim_ApplyMouse(&pitch, &yaw);
    Aim_UpdateMenuState(1, 0);
    EXPECT_TRUE(SDL_GetRelativeMouseMode());
    Aim_UpdateMenuState(1, 0);
    EXPECT_FALSE(SDL_GetRelativeMouseMode());
    SDL_DestroyWindow(window);
    SDL_QuitSubSystem(SDL_INIT_VIDEO);
}

TEST_F(PadTest, KeyboardMouseWordTakesAlternateKeysMenuEnterAndMouseButtons)
{
    PortSettings settings;
    Settings_SetDefaults(&settings, nullptr);
    // Clearing the default alternates leaves only the three bound below, so a cleared bit can be
    // traced to one key.
    for (auto& key : settings.alternateKeys)
        key[0] = '\0';
    std::strcpy(settings.alternateKeys[ACTION_UP], "W");
    std::strcpy(settings.alternateKeys[ACTION_START], "P");
    std::strcpy(settings.alternateKeys[ACTION_SQUARE], "Q");
    settings.mouseAttack = MOUSE_LEFT;
    settings.mouseTelekinesis = MOUSE_X2;
    settings.mouseAim = MOUSE_RIGHT;
    Pad_ApplySettings(&settings);
    // SDL_BUTTON turns a button number into its mask bit, the form in which the mouse state is
    // passed.
    const uint32_t left = SDL_BUTTON(SDL_BUTTON_LEFT), right = SDL_BUTTON(SDL_BUTTON_RIGHT),
                   x2 = SDL_BUTTON(SDL_BUTTON_X2);
    // Up is bit 4, Start bit 3 and Square bit 15, so W, P and Q together give 0xFFFF - 0x10 - 0x8
    // - 0x8000 = 0x7FE7. Attack clears Square's bit, telekinesis bit 12, and aiming clears bits 8
    // and 9 together. Return and keypad Enter press Cross only in a menu. The focus value gates
    // the mouse buttons, not the keys, as the keypad row shows.
    const struct {
        std::vector<int> keys;
        uint32_t mouse;
        int focus, menu;
        uint16_t word;
    } cases[] = {
        {{}, 0, 1, 0, 0xFFFF},
        {{SDL_SCANCODE_W}, 0, 1, 0, 0xFFEF},
        {{SDL_SCANCODE_W, SDL_SCANCODE_P, SDL_SCANCODE_Q}, 0, 1, 0, 0x7FE7},
        {{SDL_SCANCODE_UNKNOWN}, 0, 1, 0, 0xFFFF}, // unbound entries hold 0, never a key
        {{SDL_SCANCODE_RETURN}, 0, 1, 0, 0xFFFF},
        {{SDL_SCANCODE_RETURN}, 0, 1, 1, 0xBFFF},
        {{SDL_SCANCODE_KP_ENTER}, 0, 0, 1, 0xBFFF},
        {{}, left, 1, 0, 0x7FFF},
        {{}, x2, 1, 0, 0xEFFF},
        {{}, right, 1, 0, 0xFCFF},
        {{}, left | right | x2, 0, 0, 0xFFFF}, // without the mouse focus buttons do nothing
    };
    for (const auto& c : cases) {
        // The function reads the array it is given, so a fresh one per row replaces SDL's own and
        // no key carries over.
        std::array<Uint8, SDL_NUM_SCANCODES> keys{};
        for (int k : c.keys)
            keys[k] = 1;
        EXPECT_EQ(Pad_KeyboardMouseWord(keys.data(), SDL_NUM_SCANCODES, c.mouse, c.focus, c.menu), c.word)
            << "keys " << c.keys.size() << " mouse " << c.mouse << " focus " << c.focus << " menu " << c.menu;
    }
}

} // namespace
