// The debug traces: VRAM pictures, the frame hook's captures and scripted keys, and the
// ordering-table census.
#include "platform/traces.h"
#include "platform/cradle/gpu.h"
#include "platform/console_ptr.h"
#include "tests/support/test_files.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

// The picture as RGBA bytes, top row first.
std::vector<uint8_t> LoadBmp(const std::string& path, int* width, int* height)
{
    SDL_Surface* loaded = SDL_LoadBMP(path.c_str());
    if (!loaded)
        return {};
    SDL_Surface* rgba = SDL_ConvertSurfaceFormat(loaded, SDL_PIXELFORMAT_RGBA32, 0);
    *width = rgba->w;
    *height = rgba->h;
    std::vector<uint8_t> pixels;
    for (int y = 0; y < rgba->h; ++y) {
        const auto* row = static_cast<const uint8_t*>(rgba->pixels) + y * rgba->pitch;
        pixels.insert(pixels.end(), row, row + rgba->w * 4);
    }
    SDL_FreeSurface(rgba);
    SDL_FreeSurface(loaded);
    return pixels;
}

std::vector<int> PixelAt(const std::vector<uint8_t>& pixels, int width, int x, int y)
{
    const uint8_t* p = &pixels[(y * width + x) * 4];
    return {p[0], p[1], p[2], p[3]};
}

