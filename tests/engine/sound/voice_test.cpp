/*
 * Plays voice lines from a small disc image built for the test and follows the player as it
 * starts, plays, pauses for the menu, holds lines back and goes idle. Time is simulated: a frame
 * runs the player, pumps the CD and advances the vertical blank counter that the CD uses as its
 * clock, so positions can be predicted in sectors. The checks read the player's status, the CD's
 * current sector and the CD mix of the sound chip.
 */
#include "engine/sound/voice.h"

#include "engine/core/game_tracker.h"
#include "platform/cd_image.h"
#include "platform/cradle/cd_search.h"
#include "platform/critical_section.h"
#include "platform/spu.h"
#include "tests/support/archive_session.h"
#include "tests/support/disc_writer.h"
#include "tests/support/spu_session.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

// The low four bits are the channel and the bits above them the file: 0x123 >> 4 = 0x12 = 18 and
// 0x123 & 15 = 3. The id is also the index into the length table, so that table must be longer
// than 0x123.
constexpr uint16_t LINE = 0x123; // file 18, channel 3
constexpr int LINE_SECTORS = 200;
int s_vblanks;
int VBlanks()
{
    return s_vblanks;
}

class VoicePlayerTest : public testing::Test {
protected:
    void SetUp() override
    {
        CritSection_Create();
        Test_StartSpu();
        s_vblanks = 0;
        previous_ = CdImage_SetVBlankSource(VBlanks);
        DiscWriter disc;
        const std::vector<uint8_t> adpcm(DISC_FORM2_DATA_SIZE, 0);
        for (int file : {17, 18}) {
            std::vector<DiscSector> sectors;
            // Sectors go to channels 0 to 15 in turn. 300 of them reach well past the 200 of the
            // line, so it is the player's stop that ends it and not the end of the file.
            for (int i = 0; i < 300; ++i)
                sectors.push_back(Disc_XaAudioSector(1, static_cast<uint8_t>(i % 16), 0x01, adpcm));
            char path[32];
            std::snprintf(path, sizeof path, "\\VOICE\\VOICE%02d.XA;1", file);
            disc.AddSectors(path, sectors);
        }
        first_ = disc.Find("\\VOICE\\VOICE18.XA;1").sector;
        const std::string image = folder_ / "disc.bin";
        ArchiveSession_OpenDisc(disc, image);
        GameTracker* t = Game_GetTracker();
        t->debugFlags |= DEBUG_VOICE_ON;
        t->voiceOn = 1;
        t->voiceVolume = 80;
        t->musicVolume = 127;
        lengths_.assign(0x200, 0);
        lengths_[LINE] = LINE_SECTORS;
        Voice_SetLengthTable(lengths_.data(), static_cast<uint32_t>(lengths_.size()));
        Voice_Init();
    }
    void TearDown() override
    {
        // The CD is quietened first, then the handlers and the length table are taken away, since
        // the table lives in lengths_ and goes with the fixture.
        CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
        CdImage_SetCommandDoneHandler(nullptr);
        CdImage_SetVBlankSource(previous_);
        Voice_SetLengthTable(nullptr, 0);
        Game_GetTracker()->debugFlags &= ~DEBUG_VOICE_ON;
    }
    // One game frame: the player, then the CD pump; two vertical blanks pass.
    void Frame()
    {
        Voice_Update();
        CdImage_Pump();
        s_vblanks += 2;
    }
    // Waits for a status that has settled, with a Voice_IsPlaying() of 1 counting as still under
    // way. At the limit it returns without failing, so the tests check the outcome themselves.
    void FramesUntil(uint8_t status, int limit = 400)
    {
        for (int i = 0; i < limit && !(Voice_Status() == status && Voice_IsPlaying() != 1); ++i)
            Frame();
    }

    TempFolder folder_;
    CdVBlankSource previous_;
    int32_t first_ = 0;
    std::vector<uint16_t> lengths_;
};

