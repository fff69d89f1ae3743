#include "render/instance_effects.h"

#include "engine/core/fixed_math.h"
#include "engine/core/not_built.h"

void Draw_ScaleVectorWide(MathVector* vector)
{
    vector->x = int16_t(vector->x * 8 / 5);
    vector->y = int16_t(vector->y * 8 / 5);
    vector->z = int16_t(vector->z * 8 / 5);
}

void Draw_ForgetInstance(Instance*)
{
    NOT_BUILT_YET("Draw_ForgetInstance");
}
