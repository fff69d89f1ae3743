/*
 * Drives the logging layer over the video memory allocator and compares what it writes, character
 * for character. Each test starts with a reset allocator and a temporary stream, which Text reads
 * back. A request goes through VramLog_Get, which leaves the block in the row's vramBlock, and
 * that pointer is what VramLog_Free takes. The allocator, the current level and the logging
 * setting are global, so the fixture resets or restores them after each test.
 */
#include "render/vram_log.h"

#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "engine/level/object_tracker.h"
#include "common/files.h"
#include "common/settings_record.h"
#include "platform/command_line.h"
#include "render/vram.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <string>

namespace {

// Records that console words point at live in static data.
TrackedObject s_logRows[2];
Level s_level;
char s_levelName[] = "under1";

class VramLogTest : public testing::Test {
protected:
    void SetUp() override
    {
        Vram_Init();
        for (TrackedObject& row : s_logRows)
            row = {};
        // Only the first row gets a name; the second stays empty and is logged as (object).
        std::snprintf(s_logRows[0].name, sizeof(s_logRows[0].name), "aluka");
        log_ = std::tmpfile();
        VramLog_SetStream(log_);
        savedLevel_ = Game_GetTracker()->currentLevel;
        savedLogging_ = g_PortSettings.logging;
    }
    void TearDown() override
    {
        // The log lets go of the stream before it is closed, so that nothing is written to a
        // closed file.
        VramLog_SetStream(nullptr);
        std::fclose(log_);
        Vram_Init();
        Game_GetTracker()->currentLevel = savedLevel_;
        g_PortSettings.logging = savedLogging_;
    }

    std::string Text()
    {
        // Reading starts over each time, so the result is everything logged since SetUp, not just
        // the newest lines.
        std::fflush(log_);
        std::rewind(log_);
        std::string text;
        for (int c; (c = std::fgetc(log_)) != EOF;)
            text += char(c);
        return text;
    }

    std::FILE* log_ = nullptr;
    Level* savedLevel_ = nullptr;
    int32_t savedLogging_ = 0;
};

TEST_F(VramLogTest, GetAndFreeOfObjectBlocks)
{
    // The level's name heads the get and free lines; the tests that set no level get a ? there.
    s_level = {};
    s_level.name = s_levelName;
    Game_GetTracker()->currentLevel = &s_level;

    const GpuRect rect{0, 0, 128, 64};
    ASSERT_EQ(VramLog_Get(&rect, &s_logRows[0]), 1);
    ASSERT_EQ(VramLog_Get(&rect, &s_logRows[1]), 1);
    VramLog_Free(static_cast<VramNode*>(s_logRows[0].vramBlock.get()));
    EXPECT_EQ(Text(), "[vram] under1 get  aluka 128x64 -> 512,256\n"
                      "[vram] under1 get  (object) 128x64 -> 512,320\n"
                      "[vram] under1 free aluka 512,256 128x64\n");
    EXPECT_EQ(Vram_UsedList()->owner.get(), &s_logRows[1]);
}

TEST_F(VramLogTest, AFailedGetCompactsThenLogsTheMap)
{
    const GpuRect rect{0, 0, 256, 256};
    ASSERT_EQ(VramLog_Get(&rect, &s_logRows[0]), 1);
    // Only 256 of the 512 columns are free, so 300 fails even after compaction. The map is written
    // twice, for the compaction and for the failure.
    const GpuRect tooBig{0, 0, 300, 256};
    EXPECT_EQ(VramLog_Get(&tooBig, &s_logRows[1]), 0);
    EXPECT_FALSE(s_logRows[1].vramBlock);
    EXPECT_EQ(Text(), "[vram] ? get  aluka 256x256 -> 512,256\n"
                      "[vram] ? rearrange (object area compacted)\n"
                      "[vram]     aluka    512,256 256x256\n"
                      "[vram]     1 blocks, 256 of 512 columns used\n"
                      "[vram] ? get  (object) 300x256 -> FAILED, its textures will be wrong\n"
                      "[vram]     aluka    512,256 256x256\n"
                      "[vram]     1 blocks, 256 of 512 columns used\n");
}

TEST_F(VramLogTest, FrontEndBlocksAndOtherKindsAreNamedButNotLogged)
{
    Vram_SplitPages();
    VramNode* button = Vram_Alloc(nullptr, nullptr, 32, 32, VRAM_KIND_PICTURE, VRAM_FRONT_END_AREA_Y);
    VramNode* font = Vram_Alloc(nullptr, nullptr, 16, 128, VRAM_KIND_FONT, VRAM_OBJECT_AREA_Y);
    VramNode* other = Vram_Alloc(nullptr, nullptr, 16, 16, 5, VRAM_OBJECT_AREA_Y);
    ASSERT_TRUE(button && font && other);
    EXPECT_STREQ(VramLog_BlockName(button), "(button)");
    EXPECT_STREQ(VramLog_BlockName(font), "(font)");
    EXPECT_STREQ(VramLog_BlockName(other), "(other)");
    VramLog_Free(button);
    EXPECT_EQ(Text(), "");
    // Columns used is the blocks' area over the 256 rows: 16 * 128 + 16 * 16 = 2304, and 2304 /
    // 256 = 9.
    VramLog_DumpMap();
    EXPECT_EQ(Text(), "[vram]     (other)  512,384 16x16\n"
                      "[vram]     (font)   512,256 16x128\n"
                      "[vram]     2 blocks, 9 of 512 columns used\n");
}

TEST_F(VramLogTest, TheLogFileIsOpenedNextToTheProgramWhenAsked)
{
    TempFolder folder;
    Port_OverrideProgramFolder(folder.path().c_str());
    static char program[] = "brenmoriat";
    static char option[] = "-VRAMLOG";
    static char* arguments[] = {program, option};
    Port_SetArguments(2, arguments);
    g_PortSettings.logging = 0;
    // Drops the fixture's stream, so that VramLog_IsOn has to go by the command line; TearDown
    // still closes that stream.
    VramLog_SetStream(nullptr);
    EXPECT_EQ(VramLog_IsOn(), 1);
    const GpuRect rect{0, 0, 64, 64};
    VramLog_Get(&rect, &s_logRows[0]);
    VramLog_SetStream(nullptr); // closes the file
    EXPECT_EQ(ReadTextFile(folder / "vram.log"), "[vram] ? get  aluka 64x64 -> 512,256\n");

    static char* plain[] = {program};
    Port_SetArguments(1, plain);
    EXPECT_EQ(VramLog_IsOn(), 0);
    VramLog_SetStream(nullptr);
    // The setting alone is enough, without the option.
    g_PortSettings.logging = 1;
    EXPECT_EQ(VramLog_IsOn(), 1);
    VramLog_SetStream(nullptr);
    Port_OverrideProgramFolder(nullptr);
}

} // namespace
