/*
 * Fills the engine's two pad buffers from SDL controllers, the keyboard and the mouse, and turns
 * mouse motion into aiming. Nearly everything shares s_pads: settings and controller events write
 * it, and Pad_PollPorts reads it to build each port's word. Words are active low, so sources are
 * merged with a bitwise AND. Cradle_Pad_InitSystem has to run before the buffers are registered,
 * because it resets the ports, and Pad_StartReading has to be called before a poll does anything.
 * Mouse aiming runs beside this, with Aim_ApplyMouse arming a countdown that Aim_UpdateMenuState
 * runs down.
 */
#include "platform/cradle/pads.h"

#include "platform/command_line.h"
#include "platform/cradle/cradle_log.h"
#include "common/regular_file.h"
#include "common/settings.h"

#include <array>
#include <cstdio>
#include <strings.h>
#include <unistd.h>

namespace {

constexpr int ACTION_COUNT = SETTINGS_ACTION_COUNT;
// Active low: a set bit is a released button, so pressing clears a bit.
constexpr uint16_t NO_BUTTONS = 0xFFFF;
constexpr int32_t PRESS_THRESHOLD = 16384; // a binding's value above this counts as pressed
constexpr int32_t INVERT_DEAD_ZONE = 500;  // an inverted axis is negated only beyond this
// Lies above PRESS_THRESHOLD, so buttons and axes pass through one test in Pad_ReadController.
constexpr int32_t BUTTON_DOWN_VALUE = 32767;
// One step below the 0x80 that StickByte gives for a resting axis.
constexpr uint8_t NO_CONTROLLER_STICK = 0x7F;
constexpr uint8_t STICK_CENTRE = 0x80;
// SDL stops the motors after this time, so a longer vibration needs Pad_SetActuator called again.
constexpr uint32_t RUMBLE_MS = 200;
constexpr int32_t AIM_COUNTDOWN_FRAMES = 2; // relative mouse mode lasts this long after the last aim
constexpr int KEYBOARD_PORT_MASK = 1;       // keyboard and mouse feed port 1 only
constexpr const char* MAPPING_FILE = "gamecontrollerdb.txt";
constexpr int32_t GAME_STATE_PLAY = 1;
constexpr int32_t GAME_MODE_MENU = 4;
constexpr int32_t GAME_MODE_PAUSE = 6;
constexpr int32_t PAD_STATE_CONNECTED = 6;

// Bit numbers, not masks, in PadSlot order; Bit() makes the mask. Reordering the enum means
// reordering this table, the default key map and the default bindings as well.
constexpr std::array<uint8_t, PAD_KEY_MAP_SIZE> SLOT_BITS = {
    PAD_SQUARE, PAD_CIRCLE, PAD_TRIANGLE, PAD_CROSS,  PAD_L1,   PAD_L2,    PAD_L3, PAD_R1,
    PAD_R2,     PAD_R3,     PAD_START,    PAD_SELECT, PAD_LEFT, PAD_RIGHT, PAD_UP, PAD_DOWN,
};

// The slot of each settings action (SettingsAction order).
constexpr std::array<PadSlot, ACTION_COUNT> ACTION_SLOTS = {
    PAD_SLOT_UP,       PAD_SLOT_DOWN, PAD_SLOT_LEFT, PAD_SLOT_RIGHT, PAD_SLOT_CROSS, PAD_SLOT_CIRCLE, PAD_SLOT_SQUARE,
    PAD_SLOT_TRIANGLE, PAD_SLOT_L1,   PAD_SLOT_L2,   PAD_SLOT_R1,    PAD_SLOT_R2,    PAD_SLOT_SELECT, PAD_SLOT_START,
};

// Indexed by PadSlot: entry 10, PAD_SLOT_START, is Return.
constexpr std::array<SDL_Scancode, PAD_KEY_MAP_SIZE> DEFAULT_KEY_MAP = {
    SDL_SCANCODE_X,      SDL_SCANCODE_V,           SDL_SCANCODE_Z,      SDL_SCANCODE_C,     SDL_SCANCODE_LSHIFT,
    SDL_SCANCODE_LCTRL,  SDL_SCANCODE_LEFTBRACKET, SDL_SCANCODE_RSHIFT, SDL_SCANCODE_RCTRL, SDL_SCANCODE_RIGHTBRACKET,
    SDL_SCANCODE_RETURN, SDL_SCANCODE_SPACE,       SDL_SCANCODE_LEFT,   SDL_SCANCODE_RIGHT, SDL_SCANCODE_UP,
    SDL_SCANCODE_DOWN,
};

// Indexed by PadSlot. L2 and R2 are trigger axes, so they count as pressed only past half travel;
// the last four entries are read as stick positions and have no button bit.
constexpr std::array<int32_t, PAD_BINDING_COUNT> DEFAULT_BINDINGS = {
    SDL_CONTROLLER_BUTTON_X,
    SDL_CONTROLLER_BUTTON_B,
    SDL_CONTROLLER_BUTTON_Y,
    SDL_CONTROLLER_BUTTON_A,
    SDL_CONTROLLER_BUTTON_LEFTSHOULDER,
    PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_TRIGGERLEFT,
    SDL_CONTROLLER_BUTTON_LEFTSTICK,
    SDL_CONTROLLER_BUTTON_RIGHTSHOULDER,
    PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_TRIGGERRIGHT,
    SDL_CONTROLLER_BUTTON_RIGHTSTICK,
    SDL_CONTROLLER_BUTTON_START,
    SDL_CONTROLLER_BUTTON_BACK,
    SDL_CONTROLLER_BUTTON_DPAD_LEFT,
    SDL_CONTROLLER_BUTTON_DPAD_RIGHT,
    SDL_CONTROLLER_BUTTON_DPAD_UP,
    SDL_CONTROLLER_BUTTON_DPAD_DOWN,
    PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_LEFTX,
    PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_LEFTY,
    PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_RIGHTX,
    PAD_BINDING_AXIS | SDL_CONTROLLER_AXIS_RIGHTY,
};

// One console port. Controller and buffer arrive independently, so either may be null while the
// other is set.
struct PadPort {
    int32_t device;                 // SDL device index, -1 none; kept when the controller goes
    SDL_GameController* controller; // null when none is open
    SDL_JoystickID instanceId;      // of the open controller: SDL's removal events carry it
    PadBuffer* buffer;              // the engine's, null until registered
    uint8_t analogLatch;            // set while Select+Start is held, so one press toggles once
};
constexpr PadPort NO_PORT = {-1, nullptr, -1, nullptr, 0};

// The initialisers are the start-up state, which Pad_CloseSystem restores by assigning a fresh
// PadState.
struct PadState {
    std::array<PadPort, PAD_PORT_COUNT> ports = {NO_PORT, NO_PORT};
    std::array<SDL_Scancode, PAD_KEY_MAP_SIZE> keyMap = DEFAULT_KEY_MAP;
    std::array<int32_t, ACTION_COUNT> alternateKeys = {}; // SDL scancodes, 0 none
    // Indexed by PadMouseBinding; 0 means no button.
    std::array<int32_t, MOUSE_BIND_COUNT> mouseButtons = {};
    std::array<int32_t, PAD_BINDING_COUNT> bindings = DEFAULT_BINDINGS;
    int32_t controllersEnabled = 1;
    const Uint8* keyboard = nullptr; // SDL's key state array, null until the pads start
    int32_t initialised = 0;
    int32_t reading = 0;
    int32_t menuOrPaused = 0;
    int32_t aimCountdown = 0; // frames of relative mouse mode left
    // Both remainders are in quarters of an aim unit, carried from call to call by Aim_TakeUnits.
    int32_t aimRemainderX = 0;
    int32_t aimRemainderY = 0;
    // The debug key's state at the last check, so that a held key counts once.
    int32_t debugKeyLatch = 0;
    int32_t rightAlt = 0;                            // held: the ports are not read
    SDL_Scancode heldBackKey = SDL_SCANCODE_UNKNOWN; // a hot key's, read as up until released
};
PadState s_pads;

// Only bit 4 selects the port: 0x00 gives 0, 0x10 gives 1. Whatever the caller passes, the result
// is a valid index into ports.
int PortIndex(int32_t port)
{
    return (port & 0x10) ? 1 : 0;
}

uint16_t Bit(int button)
{
    return static_cast<uint16_t>(1u << button);
}

// An open handle is not enough: a controller can be unplugged before its removal event has closed
// it here.
bool Pad_IsConnected(const PadPort& port)
{
    return port.controller && SDL_GameControllerGetAttached(port.controller);
}

// Truncating, then wrapped into a byte: -32768 gives 0x00, 0 gives 0x80, 32767 gives 0xFF.
uint8_t StickByte(int32_t value)
{
    return static_cast<uint8_t>(value / 256 + 128);
}

// Overwrites the buttons and sticks but leaves id and status alone. The buffer must not be null,
// and keyboard input must be merged afterwards or it would be lost.
void Pad_ReadController(SDL_GameController* controller, PadBuffer* buffer)
{
    // Writing an idle pad, rather than returning at once, releases whatever was held when the
    // controller went or was disabled.
    if (!s_pads.controllersEnabled || !controller) {
        buffer->buttons = NO_BUTTONS;
        buffer->rightX = buffer->rightY = buffer->leftX = buffer->leftY = NO_CONTROLLER_STICK;
        return;
    }
    std::array<int32_t, PAD_BINDING_COUNT> values;
    for (int i = 0; i < PAD_BINDING_COUNT; ++i)
        values[i] = Pad_ReadControllerInput(controller, s_pads.bindings[i]);
    uint16_t buttons = NO_BUTTONS;
    // Stops at the 16 button slots: the stick slots that follow have no entry in SLOT_BITS.
    for (int i = 0; i < PAD_KEY_MAP_SIZE; ++i)
        if (values[i] > PRESS_THRESHOLD)
            buttons &= ~Bit(SLOT_BITS[i]);
    // The left stick works as the d-pad as well.
    const int32_t leftX = values[PAD_SLOT_LEFT_X], leftY = values[PAD_SLOT_LEFT_Y];
    // For example, a leftX of -20000 clears the Left bit here and is also stored below as the
    // stick byte 50 (-78 + 128).
    if (leftX < -PRESS_THRESHOLD)
        buttons &= ~Bit(PAD_LEFT);
    if (leftX > PRESS_THRESHOLD)
        buttons &= ~Bit(PAD_RIGHT);
    if (leftY < -PRESS_THRESHOLD)
        buttons &= ~Bit(PAD_UP);
    if (leftY > PRESS_THRESHOLD)
        buttons &= ~Bit(PAD_DOWN);
    buffer->buttons = buttons;
    buffer->rightX = StickByte(values[PAD_SLOT_RIGHT_X]);
    buffer->rightY = StickByte(values[PAD_SLOT_RIGHT_Y]);
    buffer->leftX = StickByte(leftX);
    buffer->leftY = StickByte(leftY);
}

// Select+Start together stand for the console pad's analog button: the engine never sees the
// pair, and each press switches the port between digital and analog.
void ToggleAnalog(int portIndex, PadPort& port)
{
    PadBuffer* buffer = port.buffer;
    const uint16_t pair = Bit(PAD_SELECT) | Bit(PAD_START);
    // With active-low bits, either bit set means that button is up, so the pair is not held and
    // the next press may toggle again.
    if (buffer->buttons & pair) {
        port.analogLatch = 0;
        return;
    }
    // The whole word is blanked, so other buttons held with the pair are hidden too.
    buffer->buttons = NO_BUTTONS;
    if (!port.analogLatch) {
        // Only a digital pad turns analog; every other id, PAD_ID_NONE included, becomes digital.
        const bool on = buffer->id == PAD_ID_DIGITAL;
        buffer->id = on ? PAD_ID_ANALOG : PAD_ID_DIGITAL;
        Log_Info("[Cradle] Port %d ANALOG: %s\n", portIndex + 1, on ? "ON" : "OFF");
    }
    port.analogLatch = 1;
}

// Builds the word of the main key map; the alternate keys and the mouse come from
// Pad_ReadKeyboardMouse.
uint16_t ReadKeyboardWord()
{
    if (!s_pads.keyboard)
        return NO_BUTTONS;
    // SDL updates the key state array only when events are pumped, so this must come before the
    // array is read.
    SDL_PumpEvents();
    // Ends the hold once the key is seen up, so its next press counts as usual.
    if (!s_pads.keyboard[s_pads.heldBackKey])
        s_pads.heldBackKey = SDL_SCANCODE_UNKNOWN;
    // Alt+Return switches the display mode, so Start must not come with it.
    const bool alt = (SDL_GetModState() & KMOD_ALT) != 0;
    uint16_t word = NO_BUTTONS;
    for (int i = 0; i < PAD_KEY_MAP_SIZE; ++i)
        if (s_pads.keyboard[s_pads.keyMap[i]] && s_pads.keyMap[i] != s_pads.heldBackKey &&
            !(i == PAD_SLOT_START && alt))
            word &= ~Bit(SLOT_BITS[i]);
    return word;
}

// 0 off, 1-16 a gentle 4096 (the console's small values still shake), else the byte scaled up.
Uint16 RumbleStrength(uint8_t value)
{
    // The scaled range joins on just above the gentle one: 17 gives 4335, and 255 gives 65025,
    // which still fits 16 bits.
    return value == 0 ? 0 : value <= 16 ? 4096 : static_cast<Uint16>(value * 255);
}

// Reads at most two bytes of motors, however large count is. The first drives the high-frequency
// motor and the second the low-frequency one, while SDL takes them in the opposite order.
void Pad_Rumble(int portIndex, const uint8_t* motors, int32_t count)
{
    SDL_GameController* controller = s_pads.ports[portIndex].controller;
    // Tested before motors is read, so a count of zero never touches the pointer.
    if (count <= 0 || !controller)
        return;
    const Uint16 high = RumbleStrength(motors[0]);
    const Uint16 low = count >= 2 ? RumbleStrength(motors[1]) : 0;
    SDL_GameControllerRumble(controller, low, high, RUMBLE_MS);
}

} // namespace

