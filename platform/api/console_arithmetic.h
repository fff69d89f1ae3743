// Integer arithmetic as the console's 32-bit registers did it: wrapping, and division that never
// traps. The console's divide leaves fixed results in the quotient and remainder registers for a
// zero divisor and for INT32_MIN / -1, and the engine's code relies on them. In C++ both cases
// are undefined, so the engine divides through these helpers wherever a divisor can be zero.
#pragma once

#include <cstdint>

// The low 32 bits of a wide result.
constexpr int32_t Console_Wrap32(int64_t value)
{
    return static_cast<int32_t>(value);
}

// Quotient truncated toward zero; x / 0 is 1 for a negative x, else -1; INT32_MIN / -1 is INT32_MIN.
constexpr int32_t Div_Signed(int32_t dividend, int32_t divisor)
{
    if (divisor == 0)
        return dividend < 0 ? 1 : -1;
    if (divisor == -1)
        return static_cast<int32_t>(0u - static_cast<uint32_t>(dividend));
    return dividend / divisor;
}

// Remainder with the dividend's sign; x % 0 is x; INT32_MIN % -1 is 0.
constexpr int32_t Div_SignedRemainder(int32_t dividend, int32_t divisor)
{
    if (divisor == 0)
        return dividend;
    if (divisor == -1)
        return 0;
    return dividend % divisor;
}

// x / 0 is 0xFFFFFFFF.
constexpr uint32_t Div_Unsigned(uint32_t dividend, uint32_t divisor)
{
    return divisor == 0 ? 0xFFFFFFFFu : dividend / divisor;
}

// x % 0 is x.
constexpr uint32_t Div_UnsignedRemainder(uint32_t dividend, uint32_t divisor)
{
    return divisor == 0 ? dividend : dividend % divisor;
}
