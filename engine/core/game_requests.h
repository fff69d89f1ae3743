// The calls lower layers make into the game layer at the top: the state word, the frame's
// buffers and hand-offs, the frame's two halves that the cutscene skip wraps, the level changes
// and menu requests, the debug menu's restored row, the start flags and the port's start-up
// waits. game/main implements them.
#pragma once

#include "platform/api/gpu.h"

#include <cstdint>

struct GameTracker;
struct Level;
struct StreamUnit;

// Implemented by game/main/game_main.cpp.
enum GameState : int32_t {
    GAME_STATE_PLAY = 1,
    GAME_STATE_START_LEVEL = 2,
    GAME_STATE_IMAGES = 4,
    GAME_STATE_INTRO = 6,
    GAME_STATE_QUIT = 7,
    GAME_STATE_MENU_INIT = 8,
    GAME_STATE_MENU = 9,
};
GameState Game_GetState();
// Starts the fade to a new game; called again by the menu state once it has faded out, when it
// frees the front end and moves on to the start of a level.
void Game_StartNewGame();
// The pause or menu is left at the next frame.
void Game_RequestResume();
// Back to the main menu: all sound stops, the level resets with level-done code 2.
void Game_RequestQuitToMenu();
// Asks for the area "<name><number>" at the end of this frame; ignored while a change is pending.
// A name that does not fit the tracker's area name is refused with a line.
void Game_ChangeLevel(const char* name, int32_t number, GameTracker* tracker);
// An area that was asked for and cannot be loaded (no unit file, a refused level, a bad name):
// one line that names it. The start area the player named (-area or Area), before any level
// has started, ends the program with exit code 1; anywhere else the level ends and the game
// goes back to the title, which shows the line until the player goes on. Said once: nothing more
// while the level is already ending for the title.
void Game_AreaNotLoaded(const char* areaName);
// Loads the area's unit and waits for it and its textures; a loaded unit is only entered again.
// The world is re-centred on the unit. Returns its row (null for an empty name or when no row
// takes it).
StreamUnit* Game_LoadAreaSync(const char* areaName, GameTracker* tracker);
int16_t* MainLoop_EndOfGameWord();
// The music master volume faded up from silence to the tracker's, the sound unmuted (the front
// end's attract movies need it after a movie too).
void Game_FrontEndSoundReset();

// Implemented by game/main/debug_menu.cpp.
// The main debug menu's spare "Cut Content..." row, kept after its end row, changes places with
// the end row and becomes a submenu row, so that the menu shows it; once is enough.
void Debug_ShowCutContentRow();

// Implemented by game/main/game_display.cpp.
// The drawn screen: each display buffer's size in VRAM.
constexpr int32_t GAME_SCREEN_WIDTH = 512;
constexpr int32_t GAME_SCREEN_HEIGHT = 240;
void Game_Display(GameTracker* tracker);
void Game_SwapPrimBuffers(GameTracker* tracker);
DrawEnv* Game_DrawEnv(int32_t buffer);
// Asks the next display to capture the frozen frame.
void Game_RequestBufferSwap();
void Game_DrawNeighbourUnit(StreamUnit* row, Level* level, uint32_t* table, uint32_t colour);
// Each waits, one vertical blank per poll, until the handler has cleared its word: the draw-time
// target, the pending display environment. While its handler is not installed, the main thread
// does that handler's work at once instead (nothing else would).
void Game_WaitDrawDone();
void Game_WaitDisplayPut();
// The engine's vertical-blank handler: it counts the vertical blanks and puts the pending display
// environment. A movie takes the vertical blank for itself; its unload puts this one back.
void Game_VsyncCallback();
constexpr int32_t PRIM_UNIT_BYTES = 32; // Game_AllocPrims hands out this many bytes per count
// count x 32 bytes of the current pool, or null when they would reach its end mark.
uint32_t* Game_AllocPrims(int32_t count);
// The fog the drawing routines read: colour 0x00BBGGRR, near, far, and the start (the near, or
// 0xFFFF when the colour is nearly black).
struct GameDrawFog {
    uint32_t colour;
    int32_t nearZ;
    int32_t farZ;
    int32_t start;
};
const GameDrawFog* Game_DrawFog();
// An instance's fog floor greys the fog for its model alone: the colour and the effective near.
void Game_SetDrawFogColour(uint32_t colour, int32_t start);

// Implemented by game/main/game_frame.cpp.
// The frame's fixed order: frame time, keys, the buffer swap, the world's passes, then the draw.
void Game_Process(GameTracker* tracker);

// Implemented by game/main/game_start.cpp.
// The start flags that the argument file, the start options and the menus set.
struct GameStartFlags {
    int32_t soundOff;
    int32_t musicOff;
    int32_t mainMenu; // 1: the main menu after the intro; 0: a game starts at once
    int16_t newGamePending;
    int16_t endOfGame;    // the event scripts ask for the end movies
    void* titlePicture;   // the menu's title picture (a type-11 block), null when none
    int32_t frontEndBank; // the front-end sound bank, 0 when none
};
GameStartFlags* Game_GetStartFlags();

// Implemented by game/main/start_options.cpp.
// Plays an intro or in-game movie: skipped logos and cutscenes are not played; otherwise the
// other editions' players are offered it first, then the engine's own STR player.
void Port_PlayBootMovie(const char* movieName, int32_t argument, int32_t argument2);
// With PreloadChunks on, after a unit is entered: the load queue pumped until it is idle or
// WAIT_LOADING_MS have passed.
void Port_WaitLoading();
