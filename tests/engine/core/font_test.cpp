// The font: character widths, the layout's control characters and buffer, the packets of a
// flush, and text drawn through the whole GPU path under Xvfb and read back from the window.
#include "engine/core/font.h"

#include "game/front_end/menu.h"
#include "platform/api/engine_hooks.h"
#include "platform/api/log.h"
#include "platform/cradle/gpu.h"
#include "render/effects/primitives.h"

#include "tests/game/front_end/front_end_fixture.h"
#include "tests/support/game_screen_fixture.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

namespace {

// One laid out character as the tests compare it. The defaulted operator== lets a whole expected
// vector be compared at once, so a missing, extra or swapped character fails along with a wrong
// position.
struct Entry {
    int x, y;
    char character;
    int colour;
    bool operator==(const Entry&) const = default;
};

// GoogleTest finds this by argument-dependent lookup and uses it in failure messages. Without it a
// mismatch would be printed as the raw bytes of the struct.
void PrintTo(const Entry& e, std::ostream* out)
{
    *out << "{" << e.x << ", " << e.y << ", '" << e.character << "', " << e.colour << "}";
}

// Copies the characters waiting for the next flush, in the order they were laid out. Reading does
// not empty the buffer, so a test that wants an empty start has to call Font_Flush or Font_Discard
// itself.
std::vector<Entry> Buffered()
{
    std::vector<Entry> entries;
    for (int32_t i = 0; i < Font_BufferedCount(); ++i) {
        const FontChar* c = Font_Buffered(i);
        entries.push_back({c->x, c->y, static_cast<char>(c->character), c->colour});
    }
    return entries;
}

class FontTest : public testing::Test {
protected:
    FrontEndWorld world;
};

TEST_F(FontTest, WidthsAreTheWidestGlyphPlusOneAndEightForASpace)
{
    struct Case {
        const char* text;
        int32_t width;
    };
    // The sums can be followed by hand: 'a' is 11 wide plus 1 and 'b' is 8 plus 1, so "ab" is 12 +
    // 9 = 21, and the space brings "a b" to 29. "A" stays at 9 because the accent, 5 wide, is
    // narrower than its base of 8.
    const Case cases[] = {
        {"ab", 21}, {"a b", 29}, {"", 0}, {" ", 8}, {"A", 9}, {"i", 4}, {"<", 13}, {"Z", 3}, {"\x80", 4}, {"#", 4},
    };
    for (const Case& c : cases)
        EXPECT_EQ(Font_StringWidth(c.text), c.width) << c.text;
    // For a space the second argument is the width that comes back, so a caller can choose another
    // one than the 8 above.
    EXPECT_EQ(Font_CharWidth(' ', 3), 3);
}

TEST_F(FontTest, ControlCharactersMoveTheCursorAndBufferNothing)
{
    Font_SetCursor(100, 50);
    Font_SetColour(2);
    // From x 100, 'a' takes 12 and the tab 32, which puts 'b' at 144. The newline goes to x 10 and
    // 12 rows down, and the carriage return goes back to x 10 on the same row, so 'd' lands on
    // 'c'. 'd' takes 10 and the space 8, hence 'e' at 28. The '$' goes home to (10, 16).
    Font_Layout("a\tb\nc\rd e_f$g");
    const std::vector<Entry> expected = {
        {100, 50, 'a', 2}, {144, 50, 'b', 2}, {10, 62, 'c', 2}, {10, 62, 'd', 2},
        {28, 62, 'e', 2},  {45, 62, 'f', 2},  {10, 16, 'g', 2},
    };
    EXPECT_EQ(Buffered(), expected);
}

TEST_F(FontTest, AnAtSignBuffersItsCoordinatePairAndStopsAtTheTerminator)
{
    Font_SetCursor(300, 20);
    Font_Layout("@CBx");
    // An '@' takes two entries: the cursor, with x cut to its low byte (300 & 0xFF = 44), and then
    // the pair given by the two letters. Neither moves the cursor, so 'x' is still placed at the
    // full 300.
    const std::vector<Entry> pair = {{300 & 0xFF, 20, '@', 0}, {2, 3, '@', 0}, {300, 20, 'x', 0}};
    EXPECT_EQ(Buffered(), pair);
    Font_Flush();

    // The text ends right after the '@', or after only one letter of the pair. In both cases the
    // '@' has to vanish whole, leaving just the 'x' before it.
    for (const char* cut : {"x@", "x@C"}) {
        Font_SetCursor(10, 16);
        // The bytes after the terminator must not be read as the pair.
        char text[8] = {};
        std::strcpy(text, cut);
        // For "x@" the letters go to indexes 3 and 4, for "x@C" to 4 and 5. All are inside the 8
        // bytes, so a layout that ran past the terminator would find plausible letters and buffer
        // an '@' entry, which the comparison catches.
        text[std::strlen(cut) + 1] = 'Q';
        text[std::strlen(cut) + 2] = 'R';
        Font_Layout(text);
        const std::vector<Entry> only = {{10, 16, 'x', 0}};
        EXPECT_EQ(Buffered(), only) << cut;
        Font_Flush();
    }
}

TEST_F(FontTest, TheTwoHundredAndFiftySixthCharacterOfAFrameIsDropped)
{
    // More letters than the buffer holds. The surplus is dropped without disturbing what is
    // already there, and the flush then makes one packet for each character kept and leaves the
    // buffer empty.
    const std::string text(300, 'l');
    Font_Layout(text.c_str());
    EXPECT_EQ(Font_BufferedCount(), FONT_MAX_CHARS);
    Font_Flush();
    EXPECT_EQ(FrontEndWorld::HeadPackets().size(), size_t{FONT_MAX_CHARS});
    EXPECT_EQ(Font_BufferedCount(), 0);
}

TEST_F(FontTest, PrintLowersCapitalsWhilePrintRawDrawsThemAccented)
{
    Font_SetCursor(40, 30);
    Font_Print("A%d", 1);
    EXPECT_EQ(Buffered(), (std::vector<Entry>{{40, 30, 'a', 0}, {52, 30, '1', 0}}));
    Font_Flush();
    EXPECT_EQ(FrontEndWorld::HeadPackets().size(), 2u);
    // Packets stay linked in the ordering table after a flush. Without this clear the two from the
    // first text would be counted again with those of the raw "A".
    Gpu_ClearOrderingTableReverse(Game_GetTracker()->orderingTable, ORDERING_TABLE_ENTRIES);

    Font_SetCursor(40, 30);
    Font_PrintRaw("A");
    Font_Flush();
    // In these quads word 1 is the command and colour, word 2 the top left corner and word 8 the
    // bottom right one. The list is in drawing order, and what was buffered later comes first.
    const std::vector<uint32_t*> packets = FrontEndWorld::HeadPackets();
    ASSERT_EQ(packets.size(), 2u);
    // Drawn first: the accent, 5 wide and 4 high, centred over the 8 of the base and 2 lower.
    EXPECT_EQ(packets[0][2], PacketXY(41, 40));
    EXPECT_EQ(packets[0][8], PacketXY(46, 44));
    // The base glyph is 8 x 12 at the cursor. The accent starts at 40 + (8 - 5) / 2 = 41 and ends
    // at row 44, two below the base's 42. Being drawn afterwards, the base covers the rows they
    // share.
    EXPECT_EQ(packets[1][2], PacketXY(40, 30));
    EXPECT_EQ(packets[1][8], PacketXY(48, 42));
    EXPECT_EQ(PacketTag_Length(*packets[0]), 9u);
    EXPECT_EQ(packets[0][1], 0x2D000000u) << "colour 0 draws the raw texture";
}

TEST_F(FontTest, CentredTextIsPrintedAsItIsNeverAsAFormat)
{
    // Read as a format, this text would fetch arguments nobody passed, and %n would even write
    // through one. The four characters must come out literally, which also shows that '%' has a
    // glyph width of its own.
    Font_PrintCentred("%s%n", 100);
    // '%' 7 + 's' 10 + '%' 7 + 'n' 9 = 33 wide: x = 256 - 16.
    EXPECT_EQ(Buffered(),
              (std::vector<Entry>{{240, 100, '%', 0}, {247, 100, 's', 0}, {257, 100, '%', 0}, {264, 100, 'n', 0}}));
}

TEST_F(FontTest, ColoursModulateTheGlyphWithTheirTableRow)
{
    Font_SetColourEntry(3, 10, 20, 30);
    // Row 0 is given a visible value on purpose. The second 'a' must still carry the raw texture
    // command with a zero colour, so the row's contents are ignored.
    Font_SetColourEntry(0, 1, 1, 1); // row 0 is the glyphs' own colours
    Font_SetColour(3);
    Font_Layout("a");
    Font_SetColour(0);
    Font_Layout("a");
    Font_Flush();
    const std::vector<uint32_t*> packets = FrontEndWorld::HeadPackets();
    ASSERT_EQ(packets.size(), 2u);
    // The first 'a' is packet 1, since later text is drawn first. Its word holds the command 0x2C,
    // texture times colour, above blue 0x1E, green 0x14 and red 0x0A, that is 30, 20 and 10.
    EXPECT_EQ(packets[1][1], 0x2C1E140Au);
    EXPECT_EQ(packets[0][1], 0x2D000000u);
}

// A discarded frame's text draws nothing and leaves the next frame's text at the cursor's home.
TEST_F(FontTest, DiscardedTextDrawsNothingAndTheNextStartsAtHome)
{
    Font_Layout("yes");
    const std::vector<Entry> first = Buffered();
    ASSERT_EQ(first.size(), 3u);
    Font_Discard();
    EXPECT_TRUE(Buffered().empty());
    // A flush after the discard has nothing left to send, so the ordering table stays empty.
    Font_Flush();
    EXPECT_TRUE(FrontEndWorld::HeadPackets().empty());
    Font_Layout("yes");
    EXPECT_EQ(Buffered(), first);
}

TEST_F(FontTest, AFullPoolTakesNoMoreGlyphs)
{
    PrimPool* pool = Game_GetTracker()->primPool;
    // With 47 left the pool already counts as full. The glyphs are dropped, and next must not
    // move, so a refused glyph takes no space from the pool.
    pool->next = pool->end.get() - 47;
    Font_Layout("abc");
    Font_Flush();
    EXPECT_TRUE(FrontEndWorld::HeadPackets().empty());
    EXPECT_EQ(pool->next.get(), pool->end.get() - 47);
}

TEST_F(FontTest, TheNoticeLineIsPrintedFirstInTheGlyphsOwnColours)
{
    // Nothing in this test calls Notice_Draw: the two packets beyond the 'a' come out of
    // Font_Flush itself. The notice is global state and outlives the test unless it is cleared.
    EngineHooks_Fill();
    testing::internal::CaptureStdout();
    Notice_Show("ok");
    Font_SetColour(3);
    Font_Layout("a");
    Font_Flush();
    Notice_Show("%s", ""); // no notice for the tests after this one
    testing::internal::GetCapturedStdout();
    const std::vector<uint32_t*> packets = FrontEndWorld::HeadPackets();
    ASSERT_EQ(packets.size(), 3u);
    // Buffered after the frame's 'a', so drawn before it: 'k', 'o', then 'a'.
    EXPECT_EQ(packets[1][2], PacketXY(10, 12)) << "'o' at (10, 12)";
    EXPECT_EQ(packets[1][1], 0x2D000000u);
    EXPECT_EQ(packets[0][1], 0x2D000000u);
    EXPECT_EQ(packets[2][2], PacketXY(10, 16));
    EXPECT_EQ(packets[2][1] >> 24, 0x2Cu) << "the frame's own text keeps its colour";
    // The notice is drawn in colour 0 between two pieces of the caller's work, so the colour
    // chosen before the flush has to be in force again after it.
    EXPECT_EQ(Font_GetColour(), 3);
}

TEST_F(FontTest, NoticesReadAsWrittenNotAsAccentedLetters)
{
    EngineHooks_Fill();
    testing::internal::CaptureStdout();
    Notice_Show("Filtering: Bilinear");
    // The letters are read before any flush, straight from the buffer. Capitals arrive lowered, so
    // they will not be drawn as accented letters, and the space is missing from the result because
    // it only moves the cursor.
    Notice_Draw();
    Notice_Show("%s", "");
    testing::internal::GetCapturedStdout();
    std::string shown;
    for (const Entry& e : Buffered())
        shown += static_cast<char>(e.character);
    EXPECT_EQ(shown, "filtering:bilinear");
}

// The font's file as the archive's "\vael2\game\font.tim", placed by Font_Init.
struct FontFile {
    // Order matters: the archive is written to the disc before the session opens it, and video
    // memory is set up and filled before Font_Init runs. The fill value 0x1234 marks pixels that
    // no upload has touched. Both output streams are captured, so err holds the messages whichever
    // one they went to.
    explicit FontFile(const std::vector<uint8_t>& file)
    {
        archive.AddFile("\\vael2\\game\\font.tim", file);
        archive.WriteTo(disc);
        session = std::make_unique<ArchiveSession>(disc);
        Vram_Init();
        g_VramCopy.pixels.fill(0x1234);
        testing::internal::CaptureStderr();
        testing::internal::CaptureStdout();
        Font_Init();
        err = testing::internal::GetCapturedStderr() + testing::internal::GetCapturedStdout();
    }
    // Reads one 16-bit pixel relative to the area at the head of the used list. There is no null
    // check, so a test has to assert that the list is not empty before calling it.
    uint16_t At(int32_t x, int32_t y) const
    {
        const VramNode* font = Vram_UsedList();
        return g_VramCopy.pixels[(font->y + y) * VRAM_WIDTH + font->x + x];
    }
    ArchiveWriter archive;
    DiscWriter disc;
    // Declared after the disc it was opened on, so it is destroyed first.
    std::unique_ptr<ArchiveSession> session;
    std::string err;
};

TEST(FontPicture, TheWholeAreaIsUploadedAndThePalettesGoOverItsLastRows)
{
    const FontFile font(FontPicture_Write());
    EXPECT_EQ(font.err, "");
    ASSERT_NE(Vram_UsedList(), nullptr);
    // A 16-bit pixel packs four 4-bit texels, the leftmost in the lowest bits. Texel 37 is in
    // pixel 9 at position 1, so it is shifted down by 4.
    const auto index = [&](int32_t u, int32_t v) { return (font.At(u / 4, v) >> (4 * (u % 4))) & 0xF; };
    // The samples stop at row 125, because rows 126 and 127 of the area hold the two palettes
    // instead of the picture.
    for (const auto& [u, v] : {std::pair{0, 0}, {63, 0}, {37, 100}, {63, 125}})
        EXPECT_EQ(index(u, v), FontPicture_Index(u, v)) << u << ", " << v;
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(font.At(i, 126), FONT_PICTURE_COLOURS[i]) << "the file's palette, entry " << i;
        EXPECT_EQ(font.At(i, 127), i == 0 ? 0 : 0x4210) << "the made palette, entry " << i;
    }
}

