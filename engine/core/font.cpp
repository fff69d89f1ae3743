/*
 * Turns text into textured quads in two stages. The print calls format a string and pass it to
 * Font_Layout, which walks it with a cursor and buffers a position, character and colour index for
 * each visible character. Font_Flush later maps each buffered character to a row of up to three
 * glyphs and writes one packet per glyph into the frame's primitive pool. Font_Init has to come
 * first, as it obtains the VRAM block and the placement record that the packets take their texture
 * coordinates from. The cursor, colour and buffer are shared by all callers, so successive prints
 * continue where the last one stopped until a flush or discard.
 */
#include "engine/core/font.h"
#include "engine/core/engine_log.h"

#include "engine/core/file_calls.h"
#include "engine/core/game_tracker.h"
#include "engine/core/memory_pool.h"
#include "common/byte_order.h"
#include "platform/api/display.h"
#include "platform/api/gpu.h"
#include "platform/api/log.h"
#include "engine/core/render_calls.h"

#include <algorithm>
#include <array>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>

namespace {

constexpr int32_t GLYPH_COUNT = 72;
constexpr int32_t CHARACTER_ROWS = 93;
constexpr int32_t NONE = -1;
constexpr int32_t DOT_ROW = 36; // the small dot: every character the map does not list
constexpr int32_t FORMAT_SIZE = 512;
constexpr int32_t PALETTE_ROW = 126; // the picture's palette, over its last two rows with the made one
constexpr uint32_t TIM_FLAGS_4BIT = 8;
// 16 in each five-bit channel: 16 << 10 | 16 << 5 | 16.
constexpr uint16_t GREY = 0x4210;
constexpr uint16_t TEXTURE_PAGE_NEAREST = 0x4000;

// Entries may share pixels: glyph 50 is glyph 34 upside down (height -13 against 13), and glyph 65
// is glyph 64 mirrored left to right. The picture is 64 pixels wide, so u plus width may not pass
// 64, and the glyphs must end above row 126, where the palettes lie; the lowest one here ends at
// row 123.
constexpr std::array<FontGlyph, GLYPH_COUNT> GLYPHS = {{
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

// Indices into GLYPHS, or NONE. DrawChar places accent1 on the base's own line and accent2 on top
// of the base, so the two are not interchangeable.
struct CharacterRow {
    int8_t base, accent1, accent2;
};

// Builds the step between characters and glyphs, which lets characters share pictures: row 26
// ('0') reuses glyph 14 of 'o', and row 27 ('1') glyph 8 of 'i'. The row numbers must agree with
// MakeCharacterMap, and the accent placement in DrawChar also depends on which characters reach
// rows 51 and 52.
constexpr std::array<CharacterRow, CHARACTER_ROWS> MakeCharacterRows()
{
    std::array<CharacterRow, CHARACTER_ROWS> rows{};
    const auto alone = [&rows](int32_t row, int32_t glyph) { rows[row] = {int8_t(glyph), NONE, NONE}; };
    for (int32_t i = 0; i <= 15; ++i)
        alone(i, i);
    alone(16, 57);
    for (int32_t i = 17; i <= 25; ++i)
        alone(i, i - 1);
    alone(26, 14);
    alone(27, 8);
    for (int32_t i = 28; i <= 50; ++i)
        alone(i, i - 3);
    // The apostrophe has no base: it is glyph 47, which row 50 uses as the comma, raised by being
    // an accent2.
    rows[51] = {NONE, NONE, 47};
    rows[52] = {2, 47, NONE};
    const CharacterRow accented[] = {{19, NONE, 51},   {4, NONE, 53},  {0, NONE, 54},  {0, NONE, 51},  {0, NONE, 52},
                                     {48, NONE, NONE}, {4, NONE, 54},  {4, NONE, 51},  {4, NONE, 52},  {8, NONE, 51},
                                     {8, NONE, 54},    {8, NONE, 52},  {14, NONE, 54}, {14, NONE, 51}, {14, NONE, 52},
                                     {19, NONE, 54},   {19, NONE, 52}, {23, NONE, 51}, {0, NONE, 53},  {8, NONE, 53},
                                     {14, NONE, 53},   {19, NONE, 53}, {13, NONE, 55}};
    for (int32_t i = 0; i < 23; ++i)
        rows[53 + i] = accented[i];
    alone(76, 49);
    alone(77, 50);
    for (int32_t i = 78; i <= 91; ++i)
        alone(i, i - 20);
    rows[92] = {0, 0, 0};
    return rows;
}
constexpr std::array<CharacterRow, CHARACTER_ROWS> CHARACTER_ROWS_TABLE = MakeCharacterRows();

// Gives the row for each 7-bit character. Filling with the dot first means that '.' needs no entry
// of its own: it gets row 36, which is glyph 33, a 3 x 3 dot.
constexpr std::array<uint8_t, 128> MakeCharacterMap()
{
    std::array<uint8_t, 128> map{};
    map.fill(DOT_ROW);
    for (int32_t c = 17; c <= 22; ++c)
        map[c] = uint8_t(86 + c - 17);
    map['!'] = 37;
    map['"'] = 40;
    map['%'] = 41;
    map['\''] = 51;
    map['('] = 43;
    map[')'] = 44;
    map['*'] = 47;
    map['+'] = 45;
    map[','] = 50;
    map['-'] = 39;
    map['/'] = 38;
    for (int32_t c = '0'; c <= '9'; ++c)
        map[c] = uint8_t(26 + c - '0');
    map[':'] = 42;
    map['<'] = 85;
    map['='] = 46;
    map['>'] = 84;
    map['?'] = 48;
    for (int32_t c = 'A'; c <= 'Z'; ++c)
        map[c] = uint8_t(52 + c - 'A');
    map['['] = 78;
    map[']'] = 79;
    map['^'] = 82;
    for (int32_t c = 'a'; c <= 'z'; ++c)
        map[c] = uint8_t(c - 'a');
    map['{'] = 80;
    map['|'] = 83;
    map['}'] = 81;
    map['~'] = 49;
    return map;
}
constexpr std::array<uint8_t, 128> CHARACTER_MAP = MakeCharacterMap();

struct Rgb {
    int32_t red, green, blue;
};

struct FontState {
    int16_t cursorX = FONT_HOME_X;
    int16_t cursorY = FONT_HOME_Y;
    VramNode* block = nullptr; // the picture's area; null when the VRAM manager had none
    uint8_t colour = 0;
    uint8_t drawColour = 0;
    std::array<FontChar, FONT_MAX_CHARS> chars{};
    int32_t count = 0;
    uint16_t paletteId = 0; // of the made palette
    std::array<Rgb, FONT_COLOURS> colours{{{0, 0, 0}, {64, 64, 64}, {64, 64, 255}, {88, 88, 104}, {220, 220, 64}}};
};
FontState s_font;
// The block's owner: a compaction that moves the block rewrites these words.
VramFontPlacement s_fontPlacement;

const CharacterRow& RowOf(uint8_t character)
{
    // Bytes of 128 and above lie past the map and must be caught before the lookup; they show as
    // the dot.
    return CHARACTER_ROWS_TABLE[character < CHARACTER_MAP.size() ? CHARACTER_MAP[character] : DOT_ROW];
}

// Width of the base glyph: its height when its u is negative, as the game's table reads it.
int32_t BaseWidth(int32_t glyph)
{
    if (glyph == NONE)
        return FONT_SPACE_WIDTH;
    const FontGlyph& g = GLYPHS[glyph];
    return g.u < 0 ? g.height : std::abs(g.width);
}

// A missing accent counts as wide as the caller's fallback, the base width, so it never changes
// the maximum taken over the three parts.
int32_t AccentWidth(int32_t glyph, int32_t otherwise)
{
    return glyph >= 0 ? std::abs(GLYPHS[glyph].width) : otherwise;
}

void AddChar(int32_t x, int32_t y, uint8_t character)
{
    // When the buffer is full the character is dropped, but Font_Layout still advances the cursor.
    if (s_font.count >= FONT_MAX_CHARS)
        return;
    // A negative position wraps here, -6 becoming 65530; EmitGlyph keeps only the low 16 bits of
    // each coordinate, so the packet again holds the pattern of -6.
    s_font.chars[s_font.count++] = {uint16_t(x), uint16_t(y), character, s_font.colour};
}

// The picture is a 4-bit TIM no larger than the font's area. Its last rows lie under the two
// palettes, which the console's upload writes over them; whether the file holds its pixels is
// the upload's test.
bool FontPictureFits(const uint8_t* tim)
{
    const std::span<const uint8_t> bytes = Mem_BlockBytes(tim);
    const auto flags = ByteOrder_ReadLe32(bytes, 4);
    // The image block starts at byte 52 when the TIM has one 16-entry palette: 8 bytes of file
    // header, 12 of palette block header and 32 of colours. Its width, in 16-bit units of four
    // pixels, and its height follow 8 and 10 bytes in. A file too short for these reads fails the
    // test below.
    const auto width = ByteOrder_ReadLe16(bytes, 52 + 8);
    const auto height = ByteOrder_ReadLe16(bytes, 52 + 10);
    if (flags != TIM_FLAGS_4BIT || !width || !height || *width > FONT_VRAM_WIDTH || *height > FONT_VRAM_HEIGHT) {
        EngineLog_Error(LOG_GENERAL, "font.tim is not a 4-bit picture of at most %d x %d: not loaded",
                        FONT_VRAM_WIDTH * 4, FONT_VRAM_HEIGHT);
        return false;
    }
    return true;
}

// Needs a non-null block, which Font_Reload checks. The loaded file is only a staging copy and is
// freed whether or not it was accepted.
void UploadPicture()
{
    void* tim = Load_FileSync("\\vael2\\game\\font.tim", 5);
    if (!tim)
        return;
    if (FontPictureFits(static_cast<const uint8_t*>(tim)))
        Bigfile_UploadImage(Mem_BlockBytes(tim), s_font.block->x, s_font.block->y, s_font.block->x,
                            s_font.block->y + PALETTE_ROW);
    Mem_Free(tim);
}

void FormatAndLayout(bool lowerCase, const char* format, va_list arguments)
{
    char text[FORMAT_SIZE];
    // Longer text is cut to 511 characters and the terminator. Lower-casing comes after
    // formatting, so it also reaches the arguments and the two bytes after an '@': 'J' (74 - 64 =
    // 10) would become 'j' (106 - 64 = 42). Coordinate pairs therefore belong in Font_PrintRaw.
    std::vsnprintf(text, sizeof(text), format, arguments);
    if (lowerCase) {
        for (char* c = text; *c; ++c) {
            if (*c >= 'A' && *c <= 'Z')
                *c = char(*c - 'A' + 'a');
        }
    }
    Font_Layout(text);
}

// A textured quad of the glyph with its top-left corner at (x, y + 12 - height), linked at
// the head of the current table so that text is drawn over everything else.
void EmitGlyph(int32_t glyph, int32_t x, int32_t y)
{
    GameTracker* tracker = Game_GetTracker();
    PrimPool* pool = tracker->primPool;
    // The glyph is silently skipped without a pool or table, or with under 48 bytes left, which
    // covers the 40-byte packet written below.
    if (!pool || !tracker->orderingTable || pool->end.get() - pool->next.get() < 48)
        return;
    const FontGlyph& g = GLYPHS[glyph];
    const int32_t w = std::abs(g.width);
    const int32_t h = std::abs(g.height);
    // Read from the placement record at every draw, not cached, because the VRAM manager rewrites
    // it when the block moves.
    int32_t u0 = s_fontPlacement.u + std::abs(g.u);
    int32_t u1 = u0 + w;
    int32_t v0 = s_fontPlacement.v + std::abs(g.v);
    int32_t v1 = v0 + h;
    // Swapping the texture edges mirrors the picture while the quad on screen keeps its place and
    // positive size.
    if (g.width < 0)
        std::swap(u0, u1);
    if (g.height < 0)
        std::swap(v0, v1);
    // Glyphs stand on a common bottom edge at y + 12: one 11 high starts at y + 1, one 13 high at
    // y - 1.
    const int32_t left = x, right = x + w, top = y - h + FONT_LINE_HEIGHT, bottom = y + FONT_LINE_HEIGHT;
    const auto xy = [](int32_t px, int32_t py) { return uint32_t(py) << 16 | (uint32_t(px) & 0xFFFF); };
    const auto uv = [](int32_t u, int32_t v, uint32_t high) { return high << 16 | (v & 0xFF) << 8 | (u & 0xFF); };
    // Command 0x2D draws the texels unchanged, for colour 0; 0x2C multiplies them by the packet's
    // colour, where 128 leaves a channel as it is.
    uint32_t colourWord = 0x2D000000;
    if (s_font.drawColour != 0) {
        const Rgb& c = s_font.colours[s_font.drawColour];
        colourWord = 0x2C000000 | (c.blue & 0xFF) << 16 | (c.green & 0xFF) << 8 | (c.red & 0xFF);
    }
    auto* packet = reinterpret_cast<uint32_t*>(pool->next.get());
    // The tag's top byte counts the nine words after it; with the tag that makes the 40 bytes of
    // FONT_GLYPH_BYTES by which the pool advances. The corners go top-left, top-right,
    // bottom-left, bottom-right, as the GPU expects of a quad.
    packet[0] = 9u << 24;
    packet[1] = colourWord;
    packet[2] = xy(left, top);
    packet[3] = uv(u0, v0, s_fontPlacement.palette);
    packet[4] = xy(right, top);
    packet[5] = uv(u1, v0, s_fontPlacement.texturePage | TEXTURE_PAGE_NEAREST);
    packet[6] = xy(left, bottom);
    packet[7] = uv(u0, v1, 0);
    packet[8] = xy(right, bottom);
    packet[9] = uv(u1, v1, 0);
    Gpu_AddPrimitive(&tracker->orderingTable[0], packet);
    pool->next = pool->next.get() + FONT_GLYPH_BYTES;
    pool->count++;
}

// The base glyph and its accents centred on the widest of them.
void DrawChar(const FontChar& entry)
{
    // The index is checked here because Font_SetColour accepts any value; one outside the table
    // draws in the glyphs' own colours.
    s_font.drawColour = entry.colour < FONT_COLOURS ? entry.colour : 0;
    const CharacterRow& row = RowOf(entry.character);
    const int32_t wb = row.base == NONE ? FONT_SPACE_WIDTH : std::abs(GLYPHS[row.base].width);
    const int32_t w1 = AccentWidth(row.accent1, wb);
    const int32_t w2 = AccentWidth(row.accent2, wb);
    const int32_t widest = std::max({wb, w1, w2});
    int32_t baseHeight = FONT_LINE_HEIGHT;
    if (row.base != NONE) {
        EmitGlyph(row.base, entry.x + (widest - wb) / 2, entry.y);
        baseHeight = std::abs(GLYPHS[row.base].height);
    }
    // For 'A' the accent drops two pixels: glyph 47 is 4 high, so it covers y + 10 to y + 14 and
    // hangs below the line.
    if (row.accent1 != NONE)
        EmitGlyph(row.accent1, entry.x + (widest - w1) / 2, entry.y + (entry.character == 'A' ? 2 : 0));
    // The accent's bottom edge falls one pixel inside the base's top: over an 11-high base
    // starting at y + 1, it ends at y + 2. The apostrophe has no base and counts as 12 high, so
    // its 4-high glyph moves to y - 8 and covers y to y + 4.
    if (row.accent2 != NONE)
        EmitGlyph(row.accent2, entry.x + (widest - w2) / 2,
                  entry.y - baseHeight + 1 + (entry.character == '\'' ? 3 : 0));
}

} // namespace

void Font_Init()
{
    s_font.cursorX = FONT_HOME_X;
    s_font.cursorY = FONT_HOME_Y;
    s_font.count = 0;
    s_font.colour = 0;
    int32_t x = 0, y = 0;
    // The block itself supplies the position from here on; x and y only receive the call's
    // results.
    s_font.block = Vram_Alloc(&x, &y, FONT_VRAM_WIDTH, FONT_VRAM_HEIGHT, VRAM_KIND_FONT, VRAM_BAND_ANY);
    if (!s_font.block)
        return;
    // Owner and placement are set before the upload so that the record is filled in by the time
    // anything is drawn.
    s_font.block->owner = &s_fontPlacement;
    Vram_PlaceFont(s_font.block, &s_fontPlacement);
    Font_Reload();
}

void Font_Reload()
{
    if (!s_font.block)
        return;
    UploadPicture();
    // Made after the upload, since a picture of the full 128 rows would overwrite row 127.
    Font_MakePalette(s_font.block->x, s_font.block->y + PALETTE_ROW + 1);
}

void Font_MakePalette(int32_t x, int32_t y)
{
    // The id counts x in steps of 16, so x must be a multiple of 16: x 640, y 127 gives 127 << 6 |
    // 40 = 8168.
    s_font.paletteId = uint16_t(y << 6 | ((x >> 4) & 0x3F));
    std::array<uint16_t, 16> entries;
    entries.fill(GREY);
    entries[0] = 0;
    const GpuRect rect{int16_t(x), int16_t(y), 16, 1};
    Display_LoadVramRect(&rect, entries.data());
}

uint16_t Font_PaletteId()
{
    return s_font.paletteId;
}

void Font_Print(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatAndLayout(true, format, arguments);
    va_end(arguments);
}

void Font_PrintRaw(const char* format, ...)
{
    va_list arguments;
    va_start(arguments, format);
    FormatAndLayout(false, format, arguments);
    va_end(arguments);
}

void Font_PrintCentred(const char* text, int32_t y)
{
    // "ab" measures 12 + 9 = 21, so it starts at 256 - 10 = 246.
    Font_SetCursor(256 - Font_StringWidth(text) / 2, y);
    Font_PrintRaw("%s", text);
}

// Each character takes the colour current at this moment, so a colour change affects only text
// laid out after it. The cursor is left after the last character for the next call.
void Font_Layout(const char* text)
{
    for (const char* p = text; *p; ++p) {
        const auto c = static_cast<uint8_t>(*p);
        switch (c) {
        case '\t':
            s_font.cursorX = int16_t(s_font.cursorX + FONT_TAB_WIDTH);
            break;
        case '\n':
            s_font.cursorY = int16_t(s_font.cursorY + FONT_LINE_HEIGHT);
            s_font.cursorX = FONT_HOME_X;
            break;
        case '\r':
            s_font.cursorX = FONT_HOME_X;
            break;
        case ' ':
        case '_':
            s_font.cursorX = int16_t(s_font.cursorX + FONT_SPACE_WIDTH);
            break;
        case '$':
            s_font.cursorX = FONT_HOME_X;
            s_font.cursorY = FONT_HOME_Y;
            break;
        case '@': {
            // A pair cut short by the terminator is dropped with the rest of the text.
            const auto c1 = static_cast<uint8_t>(p[1]);
            if (c1 == 0)
                return;
            const auto c2 = static_cast<uint8_t>(p[2]);
            if (c2 == 0)
                return;
            // Two entries are buffered: the cursor, then the pair, whose first character gives y
            // and second gives x, each less 64. Font_Flush recognises them by the '@' and does not
            // draw them, and the cursor stays put.
            AddChar(s_font.cursorX & 0xFF, s_font.cursorY & 0xFF, '@');
            AddChar((c2 - 64) & 0xFF, (c1 - 64) & 0xFF, '@');
            p += 2;
            break;
        }
        default:
            AddChar(s_font.cursorX, s_font.cursorY, c);
            s_font.cursorX = int16_t(s_font.cursorX + Font_CharWidth(c, FONT_SPACE_WIDTH));
            break;
        }
    }
}

int32_t Font_StringWidth(const char* text)
{
    int32_t width = 0;
    for (const char* p = text; *p; ++p)
        width += Font_CharWidth(static_cast<uint8_t>(*p), FONT_SPACE_WIDTH);
    return width;
}

int32_t Font_CharWidth(uint8_t character, int32_t spaceWidth)
{
    if (character == ' ')
        return spaceWidth;
    const CharacterRow& row = RowOf(character);
    const int32_t w = BaseWidth(row.base);
    // The widest part decides, plus one pixel of spacing: 'a' is 11 wide and advances 12. DrawChar
    // centres its parts on the same maximum.
    return std::max({w, AccentWidth(row.accent1, w), AccentWidth(row.accent2, w)}) + 1;
}

void Font_SetCursor(int32_t x, int32_t y)
{
    s_font.cursorX = int16_t(x);
    s_font.cursorY = int16_t(y);
}

int32_t Font_GetCursorY()
{
    return s_font.cursorY;
}

void Font_SetColour(int32_t index)
{
    // Only the low byte is kept, so 256 selects colour 0.
    s_font.colour = uint8_t(index);
}

int32_t Font_GetColour()
{
    return s_font.colour;
}

void Font_SetColourEntry(int32_t index, int32_t red, int32_t green, int32_t blue)
{
    if (index < 1 || index >= FONT_COLOURS)
        return;
    // Characters hold an index, not a colour, so this also recolours text already buffered for the
    // next flush. Only the low eight bits of each component reach the packet.
    s_font.colours[index] = {red, green, blue};
}

void Font_Flush()
{
    // Called before the reset and the loop, so that any text it lays out is drawn in this flush
    // and any cursor movement is undone.
    Notice_Draw();
    s_font.cursorX = FONT_HOME_X;
    s_font.cursorY = FONT_HOME_Y;
    for (int32_t i = 0; i < s_font.count; ++i) {
        const FontChar& entry = s_font.chars[i];
        if (entry.character != ' ' && entry.character != '@')
            DrawChar(entry);
    }
    s_font.count = 0;
}

void Font_Discard()
{
    s_font.cursorX = FONT_HOME_X;
    s_font.cursorY = FONT_HOME_Y;
    s_font.count = 0;
}

int32_t Font_BufferedCount()
{
    return s_font.count;
}

const FontChar* Font_Buffered(int32_t index)
{
    // The pointer refers to the live buffer, whose entries are overwritten by text laid out after
    // a flush or discard.
    return index >= 0 && index < s_font.count ? &s_font.chars[index] : nullptr;
}
