// Matrix, quaternion and geometry routines shared with the translated code.
#pragma once

#include "engine/fixed_math.h"

#include <cstdint>

// matrix = R(angle) x matrix about one axis, in place.
void Hasm_RotateMatrixX(int32_t angle, MathMatrix* matrix);
void Hasm_RotateMatrixY(int32_t angle, MathMatrix* matrix);
void Hasm_RotateMatrixZ(int32_t angle, MathMatrix* matrix);
// out = Rz(z) x Ry(y) x Rx(x).
void Hasm_RotationMatrixFromAngles(const MathVector* angles, MathMatrix* out);
void Hasm_QuaternionToMatrix(const Quaternion* q, MathMatrix* out);
// The 12-bit angle (1..2047) of a 4.12 cosine.
int32_t Hasm_ArcCos(int32_t value);
