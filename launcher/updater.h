// The update of the system from its releases. Not built yet: each entry point says once that it
// is not built and does nothing more.
#pragma once

#include "launcher/gui.h"

// Deletes the *.old files an earlier update left in the launcher's folder.
void Update_DeleteOldFiles();
// Starts the check for a newer release; its answer turns the Update button into "Update!".
void Update_StartCheckThread(GuiWindow* window);
// 1 when an update was installed (the launcher then closes), else 0.
int Update_OnButton(GuiWindow* window);
