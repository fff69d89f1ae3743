// Matrix, quaternion and geometry routines shared by the translated code and the rest of the
// engine: rotations from angles and about one axis, column scaling, matrix / quaternion / Euler
// conversions, arc cosine and three small segment and plane queries. 4.12 fixed point (4096 =
// 1.0), 12-bit angles, matrices applied to column vectors. Main thread only.
#pragma once

#include "engine/core/math_types.h"

#include <cstdint>

// out = Rz(z) x Ry(y) x Rx(x): x is applied first.
void Hasm_RotationMatrixFromAngles(const MathVector* angles, MathMatrix* out);
// out = Rx(x) x Ry(y) x Rz(z): z is applied first.
void Hasm_RotationMatrixFromAnglesAlt(const MathVector* angles, MathMatrix* out);
// matrix = R(angle) x matrix about one axis, in place; translation untouched.
void Hasm_RotateMatrixX(int32_t angle, MathMatrix* matrix);
void Hasm_RotateMatrixY(int32_t angle, MathMatrix* matrix);
void Hasm_RotateMatrixZ(int32_t angle, MathMatrix* matrix);
// Column j of the rotation times scale j (4.12), in place.
void Hasm_ScaleMatrix(MathMatrix* matrix, const MathLongVector* scale);

// The rotation of a unit quaternion; the translation of out is untouched.
void Hasm_QuaternionToMatrix(const Quaternion* q, MathMatrix* out);
// The quaternion of a rotation by the trace method.
void Hasm_MatrixToQuaternion(Quaternion* out, const MathMatrix* matrix);
// The quaternion of three Euler angles in the record's order code.
void Hasm_AnglesToQuaternion(Quaternion* out, const EulerAngles* angles);
// The 12-bit angle (1..2047) of a 4.12 cosine, by a binary search of the table.
int32_t Hasm_ArcCos(int32_t value);

// Where segment p0-p1 crosses the plane n.p = distance (n 4.12): 1 with out written, else 0 and
// out untouched.
int32_t Hasm_IntersectSegmentPlane(MathVector* out, const MathVector* p0, const MathVector* p1,
                                   const MathVector* normal, int32_t distance);
// The point of segment p0-p1 nearest to point; gives its parameter along the segment (4.12,
// unclamped), 0 for a segment too short to measure.
int32_t Hasm_NearestPointOnSegment(MathVector* out, const MathVector* p0, const MathVector* p1,
                                   const MathVector* point);
// The point moved along the plane's normal onto the plane.
void Hasm_ProjectPointOntoPlane(MathVector* out, const MathVector* normal, int32_t distance, const MathVector* point);
