// The settings record of brenmoriat.ini as the engine reads it, with its limits and the values
// of its enumerated keys.
#pragma once

#include <cstdint>

constexpr int SETTINGS_ACTION_COUNT = 14;
constexpr int SETTINGS_MAX_MODS = 32;
constexpr int SETTINGS_MOD_NAME_SIZE = 64;
constexpr int SETTINGS_BINDING_SIZE = 24;
constexpr int SETTINGS_AREA_SIZE = 16;
constexpr int SETTINGS_PARAMETERS_SIZE = 256;

// The 14 pad actions, in the order every binding table uses.
enum SettingsAction : int32_t {
    ACTION_UP,
    ACTION_DOWN,
    ACTION_LEFT,
    ACTION_RIGHT,
    ACTION_CROSS,
    ACTION_CIRCLE,
    ACTION_SQUARE,
    ACTION_TRIANGLE,
    ACTION_L1,
    ACTION_L2,
    ACTION_R1,
    ACTION_R2,
    ACTION_SELECT,
    ACTION_START,
};
extern const char* const SETTINGS_ACTION_NAMES[SETTINGS_ACTION_COUNT];

enum DisplayMode : int32_t { DISPLAY_WINDOWED = 0, DISPLAY_FULLSCREEN = 1, DISPLAY_BORDERLESS = 2 };
enum SkipIntros : int32_t { SKIP_INTROS_NONE = 0, SKIP_INTROS_MENU = 1, SKIP_INTROS_GAME = 2 };
enum GameMovies : int32_t { GAME_MOVIES_PLAYSTATION = 0, GAME_MOVIES_PC = 1, GAME_MOVIES_DC = 2 };
enum MouseButton : int32_t {
    MOUSE_NONE = 0,
    MOUSE_LEFT = 1,
    MOUSE_MIDDLE = 2,
    MOUSE_RIGHT = 3,
    MOUSE_X1 = 4,
    MOUSE_X2 = 5,
};

// Filled on the main thread before any other thread starts; afterwards only the display hotkeys
// change display mode, scaling, VSync, FPS limit, PGXP, pillarboxing and dithering.
// Booleans are 0/1; text fields are zero-terminated and cut to their size minus one.
struct PortSettings {
    int32_t displayMode; // DisplayMode
    int32_t width;       // pixels
    int32_t height;      // pixels
    int32_t refreshRate; // Hz, 0 = any
    int32_t scaling;     // 0 nearest, 1 smooth
    int32_t vsync;
    int32_t pillarboxing;
    int32_t disableLetterboxing;
    int32_t noPuzzleRespawn;
    int32_t underworldChargers;
    int32_t forgivingAbbeyJumps;
    int32_t focusGameWindow;
    int32_t filtering; // 0 off, 1 on
    int32_t pgxp;
    int32_t antialiasing; // samples: 0, 2, 4 or 8
    char area[SETTINGS_AREA_SIZE];
    char earlierAreas[SETTINGS_AREA_SIZE];
    int32_t skipIntros; // SkipIntros
    int32_t dithering;
    int32_t preloadChunks;
    int32_t debugMenu;
    int32_t logging;
    int32_t fpsLimit; // frames per second
    int32_t discordPresence;
    int32_t dreamcastModels;
    int32_t protoAssets;
    int32_t gm2Intro;
    char mods[SETTINGS_MAX_MODS][SETTINGS_MOD_NAME_SIZE];
    int32_t modCount;   // 0-32
    int32_t gameMovies; // GameMovies
    char parameters[SETTINGS_PARAMETERS_SIZE];
    char keys[SETTINGS_ACTION_COUNT][SETTINGS_BINDING_SIZE];          // SDL scancode names
    char alternateKeys[SETTINGS_ACTION_COUNT][SETTINGS_BINDING_SIZE]; // empty = none
    int32_t mouseAttack;                                              // MouseButton
    int32_t mouseTelekinesis;                                         // MouseButton
    int32_t mouseAim;                                                 // MouseButton
    int32_t invertAim;
    int32_t joystickEnabled;
    char joystickBindings[SETTINGS_ACTION_COUNT][SETTINGS_BINDING_SIZE]; // SDL controller names
};

extern PortSettings g_PortSettings;
