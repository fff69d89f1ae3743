/*
 * Makes the front end's font, face and screen pictures from code instead of from game files. Each
 * picture is first filled as a row-by-row array of colour indices or 16-bit colours, which the TIM
 * writer then packs. The readable font draws the letter shapes of one table into the rectangles of
 * another, while the other pictures compute each texel from its position, face or frame, so a test
 * can work out the expected colour by the same formula.
 */
#include "tests/support/front_end_pictures.h"

#include "tests/support/tim_writer.h"

#include <cstdlib>
#include <cstring>

namespace {

// Being constexpr, it lets FONT_PICTURE_COLOURS be set before any code runs, so other static
// initialisers can use that palette.
constexpr std::array<uint16_t, 16> MakeColours()
{
    std::array<uint16_t, 16> colours{};
    // Starts at 1 to leave index 0 at 0, the transparent colour. Red alone already differs for
    // each index, so a colour leads back to one index: 1 gives 0x7FA2 and 2 gives 0x3F64.
    for (int32_t i = 1; i < 16; ++i)
        colours[i] = static_cast<uint16_t>((15 + (i & 1) * 16) << 10 | (31 - 2 * i) << 5 | 2 * i);
    return colours;
}

// A glyph's ink: rows from topRow of its 12-row cell (the cell's bottom is the rectangle's),
// centred in its width; 'X' is ink.
struct GlyphArt {
    // Index into FONT_GLYPHS, which gives the rectangle to draw in.
    int32_t glyph;
    // Counted in the 12-row cell even where the rectangle is lower or higher than 12;
    // ReadableFont_Indices corrects for the difference.
    int32_t topRow;
    // Unused entries are null and end the drawing. The first row's length counts as the width of
    // the whole shape when it is centred, so the rows of a glyph should be equally long.
    std::array<const char*, 10> rows;
};
// Glyphs that share the pixels of others have no entry here. Glyphs 40 and 41, for example, lie
// inside the rectangle of glyph 14 and show its left and right halves, and glyph 65 mirrors glyph
// 64.
const GlyphArt GLYPH_ART[] = {
    {0, 5, {".XXX.", "....X", ".XXXX", "X...X", ".XXXX"}},
    {1, 2, {"X....", "X....", "X....", "XXXX.", "X...X", "X...X", "X...X", "XXXX."}},
    {2, 5, {".XXX.", "X....", "X....", "X....", ".XXX."}},
    {3, 2, {"....X", "....X", "....X", ".XXXX", "X...X", "X...X", "X...X", ".XXXX"}},
    {4, 5, {".XXX.", "X...X", "XXXXX", "X....", ".XXX."}},
    {5, 2, {"..XX.", ".X...", ".X...", "XXXXX", ".X...", ".X...", ".X...", ".X..."}},
    {6, 5, {".XXXX", "X...X", "X...X", "X...X", ".XXXX", "....X", ".XXX."}},
    {7, 2, {"X....", "X....", "X....", "XXXX.", "X...X", "X...X", "X...X", "X...X"}},
    {8, 2, {".X.", "...", "...", "XX.", ".X.", ".X.", ".X.", "XXX"}},
    {9, 2, {"...X.", ".....", ".....", "..XX.", "...X.", "...X.", "...X.", "...X.", "X..X.", ".XX.."}},
    {10, 2, {"X....", "X....", "X....", "X..X.", "X.X..", "XX...", "X.X..", "X..X."}},
    {11, 2, {".XX..", "..X..", "..X..", "..X..", "..X..", "..X..", "..X..", ".XXX."}},
    {12, 5, {"XXX.XX.", "X..X..X", "X..X..X", "X..X..X", "X..X..X"}},
    {13, 5, {"XXXX.", "X...X", "X...X", "X...X", "X...X"}},
    {14, 5, {".XXX.", "X...X", "X...X", "X...X", ".XXX."}},
    {15, 5, {"XXXX.", "X...X", "X...X", "X...X", "XXXX.", "X....", "X...."}},
    {16, 5, {"X.XX.", "XX..X", "X....", "X....", "X...."}},
    {17, 5, {".XXXX", "X....", ".XXX.", "....X", "XXXX."}},
    {18, 2, {".....", ".X...", ".X...", "XXXX.", ".X...", ".X...", ".X..X", "..XX."}},
    {19, 5, {"X...X", "X...X", "X...X", "X..XX", ".XX.X"}},
    {20, 5, {"X...X", "X...X", "X...X", ".X.X.", "..X.."}},
    {21, 5, {"X.....X", "X..X..X", "X..X..X", "X..X..X", ".XX.XX."}},
    {22, 5, {"X...X", ".X.X.", "..X..", ".X.X.", "X...X"}},
    {23, 5, {"X...X", "X...X", "X...X", "X...X", ".XXXX", "....X", ".XXX."}},
    {24, 5, {"XXXXX", "...X.", "..X..", ".X...", "XXXXX"}},
    {25, 2, {".XXX.", "X...X", "....X", "...X.", "..X..", ".X...", "X....", "XXXXX"}},
    {26, 2, {".XXX.", "X...X", "....X", "..XX.", "....X", "....X", "X...X", ".XXX."}},
    {27, 2, {"...X.", "..XX.", ".X.X.", "X..X.", "XXXXX", "...X.", "...X.", "...X."}},
    {28, 2, {"XXXXX", "X....", "X....", "XXXX.", "....X", "....X", "X...X", ".XXX."}},
    {29, 2, {".XXX.", "X....", "X....", "XXXX.", "X...X", "X...X", "X...X", ".XXX."}},
    {30, 2, {"XXXXX", "....X", "...X.", "..X..", "..X..", ".X...", ".X...", ".X..."}},
    {31, 2, {".XXX.", "X...X", "X...X", ".XXX.", "X...X", "X...X", "X...X", ".XXX."}},
    {32, 2, {".XXX.", "X...X", "X...X", "X...X", ".XXXX", "....X", "....X", ".XXX."}},
    {34, 2, {"X.", "X.", "X.", "X.", "X.", "X.", "..", "X."}},
    {35, 2, {"....X", "....X", "...X.", "..X..", "..X..", ".X...", "X....", "X...."}},
    {37, 2, {"X.X", "X.X"}},
    {38, 3, {"XX..X", "XX.X.", "...X.", "..X..", ".X...", ".X.XX", "X..XX"}},
    {39, 5, {".X.", "...", "...", ".X."}},
    {42, 4, {"..X..", "..X..", "XXXXX", "..X..", "..X.."}},
    {43, 6, {"XXXXX", ".....", "XXXXX"}},
    {45, 2, {".XXX.", "X...X", "....X", "...X.", "..X..", "..X..", ".....", "..X.."}},
    {46, 7, {".XX.X", "X.XX."}},
    {47, 9, {"..X..", "..X..", ".X..."}},
    {48, 2, {".XX..", "X..X.", "X.X..", "X..X.", "X...X", "X...X", "X.XX.", "X...."}},
    {49, 2, {"..X..", ".....", "..X..", "..X..", ".X...", "X....", "X...X", ".XXX."}},
    {51, 11, {"X.X"}},
    {52, 10, {"..X..", ".X.X."}},
    {53, 10, {"...X", "..X."}},
    {54, 10, {"X...", ".X.."}},
    {57, 5, {".XXXX", "X...X", "X...X", "X...X", ".XXXX", "....X", "....X"}},
    {58, 2, {"XXX", "X..", "X..", "X..", "X..", "X..", "X..", "XXX"}},
    {59, 2, {"XXX", "..X", "..X", "..X", "..X", "..X", "..X", "XXX"}},
    {60, 2, {".XX", ".X.", ".X.", "X..", ".X.", ".X.", ".X.", ".XX"}},
    {61, 2, {"XX.", ".X.", ".X.", "..X", ".X.", ".X.", ".X.", "XX."}},
    {62, 2, {"..X..", ".XXX.", "X.X.X", "..X..", "..X..", "..X..", "..X..", "..X.."}},
    {64, 4, {"...X..", "....X.", "XXXXXX", "....X.", "...X.."}},
    {66, 4, {"...X...", "..X.X..", ".X...X.", "X.....X", "XXXXXXX"}},
    {67, 4, {"..XXX..", ".X...X.", "X.....X", ".X...X.", "..XXX.."}},
    {68, 4, {"X...X", ".X.X.", "..X..", ".X.X.", "X...X"}},
    {69, 4, {"XXXXX", "X...X", "X...X", "X...X", "XXXXX"}},
    {70, 5, {".XXX.", "XXXXX", "XXXXX", ".XXX."}},
    {71, 5, {"XXXXXXX", "X.....X", "XXXXXXX"}},
};

} // namespace

