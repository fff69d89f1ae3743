// The square root one result bit a step, as the console computed it: the reference that the
// engine's fast roots are held to.
#pragma once

#include <cstdint>

// floor(sqrt(n)) for any n.
uint64_t BitwiseRoot(uint64_t n);