void Pad_InitBuffers(PadBuffer* buffer1, PadBuffer* buffer2)
{
    Pad_InitBuffer(0, buffer1);
    Pad_InitBuffer(1, buffer2);
}

void Pad_InitBuffer(int32_t portIndex, PadBuffer* buffer)
{
    if (portIndex < 0 || portIndex >= PAD_PORT_COUNT)
        return;
    PadPort& port = s_pads.ports[portIndex];
    port.buffer = buffer;
    port.device = -1;
    // A null buffer unregisters the port, and Pad_PollPorts then skips it.
    if (!buffer)
        return;
    // An id that is already digital or analog is kept, so registering the same buffer again does
    // not lose its mode. Otherwise port 1 starts as a digital pad, since the keyboard can feed it,
    // and port 2 as absent.
    if (buffer->id != PAD_ID_DIGITAL && buffer->id != PAD_ID_ANALOG)
        buffer->id = portIndex == 0 ? PAD_ID_DIGITAL : PAD_ID_NONE;
    buffer->buttons = NO_BUTTONS;
    buffer->rightX = buffer->rightY = buffer->leftX = buffer->leftY = STICK_CENTRE;
}

void Pad_StartReading()
{
    s_pads.reading = 1;
}

// The buffers are not cleared: they keep what the last poll wrote, so a button held at that moment
// stays pressed in them.
void Pad_StopReading()
{
    s_pads.reading = 0;
}

