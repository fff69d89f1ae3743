// The program's ends that do not come through its window: a signal asking it to stop (SIGTERM,
// SIGINT, SIGHUP: a logout, a terminal, a service manager) and a broken display connection (the
// X server ended, a remote session dropped).
#pragma once

#include <cstdint>

// How long the program may take to end after a signal asked it to; then it ends at once.
constexpr uint32_t QUIT_SIGNAL_WAIT_SECONDS = 5;

// Installs the handlers of both. Called after SDL's video start, whose own SIGINT and SIGTERM
// handlers they replace. The signals end the program as a window close does, through the
// event pumps (Quit_AskedBySignal); when it has not ended QUIT_SIGNAL_WAIT_SECONDS later, it
// ends with exit code 128 + the signal. A lost display connection ends it at once with exit
// code 1, past the window and GL teardown, which would wait on the dead connection for ever.
void Quit_InstallHandlers();

// The lost display's handler alone, before the video start opens the connection: the X server
// may end while the window and its GL context are being made, and Xlib's own handler would
// exit() into a teardown that waits on the dead connection.
void Quit_WatchDisplayLoss();

// The event pumps' check: true, with a line, once a signal has asked the program to end (the
// pump then ends it as a window close does).
bool Quit_AskedBySignal();
