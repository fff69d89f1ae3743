#include "engine/core/translated/hasm_matrix.h"

#include "platform/api/gte.h"
#include "engine/core/translated/hasm_frame.h"

#include <algorithm>
#include <cstring>

namespace {

// The five words of a rotation as the helpers read them from memory: pairs of elements, the last
// word m22 with the flag half above it (the coprocessor keeps its low half).
void LoadRotationWords(const MathMatrix* matrix, int firstRegister)
{
    uint32_t words[5];
    std::memcpy(words, matrix, sizeof(words));
    for (int n = 0; n < 5; n++)
        Gte_WriteControl(words[n], firstRegister + n);
}

uint32_t Pair(int32_t low, int32_t high)
{
    return (static_cast<uint32_t>(low) & 0xFFFF) | static_cast<uint32_t>(high) << 16;
}

void LoadV0(int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(Pair(x, y), GTE_VXY0);
    Gte_WriteData(static_cast<uint32_t>(z), GTE_VZ0);
}

void LoadIr(int32_t ir0, int32_t x, int32_t y, int32_t z)
{
    Gte_WriteData(static_cast<uint32_t>(ir0), GTE_IR0);
    Gte_WriteData(static_cast<uint32_t>(x), GTE_IR1);
    Gte_WriteData(static_cast<uint32_t>(y), GTE_IR2);
    Gte_WriteData(static_cast<uint32_t>(z), GTE_IR3);
}

int32_t Read(int reg)
{
    return static_cast<int32_t>(Gte_ReadData(reg));
}

// out rotation = the loaded rotation x b, a column at a time through V0.
void MultiplyColumns(const MathMatrix* b, MathMatrix* out)
{
    const auto columns = b->m;
    for (int j = 0; j < 3; j++) {
        LoadV0(columns[0][j], columns[1][j], columns[2][j]);
        Gte_Execute(HASM_MVMVA_RT_V0);
        out->m[0][j] = static_cast<int16_t>(Read(GTE_IR1));
        out->m[1][j] = static_cast<int16_t>(Read(GTE_IR2));
        out->m[2][j] = static_cast<int16_t>(Read(GTE_IR3));
    }
}

} // namespace

void Hasm_SetRotationMatrix(const MathMatrix* matrix)
{
    LoadRotationWords(matrix, GTE_RT11RT12);
}

void Hasm_SetTranslation(const MathMatrix* matrix)
{
    for (int n = 0; n < 3; n++)
        Gte_WriteControl(static_cast<uint32_t>(matrix->t[n]), GTE_TRX + n);
}

void Hasm_SetLightMatrix(const MathMatrix* matrix)
{
    LoadRotationWords(matrix, GTE_L11L12);
}

void Hasm_SetColourMatrix(const MathMatrix* matrix)
{
    LoadRotationWords(matrix, GTE_LR1LR2);
}

void Hasm_SetBackColour(int32_t r, int32_t g, int32_t b)
{
    Gte_WriteControl(static_cast<uint32_t>(r << 4), GTE_RBK);
    Gte_WriteControl(static_cast<uint32_t>(g << 4), GTE_GBK);
    Gte_WriteControl(static_cast<uint32_t>(b << 4), GTE_BBK);
}

void Hasm_SetFarColour(int32_t r, int32_t g, int32_t b)
{
    Gte_WriteControl(static_cast<uint32_t>(r << 4), GTE_RFC);
    Gte_WriteControl(static_cast<uint32_t>(g << 4), GTE_GFC);
    Gte_WriteControl(static_cast<uint32_t>(b << 4), GTE_BFC);
}

void Hasm_SetScreenOffset(int32_t x, int32_t y)
{
    Gte_WriteControl(static_cast<uint32_t>(x) << 16, GTE_OFX);
    Gte_WriteControl(static_cast<uint32_t>(y) << 16, GTE_OFY);
}

void Hasm_SetProjection(int32_t h)
{
    Gte_WriteControl(static_cast<uint32_t>(h), GTE_H);
}

MathMatrix* Hasm_SetMatrixTranslation(MathMatrix* matrix, const MathLongVector* translation)
{
    matrix->t = {translation->x, translation->y, translation->z};
    return matrix;
}

void Hasm_TransposeMatrix(const MathMatrix* matrix, MathMatrix* out)
{
    const auto m = matrix->m; // out may be the matrix itself
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++)
            out->m[i][j] = m[j][i];
}

MathLongVector* Hasm_MatrixApply(const MathMatrix* matrix, const MathVector* v, MathLongVector* out)
{
    Hasm_SetRotationMatrix(matrix);
    LoadV0(v->x, v->y, v->z);
    Gte_Execute(HASM_MVMVA_RT_V0);
    *out = {Read(GTE_MAC1), Read(GTE_MAC2), Read(GTE_MAC3)};
    return out;
}

MathVector* Hasm_MatrixApplyShort(const MathMatrix* matrix, const MathVector* v, MathVector* out)
{
    Hasm_SetRotationMatrix(matrix);
    LoadV0(v->x, v->y, v->z);
    Gte_Execute(HASM_MVMVA_RT_V0);
    *out = {static_cast<int16_t>(Read(GTE_IR1)), static_cast<int16_t>(Read(GTE_IR2)),
            static_cast<int16_t>(Read(GTE_IR3))};
    return out;
}

