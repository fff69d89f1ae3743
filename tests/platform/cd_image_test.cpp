// The emulated CD over images from the test-disc writer: commands and results, the pump with
// its callbacks, the sector clock and the movie stream ring.
#include "platform/cd_image.h"

#include "platform/critical_section.h"
#include "tests/support/disc_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cstring>

namespace {

constexpr int32_t IMAGE_SECTORS = 200;

int s_vblank;
int TestVBlankCount()
{
    return s_vblank;
}

// What the handlers saw.
struct Seen {
    std::vector<int32_t> headerSectors; // from the delivered header (mode 0x20)
    std::vector<uint32_t> firstWords;   // the first word delivered
    int completions = 0;
    bool allInsideCritSection = true;
    int pauseAfter = -1; // the data handler pauses after this many sectors
};
Seen s_seen;

void OnSector(uint8_t status, uint8_t* result)
{
    EXPECT_EQ(status, CD_STATUS_DATA_READY);
    EXPECT_EQ(result[0], CD_STATUS_COMPLETE);
    s_seen.allInsideCritSection &= CritSection_IsHeldByCaller();
    uint32_t words[3];
    CdImage_CopySectorWords(words, 1);
    s_seen.firstWords.push_back(words[0]);
    CdLocation header;
    std::memcpy(&header, words, 4);
    s_seen.headerSectors.push_back(CdImage_MsfToSector(&header));
    CdImage_Pump(); // re-entry does nothing
    if (static_cast<int>(s_seen.firstWords.size()) == s_seen.pauseAfter)
        CdImage_CommandNoResult(CD_COMMAND_PAUSE, nullptr);
}

void OnCommandDone(uint8_t status, uint8_t*)
{
    EXPECT_EQ(status, CD_STATUS_COMPLETE);
    s_seen.allInsideCritSection &= CritSection_IsHeldByCaller();
    ++s_seen.completions;
}

CdLocation At(int32_t sector)
{
    CdLocation location{};
    Cd_IntToPos(sector, &location);
    return location;
}

const uint8_t* Param(const CdLocation& location)
{
    return reinterpret_cast<const uint8_t*>(&location);
}

class CdImageTest : public testing::Test {
protected:
    void SetUp() override
    {
        CritSection_Create();
        s_seen = Seen();
        s_vblank = 0;
        previousSource_ = CdImage_SetVBlankSource(TestVBlankCount);
        // Sector i carries i in its first data word and file number i & 0xFF.
        std::vector<DiscSector> sectors(IMAGE_SECTORS);
        for (int32_t i = 0; i < IMAGE_SECTORS; ++i) {
            sectors[i].file = static_cast<uint8_t>(i);
            sectors[i].payload = {static_cast<uint8_t>(i), static_cast<uint8_t>(i >> 8), 0, 0};
        }
        Open(Disc_EncodeSectors(sectors));
    }

    void TearDown() override
    {
        CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
        CdImage_SetSectorHandler(nullptr);
        CdImage_SetCommandDoneHandler(nullptr);
        CdImage_StreamEnd();
        CdImage_SetVBlankSource(previousSource_);
    }

    void Open(const std::vector<uint8_t>& image)
    {
        Disc_WriteFile(folder_ / "disc.bin", image);
        ASSERT_EQ(CdImage_Open((folder_ / "disc.bin").c_str()), 1);
    }

    void SetMode(uint8_t mode) { CdImage_CommandSync(CD_COMMAND_SET_MODE, &mode, nullptr); }

    TempFolder folder_;
    CdVBlankSource previousSource_ = nullptr;
};

TEST_F(CdImageTest, APumpDeliversAtMost64SectorsInOrderInsideTheCriticalSection)
{
    SetMode(0xA0);
    CdImage_SetSectorHandler(OnSector);
    CdImage_SetCommandDoneHandler(OnCommandDone);
    const CdLocation start = At(10);
    CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, Param(start));
    EXPECT_EQ(s_seen.completions, 0) << "the read's completion waits for the pump";

    CdImage_Pump();
    ASSERT_EQ(s_seen.headerSectors.size(), 64u);
    EXPECT_EQ(s_seen.completions, 1);
    CdImage_Pump();
    ASSERT_EQ(s_seen.headerSectors.size(), 128u);
    for (int i = 0; i < 128; ++i)
        ASSERT_EQ(s_seen.headerSectors[i], 10 + i);
    EXPECT_TRUE(s_seen.allInsideCritSection);
    EXPECT_EQ(CdImage_CurrentSector(), 138);

