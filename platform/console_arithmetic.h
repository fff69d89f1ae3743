// Integer arithmetic as the console's 32-bit registers did it: wrapping, and division that never
// traps (in C++ a division by zero or INT32_MIN / -1 is undefined, so it never reaches '/').
#pragma once

#include <cstdint>

// The low 32 bits of a wide result.
inline int32_t Console_Wrap32(int64_t value)
{
    return static_cast<int32_t>(value);
}

// The quotient the console's divide leaves: truncated toward zero; a / 0 gives -1 for a >= 0
// and 1 for a < 0; INT32_MIN / -1 gives INT32_MIN.
inline int32_t Console_Divide(int32_t a, int32_t b)
{
    if (b == 0)
        return a < 0 ? 1 : -1;
    if (b == -1)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(a));
    return a / b;
}
