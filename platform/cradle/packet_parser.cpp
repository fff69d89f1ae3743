#include "platform/cradle/packet_parser.h"

#include "common/byte_order.h"
#include "platform/cradle/cradle_log.h"
#include "platform/cradle/gpu_state.h"
#include "platform/console_ptr.h"
#include "platform/memory_map.h"

#include <algorithm>
#include <array>
#include <climits>
#include <initializer_list>

// The linker's bounds of our own program image, where packets in static data lie.
extern "C" const char __executable_start[];
extern "C" const char _end[];

namespace {

// Lengths above this are reported (a load packet may use the whole length byte).
constexpr uint32_t MAX_PACKET_LENGTH = 32;
// More tags than 24-bit links can reach (main RAM and the static-data range) means a loop.
constexpr uint32_t MAX_CHAIN_TAGS = (MAIN_RAM_SIZE + (0x1000000 - PACKET_STATIC_LINK)) / 4 + 1;
constexpr uint8_t VARIABLE_WORDS = 0xFF; // the load packet: as many as its tag says

struct PacketParserState {
    int32_t single;     // 1 while Gpu_DrawPrimitive parses its packet
    BoundTexture bound; // from packet 0xB1
};
PacketParserState s_packetParser;

// Words each code consumes after the word before its command word; 0 = not handled.
constexpr std::array<uint8_t, 256> MakeWordCounts()
{
    std::array<uint8_t, 256> words{};
    for (uint32_t code = 0; code < 256; code++) {
        uint32_t n = 0;
        if (code < 0x10) {
            n = code == 0x02 ? 3 : 1;
        } else if (code >= 0x20 && code < 0x40) {
            const uint32_t gouraud = (code >> 4) & 1;
            const uint32_t textured = (code >> 2) & 1;
            const uint32_t vertices = code & 0x08 ? 4 : 3;
            n = (1 - gouraud) + vertices * (1 + gouraud + textured);
        } else if (code >= 0x40 && code < 0x80) {
            constexpr std::array<uint8_t, 16> LINES_AND_RECTS = {3, 0, 5, 6, 4, 0, 7, 9, 3, 4, 2, 3, 2, 3, 2, 3};
            n = LINES_AND_RECTS[(code - 0x40) >> 2];
        } else if (code >= 0x80 && code < 0x90) {
            n = 4;
        } else if (code >= 0xA0 && code < 0xB0) {
            n = VARIABLE_WORDS;
        } else if (code == 0xB1 || code == 0xB2) {
            n = 2;
        } else if (code >= 0xE1 && code < 0xF0) {
            n = 1;
        }
        words[code] = static_cast<uint8_t>(n);
    }
    return words;
}
constexpr std::array<uint8_t, 256> WORD_COUNTS = MakeWordCounts();

int16_t Low(uint32_t word)
{
    return static_cast<int16_t>(ByteOrder_Low16(word));
}

int16_t High(uint32_t word)
{
    return static_cast<int16_t>(ByteOrder_High16(word));
}

GpuRect RectOf(uint32_t xy, uint32_t wh)
{
    return {Low(xy), High(xy), Low(wh), High(wh)};
}

// End of the readable memory that holds address: console memory or our program image; 0 when
// the address lies in neither (a link cannot tell a packet from anything else).
uint32_t RegionEnd(uint32_t address)
{
    if (address >= MAIN_RAM_ADDRESS && address < PORT_DATA_ADDRESS + PORT_DATA_SIZE)
        return PORT_DATA_ADDRESS + PORT_DATA_SIZE;
    if (address >= SCRATCHPAD_ADDRESS && address < SCRATCHPAD_ADDRESS + SCRATCHPAD_SIZE)
        return SCRATCHPAD_ADDRESS + SCRATCHPAD_SIZE;
    if (address >= ConsoleAddressOf(__executable_start) && address < ConsoleAddressOf(_end))
        return ConsoleAddressOf(_end);
    return 0;
}

bool Fits(const uint32_t* p, uint32_t words, uint32_t regionEnd)
{
    return ConsoleAddressOf(p) + uint64_t{words} * 4 <= regionEnd;
}

GrVertex* BeginPrimitive(uint32_t code, int32_t textured, uint32_t count)
{
    return GR_BeginPrimitive(code & 0x02, textured, count, &s_packetParser.bound, s_packetParser.single);
}

// The GPU draws no polygon or line whose vertices lie more than 1023 pixels apart across or 511
// down: such a primitive (a sparkle right before the camera, say) is skipped whole.
constexpr int32_t GPU_REACH_X = 1023, GPU_REACH_Y = 511;

bool WithinGpuReach(std::initializer_list<uint32_t> xys)
{
    int32_t x0 = INT32_MAX, x1 = INT32_MIN, y0 = INT32_MAX, y1 = INT32_MIN;
    for (const uint32_t xy : xys) {
        x0 = std::min<int32_t>(x0, Low(xy));
        x1 = std::max<int32_t>(x1, Low(xy));
        y0 = std::min<int32_t>(y0, High(xy));
        y1 = std::max<int32_t>(y1, High(xy));
    }
    return x1 - x0 <= GPU_REACH_X && y1 - y0 <= GPU_REACH_Y;
}

void DrawPolygon(const uint32_t* p, uint32_t code)
{
    const bool gouraud = code & 0x10;
    const bool quad = code & 0x08;
    const bool textured = code & 0x04;
    const int32_t count = quad ? 4 : 3;
    const int32_t stride = 1 + gouraud + textured;
    std::array<uint32_t, 4> xy{};
    std::array<uint32_t, 4> colours{};
    std::array<uint32_t, 4> uv{};
    for (int32_t i = 0; i < count; i++) {
        const uint32_t* vertex = p + i * stride;
        colours[i] = gouraud ? vertex[1] : p[1];
        xy[i] = vertex[2];
        uv[i] = textured ? vertex[3] : 0;
    }
    DrawEnv* env = Gpu_GetDrawEnv();
    const uint16_t page = ByteOrder_High16(uv[1]);
    if (textured) {
        env->texturePage = page;
        // A flat textured triangle at (-1, -1) only sets the page.
        if ((code & 0xFC) == 0x24 && xy[0] == 0xFFFFFFFF && xy[1] == 0xFFFFFFFF && xy[2] == 0xFFFFFFFF)
            return;
    }
    // A quad is two triangles to the GPU, (0, 1, 2) and (1, 2, 3), each skipped on its own when
    // too large; the one left is drawn as a triangle, with the clut and page words it came with.
    const bool firstFits = WithinGpuReach({xy[0], xy[1], xy[2]});
    const bool secondFits = quad && WithinGpuReach({xy[1], xy[2], xy[3]});
    if (!firstFits && !secondFits)
        return;
    int32_t corners = count;
    if (quad && firstFits != secondFits) {
        corners = 3;
        if (secondFits) {
            const uint32_t clut = uv[0] & 0xFFFF0000u, pageWord = uv[1] & 0xFFFF0000u;
            xy = {xy[1], xy[2], xy[3], 0};
            colours = {colours[1], colours[2], colours[3], 0};
            uv = {clut | (uv[1] & 0xFFFF), pageWord | (uv[2] & 0xFFFF), uv[3] & 0xFFFF, 0};
        }
    }
    const bool drawQuad = corners == 4;
    GrVertex* vertices = BeginPrimitive(code, textured, drawQuad ? 6 : 3);
    GR_SetPolygonPositions(vertices, xy.data(), corners);
    // Dithered with the draw-mode bit when shaded or modulated; raw texels are never dithered.
    const bool raw = textured && (code & 0x01);
    const uint8_t dither = env->dither && (gouraud || (textured && !raw)) ? 1 : 0;
    if (textured)
        GR_SetPolygonTextured(vertices, uv.data(), corners, page, dither);
    else
        GR_SetPolygonUntextured(vertices, corners, dither);
    GR_SetPolygonColours(vertices, colours.data(), corners, raw && !gouraud);
    if (drawQuad)
        GR_TriangulateQuad(vertices);
}

void DrawLine(const uint32_t* p, uint32_t code)
{
    const uint32_t kind = code & 0xFC;
    if (kind == 0x58 || kind == 0x5C)
        return; // gouraud poly-lines: consumed, not drawn
    const bool gouraud = kind == 0x50;
    const int32_t points = kind == 0x48 ? 3 : kind == 0x4C ? 4 : 2;
    const int32_t stride = gouraud ? 2 : 1;
    // Lines are dithered with the draw-mode bit, flat ones too.
    const uint8_t dither = Gpu_GetDrawEnv()->dither ? 1 : 0;
    // Each segment is its own line to the GPU, skipped when too long.
    int32_t drawn = 0;
    for (int32_t i = 0; i + 1 < points; i++)
        drawn += WithinGpuReach({p[2 + i * stride], p[2 + (i + 1) * stride]});
    if (drawn == 0)
        return;
    GrVertex* vertices = BeginPrimitive(code, 0, 6 * uint32_t(drawn));
    for (int32_t i = 0, at = 0; i + 1 < points; i++) {
        const uint32_t* from = p + i * stride;
        const uint32_t* to = from + stride;
        if (!WithinGpuReach({from[2], to[2]}))
            continue;
        GR_MakeLineQuad(vertices + 6 * at++, from[2], to[2], gouraud ? from[1] : p[1], gouraud ? to[1] : p[1], dither);
    }
}

void DrawRect(const uint32_t* p, uint32_t code)
{
    constexpr std::array<int32_t, 4> FIXED_SIZES = {0, 1, 8, 16}; // by bits 3-4; 0 = free size
    const bool sprite = code & 0x04;
    const int32_t sizeKind = (code >> 3) & 3;
    int32_t w = FIXED_SIZES[sizeKind];
    int32_t h = w;
    if (sizeKind == 0) {
        const uint32_t wh = p[sprite ? 4 : 3];
        w = Low(wh) & 0x3FF;
        h = High(wh) & 0x1FF;
    }
    const uint32_t colour = p[1];
    const uint32_t colours[4] = {colour, colour, colour, colour};
    // Only texels can be raw.
    const bool raw = (code & 0x01) && sprite;
    const uint32_t uv = sprite ? p[3] : 0;
    const int32_t u = uv & 0xFF;
    const int32_t v = (uv >> 8) & 0xFF;
    // A sprite's texels wrap within the page: one quad for each run up to the page's edge.
    for (int32_t top = 0; top < h;) {
        const int32_t pieceV = (v + top) & 0xFF;
        const int32_t pieceH = sprite ? std::min(h - top, 256 - pieceV) : h;
        for (int32_t left = 0; left < w;) {
            const int32_t pieceU = (u + left) & 0xFF;
            const int32_t pieceW = sprite ? std::min(w - left, 256 - pieceU) : w;
            GrVertex* vertices = BeginPrimitive(code, sprite, 6);
            GR_SetRectPositions(vertices, Low(p[2]) + left, High(p[2]) + top, pieceW, pieceH);
            if (sprite) {
                GR_SetVertexAttributes(vertices, 4, Gpu_GetDrawEnv()->texturePage, static_cast<uint16_t>(uv >> 16), 2,
                                       0);
                GR_SetSpriteTexcoords(vertices, pieceU, pieceV, pieceW, pieceH);
            } else {
                GR_SetPolygonUntextured(vertices, 4, 0);
            }
            GR_SetPolygonColours(vertices, colours, 4, raw);
            GR_TriangulateQuad(vertices);
            left += pieceW;
        }
        top += pieceH;
    }
}

// A load packet is bounded by its own length: it never reads pixels past its last word.
void LoadFromPacket(const uint32_t* p, uint32_t length)
{
    if (length < 3) {
        Log_Warning("[Cradle] [%s] - load packet of length %u has no room for its rectangle\n", "ParsePrimitive",
                    length);
        return;
    }
    const GpuRect rect = RectOf(p[2], p[3]);
    const int32_t available = static_cast<int32_t>(length - 3) * 2;
    if (rect.w > 0 && rect.h > 0 && rect.w * rect.h > available)
        Log_Warning("[Cradle] [%s] - load of %dx%d pixels, but its packet holds %d\n", "ParsePrimitive", rect.w, rect.h,
                    available);
    GR_LoadInOrder(&rect, reinterpret_cast<const uint16_t*>(p + 4), available);
}

void ApplyEnvironment(uint32_t command, uint32_t code)
{
    DrawEnv* env = Gpu_GetDrawEnv();
    switch (code) {
    case 0xE1:
        env->texturePage = static_cast<uint16_t>(command & 0x1FF);
        env->dither = (command >> 9) & 1;
        break;
    case 0xE2:
        env->textureWindow = {static_cast<int16_t>((command >> 10) & 31), static_cast<int16_t>((command >> 15) & 31),
                              static_cast<int16_t>(command & 31), static_cast<int16_t>((command >> 5) & 31)};
        break;
    case 0xE3:
        env->clip.x = static_cast<int16_t>(command & 0x3FF);
        env->clip.y = static_cast<int16_t>((command >> 10) & 0x3FF);
        break;
    case 0xE4:
        // The corner is exclusive: it may lie left of or above the top-left corner.
        env->clip.w = static_cast<int16_t>((command & 0x3FF) - env->clip.x);
        env->clip.h = static_cast<int16_t>(((command >> 10) & 0x3FF) - env->clip.y);
        break;
    case 0xE5:
        env->offset[0] = static_cast<int16_t>(command & 0x7FF);
        env->offset[1] = static_cast<int16_t>((command >> 11) & 0x7FF);
        break;
    case 0xE6:
        Log_Print("[Cradle] Mask setting: %08x\n", command);
        break;
    default:
        break; // 0xE7-0xEF do nothing
    }
}

// ParsePrimitive within the readable memory that ends at regionEnd.
int32_t ParseWithin(const uint32_t* p, uint32_t regionEnd)
{
    if (!Fits(p, 2, regionEnd)) {
        Log_Warning("[Cradle] [%s] - primitive at %08x lies outside readable memory\n", "ParsePrimitive",
                    ConsoleAddressOf(p));
        return 0;
    }
    const uint32_t command = p[1];
    const uint32_t code = command >> 24;
    uint32_t words = WORD_COUNTS[code];
    if (words == VARIABLE_WORDS)
        words = PacketTag_Length(p[0]);
    if (words == 0) {
        Log_Warning("[Cradle] [%s] - Unhandled zero length %0x primitive\n", "ParsePrimitive", code & 0xF0);
        return 0;
    }
    if (!Fits(p, words + 1, regionEnd)) {
        Log_Warning("[Cradle] [%s] - primitive %02x at %08x runs past readable memory\n", "ParsePrimitive", code,
                    ConsoleAddressOf(p));
        return 0;
    }
    switch (code >> 5) {
    case 0:
        if (code == 0x02) {
            const GpuRect rect = RectOf(p[2], p[3]);
            GR_FillInOrder(&rect, static_cast<uint8_t>(command), static_cast<uint8_t>(command >> 8),
                           static_cast<uint8_t>(command >> 16));
        }
        break;
    case 1:
        DrawPolygon(p, code);
        break;
    case 2:
        DrawLine(p, code);
        break;
    case 3:
        DrawRect(p, code);
        break;
    case 4: {
        const GpuRect source = RectOf(p[2], p[4]);
        GR_MoveInOrder(&source, p[3] & 0xFFFF, p[3] >> 16);
        break;
    }
    case 5:
        if (code >= 0xB0) {
            if (code == 0xB1)
                s_packetParser.bound = {command & 0xFFFFFF, static_cast<int16_t>(p[2] & 0xFFF),
                                        static_cast<int16_t>((p[2] >> 16) & 0xFFF)};
            else
                GR_SetLabel(RegionEnd(p[2]) ? p[2] : 0);
        } else {
            LoadFromPacket(p, words);
        }
        break;
    default:
        ApplyEnvironment(command, code);
        break;
    }
    return static_cast<int32_t>(words);
}

// The primitives under one tag: each primitive's last word stands in as the next one's tag.
void ParsePacket(const uint32_t* tag, uint32_t regionEnd)
{
    const uint32_t length = PacketTag_Length(*tag);
    if (length == 0)
        return; // a bare table entry
    if (!Fits(tag, length + 1, regionEnd)) {
        Log_Warning("[Cradle] [%s] - packet at %08x of length %u runs past readable memory\n",
                    "ParsePrimitivesLinkedList", ConsoleAddressOf(tag), length);
        return;
    }
    if (length > MAX_PACKET_LENGTH)
        Log_Warning("[Cradle] [%s] - got invalid tag length %d, code %d\n", "ParsePrimitivesLinkedList",
                    static_cast<int32_t>(length), static_cast<int32_t>(tag[1] >> 24));
    const uint32_t* end = tag + length + 1;
    const uint32_t* p = tag;
    while (p + 1 < end) {
        const int32_t used = ParseWithin(p, regionEnd);
        p += used > 0 ? used : 1;
    }
    if (p + 1 != end)
        Log_Warning("[Cradle] [%s] - did not output valid primitive or ptag length is not valid (diff=%d)\n",
                    "ParsePrimitivesLinkedList", static_cast<int32_t>((end - p - 1) * 4));
}

// The tag at address when it lies, aligned, in readable memory; else null (reported).
const uint32_t* TagAt(uint32_t address, uint32_t* regionEnd)
{
    *regionEnd = RegionEnd(address);
    const auto* tag = HostPointerOf<const uint32_t>(address);
    if ((address & 3) == 0 && *regionEnd && Fits(tag, 1, *regionEnd))
        return tag;
    Log_Warning("[Cradle] [%s] - packet address %08x lies outside readable memory, chain stopped\n",
                "ParsePrimitivesLinkedList", address);
    return nullptr;
}

} // namespace

