/*
 * Checks the matrix and vector routines built on the GTE coprocessor, whose emulated registers are
 * one global record that the fixture clears around each test. Loaders copy a matrix, translation
 * or colour into control registers, and the products leave their left matrix loaded there, which
 * the tests confirm by reading the registers back. RotTransVector takes no matrix and works on
 * whatever was loaded before it. The last test runs the direct products beside the emulated ones,
 * demanding equal bits and, after the direct multiply, untouched registers.
 */
#include "engine/core/translated/hasm_matrix.h"

#include "platform/cradle/gte.h"

#include <gtest/gtest.h>

#include <random>

namespace {

using Rows = std::array<std::array<int16_t, 3>, 3>;

// The defaults are non-zero so that a routine which should write only the rotation is caught if it
// clears or copies the rest.
MathMatrix Matrix(Rows rows, std::array<int32_t, 3> t = {11, 22, 33}, int16_t scaled = 1)
{
    MathMatrix m{};
    m.m = rows;
    m.scaled = scaled;
    m.t = t;
    return m;
}

const Rows IDENTITY = {{{4096, 0, 0}, {0, 4096, 0}, {0, 0, 4096}}};
// Takes (x, y, z) to (-y, x, z), which makes the expected vectors below easy to work out by hand.
const Rows QUARTER_Z = {{{0, -4096, 0}, {4096, 0, 0}, {0, 0, 4096}}};
// Takes (x, y, z) to (x, -z, y).
const Rows QUARTER_X = {{{4096, 0, 0}, {0, 0, -4096}, {0, 4096, 0}}};
// Nine different magnitudes with alternating signs: a swapped index or a lost sign changes at
// least one element.
const Rows MIXED = {{{1, -2, 3}, {-4, 5, -6}, {7, -8, 9}}};

class HasmMatrixTest : public testing::Test {
protected:
    // The zero translation expected after loading only a rotation relies on this clearing.
    void SetUp() override { g_GteRegisters = {}; }
    void TearDown() override { g_GteRegisters = {}; }

