// The engine's start-up steps that pass through the port: the command line and the settings
// change the start area, the main menu, the logos, the cutscenes, the realm, the debug menu, the
// player's abilities and which movie player plays a movie. Main thread only.
#pragma once

#include "characters/player/upper_calls.h"

#include "engine/core/game_requests.h"

#include <cstdint>

struct GamePad;
struct GameTracker;
struct Instance;

// Reads the argument file, then lets -area / Area, -skipmenu, -skiplogos / SkipIntros, -material,
// -skipcutscene and -debugmenu / DebugMenu change what it gave. startArea holds 16 bytes. A
// start area named by -area or Area that is no unit's name (empty, longer than 15 characters, a
// path) ends the program with exit code 1 and a line that says why.
void Port_ApplyStartOptions(char* startArea, GameTracker* tracker);
// The start area -area or Area named at the last start options; empty when neither did.
const char* Port_NamedStartArea();
// The saved-info start as for a start from the main menu, even when the menu is skipped.
void Port_SaveInitAsMenu(GameTracker* tracker);
// Shows a start picture, except the legal screen when the logos are skipped.
void Port_ShowLegalScreen(const char* imageName);
constexpr uint32_t WAIT_LOADING_MS = 5000;
// Port_PlayerAbilitiesHook (the player's process hook; -abilities <n> and -swim add ability bits
// every frame): characters/player/upper_calls.h.
// Forgets the abilities read on the first call, for tests.
void Port_ResetStartOptions();
