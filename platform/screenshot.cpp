#include "platform/screenshot.h"

// The PNG writer fills this in; until then a requested screenshot is taken and dropped.
void Shot_SavePng(const uint8_t*, int, int)
{
}
