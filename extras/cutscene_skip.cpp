#include "extras/cutscene_skip.h"

#include "engine/core/game_requests.h"
#include "engine/core/game_tracker.h"
#include "engine/core/not_built.h"

void Skip_Update(GameTracker* tracker)
{
    NOT_BUILT_YET("Skip_Update");
    Game_Process(tracker);
}

void Skip_FrameStep(GameTracker* tracker)
{
    NOT_BUILT_YET("Skip_FrameStep");
    Game_Display(tracker);
}
