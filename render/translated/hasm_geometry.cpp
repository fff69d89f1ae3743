#include "render/translated/hasm_geometry.h"

// Will rotate rows 1 and 2 by the table sine and cosine.
void Hasm_RotateMatrixX(int32_t, MathMatrix*)
{
}

// Will rotate rows 0 and 2 by the table sine and cosine.
void Hasm_RotateMatrixY(int32_t, MathMatrix*)
{
}

// Will rotate rows 0 and 1 by the table sine and cosine.
void Hasm_RotateMatrixZ(int32_t, MathMatrix*)
{
}

// Will build the rotation from the three angles' table sines and cosines.
void Hasm_RotationMatrixFromAngles(const MathVector*, MathMatrix*)
{
}

// Will build the rotation from the quaternion's doubled products.
void Hasm_QuaternionToMatrix(const Quaternion*, MathMatrix*)
{
}

// Will search the cosine table.
int32_t Hasm_ArcCos(int32_t)
{
    return 0;
}
