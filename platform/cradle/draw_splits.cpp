/*
 * Collects primitives into one vertex array and cuts it into splits, runs of vertices that share a
 * render state, which GR_FlushSplits later draws in the order they came. A caller reserves
 * vertices with GR_BeginPrimitive, which goes on with the split in hand or opens a new one, then
 * fills in positions, colours and texture coordinates, and turns a quad into triangles last.
 * Fills, loads, moves and stores of VRAM draw what is pending first, so that they take effect at
 * their place in the drawing order. All of this shares s_drawSplits, without a lock.
 */
#include "platform/cradle/draw_splits.h"

#include "common/byte_order.h"
#include "platform/api/display.h"
#include "platform/cradle/cradle_log.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "common/settings.h"

#include <algorithm>
#include <cstdlib>
#include <memory>

namespace {

constexpr uint16_t PAGE_NEAREST_BIT = 0x4000; // the port's bit: force nearest filtering
constexpr uint16_t PAGE_RGBA_BIT = 0x8000;    // the port's bit: custom RGBA texture in bits 0-4
// Lies outside the 0-3 that a texture page can give, so the first primitive after a reset differs
// from split 0 and opens split 1.
constexpr int32_t SENTINEL_FORMAT = 0xFFFF;
// Triangles without sub-pixel correction are moved here, off every target, for the seam pass.
constexpr int16_t SEAM_HIDDEN_POSITION = -30000;

// The tables are large and host-only: they live on the heap, allocated once at start, so that
// the static data stays small.
struct DrawSplitsTables {
    std::array<GrVertex, MAX_VERTEX_BUFFER_SIZE> vertices;
    std::array<GrVertex, MAX_VERTEX_BUFFER_SIZE> seamVertices;         // the seam pass's private copy
    std::array<DrawSplit, MAX_DRAW_SPLITS> splits;                     // 0 is the sentinel, never drawn
    std::array<SubpixelCacheEntry, SUBPIXEL_CACHE_SIZE> subpixelCache; // kept across frames
};

struct DrawSplitsState {
    // Must stay the first member: the references below are bound to it in declaration order. The
    // plain members without an initialiser start at 0 because the object is static.
    std::unique_ptr<DrawSplitsTables> tables = std::make_unique<DrawSplitsTables>();
    std::array<GrVertex, MAX_VERTEX_BUFFER_SIZE>& vertices = tables->vertices;
    std::array<GrVertex, MAX_VERTEX_BUFFER_SIZE>& seamVertices = tables->seamVertices;
    std::array<DrawSplit, MAX_DRAW_SPLITS>& splits = tables->splits;
    std::array<SubpixelCacheEntry, SUBPIXEL_CACHE_SIZE>& subpixelCache = tables->subpixelCache;
    uint32_t vertexCount;      // vertices in use; a multiple of 3, so it stays below the array size
    int32_t splitCount;        // splits 1 .. splitCount are drawn
    uint32_t label;            // console address of the current debug label, 0 none
    uint32_t feedbackFrame;    // presented-frame count + 1 when the feedback copy last ran, 0 never
    bool vertexOverflowLogged; // the early-draw warnings are given once a run
    bool splitOverflowLogged;
};
DrawSplitsState s_drawSplits;

struct PositionOffset {
    int32_t x;
    int32_t y;
};

// Vertices drawn on the display are moved so that either display buffer lands at the window's
// origin; off-screen drawing keeps VRAM positions.
PositionOffset CurrentPositionOffset()
{
    const DrawEnv* env = Gpu_GetDrawEnv();
    if (!env->drawOnDisplay)
        return {0, 0};
    const DisplayEnv* presented = Gpu_GetPresentedDisplayEnv();
    return {env->offset[0] - presented->display.x, env->offset[1] - presented->display.y};
}

int32_t PacketX(uint32_t xy)
{
    // The cast brings back the sign: a half of 0xFFFE is -2, not 65534.
    return static_cast<int16_t>(ByteOrder_Low16(xy));
}

int32_t PacketY(uint32_t xy)
{
    return static_cast<int16_t>(ByteOrder_High16(xy));
}

// Quads go from packet order to the round-the-edge order that GR_TriangulateQuad expects;
// triangles keep theirs. Whatever writes per-vertex packet data has to use this mapping, or
// colours and texture coordinates land on the wrong corners.
int32_t PolygonSlot(int32_t index, int32_t count)
{
    return count == 4 ? QUAD_SLOTS[index] : index;
}

// floor() of a cached position's small distance from its key, without the library call.
int32_t FloorToInt(float value)
{
    // The cast cuts towards zero, so negative fractions need one less: -0.25 gives 0 and then -1,
    // while 1.5 stays 1.
    const auto whole = static_cast<int32_t>(value);
    return whole - (value < static_cast<float>(whole) ? 1 : 0);
}

uint32_t SubpixelIndex(uint32_t key)
{
    // The top 16 bits give an index of 0-65535, which the cache must be large enough for.
    // Different keys can share an index and the later one wins, so a reader has to compare the
    // stored key.
    return (key * 0x9E3779B1u) >> 16;
}

void SetPosition(GrVertex* vertex, int32_t x, int32_t y)
{
    vertex->x = static_cast<int16_t>(x);
    vertex->y = static_cast<int16_t>(y);
    // 0 means not corrected: GR_ApplySubpixel stores negative values only, and DrawSeams tells the
    // two apart by the sign.
    vertex->subpixelX = 0;
    vertex->subpixelY = 0;
}

void SetColour(GrVertex* vertex, uint32_t colour)
{
    vertex->r = static_cast<uint8_t>(colour);
    vertex->g = static_cast<uint8_t>(colour >> 8);
    vertex->b = static_cast<uint8_t>(colour >> 16);
    vertex->a = 255;
}

bool SameState(const DrawSplit& a, const DrawSplit& b)
{
    // A state that has to split the batch must be compared here, or primitives that differ in it
    // are drawn with the first one's value. The vertex range is the extent of a split, not its
    // state, and stays out.
    return a.blendMode == b.blendMode && a.textureFormat == b.textureFormat && a.texture == b.texture &&
           a.singlePrimitive == b.singlePrimitive && a.clip.x == b.clip.x && a.clip.y == b.clip.y &&
           a.clip.w == b.clip.w && a.clip.h == b.clip.h && a.drawOnDisplay == b.drawOnDisplay && a.label == b.label &&
           a.filterOverride == b.filterOverride;
}

// The render state that the next primitive needs.
DrawSplit NextSplitState(int32_t semi, int32_t textured, const BoundTexture* bound, int32_t single)
{
    const DrawEnv* env = Gpu_GetDrawEnv();
    const uint16_t page = env->texturePage;
    DrawSplit next{};
    next.clip = env->clip;
    next.drawOnDisplay = env->drawOnDisplay;
    next.drawEnvExtra = env->extra;
    next.filterOverride = textured && (page & PAGE_NEAREST_BIT) ? FILTER_OVERRIDE_NEAREST : FILTER_OVERRIDE_NONE;
    // Bits 5-6 of the page choose the blend: a page of 0x0040 gives 2, and with the 1 added, mode
    // 3.
    next.blendMode = semi ? ((page >> 5) & 3) + 1 : BLEND_OPAQUE;
    next.textureFormat = (page >> 7) & 3;
    next.texture = GR_GetVramTexture();
    next.singlePrimitive = single;
    next.label = s_drawSplits.label;
    if (!textured) {
        // Untextured vertices sample nothing in any VRAM program: they join the split in hand.
        const DrawSplit& current = s_drawSplits.splits[s_drawSplits.splitCount];
        // Taking over the format and filter of the current split keeps SameState true, so that
        // untextured primitives among textured ones do not break the batch. Split 0 fails the
        // format test, so nothing is taken from the sentinel.
        if (current.texture == next.texture && current.textureFormat <= TEXTURE_FORMAT_16BIT) {
            next.texture = current.texture;
            next.textureFormat = current.textureFormat;
            next.filterOverride = current.filterOverride;
        } else {
            next.textureFormat = std::min<int32_t>(next.textureFormat, TEXTURE_FORMAT_16BIT);
        }
        return next;
    }
    int32_t width = 0;
    int32_t height = 0;
    uint32_t custom = 0;
    // A texture bound by the caller goes before the page's own custom bit. When neither yields a
    // name, the split keeps sampling VRAM.
    if (bound->name) {
        custom = bound->name;
        width = bound->width;
        height = bound->height;
    } else if (page & PAGE_RGBA_BIT) {
        custom = GR_GetCustomTexture(page & 31, &width, &height);
    }
    if (custom) {
        next.texture = custom;
        next.textureFormat = TEXTURE_FORMAT_RGBA;
        next.textureWidth = static_cast<int16_t>(width);
        next.textureHeight = static_cast<int16_t>(height);
    }
    return next;
}

// Outlines of the corrected triangles, drawn under the real ones, fill the cracks that
// sub-pixel placement opens between neighbours.
void DrawSeams()
{
    const uint32_t count = s_drawSplits.vertexCount;
    const GrVertex* from = s_drawSplits.vertices.data();
    GrVertex* copy = s_drawSplits.seamVertices.data();
    // One pass over the frame's vertices: they seldom all fit in the processor's cache.
    uint32_t first = 0;
    // Hidden triangles keep their places in the copy instead of being left out, because the
    // splits' vertex ranges index both arrays alike.
    for (; first + 3 <= count; first += 3) {
        const GrVertex* triangle = from + first;
        const bool corrected = triangle[0].subpixelX < 0 || triangle[1].subpixelX < 0 || triangle[2].subpixelX < 0;
        for (int32_t i = 0; i < 3; i++) {
            GrVertex& vertex = copy[first + i];
            vertex = triangle[i];
            if (!corrected)
                vertex.x = vertex.y = SEAM_HIDDEN_POSITION;
        }
    }
    std::copy(from + first, from + count, copy + first);
    GR_UpdateVertexBuffer(copy, count);
    GR_SetWireframe(1);
    for (int32_t i = 1; i <= s_drawSplits.splitCount; i++) {
        // Blended splits are left out: an outline under a see-through triangle would show.
        if (s_drawSplits.splits[i].blendMode == BLEND_OPAQUE)
            GR_DrawSplit(&s_drawSplits.splits[i]);
    }
    GR_SetWireframe(0);
    // The real vertices go back into the buffer, since GR_FlushSplits draws the splits from it
    // right after this.
    GR_UpdateVertexBuffer(s_drawSplits.vertices.data(), count);
}

} // namespace

