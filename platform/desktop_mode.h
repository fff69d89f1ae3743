// The primary display's desktop mode from SDL, for the settings' display defaults.
#pragma once

#include "common/settings.h"

// 1 with the mode filled in; 0 when SDL's video cannot start or gives no mode.
int Settings_DesktopMode(SettingsDesktopMode* mode);
