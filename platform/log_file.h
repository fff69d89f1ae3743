// The port's log file: standard output reopened on it and standard error joined to it, and the
// way back to the streams the program started with once the file stops taking lines (a full
// disk, a write error), so that nothing more is lost without a word.
#pragma once

// Creates the file empty and points both streams at it. False, with the streams as they were,
// when it cannot be created.
bool LogFile_Open(const char* path);

// Called after a write to the standard streams: when the log file refused a write, both
// streams go back to where they were at the start and one line on standard error says so, once.
// True when that happened in this call, so that the caller may write its line again. error is
// the errno of the failed write (0: not known). Callable from any thread.
bool LogFile_CheckWritten(int error);

// Where standard error was before the log file took it; -1 while the streams are their own.
int LogFile_TerminalFd();