void AddSplit(int32_t semi, int32_t textured, const BoundTexture* bound, int32_t single)
{
    const DrawEnv* env = Gpu_GetDrawEnv();
    // Has to come before the split is chosen, because the flush empties the table and the vertex
    // array.
    if (textured && !single && GR_CheckVramFeedback(env->texturePage, env)) {
        // The primitive samples what is being drawn: draw it all and copy the picture back first.
        GR_FlushSplits();
        GR_FlushToVram(env->clip.x, env->clip.y, env->clip.w, env->clip.h);
        GR_UploadVram();
    }
    DrawSplit next = NextSplitState(semi, textured, bound, single);
    // The split in hand simply grows; its vertex count is worked out only when GR_CloseSplit runs.
    if (SameState(s_drawSplits.splits[s_drawSplits.splitCount], next))
        return;
    GR_CloseSplit();
    // Split 0 is never drawn, so at most MAX_DRAW_SPLITS - 1 splits fit. After an early draw the
    // new split becomes number 1 and starts at vertex 0; its state was already built and stays
    // valid.
    if (s_drawSplits.splitCount + 1 >= MAX_DRAW_SPLITS) {
        if (!s_drawSplits.splitOverflowLogged)
            Log_Warning("[Cradle] [%s] - split table full (%d splits), drawing early\n", "AddSplit",
                        s_drawSplits.splitCount);
        s_drawSplits.splitOverflowLogged = true;
        GR_DrawPending();
    }
    next.firstVertex = static_cast<uint16_t>(s_drawSplits.vertexCount);
    s_drawSplits.splits[++s_drawSplits.splitCount] = next;
}

