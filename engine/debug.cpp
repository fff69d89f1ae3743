/*
 * Expands the caller's arguments into a 512-byte buffer, cutting longer text, and flushes stdout
 * before returning.
 */
#include "engine/debug.h"

#include <cstdarg>
#include <cstdio>

void Debug_FatalError(const char* format, ...)
{
    char message[512];
    va_list arguments;
    va_start(arguments, format);
    std::vsnprintf(message, sizeof(message), format, arguments);
    va_end(arguments);
    std::printf("[brenmoriat] fatal error: %s\n", message);
    std::fflush(stdout);
}