TEST(FontPicture, APictureThatPassesTheAreaOrItsFileIsNotUploaded)
{
    const std::vector<uint8_t> good = FontPicture_Write();
    const std::vector<uint8_t> cut(good.begin(), good.end() - 4); // archive files are whole words
    std::vector<uint8_t> tall = good;
    // The pixel block of this TIM file starts at byte 52, after the 8-byte header and a 44-byte
    // palette block. Its width is at offset 8, counted in 16-bit pixels, and its height at offset
    // 10.
    tall[52 + 10] = 129; // a row more than the area
    std::vector<uint8_t> wide = good;
    // 17 pixels of four texels are 68, past the 64 the area allows.
    wide[52 + 8] = 17;
    const struct {
        const std::vector<uint8_t>* file;
        const char* line;
    } cases[] = {{&cut, "[brenmoriat] a picture of 4156 bytes does not hold its pixels: not uploaded"},
                 {&tall, "[brenmoriat] font.tim is not a 4-bit picture of at most 64 x 128: not loaded"},
                 {&wide, "[brenmoriat] font.tim is not a 4-bit picture of at most 64 x 128: not loaded"}};
    for (const auto& c : cases) {
        const FontFile font(*c.file);
        EXPECT_NE(font.err.find(c.line), std::string::npos) << font.err;
        ASSERT_NE(Vram_UsedList(), nullptr) << "the area is still the font's";
        EXPECT_EQ(font.At(0, 0), 0x1234) << "no pixel of it uploaded";
        EXPECT_EQ(font.At(1, 127), 0x4210) << "the grey palette";
    }
}

