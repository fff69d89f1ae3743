// Cutscene skip: the port's wrappers around the frame's processing and drawing.
// Not built yet: each entry point says so once and does its frame's one call.
#pragma once

struct GameTracker;

// The cutscene-skip wrapper; normally one Game_Process.
void Skip_Update(GameTracker* tracker);
// The port's frame step; normally one Game_Display.
void Skip_FrameStep(GameTracker* tracker);
