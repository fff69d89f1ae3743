// The bits of the tracker's port flags (the debug-menu word), set by the start options.
#pragma once

#include <cstdint>

constexpr uint32_t PORT_FLAG_DEBUG_MENU = 0x2; // the debug menu may be opened (-debugmenu, DebugMenu)
