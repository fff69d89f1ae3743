#include "render/screen_warp.h"

#include "engine/core/not_built.h"

void ScreenWarp_Run()
{
    NOT_BUILT_YET("ScreenWarp_Run");
}