// The position in this table is the glyph number that GLYPH_ART refers to, so moving an entry
// would put the wrong shape into its rectangle. Rectangles may overlap: entry 50 has the place of
// entry 34 with the height negated.
const std::array<FontGlyphRect, 72> FONT_GLYPHS = {{
    {0, 0, 11, 12},   {11, 0, 8, 12},   {20, 0, 8, 12},   {28, 0, 9, 12},    {37, 0, 8, 12},   {45, 0, 8, 12},
    {53, 0, 10, 12},  {0, 12, 9, 12},   {9, 12, 3, 12},   {42, 12, 5, 12},   {47, 13, 8, 11},  {1, 111, 7, 12},
    {0, 26, 10, 12},  {11, 26, 8, 12},  {19, 26, 10, 12}, {29, 26, 7, 12},   {46, 26, 8, 12},  {0, 39, 9, 12},
    {10, 39, 9, 12},  {19, 39, 8, 11},  {27, 39, 9, 11},  {37, 39, 10, 12},  {47, 39, 8, 12},  {1, 51, 9, 13},
    {10, 51, 8, 13},  {18, 51, 8, 13},  {27, 51, 7, 13},  {35, 51, 8, 13},   {44, 51, 7, 13},  {52, 51, 7, 12},
    {12, 12, 8, 12},  {20, 12, 7, 12},  {33, 12, 7, 12},  {61, 32, 3, 3},    {61, 51, 2, 13},  {54, 25, 7, 12},
    {48, 5, 5, 7},    {27, 12, 5, 12},  {57, 39, 6, 11},  {61, 26, 3, 10},   {19, 26, 5, 12},  {24, 26, 5, 11},
    {16, 100, 7, 10}, {49, 102, 8, 7},  {49, 37, 5, 12},  {32, 64, 7, 12},   {36, 25, 9, 5},   {20, 70, 5, 4},
    {0, 64, 8, 10},   {40, 64, 7, 12},  {61, 51, 2, -13}, {37, 30, 8, 2},    {18, 64, 7, 4},   {10, 64, 6, 5},
    {10, 70, 6, 5},   {36, 25, 8, 4},   {27, 71, 5, 4},   {47, 64, 11, 12},  {0, 77, 12, 12},  {12, 77, 12, 12},
    {24, 77, 12, 12}, {36, 77, 12, 12}, {48, 77, 10, 12}, {48, 75, 10, -12}, {0, 89, 12, 11},  {0, 89, -12, 11},
    {13, 89, 14, 11}, {28, 89, 14, 11}, {43, 89, 14, 11}, {1, 100, 14, 11},  {26, 100, 9, 11}, {36, 100, 12, 11},
}};