void GR_ResetSplits()
{
    s_drawSplits.label = 0;
    s_drawSplits.vertexCount = 0;
    s_drawSplits.splitCount = 0;
    s_drawSplits.splits[0].textureFormat = SENTINEL_FORMAT;
}

void GR_FlushSplits()
{
    // The last split is still open, and without this its vertex count would be out of date. Splits
    // are then drawn strictly in order, since blended ones depend on what lies beneath them.
    GR_CloseSplit();
    GR_UpdateVertexBuffer(s_drawSplits.vertices.data(), s_drawSplits.vertexCount);
    if (GR_IsSubpixelEnabled())
        DrawSeams();
    for (int32_t i = 1; i <= s_drawSplits.splitCount; i++)
        GR_DrawSplit(&s_drawSplits.splits[i]);
    GR_ResetSplits();
}

void GR_DrawPending()
{
    if (s_drawSplits.splitCount == 0)
        return;
    // The debug label belongs to the walk, which goes on.
    const uint32_t label = s_drawSplits.label;
    GR_FlushSplits();
    s_drawSplits.label = label;
}

void GR_ForgetDrawWarnings()
{
    s_drawSplits.vertexOverflowLogged = false;
    s_drawSplits.splitOverflowLogged = false;
}

void GR_CloseSplit()
{
    DrawSplit& split = s_drawSplits.splits[s_drawSplits.splitCount];
    // A split that starts at vertex 30 when 48 are in use gets 18. With no split open this writes
    // to the sentinel, which is not drawn.
    split.vertexCount = static_cast<uint16_t>(s_drawSplits.vertexCount - split.firstVertex);
}