// The first port reports connected even with no controller, because the keyboard feeds it; the
// second needs an attached one.
int32_t Pad_GetState(int32_t port)
{
    const int index = PortIndex(port);
    return index == 0 || Pad_IsConnected(s_pads.ports[index]) ? PAD_STATE_CONNECTED : 0;
}

// Gives one fixed answer, whatever is asked about whichever port.
int32_t Pad_GetInfo(int32_t, int32_t, int32_t)
{
    return 7;
}

void Pad_SetActuator(int32_t port, const uint8_t* motors, int32_t count)
{
    Pad_Rumble(PortIndex(port), motors, count);
}

int Cradle_Pad_InitSystem()
{
    // A repeated call must stop here: going on would drop the registered buffers and the open
    // controllers.
    if (s_pads.initialised)
        return 1;
    s_pads.ports = {NO_PORT, NO_PORT};
    // SDL owns this array and keeps it valid while the program runs, so the pointer is fetched
    // once and never freed.
    s_pads.keyboard = SDL_GetKeyboardState(nullptr);
    // On failure initialised stays 0, so a later call tries again.
    if (SDL_InitSubSystem(SDL_INIT_GAMECONTROLLER | SDL_INIT_HAPTIC) != 0) {
        Log_Error("[Cradle] [%s] - Failed to initialise SDL GameController subsystem!\n", "Cradle_Pad_InitSystem");
        return 0;
    }
    if (RegularFile_IsReadable(MAPPING_FILE))
        SDL_GameControllerAddMappingsFromFile(MAPPING_FILE);
    s_pads.initialised = 1;
    return 1;
}