// Text drawn on a 512 x 240 display shown 1:1 in the window.
struct FontDrawTest : GameScreenTest {
    void SetUp() override
    {
        GameScreenTest::SetUp();
        // A fatal failure in the base only returns from the base's SetUp. Without this check the
        // world would be built on a screen that was never made ready.
        if (HasFatalFailure())
            return;
        world = std::make_unique<FrontEndWorld>();
    }
    void TearDown() override
    {
        // The world goes before the screen it was built on. After an early return from SetUp the
        // pointer is null and reset does nothing.
        world.reset();
        GameScreenTest::TearDown();
    }
    void Draw()
    {
        // The flush links the buffered text into the ordering table, so it must precede the
        // drawing, which walks from the last entry. The frame is left open: tests read the window
        // first and then call Cradle_EndFrame.
        Cradle_BeginFrame();
        Font_Flush();
        Gpu_DrawOrderingTable(&Game_GetTracker()->orderingTable[ORDERING_TABLE_ENTRIES - 1]);
    }
    // The font picture's colour index that the window shows at (x, y); 0 for black.
    static int IndexAt(int x, int y)
    {
        const uint32_t pixel = TestGl_WindowPixel(x, y);
        // Turns 8-bit red back into 5 bits and halves it, as the test palette's red rises by 2 per
        // index. A red of 82 gives 9.97, then 4.98, which rounds to index 5.
        return static_cast<int>(std::lround((pixel >> 16) * 31.0 / 255.0 / 2.0));
    }
    // Expects the glyph {u, v, w, h} at top-left (x, y), mirrored where w or h is negative.
    static void ExpectGlyph(int u, int v, int w, int h, int x, int y)
    {
        for (int dy = 0; dy < std::abs(h); ++dy) {
            for (int dx = 0; dx < std::abs(w); ++dx) {
                // A negative size reads the same texels backwards. With u 0 and w -12, column 0
                // takes texel 11 and column 11 takes texel 0.
                const int tu = w < 0 ? u - w - 1 - dx : u + dx;
                const int tv = h < 0 ? v - h - 1 - dy : v + dy;
                ASSERT_EQ(IndexAt(x + dx, y + dy), FontPicture_Index(tu, tv))
                    << "screen " << x + dx << ", " << y + dy << " texel " << tu << ", " << tv;
            }
        }
    }
    std::unique_ptr<FrontEndWorld> world;
};

