#include "render/translated/hasm_matrix.h"

// Will multiply column by column through the GTE's MVMVA.
MathMatrix* Hasm_MatrixMultiply(const MathMatrix*, const MathMatrix*, MathMatrix* out)
{
    return out;
}

// Will copy the rotation transposed.
void Hasm_TransposeMatrix(const MathMatrix*, MathMatrix*)
{
}