// Handles are closed before the state is replaced, as the assignment forgets them. It also drops
// the buffers, the applied settings and the reading flag, so all of these must be set again after
// a restart.
void Pad_CloseSystem()
{
    for (PadPort& port : s_pads.ports) {
        if (port.controller)
            SDL_GameControllerClose(port.controller);
    }
    s_pads = PadState{};
}

// Touches only the key map and the controller bindings; alternate keys and mouse buttons keep
// their values.
void Pad_SetDefaultMaps()
{
    s_pads.keyMap = DEFAULT_KEY_MAP;
    s_pads.bindings = DEFAULT_BINDINGS;
}

// Slots without a settings action, such as L3, R3 and the sticks, keep their current key or
// binding.
void Pad_ApplySettings(const PortSettings* settings)
{
    for (int action = 0; action < ACTION_COUNT; ++action) {
        const PadSlot slot = ACTION_SLOTS[action];
        const char* name = SETTINGS_ACTION_NAMES[action];
        // The names come from a file anyone may edit: their control bytes are escaped when said.
        char shown[4 * SETTINGS_BINDING_SIZE];
        const SDL_Scancode key = SDL_GetScancodeFromName(settings->keys[action]);
        // An empty name takes neither branch and leaves the current key in place.
        if (key != SDL_SCANCODE_UNKNOWN) {
            s_pads.keyMap[slot] = key;
        } else if (settings->keys[action][0]) {
            // An unknown name stands for the action's default key, as an empty file would give.
            const SDL_Scancode fallback = SDL_GetScancodeFromName(Settings_DefaultKeyName(action));
            if (fallback != SDL_SCANCODE_UNKNOWN)
                s_pads.keyMap[slot] = fallback;
            std::fprintf(stderr, "[brenmoriat] [Keys] %s = %s is not a key name; %s is used\n", name,
                         Settings_Printable(settings->keys[action], shown, sizeof(shown)),
                         SDL_GetScancodeName(s_pads.keyMap[slot]));
        }
        const char* alternate = settings->alternateKeys[action];
        // Unlike the main key, an empty or unknown alternate name clears the old one to 0.
        s_pads.alternateKeys[action] = alternate[0] ? SDL_GetScancodeFromName(alternate) : 0;
        if (alternate[0] && !s_pads.alternateKeys[action])
            std::fprintf(stderr, "[brenmoriat] [Alternate Keys] %s = %s is not a key name; there is none\n", name,
                         Settings_Printable(alternate, shown, sizeof(shown)));
        const char* binding = settings->joystickBindings[action];
        // PAD_BINDING_UNKNOWN as the fallback tells an unknown name from "NONE", which is valid
        // and gives -1.
        if (binding[0] && Cradle_ControllerBindingFromName(binding, PAD_BINDING_UNKNOWN) == PAD_BINDING_UNKNOWN)
            std::fprintf(stderr,
                         "[brenmoriat] [Joystick] %s = %s is not a controller button or axis; the binding stays\n",
                         name, Settings_Printable(binding, shown, sizeof(shown)));
        // With the current binding as the fallback, an empty or unknown name changes nothing.
        s_pads.bindings[slot] = Cradle_ControllerBindingFromName(binding, s_pads.bindings[slot]);
    }
    // The order must match PadMouseBinding, which indexes this array.
    s_pads.mouseButtons = {settings->mouseAttack, settings->mouseTelekinesis, settings->mouseAim};
    s_pads.controllersEnabled = settings->joystickEnabled;
}