    // Mode 0x80 delivers from the user data: the first word is the sector's own number.
    s_seen = Seen();
    SetMode(0x80);
    const CdLocation later = At(150);
    CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, Param(later));
    CdImage_Pump();
    ASSERT_EQ(s_seen.firstWords.size(), 64u);
    EXPECT_EQ(s_seen.firstWords[0], 150u);
    EXPECT_EQ(s_seen.firstWords[49], 199u);
    EXPECT_EQ(s_seen.firstWords[50], 0u) << "past the image's end the sectors are zeros";
}

TEST_F(CdImageTest, APauseFromTheHandlerStopsThePumpWhereTheHeadIs)
{
    SetMode(0xA0);
    CdImage_SetSectorHandler(OnSector);
    CdImage_SetCommandDoneHandler(OnCommandDone);
    s_seen.pauseAfter = 5;
    const CdLocation start = At(20);
    CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, Param(start));
    CdImage_Pump();
    EXPECT_EQ(s_seen.headerSectors, (std::vector<int32_t>{20, 21, 22, 23, 24}));
    EXPECT_EQ(s_seen.completions, 2) << "the read's and the pause's";
    CdImage_Pump();
    EXPECT_EQ(s_seen.headerSectors.size(), 5u);
    EXPECT_EQ(CdImage_CurrentSector(), 25);

    uint8_t result[8];
    CdImage_Command(CD_COMMAND_GET_LOCATION_PHYSICAL, nullptr, result);
    EXPECT_EQ(std::vector<uint8_t>(result, result + 8), (std::vector<uint8_t>{1, 1, 0, 2, 0x25, 0, 2, 0x25}));
    EXPECT_EQ(CdImage_FinishCommand(0, result), CD_STATUS_COMPLETE);
    EXPECT_EQ(s_seen.completions, 3);
    EXPECT_EQ(result[0], CD_STATUS_COMPLETE);
}

TEST_F(CdImageTest, LocationQueriesAfterASeek)
{
    CdImage_SetCommandDoneHandler(OnCommandDone);
    const CdLocation zero = At(0);
    uint8_t result[8];
    std::memset(result, 0xEE, sizeof(result));
    CdImage_CommandSync(CD_COMMAND_SET_LOCATION, Param(zero), result);
    EXPECT_EQ(std::vector<uint8_t>(result, result + 8), (std::vector<uint8_t>{2, 0, 0, 0, 0, 0, 0, 0}));
    EXPECT_EQ(s_seen.completions, 1) << "the synchronous form completes at once";
    CdImage_CommandSync(CD_COMMAND_SEEK_DATA, nullptr, nullptr);
    CdImage_Command(CD_COMMAND_GET_LOCATION_PHYSICAL, nullptr, result);
    EXPECT_EQ(std::vector<uint8_t>(result, result + 8),
              (std::vector<uint8_t>{1, 1, 0x00, 0x02, 0x00, 0x00, 0x02, 0x00}));

    const CdLocation seventy = At(70);
    CdImage_CommandSync(CD_COMMAND_SET_LOCATION, Param(seventy), nullptr);
    CdImage_CommandSync(CD_COMMAND_SEEK_DATA, nullptr, nullptr);
    CdImage_Command(CD_COMMAND_GET_LOCATION_LOCAL, nullptr, result);
    // Header of sector 70 (00:02:70) and its subheader (file 70, channel 0, data, coding 0).
    EXPECT_EQ(std::vector<uint8_t>(result, result + 8), (std::vector<uint8_t>{0x00, 0x02, 0x70, 2, 70, 0, 8, 0}));
}

TEST_F(CdImageTest, TheSectorClockRunsAt150SectorsASecond)
{
    const CdLocation start = At(100);
    const uint8_t mode = 0xC8;
    CdImage_CommandSync(CD_COMMAND_SET_MODE, &mode, nullptr);
    s_vblank = 10;
    CdImage_CommandSync(CD_COMMAND_READ_STREAMING, Param(start), nullptr);
    EXPECT_EQ(CdImage_CurrentSector(), 100);
    s_vblank = 13;
    EXPECT_EQ(CdImage_CurrentSector(), 107) << "3 vertical blanks: 7.5 sectors, cut";
    s_vblank = 14;
    EXPECT_EQ(CdImage_CurrentSector(), 110);

    CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
    s_vblank = 100;
    EXPECT_EQ(CdImage_CurrentSector(), 110) << "a pause leaves the head where the clock had got to";
    CdImage_SetSectorHandler(OnSector);
    CdImage_Pump();
    EXPECT_TRUE(s_seen.firstWords.empty()) << "a streaming read delivers nothing through the pump";
}

