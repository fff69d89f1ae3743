// The front end's pictures and the loading screen on the test display: start pictures placed on
// the displayed buffer, missing and malformed pictures skipped, the menu's picture replaced, the
// display set-up's VRAM, and the loading text captured from the window.
#include "game/front_end/game_pictures.h"

#include "engine/files/archive.h"
#include "game/main/game_display.h"
#include "game/main/game_start.h"
#include "engine/core/game_tracker.h"
#include "game/main/game_frame.h"
#include "game/front_end/loading_screen.h"
#include "engine/core/memory_pool.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/cradle/gpu_state.h"
#include "platform/display_hooks.h"
#include "tests/game/front_end/front_end_fixture.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/tim_writer.h"

#include <gtest/gtest.h>

#include <array>
#include <utility>
#include <memory>
#include <string>
#include <vector>

namespace {

constexpr uint16_t RED = 0x001F, BLUE = 0x7C00, WHITE = 0x7FFF, YELLOW = 0x03FF;
constexpr const char* PICTURE = "\\vael2\\game\\psx\\picture.tim";
constexpr const char* OTHER_PICTURE = "\\vael2\\game\\psx\\other.tim";
constexpr const char* SHORT_PICTURE = "\\vael2\\game\\psx\\short.tim";
constexpr const char* PALETTE_PICTURE = "\\vael2\\game\\psx\\palette.tim";
constexpr const char* MISSING_PICTURE = "\\vael2\\game\\psx\\missing.tim";
constexpr int32_t TEXT_LOADING = 107;

// A 16-bit picture whose pixel block claims more rows than the file holds.
std::vector<uint8_t> ShortPicture()
{
    std::vector<uint8_t> bytes = ScreenPicture_Write(WHITE, WHITE);
    bytes.resize(bytes.size() / 2 & ~size_t{3});
    return bytes;
}

std::vector<uint8_t> PalettePicture()
{
    std::array<uint16_t, 16> palette{};
    palette.fill(WHITE);
    const std::vector<uint8_t> indices(64 * 8, 1);
    return Tim_Write4Bit(64, 8, palette, indices);
}

LocaleTable LoadingStrings()
{
    LocaleTable table = FrontEnd_Strings();
    while (int32_t(table.strings.size()) <= TEXT_LOADING)
        table.strings.push_back("s" + std::to_string(table.strings.size()));
    table.strings[TEXT_LOADING] = "LOADING";
    return table;
}

struct GamePicturesGl : CaptureTest {
    std::unique_ptr<FrontEndWorld> world;
    GameTracker* tracker = nullptr;

    void SetUp() override
    {
        OpenCapturing("1", 512, 240);
        if (HasFatalFailure())
            return;
        Display_ResetHooks(); // no draw environment of an earlier test shows VRAM writes
        *Game_GetTracker() = {};
        Game_ResetDisplay();
        Game_ResetStart();
        world = std::make_unique<FrontEndWorld>(
            LoadingStrings(), true, nullptr,
            std::vector<FrontEndWorld::File>{{PICTURE, ScreenPicture_Write(RED, BLUE)},
                                             {OTHER_PICTURE, ScreenPicture_Write(YELLOW, WHITE)},
                                             {SHORT_PICTURE, ShortPicture()},
                                             {PALETTE_PICTURE, PalettePicture()}});
        // The game loop's tables and pools, which a fatal error's screen draws with.
        tracker = Game_GetTracker();
        Game_LoopInit(tracker);
        Gpu_ClearOrderingTableReverse(tracker->orderingTable, ORDERING_TABLE_ENTRIES);
        Game_InitDisplayBuffers();
    }
    void TearDown() override
    {
        Game_SetDisplayCallbacks(0);
        if (Game_GetStartFlags()->titlePicture)
            Mem_Free(Game_GetStartFlags()->titlePicture);
        Game_ResetStart();
        Game_ResetDisplay();
        world.reset();
        *Game_GetTracker() = {};
        CaptureTest::TearDown();
    }