// Names are compared without regard to case, buttons before axes. As an example, "-lefty" matches
// no button, then the axis with SDL number 1, and gives 0x4000 | 0x8000 | 1 = 0xC001.
int32_t Cradle_ControllerBindingFromName(const char* name, int32_t fallback)
{
    if (!name || !name[0])
        return fallback;
    if (strcasecmp(name, "NONE") == 0)
        return PAD_BINDING_NONE;
    for (int button = 0; button < PAD_CONTROLLER_BUTTONS; ++button) {
        const char* sdlName = SDL_GameControllerGetStringForButton(static_cast<SDL_GameControllerButton>(button));
        if (sdlName && strcasecmp(name, sdlName) == 0)
            return button;
    }
    const bool inverted = name[0] == '-';
    for (int axis = 0; axis < PAD_CONTROLLER_AXES; ++axis) {
        const char* sdlName = SDL_GameControllerGetStringForAxis(static_cast<SDL_GameControllerAxis>(axis));
        if (sdlName && strcasecmp(name + (inverted ? 1 : 0), sdlName) == 0)
            return PAD_BINDING_AXIS | (inverted ? PAD_BINDING_INVERTED : 0) | axis;
    }
    return fallback;
}

int32_t Pad_ReadControllerInput(SDL_GameController* controller, int32_t binding)
{
    // Must come first: PAD_BINDING_NONE is -1, whose bits are all set, so it would pass the axis
    // test below.
    if (binding < 0)
        return 0;
    if (!(binding & PAD_BINDING_AXIS))
        return SDL_GameControllerGetButton(controller, static_cast<SDL_GameControllerButton>(binding))
                   ? BUTTON_DOWN_VALUE
                   : 0;
    // The low byte holds the axis number: 0xC001 gives 1.
    const int axis = binding & 0xFF;
    if (axis >= PAD_CONTROLLER_AXES)
        return 0;
    const int32_t value = SDL_GameControllerGetAxis(controller, static_cast<SDL_GameControllerAxis>(axis));
    // Within the dead zone an inverted axis keeps its sign: 400 stays 400, while 600 becomes -600.
    if (!(binding & PAD_BINDING_INVERTED) || (value >= -INVERT_DEAD_ZONE && value <= INVERT_DEAD_ZONE))
        return value;
    // -(-32768) would read as full deflection the other way once made a stick byte.
    return value == -32768 ? 32767 : -value;
}

