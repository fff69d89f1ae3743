#include "launcher/updater.h"

#include <cstdio>

namespace {

struct UpdaterState {
    bool told = false;
};
UpdaterState s_updater;

void SayNotBuilt()
{
    if (s_updater.told)
        return;
    s_updater.told = true;
    std::fprintf(stderr, "[brenmoriat] launcher: the updater is not built yet\n");
}

} // namespace

void Update_DeleteOldFiles()
{
    SayNotBuilt();
}

void Update_StartCheckThread(GuiWindow*)
{
    SayNotBuilt();
}

int Update_OnButton(GuiWindow*)
{
    SayNotBuilt();
    return 0;
}