    static uint16_t VramPixel(int32_t x, int32_t y)
    {
        Gpu_DrawSync(0);
        uint16_t pixel = 0;
        Gpu_StoreImage(&pixel, x, y, 1, 1);
        return pixel;
    }
};

TEST_F(GamePicturesGl, AStartPictureIsShownOnTheDisplayedBuffer)
{
    for (int32_t buffer = 0; buffer < 2; ++buffer) {
        tracker->displayBuffer = buffer;
        const int32_t top = 256 * buffer;
        const uint32_t freeBefore = Mem_FreeBytes();
        Game_ShowImageFile(PICTURE);
        EXPECT_EQ(Mem_FreeBytes(), freeBefore) << "the picture's block is freed";
        for (const auto& [x, y] : {std::pair{0, 0}, {40, 0}, {511, 239}, {300, 100}})
            EXPECT_EQ(VramPixel(x, top + y), ScreenPicture_Colour(x, y, RED, BLUE)) << buffer << " " << x << "," << y;
    }
}

TEST_F(GamePicturesGl, MissingAndMalformedPicturesAreSkipped)
{
    struct Case {
        const char* path;
        const char* line; // on the standard error, or null
    };
    // A missing one is the archive's "does not exist" error, which ends the request with no data.
    const Case cases[] = {
        {MISSING_PICTURE, nullptr},
        {SHORT_PICTURE, "short.tim is not a 16-bit picture that fits its file"},
        {PALETTE_PICTURE, "palette.tim is not a 16-bit picture that fits its file"},
    };
    tracker->displayBuffer = 0;
    Game_ShowImageFile(PICTURE);
    for (const Case& c : cases) {
        const uint32_t freeBefore = Mem_FreeBytes();
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Game_ShowImageFile(c.path);
        EXPECT_EQ(Game_LoadImageFile(c.path), nullptr) << c.path;
        testing::internal::GetCapturedStdout();
        const std::string errors = testing::internal::GetCapturedStderr();
        if (c.line)
            EXPECT_NE(errors.find(c.line), std::string::npos) << errors;
        else
            EXPECT_EQ(errors, "");
        EXPECT_EQ(Mem_FreeBytes(), freeBefore) << c.path;
        // What was shown before stays.
        EXPECT_EQ(VramPixel(40, 0), BLUE) << c.path;
        EXPECT_EQ(VramPixel(0, 0), RED) << c.path;
    }
}

TEST_F(GamePicturesGl, TheMenuPictureReplacesTheOneBefore)
{
    const uint32_t freeBefore = Mem_FreeBytes();
    void* first = Game_LoadImageFile(PICTURE);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(Game_GetStartFlags()->titlePicture, first);
    const uint32_t freeWithOne = Mem_FreeBytes();
    EXPECT_LT(freeWithOne, freeBefore);
    void* second = Game_LoadImageFile(OTHER_PICTURE);
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(Game_GetStartFlags()->titlePicture, second);
    EXPECT_EQ(Mem_FreeBytes(), freeWithOne) << "the first picture is freed";
    // The block is the picture itself, for the menu state to upload every frame.
    Bigfile_UploadImageAt(Mem_BlockBytes(second), 0, 256);
    EXPECT_EQ(VramPixel(0, 256), YELLOW);
    EXPECT_EQ(VramPixel(32, 256), WHITE);
    // A missing one leaves no picture and nothing taken.
    EXPECT_EQ(Game_LoadImageFile(MISSING_PICTURE), nullptr);
    EXPECT_EQ(Game_GetStartFlags()->titlePicture, nullptr);
    EXPECT_EQ(Mem_FreeBytes(), freeBefore);
}

TEST_F(GamePicturesGl, ThePageResetShowsTheDisplayBufferAfterAPicture)
{
    tracker->displayBuffer = 0;
    Game_DisplayInit();
    for (int32_t buffer : {1, 0}) {
        tracker->displayBuffer = buffer;
        Game_ShowImageFile(PICTURE);
        Game_PageFlipReset();
        EXPECT_EQ(Gpu_GetDisplayEnv()->display.y, 256 * buffer);
    }
}

TEST_F(GamePicturesGl, TheLoadingScreenDrawsItsTextOnTheShownBufferAndPutsTheHandlersBack)
{
    tracker->displayBuffer = 0;
    Game_DisplayInit();
    tracker->drawBuffer = 1; // the upper buffer is the one not being drawn
    Game_SetDisplayCallbacks(1);
    Game_LoadingScreen();
    EXPECT_EQ(Display_GetDrawDoneHandler(), &Game_DrawSyncCallback);
    EXPECT_EQ(Display_GetVBlankHandler(), &Game_VsyncCallback);
    // The table is left empty for the next frame.
    EXPECT_EQ(PacketTag_Link(tracker->orderingTable[ORDERING_TABLE_ENTRIES - 1]),
              ConsoleAddressOf(&tracker->orderingTable[ORDERING_TABLE_ENTRIES - 2]) & 0xFFFFFF);
    // Text in the band around y 150, nothing far above or below it.
    const Shot shot = LoadShot(1);
    ASSERT_FALSE(shot.pixels.empty());
    int32_t lit = 0;
    for (int32_t y = 148; y < 166; ++y)
        for (int32_t x = 180; x < 332; ++x)
            lit += shot.at(x, y) != 0;
    EXPECT_GT(lit, 20);
    EXPECT_EQ(shot.at(256, 60), 0x000000u);
    EXPECT_EQ(shot.at(256, 220), 0x000000u);
}

} // namespace