void Pad_PollPorts()
{
    // The buffers are left as they are, so the engine goes on seeing the last polled state.
    if (s_pads.rightAlt || !s_pads.reading)
        return;
    const uint16_t keyboardWord = ReadKeyboardWord() & Pad_ReadKeyboardMouse();
    for (int i = 0; i < PAD_PORT_COUNT; ++i) {
        PadPort& port = s_pads.ports[i];
        PadBuffer* buffer = port.buffer;
        if (!buffer)
            continue;
        // The order matters: the controller overwrites the word, the analog toggle then sees
        // controller buttons alone, and the keyboard is merged last. Select+Start on the keyboard
        // therefore does not toggle the mode.
        Pad_ReadController(port.controller, buffer);
        ToggleAnalog(i, port);
        // An idle keyboard must leave the port alone, or an analog controller would be turned
        // digital on every poll.
        if (!(KEYBOARD_PORT_MASK & (1 << i)) || keyboardWord == NO_BUTTONS)
            continue;
        // Keyboard input always reads as a digital pad.
        buffer->status = 0;
        if (buffer->id != PAD_ID_DIGITAL && buffer->id != PAD_ID_ANALOG)
            Log_Info("[Cradle] Port %d ANALOG: OFF\n", i + 1);
        buffer->id = PAD_ID_DIGITAL;
        // A button is down if either source holds it: 0xBFFF (Cross) and 0xFFEF (Up) give 0xBFEF,
        // both pressed.
        buffer->buttons &= keyboardWord;
    }
}

void Pad_OnControllerAdded(int32_t device)
{
    // Quit and init come as a pair, so that SDL's reference count for the subsystem ends where it
    // began.
    SDL_QuitSubSystem(SDL_INIT_HAPTIC);
    SDL_InitSubSystem(SDL_INIT_HAPTIC);
    Pad_LogDevices();
    // Takes the first port that is unassigned or remembers this device index. Starting from empty
    // ports, device 0 gets port 1 and device 1 gets port 2.
    for (PadPort& port : s_pads.ports) {
        if (port.device != -1 && port.device != device)
            continue;
        // The matching port is already in use, as when a device is announced twice, so nothing
        // more is opened.
        if (port.controller)
            return;
        port.controller = SDL_GameControllerOpen(device);
        port.analogLatch = 0;
        // Leaves before the device is recorded, so a failed open does not claim a free port.
        if (!port.controller)
            return;
        // Kept because removal events name the instance, not the device index used to open it.
        port.instanceId = SDL_JoystickInstanceID(SDL_GameControllerGetJoystick(port.controller));
        if (port.device == -1)
            port.device = device;
        return;
    }
}

