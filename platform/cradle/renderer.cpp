#include "platform/cradle/renderer.h"

#include "platform/cradle/cradle_log.h"
#include "platform/cradle/shaders.h"
#include "platform/cradle/window.h"
#include "platform/console_ptr.h"

#include <SDL.h>

#include <algorithm>
#include <array>
#include <cstring>

namespace {

constexpr GLuint NO_TEXTURE_KNOWN = 0xFFFFFFFF; // the cache knows no binding
constexpr int UNKNOWN_STATE = -1;
constexpr GLsizeiptr VERTEX_BUFFER_BYTES = MAX_VERTEX_BUFFER_SIZE * sizeof(GrVertex);

struct VramRect {
    int32_t x, y, w, h;
    bool operator==(const VramRect&) const = default;
};

bool InsideVram(const VramRect& r)
{
    return r.x >= 0 && r.y >= 0 && r.w > 0 && r.h > 0 && r.x + r.w <= VRAM_WIDTH && r.y + r.h <= VRAM_HEIGHT;
}

// A colour texture with its framebuffer.
struct RenderTarget {
    GLuint texture;
    GLuint framebuffer;
    int32_t width, height;
};

// A ring with the rectangle each of its buffers was read for, so that a finished read lands
// where, and at the size, it was drawn even when the rectangle has changed since.
struct ReadbackRing {
    PboRing ring;
    std::array<VramRect, READBACK_RING_SIZE> rects;
    int32_t flip; // 1 when the read texture holds its picture bottom row first
};

struct CustomTextureSlot {
    std::vector<uint8_t> pixels; // width x height RGBA
    int32_t width, height;       // 0 while the slot is free
    GLuint texture;              // made on first use
};

struct ProjectionSize {
    float width, height;
};

// What the dither pattern is anchored to: see the programs' ditherOrigin and ditherScale.
struct DitherFrame {
    std::array<float, 2> scale;
    std::array<float, 4> origin;
    bool operator==(const DitherFrame&) const = default;
};

struct RendererSwitches {
    int32_t filtering = 0; // bilinear filtering of VRAM textures
    int32_t dithering = 1;
    int32_t noTextures = 0;
    int32_t wireframeFrames = 0;
};

struct RendererState {
    int32_t initialised;
    std::array<GLuint, 2> vramTextures; // RG8: the VramCopy as two bytes a pixel
    int32_t currentVram;                // the last filled
    GLuint vramFramebuffer;
    int32_t vramAttached;            // index of the VRAM texture attached to vramFramebuffer, -1 none
    GLuint lookupTexture;            // (low byte, high byte) -> RGBA, alpha 0x80 with the mask bit
    GLuint whiteTexture;             // read as the VRAM value 0xFFFF
    RenderTarget frameTarget;        // A: end-of-frame copy of the picture
    RenderTarget offscreenTarget;    // B: target of off-screen drawing
    RenderTarget scaleTarget;        // scaled copies read synchronously
    RenderTarget feedbackTarget;     // the viewport, for feedback copies
    ReadbackRing frameReads;         // of A
    ReadbackRing offscreenReads;     // of B
    std::vector<uint8_t> readPixels; // synchronous reads, VRAM-sized
    std::array<GLuint, 2> vertexArrays;
    std::array<GLuint, 2> vertexBuffers;
    int32_t currentVertexArray;
    GLuint boundVertexArray; // 0 after a scene ends
    GLuint packVertexArray;  // attribute-less: the pack pass makes its corners itself
    std::array<CustomTextureSlot, CUSTOM_TEXTURE_SLOTS> customTextures;
    int32_t debugGroups; // GL debug groups available
    int32_t wireframe;   // polygons drawn as lines

    // Render-state caches.
    int32_t blendMode;
    int32_t depthTest;
    int32_t stencilRule;
    int32_t scissor;
    GLuint program;
    GLuint boundTexture; // on unit 0
    std::array<int32_t, GR_PROGRAM_COUNT> programFilter;
    std::array<ProjectionSize, GR_PROGRAM_COUNT> programProjection;
    std::array<DitherFrame, GR_PROGRAM_COUNT> programDither;
    std::array<int32_t, GR_PROGRAM_COUNT> programSemiPass;
    int32_t programFormat;     // of the program last selected for a split
    const GrProgram* selected; // the program last selected for a split
    GLint projectionLocation;
    GLint texelSizeLocation;

    int32_t inScene; // between GR_BeginScene and GR_EndScene
    // What this scene's primitives drew and no VRAM transfer has written over since: the part
    // of the VramCopy that the picture holds newer. Empty when w is 0.
    VramRect drawnOnDisplay;
    VramRect drawnOffScreen;

    // Off-screen drawing: the flag of the last projection and the rectangle drawn into.
    int32_t offScreen;
    VramRect offscreenRect;

    // The end-of-frame picture's rectangle and whether its read-back is pending.
    int32_t readbackPending;
    VramRect readbackRect;