    // Control registers first..first+4 hold the matrix as pairs, m22 alone in the last.
    static void ExpectMatrixRegisters(int first, Rows rows, const char* what)
    {
        // The low half goes through uint16_t first, since a negative value would otherwise extend
        // its sign over the high half. For example, low 1 and high -2 give 0xFFFE0001.
        const auto pair = [](int16_t low, int16_t high) {
            return (static_cast<uint32_t>(static_cast<uint16_t>(low))) | static_cast<uint32_t>(high) << 16;
        };
        EXPECT_EQ(Gte_ReadControl(first), pair(rows[0][0], rows[0][1])) << what;
        // The pairs run on across the ends of the rows, so this register holds the last element of
        // row 0 and the first of row 1.
        EXPECT_EQ(Gte_ReadControl(first + 1), pair(rows[0][2], rows[1][0])) << what;
        EXPECT_EQ(Gte_ReadControl(first + 2), pair(rows[1][1], rows[1][2])) << what;
        EXPECT_EQ(Gte_ReadControl(first + 3), pair(rows[2][0], rows[2][1])) << what;
        // The lone element is sign-extended to the whole register: -1 reads back as 0xFFFFFFFF.
        EXPECT_EQ(Gte_ReadControl(first + 4), static_cast<uint32_t>(int32_t{rows[2][2]})) << what;
    }
    static void ExpectRows(const MathMatrix& m, Rows rows, const char* what)
    {
        for (int i = 0; i < 3; i++)
            for (int j = 0; j < 3; j++)
                EXPECT_EQ(m.m[i][j], rows[i][j]) << what << " m" << i << j;
    }
};

TEST_F(HasmMatrixTest, LoadersFillTheirControlRegisters)
{
    const MathMatrix m = Matrix(MIXED, {-70000, 5, 1 << 20}, 1); // the flag half is not loaded
    Hasm_SetRotationMatrix(&m);
    ExpectMatrixRegisters(GTE_RT11RT12, MIXED, "rotation");
    EXPECT_EQ(Gte_ReadControl(GTE_TRX), 0u); // the translation is not touched
    Hasm_SetTranslation(&m);
    // -70000 does not fit 16 bits, so this shows that the translation is loaded as whole words,
    // unlike the matrix elements.
    EXPECT_EQ(Gte_ReadControl(GTE_TRX), static_cast<uint32_t>(-70000));
    EXPECT_EQ(Gte_ReadControl(GTE_TRY), 5u);
    EXPECT_EQ(Gte_ReadControl(GTE_TRZ), 1u << 20);

    const MathMatrix light = Matrix({{{-4096, 1, 2}, {3, 4, 5}, {6, 7, -1}}});
    Hasm_SetLightMatrix(&light);
    ExpectMatrixRegisters(GTE_L11L12, light.m, "light");
    Hasm_SetColourMatrix(&m);
    ExpectMatrixRegisters(GTE_LR1LR2, MIXED, "colour");
    ExpectMatrixRegisters(GTE_RT11RT12, MIXED, "rotation kept");

    // Colour bytes are stored times 16: 255 gives 4080 and 128 gives 2048. The far colour below
    // follows the same rule.
    Hasm_SetBackColour(255, 128, 0);
    EXPECT_EQ(Gte_ReadControl(GTE_RBK), 4080u);
    EXPECT_EQ(Gte_ReadControl(GTE_GBK), 2048u);
    EXPECT_EQ(Gte_ReadControl(GTE_BBK), 0u);
    Hasm_SetFarColour(1, 16, 200);
    EXPECT_EQ(Gte_ReadControl(GTE_RFC), 16u);
    EXPECT_EQ(Gte_ReadControl(GTE_GFC), 256u);
    EXPECT_EQ(Gte_ReadControl(GTE_BFC), 3200u);
    // The offsets are kept with 16 fraction bits: 256 << 16 = 0x01000000 and 120 << 16 =
    // 0x00780000.
    Hasm_SetScreenOffset(256, 120);
    EXPECT_EQ(Gte_ReadControl(GTE_OFX), 0x01000000u);
    EXPECT_EQ(Gte_ReadControl(GTE_OFY), 0x00780000u);
    Hasm_SetProjection(320);
    EXPECT_EQ(Gte_ReadControl(GTE_H), 320u);
}

TEST_F(HasmMatrixTest, TranslationAndTranspose)
{
    MathMatrix m = Matrix(MIXED);
    const MathLongVector t = {100000, -5, 7};
    EXPECT_EQ(Hasm_SetMatrixTranslation(&m, &t), &m);
    EXPECT_EQ(m.t, (std::array<int32_t, 3>{100000, -5, 7}));
    ExpectRows(m, MIXED, "rotation kept");

    // Its translation and flag differ from those of m, so copying either along with the rotation
    // would show.
    MathMatrix out = Matrix(IDENTITY, {1, 2, 3}, 0);
    Hasm_TransposeMatrix(&m, &out);
    ExpectRows(out, {{{1, -4, 7}, {-2, 5, -8}, {3, -6, 9}}}, "transposed");
    EXPECT_EQ(out.t, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(out.scaled, 0);
    // With source and target the same, an element must be read before its mirror image is stored
    // over it; otherwise one half of the matrix would be lost.
    Hasm_TransposeMatrix(&out, &out); // in place
    ExpectRows(out, MIXED, "back");
}

TEST_F(HasmMatrixTest, MultipliesLeaveTheLeftMatrixLoaded)
{
    const MathMatrix a = Matrix(QUARTER_Z), b = Matrix(QUARTER_X, {5, 6, 7});
    MathMatrix out = Matrix(MIXED, {1, 2, 3}, 0);
    EXPECT_EQ(Hasm_MatrixMultiply(&a, &b, &out), &out);
    // Row 0 of the left matrix is (0, -4096, 0), which picks row 1 of the right one with its sign
    // reversed: (0, 0, 4096). The opposite order of factors would give another matrix.
    ExpectRows(out, {{{0, 0, 4096}, {4096, 0, 0}, {0, 4096, 0}}}, "Rz x Rx");
    // The output keeps its own translation and flag, taking them from neither operand.
    EXPECT_EQ(out.t, (std::array<int32_t, 3>{1, 2, 3}));
    EXPECT_EQ(out.scaled, 0);
    ExpectMatrixRegisters(GTE_RT11RT12, QUARTER_Z, "a loaded");

    // Products round down and saturate to 16 bits, as IR1-3 do.
    const MathMatrix half = Matrix({{{2048, 0, 0}, {0, 2048, 0}, {32767, 32767, 0}}});
    const MathMatrix odd = Matrix({{{4096, -3, 0}, {4096, 0, 0}, {0, 0, 4096}}});
    Hasm_MatrixMultiply(&half, &odd, &out);
    // -1.5 gives -2, -23.99 gives -24 and 65534 saturates.
    ExpectRows(out, {{{2048, -2, 0}, {2048, 0, 0}, {32767, -24, 0}}}, "rounding and saturation");

    // The second operand is also the output here, and keeps its own translation.
    MathMatrix inPlace = Matrix(QUARTER_X, {8, 9, 10});
    EXPECT_EQ(Hasm_MatrixMultiplyInPlace(&a, &inPlace), &inPlace);
    ExpectRows(inPlace, {{{0, 0, 4096}, {4096, 0, 0}, {0, 4096, 0}}}, "in place");
    EXPECT_EQ(inPlace.t, (std::array<int32_t, 3>{8, 9, 10}));
    ExpectMatrixRegisters(GTE_RT11RT12, QUARTER_Z, "a loaded after in place");
}

TEST_F(HasmMatrixTest, ComposeTransformAddsTheRotatedTranslation)
{
    const MathMatrix a = Matrix(QUARTER_Z, {10, 20, 30}), b = Matrix(QUARTER_X, {100, 0, -7});
    MathMatrix out{};
    EXPECT_EQ(Hasm_ComposeTransform(&a, &b, &out), &out);
    ExpectRows(out, {{{0, 0, 4096}, {4096, 0, 0}, {0, 4096, 0}}}, "rotation");
    // The translation of b is turned by a and then a's is added: (100, 0, -7) becomes (0, 100,
    // -7), plus (10, 20, 30) gives (10, 120, 23).
    EXPECT_EQ(out.t, (std::array<int32_t, 3>{10, 120, 23}));
    ExpectMatrixRegisters(GTE_RT11RT12, QUARTER_Z, "a loaded");

    // Only the low 16 bits of b's translation reach the product: 70000 - 65536 = 4464.
    const MathMatrix identity = Matrix(IDENTITY, {1, 2, 3});
    const MathMatrix far = Matrix(IDENTITY, {70000, -70000, 65536});
    Hasm_ComposeTransform(&identity, &far, &out);
    // The sums are 4464 + 1, -4464 + 2 and 0 + 3; 65536 has nothing in its low 16 bits and
    // disappears.
    EXPECT_EQ(out.t, (std::array<int32_t, 3>{4465, -4462, 3}));

    MathMatrix self = Matrix(QUARTER_Z, {100, 0, 0});
    // Both inputs must be used up before the output replaces them. The translation shows it: (100,
    // 0, 0) turned is (0, 100, 0), plus the old (100, 0, 0) gives (100, 100, 0).
    Hasm_ComposeTransform(&self, &self, &self); // a, b and out one record
    ExpectRows(self, {{{-4096, 0, 0}, {0, -4096, 0}, {0, 0, 4096}}}, "squared");
    EXPECT_EQ(self.t, (std::array<int32_t, 3>{100, 100, 0}));
}

TEST_F(HasmMatrixTest, AppliesGiveWordsOrSaturatedShorts)
{
    const MathMatrix m = Matrix(QUARTER_Z);
    const MathVector v = {100, 200, 300};
    MathLongVector out{};
    EXPECT_EQ(Hasm_MatrixApply(&m, &v, &out), &out);
    EXPECT_EQ(out.x, -200);
    EXPECT_EQ(out.y, 100);
    EXPECT_EQ(out.z, 300);
    ExpectMatrixRegisters(GTE_RT11RT12, QUARTER_Z, "apply");

    // Doubling takes the results past 16 bits. The word output keeps 60000 and -40000, while the
    // short output stops at 32767 and -32768.
    const MathMatrix doubling = Matrix({{{8192, 0, 0}, {0, 8192, 0}, {0, 0, -8192}}});
    const MathVector big = {30000, -30000, 20000};
    Hasm_MatrixApply(&doubling, &big, &out);
    EXPECT_EQ(out.x, 60000);
    EXPECT_EQ(out.y, -60000);
    EXPECT_EQ(out.z, -40000);
    MathVector shortOut{};
    EXPECT_EQ(Hasm_MatrixApplyShort(&doubling, &big, &shortOut), &shortOut);
    EXPECT_EQ(shortOut.x, 32767);
    EXPECT_EQ(shortOut.y, -32768);
    EXPECT_EQ(shortOut.z, -32768);
    ExpectMatrixRegisters(GTE_RT11RT12, doubling.m, "apply short");
}

TEST_F(HasmMatrixTest, ApplyLongKeepsWideComponents)
{
    const MathMatrix identity = Matrix(IDENTITY);
    // 100000 is too wide for a 16-bit component and has to go through in parts: 3 x 32768 + 1696.
    const MathLongVector v = {100000, -100000, 5};
    MathLongVector out{};
    EXPECT_EQ(Hasm_MatrixApplyLong(&identity, &v, &out), &out);
    EXPECT_EQ(out.x, 100000);
    EXPECT_EQ(out.y, -100000);
    EXPECT_EQ(out.z, 5);

    const MathMatrix quarter = Matrix(QUARTER_Z);
    const MathLongVector w = {100000, -70000, 1 << 24};
    Hasm_MatrixApplyLong(&quarter, &w, &out);
    EXPECT_EQ(out.x, 70000);
    EXPECT_EQ(out.y, 100000);
    EXPECT_EQ(out.z, 1 << 24);

    // A half scale rounds each part down: -3 = 0 x 32768 - 3 gives -2, 32769 = 32768 + 1 gives 16384.
    const MathMatrix half = Matrix({{{2048, 0, 0}, {0, 2048, 0}, {0, 0, 2048}}});
    // The last one splits into -1 x 32768 - 1. The parts give -16384 and -0.5, rounded down to -1,
    // together -16385.
    const MathLongVector odd = {-3, 32769, -32769};
    Hasm_MatrixApplyLong(&half, &odd, &out);
    EXPECT_EQ(out.x, -2);
    EXPECT_EQ(out.y, 16384);
    EXPECT_EQ(out.z, -16385);
}

TEST_F(HasmMatrixTest, RotTransVectorUsesTheLoadedTransformAndGivesTheFlags)
{
    const MathMatrix m = Matrix(QUARTER_Z, {10, 20, 30});
    // The call below is given only the vector, so rotation and translation must both be loaded
    // first.
    Hasm_SetRotationMatrix(&m);
    Hasm_SetTranslation(&m);
    const MathVector v = {1, 2, 3};
    MathLongVector out{};
    // Starts non-zero to show that the flags are written even when nothing overflowed.
    uint32_t flags = 7;
    Hasm_RotTransVector(&v, &out, &flags);
    EXPECT_EQ(out.x, 8);
    EXPECT_EQ(out.y, 21);
    EXPECT_EQ(out.z, 33);
    EXPECT_EQ(flags, 0u);

    // A result beyond 16 bits saturates IR1: FLAG bit 24 and the error bit.
    const MathMatrix far = Matrix(QUARTER_Z, {100000, 0, 0});
    // Only the translation is replaced; the rotation is still the one loaded above. The word
    // result stays exact at -2 + 100000 = 99998 although the 16-bit register saturates.
    Hasm_SetTranslation(&far);
    Hasm_RotTransVector(&v, &out, &flags);
    EXPECT_EQ(out.x, 99998);
    EXPECT_EQ(flags, 0x81000000u);
}

TEST_F(HasmMatrixTest, BlendsWeighChannelsAndAxes)
{
    // The fourth bytes differ from each other and from the output's 0x77, so blending or copying
    // them would be noticed.
    const uint8_t c0[4] = {255, 128, 0, 0x2C}, c1[4] = {0, 128, 255, 0x99};
    uint8_t out[4] = {1, 2, 3, 0x77};
    Hasm_BlendColours(c0, c1, 1024, 3072, out);
    // (255 x 1024) >> 12 = 63.75, (128 x 4096) >> 12 = 128, (255 x 3072) >> 12 = 191.25.
    EXPECT_EQ(out[0], 63);
    EXPECT_EQ(out[1], 128);
    EXPECT_EQ(out[2], 191);
    EXPECT_EQ(out[3], 0x77);
    Hasm_BlendColours(c0, c0, 4096, 4096, out); // twice the colour: only the byte store limits it
    // 255 x 8192 >> 12 = 510, whose low byte is 254, and 128 becomes 256, whose low byte is 0. The
    // weights should therefore add up to no more than 4096.
    EXPECT_EQ(out[0], 254);
    EXPECT_EQ(out[1], 0);
    EXPECT_EQ(out[2], 0);

    const MathVector v0 = {100, -100, 7}, v1 = {50, 60, -7};
    // The second vector only stands guard behind the first, against a store wider than three
    // components.
    MathVector vectors[2] = {{9, 9, 9}, {9, 9, 9}};
    Hasm_BlendVectors(&v0, &v1, 2048, 2048, &vectors[0]);
    // Each product rounds down on its own: 3.5 gives 3 and -3.5 gives -4.
    EXPECT_EQ(vectors[0].x, 75);
    EXPECT_EQ(vectors[0].y, -20);
    EXPECT_EQ(vectors[0].z, -1);
    EXPECT_EQ(vectors[1].x, 9); // nothing written past the vector
    const MathVector big = {30000, -30000, 0};
    // Here the doubled sums of 60000 and -60000 stop at the 16-bit limits, where the colours above
    // wrap round.
    Hasm_BlendVectors(&big, &big, 4096, 4096, &vectors[0]);
    EXPECT_EQ(vectors[0].x, 32767);
    EXPECT_EQ(vectors[0].y, -32768);
}

// The direct products against the coprocessor's over random matrices and vectors: full-range
// elements (so that IR saturates), rotation-sized ones and chains of products as a skeleton
// builds them; the direct ones leave the registers alone.
TEST_F(HasmMatrixTest, DirectProductsGiveTheCoprocessorsBitsAndLeaveItsRegisters)
{
    // The fixed seed gives the same sequence on each run, so a reported case number can be
    // reproduced.
    std::mt19937 random(59);
    // When i is a multiple of 3 the value covers the full 16 bits, -32768 to 32767; otherwise it
    // stays within -4096 to 4096, the size of rotation elements.
    const auto element = [&](int32_t i) {
        const uint32_t r = random();
        return int16_t(i % 3 == 0 ? int32_t(r & 0xFFFF) - 0x8000 : int32_t(r % 8193) - 4096);
    };
    for (int32_t i = 0; i < 200000; i++) {
        MathMatrix a{}, b{};
        for (int32_t r = 0; r < 3; r++)
            for (int32_t c = 0; c < 3; c++) {
                a.m[r][c] = element(i);
                // r + c runs from 0 to 4, so each b mixes full-range and rotation-sized elements,
                // while a is wholly of one kind.
                b.m[r][c] = element(i + r + c);
            }
        const MathVector v = {element(i), element(i + 1), element(i + 2)};
        // Two copies of b, because each multiply overwrites its second operand.
        MathMatrix emulated = b, direct = b;
        Hasm_MatrixMultiply(&a, &emulated, &emulated);
        // Taken after the emulated multiply, which loads a into the registers, and before the
        // direct one, so that any difference comes from the direct one.
        const GteRegisters registers = g_GteRegisters;
        Hasm_MatrixMultiplyDirect(&a, &direct, &direct);
        ASSERT_TRUE(g_GteRegisters.data == registers.data && g_GteRegisters.control == registers.control &&
                    g_GteRegisters.mac3Wide == registers.mac3Wide);
        ASSERT_EQ(emulated.m, direct.m) << "case " << i;
        MathLongVector out, outDirect;
        // This loads the registers again, so it has to come after the comparison with the saved
        // ones.
        Hasm_MatrixApply(&a, &v, &out);
        Hasm_MatrixApplyDirect(&a, &v, &outDirect);
        ASSERT_TRUE(out.x == outDirect.x && out.y == outDirect.y && out.z == outDirect.z) << "case " << i;
    }
    // Each product becomes the next parent, so the later links multiply matrices that already
    // carry rounding and possibly saturation, which single products of fresh values would not
    // cover.
    for (int32_t chain = 0; chain < 2000; chain++) {
        MathMatrix emulated{}, direct{};
        for (int32_t r = 0; r < 3; r++)
            for (int32_t c = 0; c < 3; c++)
                emulated.m[r][c] = direct.m[r][c] = element(1);
        for (int32_t link = 0; link < 20; link++) {
            MathMatrix child{};
            for (int32_t r = 0; r < 3; r++)
                for (int32_t c = 0; c < 3; c++)
                    child.m[r][c] = element(1);
            // Each side gets its own copy of the child, which serves as second operand and output
            // at once.
            MathMatrix a = child, b = child;
            Hasm_MatrixMultiply(&emulated, &a, &a);
            Hasm_MatrixMultiplyDirect(&direct, &b, &b);
            ASSERT_EQ(a.m, b.m) << "chain " << chain << " link " << link;
            emulated = a;
            direct = b;
        }
    }
}

} // namespace
