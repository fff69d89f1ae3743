#include "engine/font.h"

#include <cstdio>

namespace {
bool g_printReported;
} // namespace

// Will lay the text out on screen.
void Font_Print(const char*, ...)
{
    if (!g_printReported)
        std::printf("[brenmoriat] Font_Print: not built yet\n");
    g_printReported = true;
}