    RendererSwitches switches;
};
RendererState s_renderer;

void BindTexture(GLuint texture)
{
    if (s_renderer.boundTexture == texture)
        return;
    glBindTexture(GL_TEXTURE_2D, texture);
    s_renderer.boundTexture = texture;
}

void BindLookup()
{
    glActiveTexture(GL_TEXTURE0 + GR_UNIT_LOOKUP);
    glBindTexture(GL_TEXTURE_2D, s_renderer.lookupTexture);
    glActiveTexture(GL_TEXTURE0 + GR_UNIT_TEXTURE);
}

GLuint MakeTexture(GLint internalFormat, int width, int height, GLenum format, GLint filter, GLint wrap,
                   const void* pixels)
{
    GLuint texture = 0;
    glGenTextures(1, &texture);
    BindTexture(texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, wrap);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, wrap);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexImage2D(GL_TEXTURE_2D, 0, internalFormat, width, height, 0, format, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    return texture;
}

// Makes the target on first use and gives it the size asked.
void SizeTarget(RenderTarget* target, int width, int height)
{
    if (!target->texture) {
        target->texture = MakeTexture(GL_RGBA8, width, height, GL_RGBA, GL_NEAREST, GL_CLAMP_TO_EDGE, nullptr);
        GLint drawn = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        glGenFramebuffers(1, &target->framebuffer);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    } else if (target->width != width || target->height != height) {
        BindTexture(target->texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    }
    target->width = width;
    target->height = height;
}

void DeleteTarget(RenderTarget* target)
{
    glDeleteFramebuffers(1, &target->framebuffer);
    glDeleteTextures(1, &target->texture);
    *target = {};
}

// Switches a capability whose state the cache holds.
void SetCapability(GLenum capability, int on, int32_t* cached)
{
    if (*cached == on)
        return;
    if (on)
        glEnable(capability);
    else
        glDisable(capability);
    *cached = on;
}

void SetScissor(int on)
{
    SetCapability(GL_SCISSOR_TEST, on, &s_renderer.scissor);
}

// The console's semi-transparency rates as blend equations. The programs give mask-bit texels
// (and untextured pixels, read as 0xFFFF) an alpha of about 0.5 and all others 1.
void GR_SetBlendMode(int mode)
{
    if (s_renderer.blendMode == mode)
        return;
    if (mode < 1 || mode > 4) {
        glDisable(GL_BLEND);
        glBlendColor(1.0f, 1.0f, 1.0f, 1.0f);
        SetCapability(GL_DEPTH_TEST, 1, &s_renderer.depthTest);
        s_renderer.blendMode = 0;
        return;
    }
    if (s_renderer.blendMode < 1) {
        glEnable(GL_BLEND);
        glBlendColor(0.25f, 0.25f, 0.25f, 0.25f);
    }
    SetCapability(GL_DEPTH_TEST, 0, &s_renderer.depthTest);
    switch (mode) {
    case 1: // half source plus half destination
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
        break;
    case 2: // add
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    case 3: // destination minus source
        glBlendEquationSeparate(GL_FUNC_REVERSE_SUBTRACT, GL_FUNC_ADD);
        glBlendFunc(GL_ONE, GL_ONE);
        break;
    default: // destination plus a quarter of the source
        glBlendEquationSeparate(GL_FUNC_ADD, GL_FUNC_ADD);
        glBlendFunc(GL_CONSTANT_ALPHA, GL_ONE);
        break;
    }
    s_renderer.blendMode = mode;
}

// What Gpu_DrawPrimitive draws in a frame marks the stencil, and ordering-table drawing later in
// that frame does not overdraw it.
void GR_SetMaskState(int singlePrimitive)
{
    const int rule = singlePrimitive ? 1 : 0;
    if (s_renderer.stencilRule == rule)
        return;
    if (rule) {
        glStencilFunc(GL_ALWAYS, 1, 16);
        glStencilOp(GL_KEEP, GL_KEEP, GL_REPLACE);
    } else {
        glStencilFunc(GL_NOTEQUAL, 1, 255);
        glStencilOp(GL_REPLACE, GL_KEEP, GL_KEEP);
    }
    s_renderer.stencilRule = rule;
}

void GR_SelectProgram(GLuint texture, int format, int filter)
{
    const GrProgram& program = GR_GetProgram(format);
    if (s_renderer.program != program.program) {
        glUseProgram(program.program);
        s_renderer.program = program.program;
    }
    s_renderer.projectionLocation = program.projection;
    s_renderer.programFormat = format & 3;
    s_renderer.selected = &program;
    s_renderer.texelSizeLocation = format == GR_FORMAT_RGBA ? program.texelSize : -1;
    // Untextured vertices of the VRAM programs read 0xFFFF without sampling, so the white texture
    // need not displace a VRAM texture for them: some drivers pay dearly for every switch.
    const bool vramBound =
        s_renderer.boundTexture == s_renderer.vramTextures[0] || s_renderer.boundTexture == s_renderer.vramTextures[1];
    if (s_renderer.switches.noTextures)
        BindTexture(s_renderer.whiteTexture);
    else if (texture != s_renderer.whiteTexture || format == GR_FORMAT_RGBA || !vramBound)
        BindTexture(texture);
    // Each program keeps its own filter uniform, so the cache is kept per program.
    if (format != GR_FORMAT_RGBA && s_renderer.programFilter[format & 3] != filter) {
        if (program.bilinearFilter >= 0)
            glUniform1i(program.bilinearFilter, filter);
        s_renderer.programFilter[format & 3] = filter;
    }
}

void GR_SetClipRect(const DrawSplit* split, int drawOnDisplay)
{
    const DisplayEnv* presented = Gpu_GetPresentedDisplayEnv();
    const GpuRect& display = presented->display;
    const int interlaced = DisplayEnv_Interlace(presented) != 0;
    const int on = drawOnDisplay && display.w > 0 && display.h > 0 &&
                   (interlaced || split->clip.x > display.x || split->clip.y > display.y ||
                    split->clip.w < display.w - 1 || split->clip.h < display.h - 1);
    SetScissor(on);
    if (on)
        GR_SetScissorNormalised(static_cast<float>(split->clip.x - display.x) / display.w,
                                static_cast<float>(split->clip.y - display.y) / display.h,
                                static_cast<float>(split->clip.w) / display.w,
                                static_cast<float>(split->clip.h) / display.h);
}

// Writes a picture into the current VRAM texture as VRAM pixels, so that it samples as the
// VramCopy will hold it once the read-back lands.
void PackIntoVramTexture(const RenderTarget& source, const VramRect& rect, int flip)
{
    if (!InsideVram(rect))
        return;
    GLint viewport[4];
    GLint drawn = 0;
    glGetIntegerv(GL_VIEWPORT, viewport);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_renderer.vramFramebuffer);
    if (s_renderer.vramAttached != s_renderer.currentVram) {
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D,
                               s_renderer.vramTextures[s_renderer.currentVram], 0);
        s_renderer.vramAttached = s_renderer.currentVram;
    }
    glViewport(rect.x, rect.y, rect.w, rect.h);
    SetScissor(0);
    GR_SetBlendMode(0);
    if (s_renderer.wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_FILL);

