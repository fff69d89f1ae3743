/*
 * Puts the launcher into a known state before a test and undoes it afterwards: no display, a
 * scratch program folder, fixed display modes and an offline release check. The dialog fixture
 * adds its owner window inside that span. Start() must follow SetUp(), so that Launcher_Start()
 * finds the overrides in place.
 */
#include "tests/launcher/launcher_fixture.h"

#include "launcher/updater.h"
#include "common/files.h"

#include <memory>

namespace {

// 1920 x 1080 at 60 and 144 Hz, 1280 x 720 at 75 Hz, on a 60 Hz desktop.
constexpr DisplayModeInfo MODES[] = {{1920, 1080, 60}, {1920, 1080, 144}, {1280, 720, 75}, {1920, 1080, 60}};
constexpr int32_t DESKTOP_RATE = 60;

} // namespace

void LauncherModel::SetUp()
{
    Gui_UseDisplay(false);
    Gui_ResetHeadless();
    Port_OverrideProgramFolder(folder.path().c_str());
    Launcher_OverrideDisplayModes(MODES, static_cast<int32_t>(std::size(MODES)), DESKTOP_RATE);
    // The start-up's release check asks no service: it ends at once with "not reached".
    UpdateSettings offline = Update_DefaultSettings();
    offline.releasesApi[0] = '\0';
    Update_OverrideSettings(&offline);
}

void LauncherModel::TearDown()
{
    Port_OverrideProgramFolder(nullptr);
    Launcher_OverrideDisplayModes(nullptr, 0, 0);
    // The check has to end before the offline settings are withdrawn below.
    Update_WaitForCheck(10000);
    Update_OverrideSettings(nullptr);
    Gui_ResetHeadless();
    Gui_UseDisplay(true);
}

void LauncherModel::Start(const std::string& ini)
{
    if (!ini.empty())
        WriteTextFile(folder / "brenmoriat.ini", ini);
    Launcher_Start();
}

std::string LauncherModel::File() const
{
    return FileExists(folder / "brenmoriat.ini") ? ReadTextFile(folder / "brenmoriat.ini") : "";
}

bool LauncherModel::FileHas(const std::string& line) const
{
    // The added line break lets the first line match too; a last line without its line break is
    // not found.
    return ("\n" + File()).find("\n" + line + "\n") != std::string::npos;
}

void LauncherDialogOwner::SetUp()
{
    LauncherModel::SetUp();
    Gui_OpenWindow(&owner, nullptr, "owner", 100, 100, 0, 0);
    Settings_SetDefaults(&settings, nullptr);
}

void LauncherDialogOwner::TearDown()
{
    Gui_DestroyWindow(&owner);
    LauncherModel::TearDown();
}

void RunScript(std::vector<std::function<void()>> steps)
{
    // The position is shared, so copies of the script continue together. It advances before the
    // step runs, so a step that starts a nested loop is not run again.
    auto next = std::make_shared<size_t>(0);
    Gui_SetHeadlessScript([steps = std::move(steps), next] {
        if (*next >= steps.size())
            return false;
        steps[(*next)++]();
        return true;
    });
}
