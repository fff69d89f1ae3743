// GTE matrix and light helpers of the translated code.
#pragma once

#include "engine/fixed_math.h"

// out rotation = a x b (rotation parts only); returns out.
MathMatrix* Hasm_MatrixMultiply(const MathMatrix* a, const MathMatrix* b, MathMatrix* out);
// out rotation = the transpose of the matrix's rotation; out's translation and flag untouched.
void Hasm_TransposeMatrix(const MathMatrix* matrix, MathMatrix* out);