    const GrPackProgram& pack = GR_GetPackProgram();
    glUseProgram(pack.program);
    s_renderer.program = pack.program;
    glUniform4i(pack.rect, rect.x, rect.y, rect.w, rect.h);
    glUniform2i(pack.sourceSize, source.width, source.height);
    glUniform1i(pack.flip, flip);
    BindTexture(source.texture);
    glBindVertexArray(s_renderer.packVertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    glBindVertexArray(s_renderer.boundVertexArray);
    if (s_renderer.wireframe)
        glPolygonMode(GL_FRONT_AND_BACK, GL_LINE);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
}

// Starts a read of the target through its ring and writes the read that finished meanwhile into
// the VramCopy at its own rectangle, without a dirty mark (the VRAM texture has the picture).
void ReadThroughRing(ReadbackRing* reads, const RenderTarget& target, const VramRect& rect)
{
    if (reads->ring.staging.empty())
        return;
    BindTexture(target.texture);
    const size_t index = static_cast<size_t>(reads->ring.nextIndex);
    const VramRect finished = reads->rects[index];
    reads->rects[index] = rect;
    if (PBO_ReadTexture(&reads->ring, target.width, target.height))
        GR_WriteRgbaToVram(reads->ring.staging.data(), finished.x, finished.y, finished.w, finished.h, 0, reads->flip);
}

// Leaves off-screen drawing: the drawn picture goes into the VRAM texture at once and into the
// VramCopy through ring B.
void ReturnOnScreen()
{
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GR_UpdateViewport();
    PackIntoVramTexture(s_renderer.offscreenTarget, s_renderer.offscreenRect, 1);
    ReadThroughRing(&s_renderer.offscreenReads, s_renderer.offscreenTarget, s_renderer.offscreenRect);
    s_renderer.offScreen = 0;
}

void GoOffScreen(const VramRect& clip)
{
    SizeTarget(&s_renderer.offscreenTarget, clip.w, clip.h);
    s_renderer.offscreenRect = clip;
    s_renderer.drawnOffScreen = {};
    glViewport(0, 0, clip.w, clip.h);
    glBindFramebuffer(GL_FRAMEBUFFER, s_renderer.offscreenTarget.framebuffer);
    SetScissor(0);
    glClearColor(0.5f, 0.5f, 0.5f, 0.0f);
    glClear(GL_COLOR_BUFFER_BIT);
    s_renderer.offScreen = 1;
}

// Switches between the window and off-screen drawing into the split's clip rectangle; 0 when
// the split has no target (an off-screen rectangle that is empty or larger than VRAM). Done before
// any other state of the split is set, since the copy-back of off-screen drawing changes it.
int ChooseTarget(const DrawSplit* split)
{
    const int offScreen = !split->drawOnDisplay;
    const VramRect clip = {split->clip.x, split->clip.y, split->clip.w, split->clip.h};
    if (offScreen && (clip.w <= 0 || clip.h <= 0 || clip.w > VRAM_WIDTH || clip.h > VRAM_HEIGHT))
        return 0;
    // A new off-screen rectangle ends the drawing into the previous one.
    if (offScreen != s_renderer.offScreen || (offScreen && !(clip == s_renderer.offscreenRect))) {
        if (s_renderer.offScreen)
            ReturnOnScreen();
        if (offScreen)
            GoOffScreen(clip);
    }
    return 1;
}

// Orthographic mapping of packet coordinates: off screen over the clip rectangle, else over the
// presented display. 0 when that area is empty.
int GR_SetProjection(const DrawSplit* split, int offScreen)
{
    const GpuRect& display = Gpu_GetPresentedDisplayEnv()->display;
    const float width = offScreen ? split->clip.w : display.w;
    const float height = offScreen ? split->clip.h : display.h;
    if (width <= 0 || height <= 0)
        return 0;
    // Set only when it changes: every uniform change costs the driver a state update.
    ProjectionSize& last = s_renderer.programProjection[static_cast<size_t>(s_renderer.programFormat)];
    if (s_renderer.projectionLocation >= 0 && (last.width != width || last.height != height)) {
        const GLfloat projection[16] = {
            2.0f / width, 0, 0, 0, 0, -2.0f / height, 0, 0, 0, 0, -1, 0, -1, 1, 0, 1,
        };
        glUniformMatrix4fv(s_renderer.projectionLocation, 1, GL_FALSE, projection);
        last = {width, height};
    }
    return 1;
}

// The window's viewport, scaled into the target made w x h and turned so that rows run top-down.
void CopyWindowInto(RenderTarget* target, int w, int h)
{
    SizeTarget(target, w, h);
    GLint drawn = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->framebuffer);
    SetScissor(0);
    GR_ResolveFramebuffer(0, 0, w, h);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
}

VramRect Intersect(const VramRect& a, const VramRect& b)
{
    const int32_t x = std::max(a.x, b.x);
    const int32_t y = std::max(a.y, b.y);
    return {x, y, std::min(a.x + a.w, b.x + b.w) - x, std::min(a.y + a.h, b.y + b.h) - y};
}

