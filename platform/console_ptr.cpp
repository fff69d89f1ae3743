/*
 * Prints to standard error, then aborts before a truncated address can be returned.
 */
#include "platform/console_ptr.h"

#include <cstdio>
#include <cstdlib>

void ConsolePtr_ReportBadAddress(const void* pointer, const char* what)
{
    std::fprintf(stderr, "[brenmoriat] fatal error: %s address %p does not fit a 32-bit console word\n", what, pointer);
    std::abort();
}
