// The steps of the program's start-up that come before the platform layer: settings, the
// argument list, the log file and the disc image.
#pragma once

// Settings defaults, the settings file (or -ini), and the words of Parameters appended to the
// argument list.
void StartUp_ReadSettings(int argc, char** argv);

// With Logging or -log: standard output reopened on "brenmoriat.log" next to the program and
// standard error joined to it. Left as they are when the file cannot be created.
void StartUp_OpenLogFile();

// The disc image from -cd or the disc folder, a cue sheet resolved to its image, and the image
// proved readable. Returns 0 after the message box when there is none or it cannot be opened.
int StartUp_FindDiscImage(char* path, int size);
