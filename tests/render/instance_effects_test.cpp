/*
 * Checks that Draw_ScaleVectorWide scales all three components in place by about 8/5 and drops the
 * fraction: -1 stays -1, where a right shift would give -2.
 */
#include "render/instance_effects.h"

#include "engine/core/fixed_math.h"

#include <gtest/gtest.h>

namespace {

TEST(InstanceEffects, WideningTruncatesTowardZero)
{
    struct Case {
        MathVector in, out;
    };
    const Case cases[] = {{{5, -5, 1}, {8, -8, 1}}, {{4096, -4096, 0}, {6553, -6553, 0}}, {{-1, 2, 3}, {-1, 3, 4}}};
    for (const Case& c : cases) {
        MathVector v = c.in;
        Draw_ScaleVectorWide(&v);
        EXPECT_EQ(v.x, c.out.x);
        EXPECT_EQ(v.y, c.out.y);
        EXPECT_EQ(v.z, c.out.z);
    }
}

} // namespace