TEST_F(FontDrawTest, GlyphsLandAtTheCursorWithTabNewlineAndHome)
{
    Font_SetCursor(100, 40);
    Font_PrintRaw("a\tb\nc$d");
    Draw();
    ExpectGlyph(0, 0, 11, 12, 100, 40); // a: glyph 0
    ExpectGlyph(11, 0, 8, 12, 144, 40); // b: glyph 1, after a's 12 and a tab's 32
    ExpectGlyph(20, 0, 8, 12, 10, 52);  // c: glyph 2, next line from x 10
    ExpectGlyph(28, 0, 9, 12, 10, 16);  // d: glyph 3 at home
    EXPECT_EQ(TestGl_WindowPixel(111, 45), 0u) << "right of a";
    EXPECT_EQ(TestGl_WindowPixel(105, 39), 0u) << "above a";
    Cradle_EndFrame();
}

TEST_F(FontDrawTest, ShortGlyphsSitOnTheLineAndMirroredGlyphsAreFlipped)
{
    Font_SetCursor(50, 100);
    Font_PrintRaw("<>|");
    Draw();
    ExpectGlyph(0, 89, -12, 11, 50, 101);  // '<': glyph 65, 11 high so one row down
    ExpectGlyph(0, 89, 12, 11, 63, 101);   // '>': glyph 64 unmirrored
    ExpectGlyph(48, 75, 10, -12, 76, 100); // '|': glyph 63, upside down
    Cradle_EndFrame();
}

