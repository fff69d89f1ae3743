#include "common/settings.h"
#include "common/settings_record.h"
#include "launcher/keys_dialog.h"

#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>

namespace {

std::string ReadReadme()
{
    std::ifstream file(std::string(BRENMORIAT_SOURCE_DIR) + "/README.md");
    std::stringstream text;
    text << file.rdbuf();
    return text.str();
}

} // namespace

// A new player reads the keys by the names the launcher's dialog gives them: every action that
// has a key of its own is a row of the README's table, with its default key and its pad button.
TEST(ReadmeKeys, EveryActionIsListedWithItsDefaultKeyAndPadButton)
{
    const std::string readme = ReadReadme();
    ASSERT_FALSE(readme.empty());
    constexpr int FIRST_BUTTON = 4; // the four directions share one row
    for (int i = FIRST_BUTTON; i < SETTINGS_ACTION_COUNT; ++i) {
        const std::string row = std::string("| ") + DLG_ACTION_NAMES[i] + " | " + Settings_DefaultKeyName(i) +
                                " | " + SETTINGS_ACTION_NAMES[i] + " |";
        EXPECT_NE(readme.find(row), std::string::npos) << row;
    }
    std::string directions, keys, buttons;
    for (int i = 0; i < FIRST_BUTTON; ++i) {
        const std::string comma = i ? ", " : "";
        directions += comma + DLG_ACTION_NAMES[i];
        keys += comma + Settings_DefaultKeyName(i);
        buttons += comma + SETTINGS_ACTION_NAMES[i];
    }
    const std::string row = "| " + directions + " | " + keys + " (and the arrow keys) | " + buttons + " |";
    EXPECT_NE(readme.find(row), std::string::npos) << row;
}
