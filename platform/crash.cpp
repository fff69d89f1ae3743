#include "platform/crash.h"

// Crash handling fills these in; until then a crash ends the program as the system ends it.
void Cradle_InstallCrashHandler()
{
}

void Cradle_RemoveCrashHandler()
{
}