TEST_F(FontDrawTest, ColouredTextIsTheGlyphTimesItsColourAndAccentsSitBelow)
{
    Font_SetColourEntry(2, 64, 128, 0);
    Font_SetCursor(20, 20);
    Font_PrintRaw("a");
    Font_SetColour(2);
    Font_SetCursor(20, 60);
    Font_PrintRaw("a");
    Font_SetColour(0);
    Font_SetCursor(200, 20);
    Font_PrintRaw("A");
    Draw();
    // The two copies of 'a' are 40 rows apart at the same x, so equal offsets compare the same
    // texel. A colour of 128 leaves a channel as it is, so (64, 128, 0) halves red, keeps green
    // and removes blue.
    for (const auto& [dx, dy] : {std::pair{0, 0}, {3, 5}, {10, 11}}) {
        const uint32_t raw = TestGl_WindowPixel(20 + dx, 20 + dy);
        const uint32_t tinted = TestGl_WindowPixel(20 + dx, 60 + dy);
        EXPECT_NEAR(double(tinted >> 16), (raw >> 16) / 2.0, 4.0) << dx << ", " << dy;
        EXPECT_NEAR(double(tinted >> 8 & 0xFF), double(raw >> 8 & 0xFF), 4.0);
        EXPECT_EQ(tinted & 0xFF, 0u);
    }
    ExpectGlyph(20, 0, 8, 12, 200, 20); // base: glyph 2
    ExpectGlyph(20, 72, 5, 2, 201, 32); // accent glyph 47: its rows below the base's
    Cradle_EndFrame();
}