// The shadow is 1 in red, green and blue rather than 0, because a colour of 0 is transparent and
// the shadow would vanish.
const std::array<uint16_t, 16> READABLE_FONT_COLOURS = {0, 0x7FFF, 0x0421};

// Draws one glyph at a time, first its ink and then its shadow. The shadow fills only texels that
// are still 0 and have ink to their upper left, so it can't cover ink. Its loops leave out the
// rectangle's first row and column, whose upper-left neighbours belong to other glyphs.
std::vector<uint8_t> ReadableFont_Indices()
{
    std::vector<uint8_t> indices(FONT_PICTURE_WIDTH * FONT_PICTURE_HEIGHT, 0);
    // There is no range check: a u past 63 would land in the next row, so the shapes have to fit
    // the picture.
    auto at = [&](int32_t u, int32_t v) -> uint8_t& { return indices[v * FONT_PICTURE_WIDTH + u]; };
    for (const GlyphArt& art : GLYPH_ART) {
        const FontGlyphRect& r = FONT_GLYPHS[art.glyph];
        // The sign only tells how the glyph is drawn; the pixels take up the plain size.
        const int32_t width = std::abs(r.width), height = std::abs(r.height);
        // An odd remainder goes to the right: a 5-wide shape in the 8-wide rectangle at u 11
        // starts at 12.
        const int32_t left = r.u + (width - static_cast<int32_t>(std::strlen(art.rows[0]))) / 2;
        // Lines up the bottom of the 12-row cell with the bottom of the rectangle. Glyph 46 is 5
        // high at v 25 with topRow 7, so it starts at 25 + 7 - 7 = 25; the 11-high glyph 10 at v
        // 13 with topRow 2 starts at 14.
        const int32_t top = r.v + art.topRow - (12 - height);
        // The size check is needed besides the null check, since glyph 9 uses all ten rows and has
        // no null at its end.
        for (int32_t row = 0; row < static_cast<int32_t>(art.rows.size()) && art.rows[row]; ++row)
            for (int32_t column = 0; art.rows[row][column]; ++column)
                if (art.rows[row][column] == 'X')
                    at(left + column, top + row) = FONT_INK;
        // The shadow stays inside the glyph's own rectangle.
        for (int32_t v = r.v + height - 1; v > r.v; --v)
            for (int32_t u = r.u + width - 1; u > r.u; --u)
                if (at(u, v) == 0 && at(u - 1, v - 1) == FONT_INK)
                    at(u, v) = FONT_SHADOW;
    }
    return indices;
}