// The smallest rectangle holding both; an empty one adds nothing.
VramRect Union(const VramRect& a, const VramRect& b)
{
    if (a.w <= 0 || a.h <= 0)
        return b;
    if (b.w <= 0 || b.h <= 0)
        return a;
    const int32_t x = std::min(a.x, b.x);
    const int32_t y = std::min(a.y, b.y);
    return {x, y, std::max(a.x + a.w, b.x + b.w) - x, std::max(a.y + a.h, b.y + b.h) - y};
}

VramRect SplitClip(const DrawSplit* split)
{
    return {split->clip.x, split->clip.y, split->clip.w, split->clip.h};
}

VramRect DisplayRect()
{
    const GpuRect& d = Gpu_GetPresentedDisplayEnv()->display;
    return {d.x, d.y, d.w, d.h};
}

// The area (sx0, sy0)-(sx1, sy1) of the source framebuffer, scaled into rect's size, written into
// rect of the VramCopy. The source row sy0 becomes rect's top row (sy0 > sy1 turns the area).
void ReadAreaIntoVram(GLuint source, int sx0, int sy0, int sx1, int sy1, const VramRect& rect, GLenum filter)
{
    GLint drawn = 0, read = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    SizeTarget(&s_renderer.scaleTarget, rect.w, rect.h);
    SetScissor(0);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_renderer.scaleTarget.framebuffer);
    glBlitFramebuffer(sx0, sy0, sx1, sy1, 0, 0, rect.w, rect.h, GL_COLOR_BUFFER_BIT, filter);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_renderer.scaleTarget.framebuffer);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glReadPixels(0, 0, rect.w, rect.h, GL_RGBA, GL_UNSIGNED_BYTE, s_renderer.readPixels.data());
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    GR_WriteRgbaToVram(s_renderer.readPixels.data(), rect.x, rect.y, rect.w, rect.h, 1, 0);
}

// The dither pattern follows VRAM pixels: on the window the presented display's, scaled to the
// viewport; off screen the drawn area's, whose top row is the target's top.
void SetDitherFrame(const DrawSplit* split)
{
    const GrProgram* program = s_renderer.selected;
    if (!program || (program->ditherScale < 0 && program->ditherOrigin < 0))
        return;
    DitherFrame frame{};
    if (split->drawOnDisplay) {
        const VramRect d = DisplayRect();
        const GrViewport v = GR_GetViewport();
        frame.scale = {d.w > 0 ? static_cast<float>(v.width) / d.w : 1.0f,
                       d.h > 0 ? static_cast<float>(v.height) / d.h : 1.0f};
        frame.origin = {static_cast<float>(v.x), static_cast<float>(v.y + v.height), static_cast<float>(d.x & 3),
                        static_cast<float>(d.y & 3)};
    } else {
        frame.scale = {1.0f, 1.0f};
        frame.origin = {0.0f, static_cast<float>(split->clip.h), static_cast<float>(split->clip.x & 3),
                        static_cast<float>(split->clip.y & 3)};
    }
    DitherFrame& last = s_renderer.programDither[static_cast<size_t>(s_renderer.programFormat)];
    if (last == frame)
        return;
    if (program->ditherScale >= 0)
        glUniform2f(program->ditherScale, frame.scale[0], frame.scale[1]);
    if (program->ditherOrigin >= 0)
        glUniform4f(program->ditherOrigin, frame.origin[0], frame.origin[1], frame.origin[2], frame.origin[3]);
    last = frame;
}

void SetSemiPass(int32_t pass)
{
    const GrProgram* program = s_renderer.selected;
    int32_t& last = s_renderer.programSemiPass[static_cast<size_t>(s_renderer.programFormat)];
    if (!program || program->semiPass < 0 || last == pass)
        return;
    glUniform1i(program->semiPass, pass);
    last = pass;
}

} // namespace

void GR_SetVertexLayout()
{
    const GLsizei stride = sizeof(GrVertex);
    glEnableVertexAttribArray(0);
    glVertexAttribIPointer(0, 4, GL_SHORT, stride, reinterpret_cast<void*>(offsetof(GrVertex, x)));
    glEnableVertexAttribArray(2);
    glVertexAttribIPointer(2, 4, GL_UNSIGNED_BYTE, stride, reinterpret_cast<void*>(offsetof(GrVertex, u)));
    glEnableVertexAttribArray(3);
    glVertexAttribPointer(3, 4, GL_UNSIGNED_BYTE, GL_TRUE, stride, reinterpret_cast<void*>(offsetof(GrVertex, r)));
    glEnableVertexAttribArray(4);
    glVertexAttribIPointer(4, 4, GL_BYTE, stride, reinterpret_cast<void*>(offsetof(GrVertex, texOffsetX)));
}

namespace {

void MakeVertexArrays()
{
    glGenVertexArrays(2, s_renderer.vertexArrays.data());
    glGenBuffers(2, s_renderer.vertexBuffers.data());
    for (int i = 0; i < 2; i++) {
        glBindVertexArray(s_renderer.vertexArrays[i]);
        glBindBuffer(GL_ARRAY_BUFFER, s_renderer.vertexBuffers[i]);
        glBufferData(GL_ARRAY_BUFFER, VERTEX_BUFFER_BYTES, nullptr, GL_DYNAMIC_DRAW);
        GR_SetVertexLayout();
    }
    glBindVertexArray(0);
    glBindBuffer(GL_ARRAY_BUFFER, 0);
    glGenVertexArrays(1, &s_renderer.packVertexArray);
}

void MakeLookupTexture()
{
    std::vector<uint8_t> table(256 * 256 * 4);
    for (uint32_t value = 0; value < 0x10000; value++) {
        uint8_t* texel = &table[value * 4]; // at (low byte, high byte)
        texel[0] = static_cast<uint8_t>((value & 31) << 3);
        texel[1] = static_cast<uint8_t>(((value >> 5) & 31) << 3);
        texel[2] = static_cast<uint8_t>(((value >> 10) & 31) << 3);
        texel[3] = (value & 0x8000) ? 0x80 : 0;
    }
    s_renderer.lookupTexture = MakeTexture(GL_RGBA8, 256, 256, GL_RGBA, GL_NEAREST, GL_CLAMP_TO_EDGE, table.data());
}

void ResetCaches()
{
    s_renderer.blendMode = UNKNOWN_STATE;
    s_renderer.depthTest = UNKNOWN_STATE;
    s_renderer.stencilRule = UNKNOWN_STATE;
    s_renderer.scissor = UNKNOWN_STATE;
    GR_ForgetProgramState();
    s_renderer.projectionLocation = -1;
    s_renderer.texelSizeLocation = -1;
}

} // namespace

