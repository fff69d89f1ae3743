// The folder of the running program, where the files kept next to it live (settings, log,
// memory cards, screenshots, the disc, mods and movies folders).
#pragma once

constexpr int PORT_PATH_SIZE = 1024;

// Writes the program's folder (no trailing '/') and returns 1; returns 0 and leaves the buffer
// empty when the program's path cannot be had or does not fit the buffer.
int Port_ModulePathFolder(char* buffer, int size);

// The program's folder, or "." when it cannot be had.
void Port_ProgramFolder(char* buffer, int size);

// Joins a host folder and a name with '/'. Returns 0 and leaves the buffer empty when the
// joined path does not fit: a cut path could name another file.
int Port_JoinPath(char* buffer, int size, const char* folder, const char* name);

// "<program folder>/<name>". When the folder cannot be had, or the joined path does not fit,
// just name (in the current folder), and the first time a folder too long says so.
void Port_ProgramFilePath(char* buffer, int size, const char* name);
