#include "render/translated/hasm_frame.h"

// Will read the shared sine table.
int32_t Hasm_Sin(int32_t)
{
    return 0;
}

// Will read the shared sine table a quarter turn on.
int32_t Hasm_Cos(int32_t)
{
    return 0;
}