void Pad_OnControllerRemoved(int32_t instanceId)
{
    Pad_LogDevices();
    for (PadPort& port : s_pads.ports) {
        if (!port.controller || port.instanceId != instanceId)
            continue;
        SDL_GameControllerClose(port.controller);
        // The device index stays, so the same index returns to this port. With no controller, the
        // next poll writes an idle pad.
        port.controller = nullptr;
        port.instanceId = -1;
    }
}

void Pad_LogDevices()
{
    int controllers = 0;
    for (int i = 0; i < SDL_NumJoysticks(); ++i) {
        // Plain joysticks are skipped, so the indices listed may have gaps.
        if (!SDL_IsGameController(i))
            continue;
        if (controllers++ == 0)
            Log_Info("[Cradle] SDL GameController list:\n");
        // SDL may return null for a name, which must not reach %s.
        const char* name = SDL_GameControllerNameForIndex(i);
        Log_Info("[Cradle]   %d '%s'\n", i, name ? name : "");
    }
    if (controllers == 0)
        Log_Warning("[Cradle] No SDL GameControllers found!\n");
    const int haptics = SDL_NumHaptics();
    // SDL reports an error as a negative count, which is treated as no devices.
    if (haptics <= 0) {
        Log_Warning("[Cradle] No SDL haptics found!\n");
        return;
    }
    Log_Info("[Cradle] SDL haptic list:\n");
    for (int i = 0; i < haptics; ++i) {
        const char* name = SDL_HapticName(i);
        Log_Info("[Cradle]   %d '%s'\n", i, name ? name : "");
    }
}

// An action out of range gives 0, the same as no key.
int32_t Pad_AlternateKey(int32_t action)
{
    return action >= 0 && action < ACTION_COUNT ? s_pads.alternateKeys[action] : 0;
}

int32_t Pad_MouseButton(int32_t binding)
{
    return binding >= 0 && binding < MOUSE_BIND_COUNT ? s_pads.mouseButtons[binding] : 0;
}

void Pad_SetRightAltDown(int down)
{
    s_pads.rightAlt = down;
}

// Holds one key at a time: a second call replaces the first. ReadKeyboardWord lets it go.
void Pad_HoldBackKey(SDL_Scancode key)
{
    s_pads.heldBackKey = key;
}

int Pad_IsRightAltDown()
{
    return s_pads.rightAlt;
}

int Aim_IsMenuOrPaused()
{
    return s_pads.menuOrPaused;
}

// Returns 1 once per press, on the change from up to down. Asking uses up that change, so a second
// caller in the same frame would get 0.
int Port_DebugMenuKey()
{
    if (!g_PortSettings.debugMenu && !Port_HasOption("-debugmenu"))
        return 0;
    const int down = s_pads.keyboard && s_pads.keyboard[SDL_SCANCODE_BACKSPACE] ? 1 : 0;
    const int pressed = down && !s_pads.debugKeyLatch;
    s_pads.debugKeyLatch = down;
    return pressed;
}

// Meant to run once a frame, since each call counts down one aiming frame. After Aim_ApplyMouse
// sets 2, one call leaves 1; if no aiming follows, the next reaches 0 and frees the mouse.
void Aim_UpdateMenuState(int32_t gameState, int32_t gameMode)
{
    s_pads.menuOrPaused = gameState != GAME_STATE_PLAY || gameMode == GAME_MODE_MENU || gameMode == GAME_MODE_PAUSE;
    // Testing for above zero first stops the count at 0, so the mouse is released once and not on
    // every later frame.
    if (s_pads.aimCountdown > 0 && --s_pads.aimCountdown == 0)
        SDL_SetRelativeMouseMode(SDL_FALSE);
}