TEST_F(CdImageTest, CopiesNeverPassTheSectorsEnd)
{
    SetMode(0x80);
    const CdLocation start = At(3);
    CdImage_CommandNoResult(CD_COMMAND_READ_NORMAL, Param(start));
    static std::vector<uint8_t> copy;
    copy.assign(2400, 0xEE);
    CdImage_SetSectorHandler([](uint8_t, uint8_t*) {
        CdImage_CopySectorWords(copy.data(), 600);
        CdImage_CopySectorWords(copy.data() + 2328, 4);
        CdImage_CommandNoResult(CD_COMMAND_PAUSE, nullptr);
    });
    CdImage_Pump();
    const DiscRawSector expected = Disc_EncodeSector(3, {3, 0, 0x08, 0, {3, 0, 0, 0}});
    EXPECT_EQ(std::vector<uint8_t>(copy.begin(), copy.begin() + 2328),
              std::vector<uint8_t>(expected.begin() + 24, expected.end()));
    EXPECT_EQ(copy[2328], 0xEE) << "600 words from byte 24 give 2328 bytes, then nothing";
}

TEST_F(CdImageTest, SectorsOutsideTheImage)
{
    const std::vector<uint8_t> zeros(2352, 0);
    for (const int32_t n : {IMAGE_SECTORS, IMAGE_SECTORS + 5000, -1, INT32_MIN}) {
        SCOPED_TRACE(n);
        const uint8_t* sector = CdImage_ReadSector(n);
        EXPECT_EQ(std::vector<uint8_t>(sector, sector + 2352), zeros) << "no mods data: zeros";
        uint8_t data[2048];
        EXPECT_EQ(CdImage_ReadUserData(n, data), 0);
    }
    uint8_t data[2048];
    ASSERT_EQ(CdImage_ReadUserData(IMAGE_SECTORS - 1, data), 1);
    EXPECT_EQ(data[0], (IMAGE_SECTORS - 1) & 0xFF);

    const std::string missing = folder_ / "missing.bin";
    testing::internal::CaptureStderr();
    EXPECT_EQ(CdImage_Open(missing.c_str()), 0);
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "[brenmoriat] cd: cannot open image '" + missing + "'\n");
    EXPECT_EQ(CdImage_SectorCount(), 0);
    const uint8_t* sector = CdImage_ReadSector(0);
    EXPECT_EQ(std::vector<uint8_t>(sector, sector + 2352), zeros);
}

// A movie of the sectors given, from sector `start` of its own disc, streamed with the clock
// far ahead so that one call reads them all.
class CdStreamTest : public CdImageTest {
protected:
    void Stream(const std::vector<DiscSector>& sectors)
    {
        DiscWriter disc;
        disc.AddSectors("\\MOVIE.STR;1", sectors);
        Open(disc.Build());
        start_ = disc.Find("\\MOVIE.STR;1").sector;
        const CdLocation location = At(start_);
        CdImage_StreamStart();
        CdImage_CommandSync(CD_COMMAND_SET_LOCATION, Param(location), nullptr);
        CdImage_StartRead(0xE0);
        s_vblank = 1000;
    }

    // The frame numbers handed out until none is left; the clock stops after the first call
    // so that the last call answers at once.
    std::vector<uint32_t> FramesHandedOut()
    {
        std::vector<uint32_t> frames;
        uint32_t* data;
        uint32_t* header;
        while (CdImage_StreamNextFrame(&data, &header) == 0) {
            frames.push_back(header[2]);
            EXPECT_EQ(CdImage_StreamFreeFrame(data), 0);
            CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
        }
        return frames;
    }

    int32_t start_ = 0;
};

