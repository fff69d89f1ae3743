// STR movies played from a built disc on the test display: frames decoded into VRAM, the end of
// the file, a missing file, and frames larger than the strips and VRAM hold.
#include "game/front_end/movie_player.h"

#include "engine/core/memory_pool.h"
#include "platform/api/display.h"
#include "platform/api/mdec.h"
#include "platform/critical_section.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/archive_session.h"
#include "tests/support/disc_writer.h"
#include "tests/support/mdec_encoder.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

class MoviePlayer : public LayerTest {
protected:
    void SetUp() override
    {
        Open(640, 480);
        Test_MapConsoleMemory();
        Mem_Init();
        CritSection_Create();
        DiscWriter disc;
        // Two macroblocks a frame whatever its header claims: a frame too large for its data must still end.
        disc.AddSectors("\\MOVIE.STR;1", MdecEncoder_FlatMovie({{32, 16, 2}, {32, 16, 2}, {32, 16, 2}}, 150));
        // Every frame lies in the last five sectors.
        disc.AddSectors("\\SHORT.STR;1", MdecEncoder_FlatMovie({{32, 16, 2}, {32, 16, 2}, {32, 16, 2}}, 2));
        disc.AddSectors("\\HUGE.STR;1", MdecEncoder_FlatMovie({{640, 480, 2}, {640, 480, 2}}, 150));
        const std::string image = folder / "disc.bin";
        ArchiveSession_OpenDisc(disc, image);
    }
};

TEST_F(MoviePlayer, PlaysItsFramesAndEndsByItself)
{
    EXPECT_EQ(Cinema_PlayStr("\\MOVIE.STR;1", 0, 2), 1);
    // The emulated CD streams in real time: a machine too busy to decode at its pace drops frames.
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    EXPECT_LE(Cinema_FramesPlaced(), 3);
    // The frame loop took every finished frame's sync flag: none is left for the next movie.
    EXPECT_EQ(Cinema_TakeSyncFlag(), 0);
    // Nothing it took is kept.
    const uint32_t freeAfter = Mem_FreeBytes();
    EXPECT_EQ(Cinema_PlayStr("\\MOVIE.STR;1", 0, 3), 1);
    EXPECT_EQ(Mem_FreeBytes(), freeAfter);
}

TEST_F(MoviePlayer, TheMovieEndsFiveSectorsBeforeTheFilesEnd)
{
    EXPECT_EQ(Cinema_PlayStr("\\SHORT.STR;1", 0, 2), 1);
    EXPECT_EQ(Cinema_FramesPlaced(), 0);
}

TEST_F(MoviePlayer, FramesLargerThanTheScreenAreClamped)
{
    EXPECT_EQ(Cinema_PlayStr("\\HUGE.STR;1", 0, 2), 1);
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    EXPECT_LE(Cinema_FramesPlaced(), 2);
}

void EngineHandler()
{
}

// A movie that cannot start gives the display back with the handler it found.
TEST_F(MoviePlayer, AMissingFileIsReportedAndLeavesTheVerticalBlankHandlerInPlace)
{
    Display_SetVBlankHandler(EngineHandler);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Cinema_PlayStr("\\NOTHERE.STR;1", 0, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not found: \\NOTHERE.STR;1\n");
    EXPECT_EQ(Display_GetVBlankHandler(), EngineHandler);
    Display_SetVBlankHandler(nullptr);
}

} // namespace