// The message band and the page frame over a white screen: half black, twice.
TEST_F(FontDrawTest, TheMessageBandAndThePageFrameDarkenTheirShapes)
{
    const uint32_t white = 0xFFFFFF;
    GameTracker* tracker = Game_GetTracker();
    // The white quad is linked at the entry where Draw starts, so it lies beneath the shapes. Its
    // corners go row by row, not around the edge.
    Draw_FlatQuad(&white, 0, 0, 512, 0, 0, 240, 512, 240, tracker->primPool,
                  &tracker->orderingTable[ORDERING_TABLE_ENTRIES - 1]);
    Menu_DrawBox(100, 50);              // middle 201..311 x 49..63, tips at 187 and 325, y 56
    Menu_DrawFrame(100, 300, 150, 160); // rectangle 103..297 x 145..165, height 20
    Draw();
    const auto grey = [](int x, int y) { return static_cast<int>(TestGl_WindowPixel(x, y) >> 16); };
    struct Case {
        int x, y;
        bool dark;
    };
    // The points sit on both sides of each edge. The bottom edge is exclusive: row 164 of the
    // frame is dark and 165 is white. Points such as (190, 50) and (92, 150) are beside the
    // pointed ends, where the shape has already narrowed.
    const Case cases[] = {
        {256, 56, true},  {205, 60, true},   {305, 52, true},   {256, 49, true},  {256, 62, true},  {190, 56, true},
        {322, 56, true},  {190, 50, false},  {256, 47, false},  {256, 64, false}, {185, 56, false}, {200, 145, true},
        {200, 164, true}, {200, 144, false}, {200, 165, false}, {102, 145, true}, {102, 164, true}, {297, 150, true},
        {92, 155, true},  {92, 150, false},  {90, 155, false},
    };
    for (const Case& c : cases) {
        if (c.dark)
            EXPECT_NEAR(grey(c.x, c.y), 64, 3) << c.x << ", " << c.y << ": two half-black passes, no seam";
        else
            EXPECT_EQ(grey(c.x, c.y), 255) << c.x << ", " << c.y;
    }
    Cradle_EndFrame();
}

} // namespace