std::vector<uint8_t> FrameBytes(uint32_t frame, size_t count)
{
    std::vector<uint8_t> bytes(count);
    for (size_t i = 0; i < count; ++i)
        bytes[i] = static_cast<uint8_t>(frame * 31 + i * 3 + i / 2016);
    return bytes;
}

TEST_F(CdStreamTest, FramesAreStoredByIndexAndTheLowestCompleteComesFirst)
{
    const std::vector<uint8_t> bytesA = FrameBytes(7, 10 * 2016);
    std::vector<DiscSector> frameA = Disc_StrVideoFrame(7, bytesA, 320, 240);
    std::rotate(frameA.begin(), frameA.begin() + 3, frameA.begin() + 4); // sector 3 arrives first
    const std::vector<DiscSector> frameB = Disc_StrVideoFrame(5, FrameBytes(5, 3000), 320, 240);
    DiscSector zeroCount = Disc_StrVideoFrame(1, FrameBytes(1, 10), 320, 240)[0];
    zeroCount.payload[6] = 0;
    DiscSector tooMany = Disc_StrVideoFrame(2, FrameBytes(2, 10), 320, 240)[0];
    tooMany.payload[6] = 65;
    // Audio is never a video sector, whatever its data looks like.
    const DiscSector audio =
        Disc_XaAudioSector(1, 1, 0x01, Disc_StrVideoFrame(3, FrameBytes(3, 10), 320, 240)[0].payload);
    const DiscSector halfOfC = Disc_StrVideoFrame(9, FrameBytes(9, 3000), 320, 240)[0];

    // Four slots: the dropped frames must not take any, or B finds none.
    std::vector<DiscSector> movie = {zeroCount, tooMany, halfOfC, audio};
    movie.insert(movie.end(), frameA.begin(), frameA.end());
    movie.insert(movie.end(), frameB.begin(), frameB.end());
    Stream(movie);

    uint32_t* data;
    uint32_t* header;
    ASSERT_EQ(CdImage_StreamNextFrame(&data, &header), 0);
    EXPECT_EQ(header[2], 5u) << "frame 5 completed after frame 7 but comes first";
    ASSERT_EQ(CdImage_StreamNextFrame(&data, &header), 0);
    EXPECT_EQ(header[2], 7u);
    EXPECT_EQ(reinterpret_cast<uint8_t*>(header)[4], 0) << "the header is the frame's first sector's";
    EXPECT_EQ(std::memcmp(data, bytesA.data(), bytesA.size()), 0);

    CdLocation location;
    CdImage_StreamLocation(&location);
    EXPECT_EQ(CdImage_MsfToSector(&location), start_ + 2500);
    EXPECT_EQ(CdImage_StreamFreeFrame(data), 0);
    EXPECT_EQ(CdImage_StreamFreeFrame(bytesA.data()), 1);
    CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
    EXPECT_EQ(CdImage_StreamNextFrame(&data, &header), 1);
}

// The main thread presents the movie only from the reader: it does so on every call, also when
// the frame is there at once, as it always is on a machine slower than the disc.
int g_presents = 0;

TEST_F(CdStreamTest, TheReaderPresentsThePictureAlsoWhenItsFrameIsReady)
{
    g_presents = 0;
    CdImage_SetStreamWaitHook([] { ++g_presents; });
    Stream(Disc_StrVideoFrame(3, FrameBytes(3, 3000), 320, 240));
    uint32_t* data;
    uint32_t* header;
    const int result = CdImage_StreamNextFrame(&data, &header);
    CdImage_SetStreamWaitHook(nullptr);
    ASSERT_EQ(result, 0);
    EXPECT_EQ(header[2], 3u);
    EXPECT_EQ(g_presents, 1);
}

// A wait for a frame that never comes ends after 12 blanks of the stream's clock however quickly
// they come (the fixed step's clock moves with each picture the wait presents), and a clock that
// stops ends it too, after a time (CD_STREAM_WAIT_MS without a blank).
TEST_F(CdStreamTest, TheWaitForAFrameThatNeverComesEndsAfterTwelveBlanksOfTheStreamsClock)
{
    Stream(Disc_StrVideoFrame(3, FrameBytes(3, 3000), 320, 240));
    uint32_t* data;
    uint32_t* header;
    ASSERT_EQ(CdImage_StreamNextFrame(&data, &header), 0);
    EXPECT_EQ(CdImage_StreamFreeFrame(data), 0);
    g_presents = 0;
    CdImage_SetStreamWaitHook([] {
        ++g_presents;
        ++s_vblank;
    });
    EXPECT_EQ(CdImage_StreamNextFrame(&data, &header), 1);
    EXPECT_EQ(g_presents, 13);
    // Stopped: the hook presents without a blank, and the wait still ends.
    CdImage_SetStreamWaitHook([] { ++g_presents; });
    EXPECT_EQ(CdImage_StreamNextFrame(&data, &header), 1);
    CdImage_SetStreamWaitHook(nullptr);
    EXPECT_GT(g_presents, 13);
}