MathLongVector* Hasm_MatrixApplyLong(const MathMatrix* matrix, const MathLongVector* v, MathLongVector* out)
{
    // c = hi x 32768 + lo, both parts with c's sign: M c >> 12 = (M hi << 3) + (M lo >> 12).
    const int32_t hx = v->x / 32768, hy = v->y / 32768, hz = v->z / 32768;
    const int32_t lx = v->x - hx * 32768, ly = v->y - hy * 32768, lz = v->z - hz * 32768;
    Hasm_SetRotationMatrix(matrix);
    LoadIr(0, hx, hy, hz);
    Gte_Execute(HASM_MVMVA_RT_IR_UNSHIFTED);
    const int32_t px = Read(GTE_MAC1), py = Read(GTE_MAC2), pz = Read(GTE_MAC3);
    LoadIr(0, lx, ly, lz);
    Gte_Execute(HASM_MVMVA_RT_IR);
    *out = {(px << 3) + Read(GTE_MAC1), (py << 3) + Read(GTE_MAC2), (pz << 3) + Read(GTE_MAC3)};
    return out;
}

void Hasm_RotTransVector(const MathVector* v, MathLongVector* out, uint32_t* flags)
{
    LoadV0(v->x, v->y, v->z);
    Gte_Execute(HASM_MVMVA_RT_V0_TR);
    *out = {Read(GTE_MAC1), Read(GTE_MAC2), Read(GTE_MAC3)};
    *flags = Gte_ReadControl(GTE_FLAG);
}

MathMatrix* Hasm_MatrixMultiply(const MathMatrix* a, const MathMatrix* b, MathMatrix* out)
{
    Hasm_SetRotationMatrix(a);
    MultiplyColumns(b, out);
    return out;
}

namespace {

// A row of the rotation times a vector, shifted as the coprocessor's MAC is: 16-bit inputs keep
// the sum far inside the 44-bit accumulator, so no overflow can show.
int32_t RowTimes(const std::array<int16_t, 3>& row, int32_t x, int32_t y, int32_t z)
{
    return static_cast<int32_t>((int64_t{row[0]} * x + int64_t{row[1]} * y + int64_t{row[2]} * z) >> 12);
}

// IR's saturation of a MAC value (the shifted commands' lm bit is clear).
int16_t Saturated(int32_t mac)
{
    return static_cast<int16_t>(std::clamp<int32_t>(mac, -0x8000, 0x7FFF));
}

} // namespace

MathMatrix* Hasm_MatrixMultiplyDirect(const MathMatrix* a, const MathMatrix* b, MathMatrix* out)
{
    const auto rows = a->m, columns = b->m; // out may be a or b
    for (int j = 0; j < 3; j++)
        for (int i = 0; i < 3; i++)
            out->m[i][j] = Saturated(RowTimes(rows[i], columns[0][j], columns[1][j], columns[2][j]));
    return out;
}

MathLongVector* Hasm_MatrixApplyDirect(const MathMatrix* matrix, const MathVector* v, MathLongVector* out)
{
    *out = {RowTimes(matrix->m[0], v->x, v->y, v->z), RowTimes(matrix->m[1], v->x, v->y, v->z),
            RowTimes(matrix->m[2], v->x, v->y, v->z)};
    return out;
}

MathMatrix* Hasm_MatrixMultiplyInPlace(const MathMatrix* a, MathMatrix* b)
{
    return Hasm_MatrixMultiply(a, b, b);
}

MathMatrix* Hasm_ComposeTransform(const MathMatrix* a, const MathMatrix* b, MathMatrix* out)
{
    const auto at = a->t, bt = b->t; // out may be a or b
    Hasm_SetRotationMatrix(a);
    MultiplyColumns(b, out);
    LoadV0(bt[0], bt[1], bt[2]); // the low 16 bits of each axis
    Gte_Execute(HASM_MVMVA_RT_V0);
    out->t = {Read(GTE_MAC1) + at[0], Read(GTE_MAC2) + at[1], Read(GTE_MAC3) + at[2]};
    return out;
}

void Hasm_BlendColours(const uint8_t* c0, const uint8_t* c1, int32_t w0, int32_t w1, uint8_t* out)
{
    LoadIr(w0, c0[0], c0[1], c0[2]);
    Gte_Execute(HASM_GPF_UNSHIFTED);
    LoadIr(w1, c1[0], c1[1], c1[2]);
    Gte_Execute(HASM_GPL_UNSHIFTED);
    out[0] = static_cast<uint8_t>(Read(GTE_MAC1) >> 12);
    out[1] = static_cast<uint8_t>(Read(GTE_MAC2) >> 12);
    out[2] = static_cast<uint8_t>(Read(GTE_MAC3) >> 12);
}

void Hasm_BlendVectors(const MathVector* v0, const MathVector* v1, int32_t w0, int32_t w1, MathVector* out)
{
    LoadIr(w0, v0->x, v0->y, v0->z);
    Gte_Execute(HASM_GPF);
    LoadIr(w1, v1->x, v1->y, v1->z);
    Gte_Execute(HASM_GPL);
    // The console stored IR3 as a word over z and the pad after it; a 6-byte vector has no pad.
    *out = {static_cast<int16_t>(Read(GTE_IR1)), static_cast<int16_t>(Read(GTE_IR2)),
            static_cast<int16_t>(Read(GTE_IR3))};
}