GrVertex* GR_BeginPrimitive(int32_t semi, int32_t textured, uint32_t count, const BoundTexture* bound, int32_t single)
{
    // The count is that of the finished triangles: a quad needs 6, not 4, because
    // GR_TriangulateQuad also writes slots 4 and 5.
    if (s_drawSplits.vertexCount + count > MAX_VERTEX_BUFFER_SIZE) {
        if (!s_drawSplits.vertexOverflowLogged)
            Log_Warning("[Cradle] [%s] - vertex array full (%u vertices), drawing early\n", "GR_BeginPrimitive",
                        s_drawSplits.vertexCount);
        s_drawSplits.vertexOverflowLogged = true;
        GR_DrawPending();
    }
    AddSplit(semi, textured, bound, single);
    // Taken only after AddSplit, which may draw early and set the vertex count back to 0. The
    // slots still hold old data, so the caller must fill every field.
    GrVertex* vertices = &s_drawSplits.vertices[s_drawSplits.vertexCount];
    s_drawSplits.vertexCount += count;
    return vertices;
}

void GR_FillInOrder(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b)
{
    const GpuRect area = VramCopy_FillArea(rect);
    if (area.w == 0 || area.h == 0)
        return;
    // Primitives issued before the fill must be drawn before it covers them. The colour then goes
    // both to the VRAM copy and to the drawn picture, so that the two agree.
    GR_DrawPending();
    VramCopy_Fill(&area, r, g, b);
    GR_ClearWithColour(&area, r, g, b);
}

void GR_LoadInOrder(const GpuRect* rect, const uint16_t* pixels, int32_t pixelCount)
{
    GR_DrawPending();
    // The masks wrap a position beyond the edge of VRAM back to the other side: with a width of
    // 1024, x 1030 becomes 6.
    GR_SettleDrawnArea(rect->x & (VRAM_WIDTH - 1), rect->y & (VRAM_HEIGHT - 1), rect->w, rect->h);
    VramCopy_Load(rect, pixels, pixelCount);
}

