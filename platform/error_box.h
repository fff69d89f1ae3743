// The message box of a start that cannot go on, shown so that a signal to end still ends the
// program: the box waits for a click in a process of its own, which the program ends with it.
#pragma once

// Shows an error box titled title with text and waits until it is closed. Returns 0 once it
// was closed or could not be shown (no display, or one that refuses it), or the signal
// (SIGTERM, SIGINT, SIGHUP) that ended the wait; the box and anything it started are ended
// then too.
int ErrorBox_Show(const char* title, const char* text);
