// Division with the console's results for a zero divisor and the one signed overflow.
#include "platform/api/console_arithmetic.h"

#include <gtest/gtest.h>

namespace {

TEST(ConsoleDivision, GivesTheProcessorsResults)
{
    struct Case {
        int32_t dividend, divisor, quotient, remainder;
    };
    const Case signedCases[] = {
        {-7, 0, 1, -7},  {7, 0, -1, 7},
        {0, 0, -1, 0},   {INT32_MIN, -1, INT32_MIN, 0},
        {-7, 2, -3, -1}, // truncation toward zero, remainder with the dividend's sign
        {7, -2, -3, 1},  {INT32_MAX, -1, -INT32_MAX, 0},
    };
    for (const Case& c : signedCases) {
        EXPECT_EQ(Div_Signed(c.dividend, c.divisor), c.quotient) << c.dividend << " / " << c.divisor;
        EXPECT_EQ(Div_SignedRemainder(c.dividend, c.divisor), c.remainder) << c.dividend << " % " << c.divisor;
    }
    EXPECT_EQ(Div_Unsigned(7, 0), 0xFFFFFFFFu);
    EXPECT_EQ(Div_UnsignedRemainder(7, 0), 7u);
    EXPECT_EQ(Div_Unsigned(0x80000000u, 0xFFFFFFFFu), 0u);
    EXPECT_EQ(Div_UnsignedRemainder(0xFFFFFFFFu, 0x10u), 0xFu);
}

} // namespace
