// The engine's one bitmap font: 72 glyphs of a 4-bit picture in VRAM, characters of up to three
// glyphs (a base and two accents), and a buffer of the frame's characters that Font_Flush turns
// into textured quads at the head of the current ordering table. Main thread only.
#pragma once

#include <cstdint>

constexpr int32_t FONT_HOME_X = 10;
constexpr int32_t FONT_HOME_Y = 16;
constexpr int32_t FONT_LINE_HEIGHT = 12;
constexpr int32_t FONT_SPACE_WIDTH = 8;
constexpr int32_t FONT_TAB_WIDTH = 32;
constexpr int32_t FONT_MAX_CHARS = 255;  // buffered characters per frame
constexpr int32_t FONT_COLOURS = 5;      // 0 is the glyphs' own colours
constexpr int32_t FONT_GLYPH_BYTES = 40; // one textured quad packet
constexpr int32_t FONT_VRAM_WIDTH = 16;  // the font's VRAM area, in 16-bit units
constexpr int32_t FONT_VRAM_HEIGHT = 128;

// A glyph of the font picture. A negative width or height mirrors it in that direction.
struct FontGlyph {
    int8_t u, v, width, height;
};

// A buffered character; the at-sign's two entries carry coordinates instead.
struct FontChar {
    uint16_t x, y;
    uint8_t character;
    uint8_t colour;
};

// Places the font picture (VRAM from the VRAM manager, "\vael2\game\font.tim") and its palettes;
// cursor home, buffer empty, colour 0. Without VRAM the picture is not loaded.
void Font_Init();
// Uploads the picture and the made palette again after VRAM was overwritten.
void Font_Reload();
// A 16-entry palette at (x, y): entry 0 transparent, the others grey. The VRAM manager's
// placement record of the font holds its word.
void Font_MakePalette(int32_t x, int32_t y);
// The palette id (y << 6 | x >> 4) of the palette last made: the fog layers of cut-out textures use it.
uint16_t Font_PaletteId();

// Formats like printf (cut at the buffer's size), turns 'A'-'Z' into lower case and lays the
// text out at the cursor.
void Font_Print(const char* format, ...) __attribute__((format(printf, 1, 2)));
// The same without changing case ('A'-'Z' are the accented letters).
void Font_PrintRaw(const char* format, ...) __attribute__((format(printf, 1, 2)));
// Text from outside (the disc's strings, hints) centred on x 256 at y; never taken as a format.
void Font_PrintCentred(const char* text, int32_t y);
// Control characters: tab x += 32; newline x 10, y += 12; carriage return x 10; space and '_'
// x += 8; '$' home; '@' and the two characters after it buffer a coordinate pair. Stops at the
// terminator, also within an at-sign's pair.
void Font_Layout(const char* text);

int32_t Font_StringWidth(const char* text);
int32_t Font_CharWidth(uint8_t character, int32_t spaceWidth);

void Font_SetCursor(int32_t x, int32_t y);
int32_t Font_GetCursorY();
void Font_SetColour(int32_t index);
int32_t Font_GetColour();
// Rows 1-4 take colours; row 0 and other indices are refused.
void Font_SetColourEntry(int32_t index, int32_t red, int32_t green, int32_t blue);

// Draws the notice line and every buffered character, then empties the buffer and sends the
// cursor home.
void Font_Flush();
// Empties the buffer and sends the cursor home without drawing anything: the text of a frame
// that is never shown.
void Font_Discard();

// For tests and traces: the buffered characters of this frame.
int32_t Font_BufferedCount();
const FontChar* Font_Buffered(int32_t index);