int PBO_Init(PboRing* ring, GLenum format, int width, int height, int count)
{
    if (!ring->buffers.empty()) {
        Log_Error("[Cradle] [%s] - Already initialized. Not necessary to initialize again; or shutdown first.\n",
                  "PBO_Init");
        return -1;
    }
    if (count <= 0) {
        Log_Error("[Cradle] [%s] - Invalid number of PBOs: %d\n", "PBO_Init", count);
        return -2;
    }
    int64_t bytesPerPixel;
    switch (format) {
    case GL_RED:
    case GL_GREEN:
    case GL_BLUE:
        bytesPerPixel = 1;
        break;
    case GL_RGB:
    case GL_BGR:
        bytesPerPixel = 3;
        break;
    case GL_RGBA:
    case GL_BGRA:
        bytesPerPixel = 4;
        break;
    default:
        Log_Error("[Cradle] [%s] - Unhandled pixel format, use GL_R, GL_RG, GL_RGB or GL_RGBA.\n", "PBO_Init");
        return -3;
    }
    const int64_t byteSize = (width > 0 && height > 0) ? int64_t{width} * height * bytesPerPixel : 0;
    if (byteSize == 0) {
        Log_Error("[Cradle] [%s] - Invalid width or height given: %d x %d\n", "PBO_Init", width, height);
        return -4;
    }
    ring->format = format;
    ring->count = count;
    ring->nextIndex = 0;
    ring->readsStarted = 0;
    ring->width = width;
    ring->height = height;
    ring->byteSize = byteSize;
    ring->buffers.resize(static_cast<size_t>(count));
    ring->read.assign(static_cast<size_t>(count), 0);
    glGenBuffers(count, ring->buffers.data());
    for (GLuint buffer : ring->buffers) {
        glBindBuffer(GL_PIXEL_PACK_BUFFER, buffer);
        glBufferData(GL_PIXEL_PACK_BUFFER, byteSize, nullptr, GL_STREAM_READ);
    }
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ring->staging.assign(static_cast<size_t>(byteSize), 0);
    return 0;
}

int PBO_ReadTexture(PboRing* ring, int width, int height)
{
    if (ring->buffers.empty())
        return 0;
    if (width <= 0 || height <= 0 || width > ring->width || height > ring->height) {
        Log_Error("[Cradle] [%s] - Picture of %d x %d does not fit the ring's %d x %d\n", "PBO_ReadTexture", width,
                  height, ring->width, ring->height);
        return 0;
    }
    const auto index = static_cast<size_t>(ring->nextIndex);
    int refreshed = 0;
    glBindBuffer(GL_PIXEL_PACK_BUFFER, ring->buffers[index]);
    // Only what the earlier read wrote: the picture shown is often a quarter of the buffer.
    if (ring->readsStarted >= ring->count && ring->read[index] > 0) {
        const void* data = glMapBufferRange(GL_PIXEL_PACK_BUFFER, 0, ring->read[index], GL_MAP_READ_BIT);
        if (data) {
            std::memcpy(ring->staging.data(), data, static_cast<size_t>(ring->read[index]));
            glUnmapBuffer(GL_PIXEL_PACK_BUFFER);
            refreshed = 1;
        } else {
            Log_Error("[Cradle] Failed to map the buffer\n");
        }
    }
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glGetTexImage(GL_TEXTURE_2D, 0, ring->format, GL_UNSIGNED_BYTE, nullptr);
    glBindBuffer(GL_PIXEL_PACK_BUFFER, 0);
    ring->read[index] = ring->byteSize / (int64_t{ring->width} * ring->height) * width * height;
    ring->nextIndex = (ring->nextIndex + 1) % ring->count;
    ring->readsStarted++;
    return refreshed;
}

void PBO_Destroy(PboRing* ring)
{
    if (!ring->buffers.empty())
        glDeleteBuffers(static_cast<GLsizei>(ring->buffers.size()), ring->buffers.data());
    *ring = {};
}