void Aim_ApplyMouse(int32_t* pitch, int32_t* yaw)
{
    // Without keyboard focus the countdown is not renewed either, so it runs out and relative mode
    // ends.
    if (!SDL_GetKeyboardFocus())
        return;
    int dx = 0, dy = 0;
    if (s_pads.aimCountdown == 0) {
        // The first aiming frame: motion from before aiming began is not a turn.
        SDL_SetRelativeMouseMode(SDL_TRUE);
        // Reading the relative state also resets it, which discards the motion gathered so far.
        SDL_GetRelativeMouseState(nullptr, nullptr);
        s_pads.aimRemainderX = s_pads.aimRemainderY = 0;
    } else {
        SDL_GetRelativeMouseState(&dx, &dy);
    }
    // Renewed on each aiming call, so relative mode holds for as long as aiming goes on.
    s_pads.aimCountdown = AIM_COUNTDOWN_FRAMES;
    *yaw -= Aim_TakeUnits(&s_pads.aimRemainderX, dx);
    *pitch += Aim_TakeUnits(&s_pads.aimRemainderY, g_PortSettings.invertAim ? dy : -dy);
}

// Turns mouse counts into aim units at half a unit per count, carrying the rest so that slow
// motion is not lost. Two calls with 3 counts: 6 quarters give 1 and leave 2, then 2 + 6 = 8 give
// 2 and leave 0, so 6 counts make 3 units. Division truncates towards zero, so both directions
// behave alike.
int32_t Aim_TakeUnits(int32_t* remainder, int32_t counts)
{
    const int32_t quarters = *remainder + 2 * counts;
    *remainder = quarters % 4;
    return quarters / 4;
}

// The key and mouse state come from the caller, but the alternate keys, the mouse bindings and the
// held-back key are still read from s_pads.
uint16_t Pad_KeyboardMouseWord(const Uint8* keys, int keyCount, uint32_t mouseButtons, int mouseFocus, int menuOrPaused)
{
    // Button bits of the alternate keys, in action order (Up, Down, Left, Right, Cross, Circle,
    // Square, Triangle, L1, L2, R1, R2, Select, Start).
    static constexpr std::array<uint16_t, SETTINGS_ACTION_COUNT> ALTERNATE_BITS = {
        0x10, 0x40, 0x80, 0x20, 0x4000, 0x2000, 0x8000, 0x1000, 0x400, 0x100, 0x800, 0x200, 0x1, 0x8};
    constexpr uint16_t CROSS = 0x4000;
    // The lower bound rejects 0, the value for no key, and the upper one keeps the read inside
    // keys.
    auto down = [&](int scancode) {
        return scancode > 0 && scancode < keyCount && keys[scancode] && scancode != s_pads.heldBackKey;
    };

    uint16_t word = 0xFFFF;
    for (int i = 0; i < SETTINGS_ACTION_COUNT; ++i)
        if (down(Pad_AlternateKey(i)))
            word &= ~ALTERNATE_BITS[i];
    // Return and keypad Enter confirm as Cross only in menus or while paused, so they do not press
    // it during play.
    if (menuOrPaused && (down(SDL_SCANCODE_RETURN) || down(SDL_SCANCODE_KP_ENTER)))
        word &= ~CROSS;
    if (mouseFocus) {
        // The aim button presses two pad buttons at once: 0x300 is L2 (0x100) with R2 (0x200).
        const struct {
            int32_t button;
            uint16_t bits;
        } MOUSE[] = {{Pad_MouseButton(MOUSE_BIND_ATTACK), 0x8000},
                     {Pad_MouseButton(MOUSE_BIND_TELEKINESIS), 0x1000},
                     {Pad_MouseButton(MOUSE_BIND_AIM), 0x300}};
        // The range test drops 0, no button, for which SDL_BUTTON would shift by -1. Button 3
        // tests mask 4.
        for (const auto& m : MOUSE)
            if (m.button >= 1 && m.button <= 5 && (mouseButtons & SDL_BUTTON(m.button)))
                word &= ~m.bits;
    }
    return word;
}

uint16_t Pad_ReadKeyboardMouse()
{
    int keyCount = 0;
    // Does not pump events: the keys are as SDL last recorded them, and keyCount bounds the
    // lookups.
    const Uint8* keys = SDL_GetKeyboardState(&keyCount);
    const uint32_t buttons = SDL_GetMouseState(nullptr, nullptr);
    // The layer opens one window, so any mouse focus is its own.
    const int focus = SDL_GetMouseFocus() != nullptr;
    return Pad_KeyboardMouseWord(keys, keyCount, buttons, focus, Aim_IsMenuOrPaused());
}
