// Entry points of subsystems that are not built yet: each says so once on the standard output
// and does nothing more, so that callers can be built and tested before their neighbours.
#pragma once

#include <cstdio>

#define NOT_BUILT_YET(name)                                                                                            \
    do {                                                                                                               \
        static bool reported = false;                                                                                  \
        if (!reported) {                                                                                               \
            reported = true;                                                                                           \
            std::printf("[brenmoriat] %s: not built yet\n", name);                                                     \
            std::fflush(stdout);                                                                                       \
        }                                                                                                              \
    } while (0)
