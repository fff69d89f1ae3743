// The layer opened on the test display (Xvfb with Mesa's software OpenGL) for one test, its
// log file in a scratch folder; shut down after the test.
#pragma once

#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/cradle/cradle_log.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>

struct LayerTest : ::testing::Test {
    TempFolder folder;
    std::string title = folder / "Layer";

    void Open(int width, int height)
    {
        // Console memory first, as the program maps it: the GL driver's own mappings (its code
        // generator keeps to low addresses) could otherwise take the console's addresses.
        Test_MapConsoleMemory();
        Cradle_Initialise(title.c_str(), width, height, 0);
        ASSERT_TRUE(Cradle_HasWindow()) << "no window: the tests need a display";
    }
    void TearDown() override { Cradle_Shutdown(); }
    std::string LogText() const
    {
        Cradle_Log_Flush();
        return ReadTextFile(title + ".log");
    }
};
