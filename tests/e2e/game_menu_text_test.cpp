// The main menu's items over our disc's menu picture, read from captured frames: an item that is
// not selected is drawn in the font's dim colour, and it must still stand out from every square
// of the checker it crosses.
#include "tests/e2e/game_run.h"
#include "tests/platform/cradle/capture_fixture.h"
#include "tests/support/front_end_pictures.h"

#include <gtest/gtest.h>

#include <cmath>
#include <map>
#include <string>
#include <vector>

namespace {

// The relative luminance of a 0xRRGGBB colour, from its sRGB channels.
double Luminance(uint32_t colour)
{
    const auto linear = [](uint32_t channel) {
        const double c = channel / 255.0;
        return c <= 0.04045 ? c / 12.92 : std::pow((c + 0.055) / 1.055, 2.4);
    };
    return 0.2126 * linear(colour >> 16 & 255) + 0.7152 * linear(colour >> 8 & 255) + 0.0722 * linear(colour & 255);
}

// The contrast ratio of two colours, 1 (none) to 21 (black on white).
double Contrast(uint32_t a, uint32_t b)
{
    const double la = Luminance(a), lb = Luminance(b);
    return (std::max(la, lb) + 0.05) / (std::min(la, lb) + 0.05);
}

// The least ratio at which large text reads.
constexpr double READABLE_CONTRAST = 3.0;

// The menu's picture at a pixel of the 640 x 480 window.
uint32_t MenuSquareAt(int32_t windowX, int32_t windowY)
{
    return WindowColour(ScreenPicture_Colour(windowX * 512 / 640, windowY * 240 / 480, GAME_DISC_MENU_COLOURS[0],
                                             GAME_DISC_MENU_COLOURS[1]));
}

// In the window rows of an item (left of the faces), the pixels that are not the square under
// them: its ink and its shadow, counted by colour for each square colour. The pixels at the
// squares' edges are left out.
std::map<uint32_t, std::map<uint32_t, int>> TextOverSquares(const CaptureShot& shot, int32_t top, int32_t bottom)
{
    std::map<uint32_t, std::map<uint32_t, int>> text;
    for (int32_t y = top; y < bottom; ++y)
        for (int32_t x = 2; x < 230 * 640 / 512; ++x) {
            const uint32_t square = MenuSquareAt(x, y);
            // The window's scaling may put a square's edge a pixel off the picture's.
            if (MenuSquareAt(x - 2, y - 2) != square || MenuSquareAt(x + 2, y + 2) != square)
                continue;
            const uint32_t seen = shot.at(x, y);
            if (!NearColour(seen, square))
                ++text[square][seen];
        }
    return text;
}

// From the title, start opens the main menu (its fade ends by frame 110), whose first item is
// selected; down selects the second. Each frame's unselected item: its ink (the brightest colour of
// its text, as the font's ink is lighter than its shadow) lies over both colours of the checker
// and reads on each.
TEST(GameMenuText, TheMainMenusUnselectedItemReadsOnEverySquareOfItsPicture)
{
    GameFolder game;
    const ProcessResult r =
        game.Run({"-skiplogos"}, {{"BRENMORIAT_KEYS", "60:Return:2,130:Down:2"}, {"BRENMORIAT_SHOT_FRAMES", "120,150"}},
                 "frame 160 ");
    ExpectClosedCleanly(r, game);
    // The items' lines: the first at y 30 of the screen, the second a line (14) and the spacing
    // (2) below; a glyph is 12 rows with its shadow one more, doubled in the 640 x 480 window.
    const struct {
        const char* shot;
        const char* item;
        int32_t screenY;
    } frames[] = {{"shot_120.bmp", "options", 46}, {"shot_150.bmp", "new game", 30}};
    for (const auto& f : frames) {
        SCOPED_TRACE(std::string(f.shot) + ", " + f.item);
        const CaptureShot shot = LoadCaptureShot(game.folder / f.shot);
        ASSERT_FALSE(shot.pixels.empty());
        const auto text = TextOverSquares(shot, f.screenY * 2, (f.screenY + 14) * 2);
        uint32_t ink = 0;
        for (const auto& [square, colours] : text)
            for (const auto& [colour, count] : colours)
                if (count >= 10 && Luminance(colour) > Luminance(ink))
                    ink = colour;
        for (const uint16_t picture : GAME_DISC_MENU_COLOURS) {
            const uint32_t square = WindowColour(picture);
            const auto over = text.find(square);
            ASSERT_NE(over, text.end()) << std::hex << "no text over " << square;
            const auto inkOver = over->second.find(ink);
            EXPECT_TRUE(inkOver != over->second.end() && inkOver->second > 0)
                << std::hex << "no ink " << ink << " over " << square;
            EXPECT_GE(Contrast(ink, square), READABLE_CONTRAST) << std::hex << "ink " << ink << " over " << square;
        }
    }
}

} // namespace
