// The steps of the program's start-up around the platform layer: settings, the argument list,
// the log file and the disc image before it, the settings it keeps copies of and the display
// mode.
#pragma once

// Settings defaults, the settings file (or -ini), and the words of Parameters appended to the
// argument list.
void StartUp_ReadSettings(int argc, char** argv);

// With Logging or -log: standard output reopened on "brenmoriat.log" next to the program and
// standard error joined to it. Left as they are when the file cannot be created.
void StartUp_OpenLogFile();

// A start-up error line for the player: "[brenmoriat] <text>" where standard error was before
// the log file took it (nothing more when it did not).
void StartUp_TellTerminal(const char* text);

// The disc image from -cd or the disc folder, a cue sheet resolved to its image, and the image
// proved readable and whole: its file system and all of the archive the engine boots from.
// Returns 0 after the message box when there is none, it cannot be opened or it is cut short.
int StartUp_FindDiscImage(char* path, int size);

// The settings the platform layer keeps copies of: VSync, Filtering, Dithering, Pillarboxing,
// PGXP. The hot keys change both afterwards.
void StartUp_CopyPlatformSettings();

// What must be set before the window exists: multisampling with Antialiasing above 1, and no
// minimising on focus loss unless FocusGameWindow is on.
void StartUp_PrepareWindow();

// After the layer made no window: when Antialiasing asked for multisampling, which the driver
// may not have, says so, asks for none and returns 1 so that the caller tries once more.
int StartUp_DropAntialiasing();

// Borderless or exclusive fullscreen as Display asks; a windowed window stays as it is.
void StartUp_SetDisplayMode();
