#include "extras/cut_content.h"

#include "engine/core/not_built.h"

void Uncut_Update(GameTracker*)
{
    NOT_BUILT_YET("Uncut_Update");
}
