// The launcher's state for a test: a scratch folder standing for the launcher's own, a display
// of known modes, and the GUI layer without widgets (its script, answers and messages cleared).
#pragma once

#include "launcher/gui.h"
#include "launcher/launcher.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>

class LauncherModel : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;

    // Writes the settings file when text is given, then runs the launcher's start-up.
    void Start(const std::string& ini = "");
    std::string File() const;
    // True when the settings file holds the line.
    bool FileHas(const std::string& line) const;
    static GuiWindow* W() { return Launcher_Window(); }

    TempFolder folder;
};

// A dialog's test: an owner window (without widgets) and a settings record of defaults.
class LauncherDialogOwner : public LauncherModel {
protected:
    void SetUp() override;
    void TearDown() override;

    GuiWindow owner;
    PortSettings settings{};
};

// Runs steps one a turn of the modal loop (without a display), then asks to quit.
void RunScript(std::vector<std::function<void()>> steps);