int GR_InitialiseResources()
{
    if (s_renderer.initialised)
        return 1;
    g_VramCopy.pixels.fill(0);
    g_VramCopy.dirty = false;
    glActiveTexture(GL_TEXTURE0 + GR_UNIT_TEXTURE);
    s_renderer.boundTexture = NO_TEXTURE_KNOWN;
    for (GLuint& texture : s_renderer.vramTextures)
        texture = MakeTexture(GL_RG8, VRAM_WIDTH, VRAM_HEIGHT, GL_RG, GL_NEAREST, GL_REPEAT, g_VramCopy.pixels.data());
    s_renderer.currentVram = 0;
    glGenFramebuffers(1, &s_renderer.vramFramebuffer);
    s_renderer.vramAttached = -1;
    MakeLookupTexture();
    const uint8_t white[4] = {0xFF, 0xFF, 0xFF, 0xFF};
    s_renderer.whiteTexture = MakeTexture(GL_RGBA8, 1, 1, GL_RGBA, GL_NEAREST, GL_REPEAT, white);
    SizeTarget(&s_renderer.frameTarget, VRAM_WIDTH, VRAM_HEIGHT);
    SizeTarget(&s_renderer.offscreenTarget, VRAM_WIDTH, VRAM_HEIGHT);
    PBO_Init(&s_renderer.frameReads.ring, GL_RGBA, VRAM_WIDTH, VRAM_HEIGHT, READBACK_RING_SIZE);
    PBO_Init(&s_renderer.offscreenReads.ring, GL_RGBA, VRAM_WIDTH, VRAM_HEIGHT, READBACK_RING_SIZE);
    s_renderer.frameReads.flip = 0;
    s_renderer.offscreenReads.flip = 1;
    s_renderer.readPixels.assign(size_t{VRAM_WIDTH} * VRAM_HEIGHT * 4, 0);
    MakeVertexArrays();
    s_renderer.debugGroups = epoxy_gl_version() >= 43 || epoxy_has_gl_extension("GL_KHR_debug");

    glDepthFunc(GL_LEQUAL);
    glEnable(GL_STENCIL_TEST);
    glBlendColor(0.5f, 0.5f, 0.5f, 0.25f);
    SDL_GL_SetSwapInterval(0);
    ResetCaches();
    GR_CompilePrograms();
    BindLookup();
    s_renderer.initialised = 1;
    return 1;
}

void GR_DestroyResources()
{
    if (!s_renderer.initialised)
        return;
    glUseProgram(0);
    glBindVertexArray(0);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    GR_DeletePrograms();
    glDeleteTextures(2, s_renderer.vramTextures.data());
    glDeleteFramebuffers(1, &s_renderer.vramFramebuffer);
    glDeleteTextures(1, &s_renderer.lookupTexture);
    glDeleteTextures(1, &s_renderer.whiteTexture);
    for (RenderTarget* target :
         {&s_renderer.frameTarget, &s_renderer.offscreenTarget, &s_renderer.scaleTarget, &s_renderer.feedbackTarget})
        DeleteTarget(target);
    PBO_Destroy(&s_renderer.frameReads.ring);
    PBO_Destroy(&s_renderer.offscreenReads.ring);
    glDeleteVertexArrays(2, s_renderer.vertexArrays.data());
    glDeleteBuffers(2, s_renderer.vertexBuffers.data());
    glDeleteVertexArrays(1, &s_renderer.packVertexArray);
    for (CustomTextureSlot& slot : s_renderer.customTextures)
        glDeleteTextures(1, &slot.texture);
    const RendererSwitches switches = s_renderer.switches;
    s_renderer = {};
    s_renderer.switches = switches;
}

void GR_UploadVram()
{
    if (!s_renderer.initialised)
        return;
    if (!g_VramCopy.dirty)
        return;
    g_VramCopy.dirty = false;
    const int other = s_renderer.currentVram ^ 1;
    BindTexture(s_renderer.vramTextures[other]);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, VRAM_WIDTH, VRAM_HEIGHT, GL_RG, GL_UNSIGNED_BYTE, g_VramCopy.pixels.data());
    s_renderer.currentVram = other;
}