void GR_MoveInOrder(const GpuRect* source, int32_t x, int32_t y)
{
    GR_DrawPending();
    // The source is read back after the pending draw and before the move, so that the move copies
    // what was drawn there and not older VRAM contents.
    GR_ReadBackDrawn(source->x, source->y, source->w, source->h);
    GR_SettleDrawnArea(x & (VRAM_WIDTH - 1), y & (VRAM_HEIGHT - 1), source->w, source->h);
    VramCopy_Move(source, x, y);
    GR_MarkReadbackPending();
}

void GR_StoreInOrder(uint16_t* destination, int32_t x, int32_t y, int32_t w, int32_t h)
{
    GR_DrawPending();
    GR_ReadBackDrawn(x, y, w, h);
    VramCopy_Store(destination, x, y, w, h);
}

void GR_SetLabel(uint32_t address)
{
    // Reaches only splits built from now on; as SameState compares labels, a new one makes the
    // next primitive open a split.
    s_drawSplits.label = address;
}

// Answers 1 at most once a presented frame unless GR_ClearVramFeedback runs, and notes the frame
// when it does, so it is not a pure test. This keeps the costly draw and copy back from running
// for each primitive.
int32_t GR_CheckVramFeedback(uint16_t page, const DrawEnv* env)
{
    // The page tests first: they are what turns nearly every primitive away.
    if ((page & PAGE_RGBA_BIT) || ((page >> 7) & 3) != TEXTURE_FORMAT_16BIT ||
        s_drawSplits.feedbackFrame == GR_GetFrameCounter() + 1)
        return 0;
    // Page 0x0118 is a 16-bit page at x 8 * 64 = 512, y 256. It overlaps the clip only if they
    // share a pixel: a clip that ends at x 512 just touches it and does not count.
    const int32_t pageX = (page & 15) * 64;
    const int32_t pageY = ((page >> 4) & 1) * 256;
    if (!Display_PageUntouched(pageY))
        return 0;
    const GpuRect& clip = env->clip;
    if (pageX >= clip.x + clip.w || clip.x >= pageX + 256 || pageY >= clip.y + clip.h || clip.y >= pageY + 256)
        return 0;
    s_drawSplits.feedbackFrame = GR_GetFrameCounter() + 1;
    return 1;
}

void GR_ClearVramFeedback()
{
    s_drawSplits.feedbackFrame = 0;
}

int32_t GR_IsSubpixelEnabled()
{
    return g_PortSettings.pgxp != 0;
}

void GR_StoreSubpixel(uint32_t key, float x, float y)
{
    const auto screenX = static_cast<float>(PacketX(key));
    const auto screenY = static_cast<float>(PacketY(key));
    // Written as a negated range so that NaN is refused too. For a packet x of 100, values from
    // 99.5 up to but not including 102 are kept, which bounds the whole-pixel shift in
    // GR_ApplySubpixel to -1, 0 or 1.
    if (!(x >= screenX - 0.5f && x < screenX + 2.0f && y >= screenY - 0.5f && y < screenY + 2.0f))
        return;
    s_drawSplits.subpixelCache[SubpixelIndex(key)] = {key, GR_GetFrameCounter(), x, y};
}

const GrVertex* GR_GetVertices()
{
    return s_drawSplits.vertices.data();
}

uint32_t GR_GetVertexCount()
{
    return s_drawSplits.vertexCount;
}

// Walk it from 1 to GR_GetSplitCount(), as entry 0 is the sentinel. The last entry's vertex count
// is valid only once the split is closed.
const DrawSplit* GR_GetSplits()
{
    return s_drawSplits.splits.data();
}

int32_t GR_GetSplitCount()
{
    return s_drawSplits.splitCount;
}

// The whole-pixel positions are written first because GR_ApplySubpixel shifts them in place. Call
// it before GR_TriangulateQuad, while slots 0-3 are still the corners.
void GR_SetPolygonPositions(GrVertex* vertices, const uint32_t* xy, int32_t count)
{
    const PositionOffset offset = CurrentPositionOffset();
    for (int32_t i = 0; i < count; i++)
        SetPosition(&vertices[PolygonSlot(i, count)], PacketX(xy[i]) + offset.x, PacketY(xy[i]) + offset.y);
    if (GR_IsSubpixelEnabled())
        GR_ApplySubpixel(vertices, xy, count);
}

