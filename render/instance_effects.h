// Helpers of the instance effect drawing that other drawing code shares.
#pragma once

struct MathVector;

// Scales x, y and z in place by 8 / 5 (512 / 320, the screen's width over its 4:3 width),
// truncating toward zero.
void Draw_ScaleVectorWide(MathVector* vector);