void GR_BeginScene()
{
    if (!s_renderer.initialised)
        return;
    s_renderer.boundTexture = NO_TEXTURE_KNOWN;
    s_renderer.inScene = 1;
    s_renderer.drawnOnDisplay = {};
    s_renderer.drawnOffScreen = {};
    BindLookup();
    SetScissor(0);
    glClearDepth(1.0);
    glClearStencil(0);
    glClear(GL_DEPTH_BUFFER_BIT | GL_STENCIL_BUFFER_BIT);
    GR_UploadVram();
    GR_UpdateViewport();
    if (s_renderer.switches.wireframeFrames) {
        GR_SetWireframe(1);
        glClearColor(0.1f, 0.1f, 0.1f, 1.0f);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void GR_EndScene()
{
    if (!s_renderer.initialised)
        return;
    // A frame that ends off screen still hands its off-screen picture back.
    if (s_renderer.offScreen)
        ReturnOnScreen();
    s_renderer.readbackPending = 1;
    s_renderer.inScene = 0;
    if (s_renderer.switches.wireframeFrames)
        GR_SetWireframe(0);
    glBindVertexArray(0);
    s_renderer.boundVertexArray = 0;
}

void GR_UpdateVertexBuffer(const GrVertex* vertices, uint32_t count)
{
    if (!s_renderer.initialised)
        return;
    if (count >= MAX_VERTEX_BUFFER_SIZE) {
        Log_Warning("[Cradle] [%s] - MAX_VERTEX_BUFFER_SIZE reached, expect rendering errors\n",
                    "GR_UpdateVertexBuffer");
        count = MAX_VERTEX_BUFFER_SIZE;
    }
    s_renderer.currentVertexArray ^= 1;
    s_renderer.boundVertexArray = s_renderer.vertexArrays[s_renderer.currentVertexArray];
    glBindVertexArray(s_renderer.boundVertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, s_renderer.vertexBuffers[s_renderer.currentVertexArray]);
    glBufferSubData(GL_ARRAY_BUFFER, 0, static_cast<GLsizeiptr>(count * sizeof(GrVertex)), vertices);
}

void GR_DrawSplit(const DrawSplit* split)
{
    if (!s_renderer.initialised)
        return;
    const char* label = HostPointerOf<const char>(split->label);
    if (label)
        GR_PushDebugLabel(label);
    const int hasTarget = ChooseTarget(split);
    GR_SetMaskState(split->singlePrimitive);
    const int filter = split->filterOverride >= 0 ? split->filterOverride : g_GrSwitches.filtering;
    GR_SelectProgram(split->texture, split->textureFormat, filter);
    if (s_renderer.texelSizeLocation >= 0 && split->textureWidth > 0 && split->textureHeight > 0)
        glUniform2f(s_renderer.texelSizeLocation, 1.0f / split->textureWidth, 1.0f / split->textureHeight);
    GR_SetClipRect(split, split->drawOnDisplay);
    const int drawable = hasTarget && GR_SetProjection(split, !split->drawOnDisplay) && split->vertexCount >= 3;
    SetDitherFrame(split);
    // At the rates other than B/2 + F/2 only mask-bit texels blend: the others go first, opaque.
    const bool twoPasses = split->blendMode > 1 && split->textureFormat != TEXTURE_FORMAT_RGBA;
    if (drawable && twoPasses) {
        SetSemiPass(2);
        GR_SetBlendMode(BLEND_OPAQUE);
        GR_DrawArrays(split->firstVertex, split->vertexCount / 3);
    }
    SetSemiPass(twoPasses ? 1 : 0);
    GR_SetBlendMode(split->blendMode);
    if (drawable) {
        GR_DrawArrays(split->firstVertex, split->vertexCount / 3);
        VramRect& drawn = split->drawOnDisplay ? s_renderer.drawnOnDisplay : s_renderer.drawnOffScreen;
        const VramRect clip = split->drawOnDisplay ? Intersect(SplitClip(split), DisplayRect())
                                                   : Intersect(SplitClip(split), s_renderer.offscreenRect);
        drawn = Union(drawn, clip);
    }
    if (label)
        GR_PopDebugLabel();
}

void GR_DrawArrays(int first, int triangles)
{
    if (!s_renderer.initialised)
        return;
    glDrawArrays(GL_TRIANGLES, first, triangles * 3);
}

void GR_SetWireframe(int32_t on)
{
    if (!s_renderer.initialised)
        return;
    glPolygonMode(GL_FRONT_AND_BACK, on ? GL_LINE : GL_FILL);
    s_renderer.wireframe = on;
}

void GR_ClearWithColour(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b)
{
    if (!s_renderer.initialised)
        return;
    s_renderer.readbackPending = 1;
    glClearColor(r / 255.0f, g / 255.0f, b / 255.0f, 1.0f);
    const VramRect area = {rect->x, rect->y, rect->w, rect->h};
    const VramRect d = DisplayRect();
    const VramRect shown = Intersect(area, d);
    if (shown.w > 0 && shown.h > 0) {
        GLint drawn = 0;
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &drawn);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
        SetScissor(1);
        GR_SetScissorNormalised(static_cast<float>(shown.x - d.x) / d.w, static_cast<float>(shown.y - d.y) / d.h,
                                static_cast<float>(shown.w) / d.w, static_cast<float>(shown.h) / d.h);
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(drawn));
    }
    const VramRect& o = s_renderer.offscreenRect;
    const VramRect drawnArea = Intersect(area, o);
    if (s_renderer.offScreen && drawnArea.w > 0 && drawnArea.h > 0) {
        // The off-screen target is bound; its rows run bottom-up.
        SetScissor(1);
        glScissor(drawnArea.x - o.x, o.h - (drawnArea.y - o.y) - drawnArea.h, drawnArea.w, drawnArea.h);
        glClear(GL_COLOR_BUFFER_BIT);
    }
}

void GR_SettleDrawnArea(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const VramRect written = {x, y, w, h};
    for (VramRect* drawn : {&s_renderer.drawnOnDisplay, &s_renderer.drawnOffScreen}) {
        const VramRect both = Intersect(written, *drawn);
        if (both.w > 0 && both.h > 0) {
            GR_ReadBackDrawn(drawn->x, drawn->y, drawn->w, drawn->h);
            *drawn = {};
        }
    }
}

void GR_ReadBackDrawn(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!s_renderer.initialised || !s_renderer.inScene)
        return;
    const VramRect asked = {x, y, w, h};
    const VramRect d = DisplayRect();
    const VramRect shown = Intersect(asked, s_renderer.drawnOnDisplay);
    const GrViewport v = GR_GetViewport();
    if (InsideVram(shown) && v.width > 0 && v.height > 0) {
        CopyWindowInto(&s_renderer.feedbackTarget, v.width, v.height);
        ReadAreaIntoVram(s_renderer.feedbackTarget.framebuffer, (shown.x - d.x) * v.width / d.w,
                         (shown.y - d.y) * v.height / d.h, (shown.x + shown.w - d.x) * v.width / d.w,
                         (shown.y + shown.h - d.y) * v.height / d.h, shown, GL_NEAREST);
    }
    const VramRect& o = s_renderer.offscreenRect;
    const VramRect drawnArea = Intersect(asked, s_renderer.drawnOffScreen);
    if (s_renderer.offScreen && InsideVram(drawnArea))
        ReadAreaIntoVram(s_renderer.offscreenTarget.framebuffer, drawnArea.x - o.x, o.h - (drawnArea.y - o.y),
                         drawnArea.x - o.x + drawnArea.w, o.h - (drawnArea.y - o.y) - drawnArea.h, drawnArea,
                         GL_NEAREST);
}

void GR_MarkReadbackPending()
{
    s_renderer.readbackPending = 1;
}

void GR_NoteDrawnOnDisplay(int32_t x, int32_t y, int32_t w, int32_t h)
{
    s_renderer.drawnOnDisplay = Union(s_renderer.drawnOnDisplay, Intersect({x, y, w, h}, DisplayRect()));
}

int32_t GR_IsDrawingOffScreen()
{
    return s_renderer.offScreen;
}

void GR_CopyFramebufferToVramRect(int x, int y, int w, int h)
{
    const VramRect rect = {x, y, w, h};
    if (!s_renderer.initialised || !InsideVram(rect))
        return;
    CopyWindowInto(&s_renderer.frameTarget, w, h);
    s_renderer.readbackRect = rect;
    // A holds the picture top row first, as VRAM rows run.
    PackIntoVramTexture(s_renderer.frameTarget, rect, 0);
    glFlush();
    GR_ApplyVramReadback();
}