void ParsePrimitivesLinkedList(const uint32_t* chain, int32_t single)
{
    if (!chain)
        return;
    uint32_t regionEnd = 0;
    const uint32_t* tag = TagAt(ConsoleAddressOf(chain), &regionEnd);
    if (single) {
        s_packetParser.single = 1;
        if (tag)
            ParsePacket(tag, regionEnd);
        GR_CloseSplit();
        s_packetParser.single = 0;
        return;
    }
    for (uint32_t visited = 0; tag; visited++) {
        if (visited == MAX_CHAIN_TAGS) {
            Log_Warning("[Cradle] [%s] - packet chain does not end after %u tags, stopped\n",
                        "ParsePrimitivesLinkedList", visited);
            break;
        }
        const uint32_t link = PacketTag_Link(*tag);
        // Tables link packets in draw order, not memory order: ask for the next one while this
        // one is parsed (a prefetch never faults, wherever the link points).
        if (link != PACKET_END_LINK)
            __builtin_prefetch(reinterpret_cast<const void*>(uintptr_t{PacketTag_LinkAddress(link)}));
        ParsePacket(tag, regionEnd);
        if (link == PACKET_END_LINK)
            break;
        tag = TagAt(PacketTag_LinkAddress(link), &regionEnd);
    }
    GR_CloseSplit();
}

int32_t ParsePrimitive(const uint32_t* p)
{
    return ParseWithin(p, RegionEnd(ConsoleAddressOf(p)));
}

const BoundTexture* Parser_GetBoundTexture()
{
    return &s_packetParser.bound;
}