TEST_F(VoicePlayerTest, IdPicksFileAndChannelAndStopsEightSectorsEarly)
{
    Voice_Queue(LINE, 0);
    FramesUntil(VOICE_PLAYING);
    ASSERT_EQ(Voice_IsPlaying(), 2);
    // The streaming read started at file 18's first sector (the CD reads 5 sectors a frame while
    // the four commands go out one a frame).
    const int32_t start = CdImage_CurrentSector();
    EXPECT_GE(start, first_);
    EXPECT_LT(start, first_ + 20);
    SpuTraceFacts facts;
    Spu_GetTraceFacts(&facts);
    EXPECT_EQ(facts.cdMix, 1);
    EXPECT_EQ(facts.cdVolumeLeft, 80 * 256);

    int32_t stoppedAt = -1;
    for (int i = 0; i < 400 && Voice_Status() != VOICE_IDLE; ++i) {
        // Read before the frame runs, so after the loop it holds the sector at which the frame
        // that turned the status idle began.
        stoppedAt = CdImage_CurrentSector();
        Frame();
    }
    EXPECT_EQ(Voice_Status(), VOICE_IDLE);
    // The stop is seen at first + 192 or within the next frame's 5 sectors, and runs a frame later.
    EXPECT_GE(stoppedAt, first_ + LINE_SECTORS - 8);
    EXPECT_LE(stoppedAt, first_ + LINE_SECTORS - 8 + 10);
    for (int i = 0; i < 5; ++i)
        Frame();
    EXPECT_EQ(Voice_IsPlaying(), 0);
    Spu_GetTraceFacts(&facts);
    EXPECT_EQ(facts.cdMix, 0);
}

TEST_F(VoicePlayerTest, MenuPausesAndResumesFromTheLastPosition)
{
    Voice_Queue(LINE, 0);
    FramesUntil(VOICE_PLAYING);
    // 20 frames at 5 sectors each are about 100 sectors, well short of the stop at 192, so the
    // menu comes in the middle of the line.
    for (int i = 0; i < 20; ++i)
        Frame();
    Voice_PauseForMenu();
    FramesUntil(VOICE_PAUSED);
    EXPECT_EQ(Voice_Status(), VOICE_PAUSED);
    const int32_t held = CdImage_CurrentSector();
    for (int i = 0; i < 20; ++i)
        Frame();
    EXPECT_EQ(CdImage_CurrentSector(), held);
    Voice_ResumeAfterMenu();
    FramesUntil(VOICE_PLAYING);
    EXPECT_EQ(Voice_Status(), VOICE_PLAYING);
    EXPECT_GE(CdImage_CurrentSector(), held - 8);
    EXPECT_LE(CdImage_CurrentSector(), held + 8);
}

TEST_F(VoicePlayerTest, MenuWhileIdleHoldsPendingLines)
{
    Voice_PauseForMenu();
    Voice_Queue(LINE, 1);
    for (int i = 0; i < 10; ++i)
        Frame();
    EXPECT_EQ(Voice_Status(), VOICE_HELD);
    EXPECT_EQ(Voice_IsPlaying(), 0);
    Voice_ResumeAfterMenu();
    FramesUntil(VOICE_PLAYING);
    EXPECT_EQ(Voice_IsPlaying(), 2);
}

TEST_F(VoicePlayerTest, MissingFilesAndNoVoiceBitQueueNothing)
{
    Voice_Queue(0x010, 0); // file 1 is not on the disc
    Frame();
    EXPECT_EQ(Voice_IsPlaying(), 0);
    Game_GetTracker()->debugFlags &= ~DEBUG_VOICE_ON;
    Voice_Queue(LINE, 0);
    // The bit is back before the frame runs, so a line that had been accepted would start now: the
    // bit counts at the moment of queueing.
    Game_GetTracker()->debugFlags |= DEBUG_VOICE_ON;
    Frame();
    EXPECT_EQ(Voice_IsPlaying(), 0);
}

} // namespace
