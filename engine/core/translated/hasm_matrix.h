// The matrix and light helpers: small matrix and vector operations done on the geometry
// coprocessor, and the loaders that put matrices, lights, colours and screen values into it.
// Callers rely on what they leave there: a multiply leaves its left matrix loaded as the
// rotation, an apply leaves its matrix loaded, and the loaders exist only for that effect.
// Colours are bytes r, g, b (a fourth byte is never touched). Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

// Control 0-4 = the rotation.
void Hasm_SetRotationMatrix(const MathMatrix* matrix);
// Control 5-7 = the translation.
void Hasm_SetTranslation(const MathMatrix* matrix);
// Control 8-12 = the rotation, as the light matrix.
void Hasm_SetLightMatrix(const MathMatrix* matrix);
// Control 16-20 = the rotation, as the colour matrix.
void Hasm_SetColourMatrix(const MathMatrix* matrix);
// Back and far colours: each channel << 4.
void Hasm_SetBackColour(int32_t r, int32_t g, int32_t b);
void Hasm_SetFarColour(int32_t r, int32_t g, int32_t b);
// Screen offset x << 16, y << 16.
void Hasm_SetScreenOffset(int32_t x, int32_t y);
void Hasm_SetProjection(int32_t h);

MathMatrix* Hasm_SetMatrixTranslation(MathMatrix* matrix, const MathLongVector* translation);
// out rotation = the transpose of the matrix's rotation; out's flag and translation untouched.
void Hasm_TransposeMatrix(const MathMatrix* matrix, MathMatrix* out);

// Rotation x vector with the matrix loaded as the rotation: out = MAC1-3 (32-bit).
MathLongVector* Hasm_MatrixApply(const MathMatrix* matrix, const MathVector* v, MathLongVector* out);
// The same with out = IR1-3 (16-bit, saturated).
MathVector* Hasm_MatrixApplyShort(const MathMatrix* matrix, const MathVector* v, MathVector* out);
// Rotation x a 32-bit vector >> 12, without overflow: in 15-bit halves.
MathLongVector* Hasm_MatrixApplyLong(const MathMatrix* matrix, const MathLongVector* v, MathLongVector* out);
// The vector through the rotation and translation already loaded; flags = the FLAG register.
void Hasm_RotTransVector(const MathVector* v, MathLongVector* out, uint32_t* flags);

// out rotation = a x b; a stays loaded as the rotation.
MathMatrix* Hasm_MatrixMultiply(const MathMatrix* a, const MathMatrix* b, MathMatrix* out);
// The same products as Hasm_MatrixMultiply and Hasm_MatrixApply, bit for bit, in plain integer
// arithmetic: the coprocessor's registers are not touched, so a caller that leaves something
// there for later readers loads it itself.
MathMatrix* Hasm_MatrixMultiplyDirect(const MathMatrix* a, const MathMatrix* b, MathMatrix* out);
MathLongVector* Hasm_MatrixApplyDirect(const MathMatrix* matrix, const MathVector* v, MathLongVector* out);
// b rotation = a x b.
MathMatrix* Hasm_MatrixMultiplyInPlace(const MathMatrix* a, MathMatrix* b);
// out = a x b with translation a x b.t + a.t (b.t taken to 16 bits an axis).
MathMatrix* Hasm_ComposeTransform(const MathMatrix* a, const MathMatrix* b, MathMatrix* out);

// out r, g, b = (c0 x w0 + c1 x w1) >> 12 per channel, kept to a byte.
void Hasm_BlendColours(const uint8_t* c0, const uint8_t* c1, int32_t w0, int32_t w1, uint8_t* out);
// out = (v0 x w0 >> 12) + (v1 x w1 >> 12) per axis, saturated to 16 bits.
void Hasm_BlendVectors(const MathVector* v0, const MathVector* v1, int32_t w0, int32_t w1, MathVector* out);