void GR_SetRectPositions(GrVertex* vertices, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const PositionOffset offset = CurrentPositionOffset();
    x += offset.x;
    y += offset.y;
    SetPosition(&vertices[0], x, y);
    SetPosition(&vertices[1], x, y + h);
    SetPosition(&vertices[2], x + w, y + h);
    SetPosition(&vertices[3], x + w, y);
}

void GR_ApplySubpixel(GrVertex* vertices, const uint32_t* xy, int32_t count)
{
    const uint32_t frame = GR_GetFrameCounter();
    std::array<const SubpixelCacheEntry*, 4> found{};
    int32_t matches = 0;
    for (int32_t i = 0; i < count; i++) {
        const SubpixelCacheEntry& entry = s_drawSplits.subpixelCache[SubpixelIndex(xy[i])];
        // Stored this frame or the one before.
        if (entry.key == xy[i] && frame - entry.frame <= 1) {
            found[i] = &entry;
            matches++;
        }
    }
    // With fewer than two matches the whole polygon stays on its whole-pixel positions.
    if (matches < 2)
        return;
    for (int32_t i = 0; i < count; i++) {
        GrVertex& vertex = vertices[PolygonSlot(i, count)];
        if (!found[i]) {
            // -1 is ~0: the vertex counts as corrected, with a fraction of zero, and stays at its
            // packet position.
            vertex.subpixelX = -1;
            vertex.subpixelY = 0;
            continue;
        }
        const float dx = found[i]->x - static_cast<float>(PacketX(xy[i]));
        const float dy = found[i]->y - static_cast<float>(PacketY(xy[i]));
        // A cached x of 101.25 for packet x 100 gives dx 1.25: the vertex moves by 1, and the
        // fraction 0.25 * 127 is cut to 31 and stored as ~31 = -32. The inversion keeps x negative
        // even for a zero fraction, as the mark of a corrected vertex; y is stored plainly.
        const int32_t wholeX = FloorToInt(dx);
        const int32_t wholeY = FloorToInt(dy);
        vertex.x = static_cast<int16_t>(vertex.x + wholeX);
        vertex.y = static_cast<int16_t>(vertex.y + wholeY);
        vertex.subpixelX = static_cast<int8_t>(~static_cast<int32_t>((dx - static_cast<float>(wholeX)) * 127.0f));
        vertex.subpixelY = static_cast<int8_t>(static_cast<int32_t>((dy - static_cast<float>(wholeY)) * 127.0f));
    }
}

void GR_MakeLineQuad(GrVertex* vertices, uint32_t xy0, uint32_t xy1, uint32_t colour0, uint32_t colour1, uint8_t dither)
{
    const PositionOffset offset = CurrentPositionOffset();
    int32_t x1 = PacketX(xy0) + offset.x;
    int32_t y1 = PacketY(xy0) + offset.y;
    int32_t x2 = PacketX(xy1) + offset.x;
    int32_t y2 = PacketY(xy1) + offset.y;
    // Ordered left to right, or top to bottom when upright, so that dx is never negative below.
    // The colours swap along with their ends.
    if (x2 < x1 || (x2 == x1 && y2 < y1)) {
        std::swap(x1, x2);
        std::swap(y1, y2);
        std::swap(colour0, colour1);
    }
    const int32_t dx = x2 - x1;
    const int32_t dy = y2 - y1;
    // Mostly horizontal lines grow one pixel down, the others one pixel right.
    if (dx > std::abs(dy)) {
        SetPosition(&vertices[0], x1, y1);
        SetPosition(&vertices[1], x2 + 1, y2);
        SetPosition(&vertices[2], x2 + 1, y2 + 1);
        SetPosition(&vertices[3], x1, y1 + 1);
    } else {
        SetPosition(&vertices[0], x1, y1);
        SetPosition(&vertices[1], x2, y2 + 1);
        SetPosition(&vertices[2], x2 + 1, y2 + 1);
        SetPosition(&vertices[3], x1 + 1, y1);
    }
    SetColour(&vertices[0], colour0);
    SetColour(&vertices[1], colour1);
    SetColour(&vertices[2], colour1);
    SetColour(&vertices[3], colour0);
    GR_SetPolygonUntextured(vertices, 4, dither);
    GR_TriangulateQuad(vertices);
}