TEST(Traces, VramPicturesExpandFiveBitChannelsTheRightWayUp)
{
    std::vector<uint16_t> vram(VRAM_WIDTH * VRAM_HEIGHT);
    vram[0] = 0x001F;                                          // red
    vram[1] = 0x03E0;                                          // green
    vram[VRAM_WIDTH * VRAM_HEIGHT - 1] = 0x7C00;               // blue, bottom right
    vram[10 * VRAM_WIDTH + 5] = 0x8000 | 1 << 10 | 2 << 5 | 3; // the mask bit is not a colour
    TempFolder folder;
    ASSERT_EQ(Trace_SaveVramBmp((folder / "vram.bmp").c_str(), vram.data()), 1);
    int width = 0, height = 0;
    const std::vector<uint8_t> pixels = LoadBmp(folder / "vram.bmp", &width, &height);
    ASSERT_EQ(width, VRAM_WIDTH);
    ASSERT_EQ(height, VRAM_HEIGHT);
    EXPECT_EQ(PixelAt(pixels, width, 0, 0), (std::vector<int>{248, 0, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, width, 1, 0), (std::vector<int>{0, 248, 0, 255}));
    EXPECT_EQ(PixelAt(pixels, width, 1023, 511), (std::vector<int>{0, 0, 248, 255}));
    EXPECT_EQ(PixelAt(pixels, width, 5, 10), (std::vector<int>{24, 16, 8, 255}));

    // A page at the right edge wraps to the left, as VRAM addressing does; the CLUT holds colour
    // n as red n. Texels are read low nibble first.
    const int32_t pageX = 1000, pageY = 300, clutX = 16, clutY = 480;
    for (int32_t n = 0; n < 16; ++n)
        vram[clutY * VRAM_WIDTH + clutX + n] = static_cast<uint16_t>(n);
    vram[pageY * VRAM_WIDTH + pageX] = 0x4321;
    vram[(pageY + 255) % VRAM_HEIGHT * VRAM_WIDTH + (pageX + 40) % VRAM_WIDTH] = 0xF00E;
    ASSERT_EQ(Trace_SaveTexturePageBmp((folder / "page.bmp").c_str(), vram.data(), pageX, pageY, clutX, clutY), 1);
    const std::vector<uint8_t> page = LoadBmp(folder / "page.bmp", &width, &height);
    ASSERT_EQ(width, 256);
    ASSERT_EQ(height, 256);
    for (int32_t column = 0; column < 4; ++column)
        EXPECT_EQ(PixelAt(page, width, column, 0)[0], (column + 1) * 8) << column;
    EXPECT_EQ(PixelAt(page, width, 160, 255)[0], 14 * 8);
    EXPECT_EQ(PixelAt(page, width, 163, 255)[0], 15 * 8);
    EXPECT_EQ(PixelAt(page, width, 4, 0)[0], 0);
}

TEST(Traces, FrameHookCapturesListedFramesAndPlaysKeys)
{
    TempFolder folder;
    const ProcessResult r = RunInChildProcess([&folder] {
        Trace_Reset(); // this process may have read the variables before they were set
        setenv("BRENMORIAT_SHOT_FRAMES", "2, 120,x", 1);
        setenv("BRENMORIAT_SHOT_DIR", folder.path().c_str(), 1);
        setenv("BRENMORIAT_SHOT_VRAM", "", 1);
        setenv("BRENMORIAT_SHOT_TPAGE", "64,256,0,0", 1);
        setenv("BRENMORIAT_KEYS", "100:F5:10,nonsense,3:NoSuchKey:1,5:Left:2", 1);
        if (SDL_Init(SDL_INIT_EVENTS) != 0)
            return 1;
        const Uint8* keyboard = SDL_GetKeyboardState(nullptr);
        for (int32_t frame = 1; frame <= 125; ++frame) {
            Trace_FrameHook();
            std::printf("%d:%d%d", frame, keyboard[SDL_SCANCODE_F5], keyboard[SDL_SCANCODE_LEFT]);
            SDL_Event event;
            while (SDL_PeepEvents(&event, 1, SDL_GETEVENT, SDL_KEYUP, SDL_KEYUP) == 1)
                std::printf(" up %s", SDL_GetScancodeName(event.key.keysym.scancode));
            std::printf("\n");
        }
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    const std::string& out = r.out;
    EXPECT_NE(out.find("[brenmoriat] key down Left at frame 5\n5:01\n6:01\n7:00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("99:00\n[brenmoriat] key down F5 at frame 100\n100:10\n"), std::string::npos) << out;
    EXPECT_NE(out.find("109:10\n110:00 up F5\n111:00\n"), std::string::npos) << out;
    EXPECT_EQ(out.find(" up ", out.find(" up ") + 1), std::string::npos) << out; // once, and only for F5
    EXPECT_NE(out.find("1:00\n[brenmoriat] captured frame 2\n2:00\n"), std::string::npos) << out;
    EXPECT_NE(out.find("119:00\n[brenmoriat] frame 120 at "), std::string::npos) << out;
    EXPECT_NE(out.find(" ms\n[brenmoriat] captured frame 120\n120:00\n"), std::string::npos) << out;
    EXPECT_EQ(out.find("NoSuchKey"), std::string::npos) << out;
    for (const char* name : {"vram_2.bmp", "vram_tpage_2.bmp", "vram_120.bmp", "vram_tpage_120.bmp"})
        EXPECT_TRUE(FileExists(folder / name)) << name;
    EXPECT_FALSE(FileExists(folder / "shot_2.bmp")); // no window to read
}

// Writes a tag (length << 24 | link) and its packet words at a console address.
void PutPacket(uint32_t address, uint32_t link, const std::vector<uint32_t>& words)
{
    uint32_t* tag = HostPointerOf<uint32_t>(address);
    tag[0] = static_cast<uint32_t>(words.size()) << 24 | link;
    std::copy(words.begin(), words.end(), tag + 1);
}

TEST(Traces, OrderingTableCensusCountsPacketsAndNotesNewPages)
{
    const ProcessResult r = RunInChildProcess([] {
        Test_MapConsoleMemory();
        Trace_Reset();
        setenv("BRENMORIAT_OTCHECK", "1", 1);
        // A textured gouraud triangle at x 400 (page 0x009A: x 640, y 256, depth 1; CLUT 0x7812:
        // x 288, y 480), an empty tag, a flat triangle that ends the table.
        const std::vector<uint32_t> gt3 = {0x34808080, 400, 0x7812 << 16 | 0x2010, 0, 0, 0x009A << 16, 0, 0, 0};
        PutPacket(0x80010000, 0x010100, gt3);
        PutPacket(0x80010100, 0x010200, {});
        PutPacket(0x80010200, 0xFFFFFF, {0x20FFFFFF, 0, 0, 0});
        // Tables that end badly: a link out of memory after one packet, and a tag linked to itself.
        PutPacket(0x80020000, Test_UnmappedLink(), {0x20000000, 0, 0, 0});
        PutPacket(0x80030000, 0x030000, {0x02000000});
        for (int32_t table = 0; table < 120; ++table)
            Display_CheckOrderingTable(table == 61 ? 0x80020000 : table == 62 ? 0x80030000 : 0x80010000);
        return 0;
    });
    ASSERT_EQ(r.exitCode, 0) << r.err;
    char outside[64];
    std::snprintf(outside, sizeof(outside), "[ot] tag at %08x lies outside console memory\n", Test_UnmappedLink());
    EXPECT_EQ(r.out, std::string("[ot] GT3 tpage 009a (x 640 y 256 depth 1) clut 7812 (x 288 y 480) uv0 2010\n"
                                 "[ot] packets by first command / tag length:\n"
                                 "[ot]   cmd 20 len  4: 60\n"
                                 "[ot]   cmd 34 len  9: 60\n") +
                         outside +
                         "[ot] packets by first command / tag length:\n"
                         "[ot]   cmd 02 len  1: 200000\n"
                         "[ot]   cmd 20 len  4: 59\n"
                         "[ot]   cmd 34 len  9: 58\n");
}

// The engine-side traces are not built yet: without their variables they stay silent, with them
// each says so once.

} // namespace
