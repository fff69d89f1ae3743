// Crash handling.
#pragma once

// The layer's crash handler, installed as the layer starts and removed as it shuts down.
void Cradle_InstallCrashHandler();
void Cradle_RemoveCrashHandler();