TEST_F(CdStreamTest, ASectorReadTwiceDoesNotFillAHole)
{
    const std::vector<DiscSector> frame1 = Disc_StrVideoFrame(1, FrameBytes(1, 3 * 2016), 320, 240);
    const std::vector<DiscSector> frame2 = Disc_StrVideoFrame(2, FrameBytes(2, 3 * 2016), 320, 240);
    Stream({frame1[0], frame1[1], frame1[0], frame2[0], frame2[1], frame2[2]});
    EXPECT_EQ(FramesHandedOut(), (std::vector<uint32_t>{2}));
}

// Four frames that never complete hold every slot; later frames take the oldest of them.
TEST_F(CdStreamTest, LaterFramesTakeTheSlotsOfFramesThatNeverComplete)
{
    std::vector<DiscSector> movie;
    for (uint32_t frame = 1; frame <= 4; ++frame)
        movie.push_back(Disc_StrVideoFrame(frame, FrameBytes(frame, 2 * 2016), 320, 240)[0]);
    for (uint32_t frame = 5; frame <= 6; ++frame) {
        const std::vector<DiscSector> whole = Disc_StrVideoFrame(frame, FrameBytes(frame, 2 * 2016), 320, 240);
        movie.insert(movie.end(), whole.begin(), whole.end());
    }
    // An older frame than any incomplete one takes no slot.
    movie.push_back(Disc_StrVideoFrame(0, FrameBytes(0, 10), 320, 240)[0]);
    Stream(movie);
    EXPECT_EQ(FramesHandedOut(), (std::vector<uint32_t>{5, 6}));
}

// Clearing frees every slot, so frames read but not yet handed out are gone; unlike the end it
// leaves the stream running, and frames read afterwards are handed out.
TEST_F(CdStreamTest, ClearingDropsTheFramesReadButKeepsStreaming)
{
    std::vector<DiscSector> movie;
    for (uint32_t frame = 1; frame <= 2; ++frame) {
        const std::vector<DiscSector> whole = Disc_StrVideoFrame(frame, FrameBytes(frame, 2 * 2016), 320, 240);
        movie.insert(movie.end(), whole.begin(), whole.end());
    }
    Stream(movie);
    uint32_t* data;
    uint32_t* header;
    ASSERT_EQ(CdImage_StreamNextFrame(&data, &header), 0);
    EXPECT_EQ(header[2], 1u);
    CdImage_CommandSync(CD_COMMAND_PAUSE, nullptr, nullptr);
    EXPECT_EQ(CdImage_StreamClear(), 1);
    EXPECT_EQ(CdImage_StreamNextFrame(&data, &header), 1) << "frame 2 was read, then cleared";
    EXPECT_TRUE(CdImage_IsStreaming());

    const CdLocation location = At(start_);
    CdImage_CommandSync(CD_COMMAND_SET_LOCATION, Param(location), nullptr);
    CdImage_StartRead(0xE0);
    s_vblank += 1000;
    EXPECT_EQ(FramesHandedOut(), (std::vector<uint32_t>{1, 2}));
}

TEST_F(CdStreamTest, AStoppedStreamHandsOutNothing)
{
    Stream(Disc_StrVideoFrame(4, FrameBytes(4, 100), 320, 240));
    CdImage_StreamSetStop(1);
    uint32_t* data;
    uint32_t* header;
    EXPECT_EQ(CdImage_StreamNextFrame(&data, &header), 1) << "at once, while stopped";
    EXPECT_TRUE(CdImage_IsStreaming());
    CdImage_StreamResume();
    EXPECT_EQ(FramesHandedOut(), (std::vector<uint32_t>{4}));
    CdImage_StreamEnd();
    EXPECT_FALSE(CdImage_IsStreaming());
}

} // namespace
