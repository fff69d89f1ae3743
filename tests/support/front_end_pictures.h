// The front end's pictures for tests, built with the TIM writer.
//
// The font picture is a 4-bit TIM of 64 x 128 pixels, the font's whole VRAM area (16 x 128 in
// 16-bit units; the engine's palettes go over its last two rows). Its texel at
// (u, v) has the colour index FontPicture_Index(u, v), never 0, so that every texel of a glyph
// is drawn and its place in the picture can be read back from its colour; colour index i is
// FONT_PICTURE_COLOURS[i].
//
// The faces file holds 56 consecutive 4-bit TIMs, 7 frames of each of the 8 faces in face order,
// each of its face's size, every texel of frame f of face n in colour index 1 + (n + f) % 15.
//
// A screen picture (title, legal screen, loading screen) is a 16-bit TIM of 512 x 240 pixels in
// 32-pixel squares: the pixel at (x, y) is ScreenPicture_Colour(x, y, first, second), so that a
// captured frame tells which picture is shown and where it lies.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

constexpr int32_t FONT_PICTURE_WIDTH = 64;
constexpr int32_t FONT_PICTURE_HEIGHT = 128;
// 5:5:5 colours: index i has red 2i, green 31 - 2i and blue 15 + (i & 1) * 16 (index 0 transparent).
extern const std::array<uint16_t, 16> FONT_PICTURE_COLOURS;

uint8_t FontPicture_Index(int32_t u, int32_t v);
std::vector<uint8_t> FontPicture_Write();

// The readable font picture of the synthetic game disc, of the same size: at each rectangle of
// the game's glyph table (FONT_GLYPHS) a letter, digit, sign, accent or pad button in ink
// (FONT_INK) with a shadow (FONT_SHADOW) to its lower right, the rest transparent (0), so that
// the menus can be read and a test can check a word. Letters stand on row 9 of a 12-row glyph,
// their descenders below. Glyphs that the table places on parts of others ('(' and ')' on
// 'o', '-' on 'f', '*' on 'x', '.' on ':', the tilde accent on '~') or mirrors ('¡', '|', the
// left arrow) show those pixels.
struct FontGlyphRect {
    int32_t u, v, width, height; // a negative width or height: drawn mirrored
};
extern const std::array<FontGlyphRect, 72> FONT_GLYPHS;
constexpr uint8_t FONT_INK = 1;
constexpr uint8_t FONT_SHADOW = 2;
// Index 1 white, 2 near black, the rest unused.
extern const std::array<uint16_t, 16> READABLE_FONT_COLOURS;
// The colour indices row by row.
std::vector<uint8_t> ReadableFont_Indices();
std::vector<uint8_t> ReadableFont_Write();

struct FaceSize {
    uint16_t width, height;
};
// The faces' sizes in face order.
extern const std::array<FaceSize, 8> FACE_SIZES;
std::vector<uint8_t> FacesFile_Write();

constexpr int32_t SCREEN_PICTURE_WIDTH = 512;
constexpr int32_t SCREEN_PICTURE_HEIGHT = 240;
// first where x / 32 + y / 32 is even, else second (5:5:5 colours).
uint16_t ScreenPicture_Colour(int32_t x, int32_t y, uint16_t first, uint16_t second);
std::vector<uint8_t> ScreenPicture_Write(uint16_t first, uint16_t second);
