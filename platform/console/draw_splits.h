// Draw splits and vertex building.
#pragma once

// Clears the once-a-frame VRAM feedback flag; called at every present.
void GR_ClearFeedbackFlag();