std::vector<uint8_t> ReadableFont_Write()
{
    return Tim_Write4Bit(FONT_PICTURE_WIDTH, FONT_PICTURE_HEIGHT, READABLE_FONT_COLOURS, ReadableFont_Indices());
}

const std::array<uint16_t, 16> FONT_PICTURE_COLOURS = MakeColours();
// Face 5 is larger than the others, so its TIMs are longer and the faces file can't be walked in
// equal steps.
const std::array<FaceSize, 8> FACE_SIZES = {
    {{48, 48}, {48, 48}, {48, 48}, {48, 48}, {48, 48}, {64, 64}, {48, 48}, {48, 48}}};

uint8_t FontPicture_Index(int32_t u, int32_t v)
{
    // Gives 1 to 15 for coordinates from 0 up: (3, 2) is 1 + 17 % 15 = 3. One texel to the right
    // moves the index by 1 and one texel down by 7, modulo 15, so a picture shifted by one texel
    // either way shows other colours.
    return static_cast<uint8_t>(1 + (u + 7 * v) % 15);
}

std::vector<uint8_t> FontPicture_Write()
{
    std::vector<uint8_t> indices(FONT_PICTURE_WIDTH * FONT_PICTURE_HEIGHT);
    for (int32_t v = 0; v < FONT_PICTURE_HEIGHT; ++v) {
        for (int32_t u = 0; u < FONT_PICTURE_WIDTH; ++u)
            indices[v * FONT_PICTURE_WIDTH + u] = FontPicture_Index(u, v);
    }
    return Tim_Write4Bit(FONT_PICTURE_WIDTH, FONT_PICTURE_HEIGHT, FONT_PICTURE_COLOURS, indices);
}

std::vector<uint8_t> FacesFile_Write()
{
    // The TIMs follow one another with no table or padding between them, so a reader finds the
    // next one by the size of the last.
    std::vector<uint8_t> file;
    for (int32_t face = 0; face < 8; ++face) {
        const FaceSize size = FACE_SIZES[face];
        for (int32_t frame = 0; frame < 7; ++frame) {
            // One flat colour a frame: face 2, frame 3 is all 6. Neighbouring frames of a face
            // differ, but face 3, frame 2 is also 6, so the colour alone doesn't name the face.
            // The largest sum is 7 + 6 = 13, so the index stays below 15.
            const std::vector<uint8_t> indices(size_t{size.width} * size.height,
                                               static_cast<uint8_t>(1 + (face + frame) % 15));
            const std::vector<uint8_t> tim = Tim_Write4Bit(size.width, size.height, FONT_PICTURE_COLOURS, indices);
            file.insert(file.end(), tim.begin(), tim.end());
        }
    }
    return file;
}

uint16_t ScreenPicture_Colour(int32_t x, int32_t y, uint16_t first, uint16_t second)
{
    // The divisions drop the remainder, which makes the squares: (40, 10) gives 1 + 0, odd, so
    // second. The lowest row of squares is only 16 pixels high, as 240 isn't a multiple of 32.
    // Equal colours give a plain picture.
    return (x / 32 + y / 32) % 2 == 0 ? first : second;
}

std::vector<uint8_t> ScreenPicture_Write(uint16_t first, uint16_t second)
{
    // The pixels are whole 16-bit colours, so this picture needs no palette, unlike the 4-bit
    // ones.
    std::vector<uint16_t> pixels(size_t{SCREEN_PICTURE_WIDTH} * SCREEN_PICTURE_HEIGHT);
    for (int32_t y = 0; y < SCREEN_PICTURE_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_PICTURE_WIDTH; ++x)
            pixels[size_t(y) * SCREEN_PICTURE_WIDTH + x] = ScreenPicture_Colour(x, y, first, second);
    }
    return Tim_Write16Bit(SCREEN_PICTURE_WIDTH, SCREEN_PICTURE_HEIGHT, pixels);
}