void GR_SetVertexAttributes(GrVertex* vertices, int32_t count, uint16_t page, uint16_t clut, uint8_t multiplier,
                            uint8_t dither)
{
    for (int32_t i = 0; i < count; i++) {
        GrVertex& vertex = vertices[i];
        vertex.page = static_cast<int16_t>(page);
        vertex.clut = static_cast<int16_t>(clut);
        vertex.multiplier = multiplier;
        vertex.dither = dither;
        vertex.texOffsetX = 0;
        vertex.texOffsetY = 0;
    }
}

void GR_SetPolygonTextured(GrVertex* vertices, const uint32_t* uv, int32_t count, uint16_t page, uint8_t dither)
{
    // The palette comes from the upper half of the first coordinate word; the other words give
    // only u and v. The nearest bit is taken off because the split carries it as filterOverride.
    GR_SetVertexAttributes(vertices, count, static_cast<uint16_t>(page & ~PAGE_NEAREST_BIT),
                           static_cast<uint16_t>(uv[0] >> 16), 2, dither);
    for (int32_t i = 0; i < count; i++) {
        GrVertex& vertex = vertices[PolygonSlot(i, count)];
        vertex.u = static_cast<uint8_t>(uv[i]);
        vertex.v = static_cast<uint8_t>(uv[i] >> 8);
    }
}

void GR_SetPolygonUntextured(GrVertex* vertices, int32_t count, uint8_t dither)
{
    GR_SetVertexAttributes(vertices, count, 0, 0, 1, dither);
    for (int32_t i = 0; i < count; i++)
        vertices[i].u = vertices[i].v = 0;
}

void GR_SetPolygonColours(GrVertex* vertices, const uint32_t* colours, int32_t count, bool raw)
{
    // Raw texturing uses 0x80 in each channel, the console's neutral colour: with the multiplier 2
    // of textured vertices it comes to 256, about full brightness.
    for (int32_t i = 0; i < count; i++)
        SetColour(&vertices[PolygonSlot(i, count)], raw ? 0x808080 : colours[i]);
}

void GR_SetSpriteTexcoords(GrVertex* vertices, int32_t u, int32_t v, int32_t w, int32_t h)
{
    // For u 192 and w 64 the right edge is 256, which would wrap to 0 in a byte; it is stored as
    // 255 with an offset of 2 half texels. The corners follow the order of GR_SetRectPositions.
    const int32_t corners[4][2] = {{u, v}, {u, v + h}, {u + w, v + h}, {u + w, v}};
    const int8_t offset = GR_IsBilinearFilterEnabled() ? -1 : 0;
    for (int32_t i = 0; i < 4; i++) {
        // The page's far edge (256) is texel 255 plus two half texels.
        const bool farU = corners[i][0] > 255;
        const bool farV = corners[i][1] > 255;
        vertices[i].u = static_cast<uint8_t>(farU ? 255 : corners[i][0]);
        vertices[i].v = static_cast<uint8_t>(farV ? 255 : corners[i][1]);
        vertices[i].texOffsetX = static_cast<int8_t>(offset + (farU ? 2 : 0));
        vertices[i].texOffsetY = static_cast<int8_t>(farV ? 2 : 0);
    }
}

// Needs room for six vertices and must come after all other writes, since it copies whole
// vertices. Corners a, b, c, d become a, b, d, b, d, c; slots 2 and 3 are copied to the end before
// they are overwritten, so the order of the lines matters.
void GR_TriangulateQuad(GrVertex* vertices)
{
    // Slots 0-3 run round the edge; the triangles are (0, 1, 3) and (1, 3, 2).
    vertices[5] = vertices[2];
    vertices[4] = vertices[3];
    vertices[2] = vertices[3];
    vertices[3] = vertices[1];
}