void GR_CopyFramebufferToVram(int x, int y, int w, int h)
{
    int width = 0;
    int height = 0;
    if (const GLuint captured = GR_GetCapturedFrame(&width, &height))
        GR_ReadFramebufferToVram(captured, width, height, x, y, w, h);
}

void GR_ApplyVramReadback()
{
    if (!s_renderer.initialised || !s_renderer.readbackPending)
        return;
    s_renderer.readbackPending = 0;
    ReadThroughRing(&s_renderer.frameReads, s_renderer.frameTarget, s_renderer.readbackRect);
}

void GR_FlushToVram(int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!s_renderer.initialised)
        return;
    const GrViewport viewport = GR_GetViewport();
    const int viewportW = viewport.width, viewportH = viewport.height;
    if (viewportW <= 0 || viewportH <= 0)
        return;
    CopyWindowInto(&s_renderer.feedbackTarget, viewportW, viewportH);
    GR_ReadFramebufferToVram(s_renderer.feedbackTarget.framebuffer, viewportW, viewportH, x, y, w, h);
}

void GR_ReadFramebufferToVram(GLuint sourceFramebuffer, int sourceWidth, int sourceHeight, int x, int y, int w, int h)
{
    if (!s_renderer.initialised || !InsideVram({x, y, w, h}))
        return;
    ReadAreaIntoVram(sourceFramebuffer, 0, 0, sourceWidth, sourceHeight, {x, y, w, h}, GL_LINEAR);
}

// Red, green and blue keep their top 5 bits. Black gets the mask bit, as in the VRAM texture's
// pack pass, so that a drawn black pixel is black rather than transparent when sampled.
void GR_WriteRgbaToVram(const uint8_t* pixels, int x, int y, int w, int h, int markDirty, int flip)
{
    if (!InsideVram({x, y, w, h}))
        return;
    for (int row = 0; row < h; row++) {
        const uint8_t* source = pixels + size_t{4} * w * (flip ? h - 1 - row : row);
        uint16_t* target = &g_VramCopy.pixels[(y + row) * VRAM_WIDTH + x];
        for (int column = 0; column < w; column++, source += 4) {
            const uint16_t value =
                static_cast<uint16_t>((source[0] >> 3) | ((source[1] >> 3) << 5) | ((source[2] >> 3) << 10));
            target[column] = value ? value : 0x8000;
        }
    }
    if (markDirty)
        g_VramCopy.dirty = true;
}

void GR_RegisterCustomTexture(int slot, const uint8_t* pixels, int width, int height)
{
    if (slot < 0 || slot >= CUSTOM_TEXTURE_SLOTS || !pixels)
        return;
    CustomTextureSlot& entry = s_renderer.customTextures[static_cast<size_t>(slot)];
    if (entry.width > 0 || width <= 0 || height <= 0 || width > CUSTOM_TEXTURE_MAX_SIZE ||
        height > CUSTOM_TEXTURE_MAX_SIZE)
        return;
    entry.pixels.assign(pixels, pixels + size_t{4} * width * height);
    entry.width = width;
    entry.height = height;
}

uint32_t GR_GetCustomTexture(int32_t slot, int32_t* width, int32_t* height)
{
    if (slot < 0 || slot >= CUSTOM_TEXTURE_SLOTS)
        return 0;
    CustomTextureSlot& entry = s_renderer.customTextures[static_cast<size_t>(slot)];
    if (entry.width <= 0 || !s_renderer.initialised)
        return 0;
    if (!entry.texture)
        entry.texture = GR_CreateRgbaTexture(entry.width, entry.height, entry.pixels.data());
    *width = entry.width;
    *height = entry.height;
    return entry.texture;
}

GLuint GR_CreateRgbaTexture(int width, int height, const uint8_t* pixels)
{
    return MakeTexture(GL_RGBA8, width, height, GL_RGBA, g_GrSwitches.filtering ? GL_LINEAR : GL_NEAREST,
                       GL_CLAMP_TO_EDGE, pixels);
}

void GR_PushDebugLabel(const char* text)
{
    if (s_renderer.debugGroups)
        glPushDebugGroup(GL_DEBUG_SOURCE_APPLICATION, 0x8000, static_cast<GLsizei>(strnlen(text, 255)), text);
}

void GR_PopDebugLabel()
{
    if (s_renderer.debugGroups)
        glPopDebugGroup();
}

uint32_t GR_GetVramTexture()
{
    return s_renderer.vramTextures[s_renderer.currentVram];
}

uint32_t GR_GetWhiteTexture()
{
    return s_renderer.whiteTexture;
}

void GR_ForgetProgramState()
{
    s_renderer.program = 0;
    s_renderer.boundTexture = NO_TEXTURE_KNOWN;
    s_renderer.programFilter.fill(UNKNOWN_STATE);
    s_renderer.programProjection.fill({0, 0});
    s_renderer.programDither.fill({{-1.0f, -1.0f}, {}});
    s_renderer.programSemiPass.fill(UNKNOWN_STATE);
    s_renderer.selected = nullptr;
}

void GR_ReloadPrograms()
{
    if (!s_renderer.initialised)
        return;
    glUseProgram(0);
    GR_ForgetProgramState();
    GR_RecompileDrawPrograms();
}

int32_t GR_IsBilinearFilterEnabled()
{
    return g_GrSwitches.filtering;
}

void GR_SetNoTextures(bool on)
{
    s_renderer.switches.noTextures = on;
}

void GR_SetWireframeFrames(bool on)
{
    s_renderer.switches.wireframeFrames = on;
}
