#include "platform/direct_picture.h"

#include "platform/cradle/cradle.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "platform/console_ptr.h"
#include "common/settings.h"

#include <SDL.h>
#include <epoxy/gl.h>

#include <algorithm>
#include <array>
#include <cstdio>
#include <optional>
#include <vector>

namespace {

constexpr uint32_t TILE_CODE = 0x60;         // tile of free size
constexpr uint32_t RAW_POLY_FT4_CODE = 0x2D; // textured 4-point polygon, texture colours as they are
constexpr int32_t DIRECT_15BIT_DEPTH = 2;    // texture page colour depth: 16-bit direct

// One piece: a black tile under a raw textured quad of the same place.
struct VramPiecePackets {
    PacketTag tileTag;
    uint32_t tile[3]; // code and colour, x y, w h
    PacketTag polyTag;
    uint32_t poly[9]; // code and colour, then xy and uv of the four corners
};
static_assert(sizeof(VramPiecePackets) == 56);

enum Rgb24State : int8_t { RGB24_NOT_BUILT = 0, RGB24_READY = 1, RGB24_FAILED = -1 };

struct DirectPictureState {
    // Static data, so that its 24-bit links reach it; never the engine's packet memory.
    std::array<VramPiecePackets, MAX_VRAM_PIECES> pieces;
    PacketTag endTag;
    std::vector<uint16_t> staging; // VRAM pixels on their way into a texture
    GLuint program;
    GLuint vertexArray;
    GLuint vertexBuffer;
    GLuint texture;
    const PacketTag* chain; // the first piece's tag, or the end tag
    Rgb24State state;
    const uint8_t* movieFrame; // the frame to draw; null when VRAM is the source
};
DirectPictureState s_picture;

// Where and how a picture drawn from VRAM over the whole of the window's viewport was drawn: the
// same pixels drawn so again give the same window pixels.
struct ShownPlace {
    int32_t viewportX, viewportY, viewportW, viewportH;
    int32_t left, top, width, height; // the rectangle's place on the window, in display pixels
    int32_t pieceX, pieceY;           // where the 256-pixel cuts fall
    int32_t displayW, displayH, ditherX, ditherY;
    int32_t scaling, dithering, pgxp;
    bool operator==(const ShownPlace&) const = default;
};

// The last such picture as the window showed it. The title menu writes its unchanged picture
// every frame: shown again, it is copied back from here rather than uploaded, converted and
// shaded from VRAM again.
struct KeptPicture {
    bool valid;
    ShownPlace place;
    std::vector<uint16_t> pixels; // the VRAM rectangle's
    GLuint texture;
    GLuint framebuffer;
};
KeptPicture s_kept;

uint32_t LinkTo(const void* tag)
{
    return ConsoleAddressOf(tag) & PACKET_END_LINK;
}

uint32_t PackXy(int32_t x, int32_t y)
{
    return static_cast<uint16_t>(x) | static_cast<uint32_t>(static_cast<uint16_t>(y)) << 16;
}

uint32_t PackUv(int32_t u, int32_t v, uint32_t high)
{
    return static_cast<uint32_t>(u & 0xFF) | static_cast<uint32_t>(v & 0xFF) << 8 | high << 16;
}

void BuildPiece(VramPiecePackets* piece, int32_t x, int32_t y, int32_t w, int32_t h, const DrawEnv* env)
{
    const int32_t left = x - env->offset[0];
    const int32_t top = y - env->offset[1];
    piece->tileTag = 3u << 24 | LinkTo(&piece->polyTag);
    piece->tile[0] = TILE_CODE << 24;
    piece->tile[1] = PackXy(left, top);
    piece->tile[2] = PackXy(w, h);

    const uint32_t page =
        Gpu_GetTexturePage(DIRECT_15BIT_DEPTH, 0, x & ~(VRAM_PIECE_SIZE - 1), y & ~(VRAM_PIECE_SIZE - 1));
    const int32_t u0 = x % VRAM_PIECE_SIZE, u1 = u0 + w - 1;
    const int32_t v0 = y % VRAM_PIECE_SIZE, v1 = v0 + h - 1;
    piece->poly[0] = RAW_POLY_FT4_CODE << 24 | 0x808080;
    piece->poly[1] = PackXy(left, top);
    piece->poly[2] = PackUv(u0, v0, 0);
    piece->poly[3] = PackXy(left + w, top);
    piece->poly[4] = PackUv(u1, v0, page);
    piece->poly[5] = PackXy(left, top + h);
    piece->poly[6] = PackUv(u0, v1, 0);
    piece->poly[7] = PackXy(left + w, top + h);
    piece->poly[8] = PackUv(u1, v1, 0);
}

bool HasGlContext()
{
    return SDL_GL_GetCurrentContext() != nullptr;
}

// What the 24-bit path touches, restored afterwards so that the renderer's caches hold.
struct SavedGlState {
    GLint program, vertexArray, activeTexture, texture, arrayBuffer, drawFramebuffer, readFramebuffer;
    GLint unpackAlignment, unpackRowLength;
    std::array<GLint, 4> viewport;
    std::array<GLfloat, 4> clearColour;
    std::array<GLboolean, 5> enabled;
};
constexpr std::array<GLenum, 5> SWITCHED_OFF = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST,
                                                GL_CULL_FACE};

SavedGlState SaveGlState()
{
    SavedGlState s{};
    glGetIntegerv(GL_CURRENT_PROGRAM, &s.program);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &s.vertexArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &s.activeTexture);
    // The path draws with unit 0, so that unit's binding is the one kept.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &s.texture);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &s.arrayBuffer);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &s.drawFramebuffer);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &s.readFramebuffer);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &s.unpackAlignment);
    glGetIntegerv(GL_UNPACK_ROW_LENGTH, &s.unpackRowLength);
    glGetIntegerv(GL_VIEWPORT, s.viewport.data());
    glGetFloatv(GL_COLOR_CLEAR_VALUE, s.clearColour.data());
    for (size_t i = 0; i < SWITCHED_OFF.size(); i++)
        s.enabled[i] = glIsEnabled(SWITCHED_OFF[i]);
    return s;
}

void RestoreGlState(const SavedGlState& s)
{
    for (size_t i = 0; i < SWITCHED_OFF.size(); i++)
        (s.enabled[i] ? glEnable : glDisable)(SWITCHED_OFF[i]);
    glClearColor(s.clearColour[0], s.clearColour[1], s.clearColour[2], s.clearColour[3]);
    glViewport(s.viewport[0], s.viewport[1], s.viewport[2], s.viewport[3]);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, s.unpackRowLength);
    glPixelStorei(GL_UNPACK_ALIGNMENT, s.unpackAlignment);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s.readFramebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s.drawFramebuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s.arrayBuffer);
    glBindTexture(GL_TEXTURE_2D, s.texture);
    glActiveTexture(s.activeTexture);
    glBindVertexArray(s.vertexArray);
    glUseProgram(s.program);
}

constexpr const char* RGB24_VERTEX_SOURCE = R"(#version 140
in vec2 a_pos;
out vec2 v_uv;
void main()
{
    v_uv = vec2((a_pos.x + 1.0) * 0.5, (1.0 - a_pos.y) * 0.5);
    gl_Position = vec4(a_pos, 0.0, 1.0);
}
)";

constexpr const char* RGB24_FRAGMENT_SOURCE = R"(#version 140
uniform sampler2D u_tex;
in vec2 v_uv;
out vec4 o_colour;
void main()
{
    o_colour = vec4(texture(u_tex, v_uv).rgb, 1.0);
}
)";

void BuildRgb24Program()
{
    const GLuint vertex = Display_CompileRgb24Shader(GL_VERTEX_SHADER, RGB24_VERTEX_SOURCE);
    const GLuint fragment = Display_CompileRgb24Shader(GL_FRAGMENT_SHADER, RGB24_FRAGMENT_SOURCE);
    GLint linked = GL_FALSE;
    const GLuint program = glCreateProgram();
    if (vertex && fragment) {
        glAttachShader(program, vertex);
        glAttachShader(program, fragment);
        glBindAttribLocation(program, 0, "a_pos");
        glLinkProgram(program);
        glGetProgramiv(program, GL_LINK_STATUS, &linked);
    }
    glDeleteShader(vertex);
    glDeleteShader(fragment);
    if (!linked) {
        std::printf("[brenmoriat] rgb24 shader program does not link\n");
        glDeleteProgram(program);
        s_picture.state = RGB24_FAILED;
        return;
    }
    s_picture.program = program;
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_tex"), 0);

    static constexpr std::array<GLfloat, 8> STRIP = {-1, -1, 1, -1, -1, 1, 1, 1};
    glGenVertexArrays(1, &s_picture.vertexArray);
    glBindVertexArray(s_picture.vertexArray);
    glGenBuffers(1, &s_picture.vertexBuffer);
    glBindBuffer(GL_ARRAY_BUFFER, s_picture.vertexBuffer);
    glBufferData(GL_ARRAY_BUFFER, sizeof(STRIP), STRIP.data(), GL_STATIC_DRAW);
    glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 2 * sizeof(GLfloat), nullptr);
    glEnableVertexAttribArray(0);

    glGenTextures(1, &s_picture.texture);
    glBindTexture(GL_TEXTURE_2D, s_picture.texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    s_picture.state = RGB24_READY;
}

// The picture's pixels into the path's texture: a movie frame's packed rows, or VRAM rows whose
// 16-bit units the 3-byte pixels fill to an even length (hence the alignment of 2).
bool UploadRgb24Picture(int32_t x, int32_t y, int32_t width, int32_t height)
{
    const uint8_t* pixels = s_picture.movieFrame;
    GLint alignment = 1;
    if (!pixels) {
        const Rgb24Area area = Display_ClipRgb24(x, y, width, height);
        if (area.width <= 0 || area.height <= 0)
            return false;
        width = area.width;
        height = area.height;
        s_picture.staging.resize(static_cast<size_t>(area.rowUnits) * height);
        Gpu_StoreImage(s_picture.staging.data(), x, y, area.rowUnits, height);
        pixels = reinterpret_cast<const uint8_t*>(s_picture.staging.data());
        alignment = 2;
    }
    glBindTexture(GL_TEXTURE_2D, s_picture.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGB8, width, height, 0, GL_RGB, GL_UNSIGNED_BYTE, pixels);
    const GLint filter = g_PortSettings.scaling == 0 ? GL_NEAREST : GL_LINEAR;
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, filter);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, filter);
    return true;
}

} // namespace

namespace {

// The place of a picture drawn from the clipped rectangle, when its pieces cover the whole of the
// window's viewport on the display and every piece is drawn; nothing otherwise. The layer draws
// the pieces for the display presented now: a rectangle of the other display page lands off the
// window (the vertical-blank thread may switch the page between the engine's draw calls), and
// its picture is not the one that page shows.
std::optional<ShownPlace> WholeViewportPlace(const DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const GrViewport v = GR_GetViewport();
    const GpuRect& display = Gpu_GetPresentedDisplayEnv()->display;
    const DrawEnv* current = Gpu_GetDrawEnv();
    // Where the rectangle's corner lands on the window, in display pixels.
    const int32_t left = x - env->offset[0] + current->offset[0] - display.x;
    const int32_t top = y - env->offset[1] + current->offset[1] - display.y;
    const int32_t columns = (x + w - 1) / VRAM_PIECE_SIZE - x / VRAM_PIECE_SIZE + 1;
    const int32_t rows = (y + h - 1) / VRAM_PIECE_SIZE - y / VRAM_PIECE_SIZE + 1;
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLE_BUFFERS, &samples);
    if (!Gpu_GetDrawEnv()->drawOnDisplay || GR_IsDrawingOffScreen() || samples > 0 || v.width <= 0 || v.height <= 0 ||
        columns * rows > MAX_VRAM_PIECES || left > 0 || top > 0 || left + w < display.w || top + h < display.h)
        return std::nullopt;
    return ShownPlace{v.x,
                      v.y,
                      v.width,
                      v.height,
                      left,
                      top,
                      w,
                      h,
                      x % VRAM_PIECE_SIZE,
                      y % VRAM_PIECE_SIZE,
                      display.w,
                      display.h,
                      display.x & 3,
                      display.y & 3,
                      g_PortSettings.scaling,
                      g_GrSwitches.dithering,
                      g_GrSwitches.pgxp};
}

// The viewport's picture into the kept texture, rows as the window has them.
void KeepViewport(const ShownPlace& place)
{
    if (!s_kept.texture) {
        glGenTextures(1, &s_kept.texture);
        glGenFramebuffers(1, &s_kept.framebuffer);
    }
    GLint texture = 0, read = 0, draw = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    if (!s_kept.valid || s_kept.place.viewportW != place.viewportW || s_kept.place.viewportH != place.viewportH) {
        glBindTexture(GL_TEXTURE_2D, s_kept.texture);
        glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, place.viewportW, place.viewportH, 0, GL_RGBA, GL_UNSIGNED_BYTE,
                     nullptr);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_kept.framebuffer);
        glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, s_kept.texture, 0);
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_kept.framebuffer);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(place.viewportX, place.viewportY, place.viewportX + place.viewportW,
                      place.viewportY + place.viewportH, 0, 0, place.viewportW, place.viewportH, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    glBindTexture(GL_TEXTURE_2D, static_cast<GLuint>(texture));
}

// The kept picture copied over the viewport, when it is the picture of these pixels at this place;
// false when it is not (the caller draws it from VRAM).
bool ShowKeptPicture(const ShownPlace& place, int32_t x, int32_t y, int32_t w, int32_t h)
{
    if (!s_kept.valid || !(s_kept.place == place))
        return false;
    s_picture.staging.resize(static_cast<size_t>(w) * h);
    Gpu_StoreImage(s_picture.staging.data(), x, y, w, h);
    if (s_picture.staging != s_kept.pixels)
        return false;
    GLint read = 0, draw = 0;
    glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, s_kept.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    const bool scissor = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBlitFramebuffer(0, 0, place.viewportW, place.viewportH, place.viewportX, place.viewportY,
                      place.viewportX + place.viewportW, place.viewportY + place.viewportH, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    if (scissor)
        glEnable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, static_cast<GLuint>(read));
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, static_cast<GLuint>(draw));
    GR_NoteDrawnOnDisplay(x, y, w, h);
    return true;
}

} // namespace

void Display_VramToScreen(const DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int32_t left = std::max({x, static_cast<int32_t>(env->clip.x), 0});
    const int32_t top = std::max({y, static_cast<int32_t>(env->clip.y), 0});
    const int32_t right = std::min({x + w, env->clip.x + env->clip.w, VRAM_WIDTH});
    const int32_t bottom = std::min({y + h, env->clip.y + env->clip.h, VRAM_HEIGHT});
    if (right <= left || bottom <= top)
        return;
    Cradle_BeginFrame();
    const std::optional<ShownPlace> place =
        HasGlContext() ? WholeViewportPlace(env, left, top, right - left, bottom - top) : std::nullopt;
    if (place && ShowKeptPicture(*place, left, top, right - left, bottom - top))
        return;
    Display_UploadVramRect(left, top, right - left, bottom - top);
    Display_BuildVramPieces(env, left, top, right - left, bottom - top);

    DrawEnv* current = Gpu_GetDrawEnv();
    const uint16_t texturePage = current->texturePage;
    const uint8_t dither = current->dither;
    const uint8_t drawOnDisplay = current->drawOnDisplay;
    // The pieces are drawn as Scaling asks, whatever the filtering of the engine's own drawing.
    const int32_t filtering = g_GrSwitches.filtering;
    g_GrSwitches.filtering = g_PortSettings.scaling;
    Gpu_DrawOrderingTable(Display_VramPieceChain());
    g_GrSwitches.filtering = filtering;
    current->texturePage = texturePage;
    current->dither = dither;
    current->drawOnDisplay = drawOnDisplay;
    s_kept.valid = false;
    if (place) {
        // The upload left the rectangle's pixels in the staging buffer.
        KeepViewport(*place);
        s_kept.place = *place;
        s_kept.pixels = s_picture.staging;
        s_kept.valid = true;
    }
}

int32_t Display_BuildVramPieces(const DrawEnv* env, int32_t x, int32_t y, int32_t w, int32_t h)
{
    constexpr int32_t MASK = ~(VRAM_PIECE_SIZE - 1);
    int32_t count = 0;
    for (int32_t top = y; top < y + h && count < MAX_VRAM_PIECES;) {
        const int32_t bottom = std::min((top & MASK) + VRAM_PIECE_SIZE, y + h);
        for (int32_t left = x; left < x + w && count < MAX_VRAM_PIECES;) {
            const int32_t right = std::min((left & MASK) + VRAM_PIECE_SIZE, x + w);
            BuildPiece(&s_picture.pieces[count++], left, top, right - left, bottom - top, env);
            left = right;
        }
        top = bottom;
    }
    s_picture.endTag = PACKET_END_LINK;
    for (int32_t i = 0; i < count; i++) {
        const PacketTag* next = i + 1 < count ? &s_picture.pieces[i + 1].tileTag : &s_picture.endTag;
        s_picture.pieces[i].polyTag = 9u << 24 | LinkTo(next);
    }
    s_picture.chain = count ? &s_picture.pieces[0].tileTag : &s_picture.endTag;
    return count;
}

const PacketTag* Display_VramPieceChain()
{
    return s_picture.chain;
}

void Display_UploadVramRect(int32_t x, int32_t y, int32_t w, int32_t h)
{
    const int32_t left = std::max(x, 0), top = std::max(y, 0);
    w = std::min(x + w, VRAM_WIDTH) - left;
    h = std::min(y + h, VRAM_HEIGHT) - top;
    if (w <= 0 || h <= 0 || !HasGlContext())
        return;
    s_picture.staging.resize(static_cast<size_t>(w) * h);
    Gpu_StoreImage(s_picture.staging.data(), left, top, w, h);
    GLint texture = 0, alignment = 4;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &texture);
    glGetIntegerv(GL_UNPACK_ALIGNMENT, &alignment);
    glBindTexture(GL_TEXTURE_2D, GR_GetVramTexture());
    glPixelStorei(GL_UNPACK_ALIGNMENT, 1);
    glTexSubImage2D(GL_TEXTURE_2D, 0, left, top, w, h, GL_RG, GL_UNSIGNED_BYTE, s_picture.staging.data());
    glPixelStorei(GL_UNPACK_ALIGNMENT, alignment);
    glBindTexture(GL_TEXTURE_2D, texture);
}

void Display_DrawRgb24(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (!HasGlContext())
        return;
    const SavedGlState saved = SaveGlState();
    if (s_picture.state == RGB24_NOT_BUILT)
        BuildRgb24Program();
    for (GLenum capability : SWITCHED_OFF)
        glDisable(capability);
    glBindFramebuffer(GL_FRAMEBUFFER, 0);
    int windowWidth = 0, windowHeight = 0;
    GR_GetWindowSize(&windowWidth, &windowHeight);
    glViewport(0, 0, windowWidth, windowHeight);
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    if (s_picture.state == RGB24_READY && width > 0 && height > 0 && UploadRgb24Picture(x, y, width, height)) {
        const GrViewport view = GR_ComputeViewport(windowWidth, windowHeight, g_PortSettings.pillarboxing);
        glViewport(view.x, view.y, view.width, view.height);
        glUseProgram(s_picture.program);
        glBindVertexArray(s_picture.vertexArray);
        glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);
    }
    RestoreGlState(saved);
}

void Display_DestroyRgb24()
{
    if (s_picture.state == RGB24_READY) {
        glDeleteProgram(s_picture.program);
        glDeleteVertexArrays(1, &s_picture.vertexArray);
        glDeleteBuffers(1, &s_picture.vertexBuffer);
        glDeleteTextures(1, &s_picture.texture);
    }
    s_picture.program = s_picture.vertexArray = s_picture.vertexBuffer = s_picture.texture = 0;
    s_picture.state = RGB24_NOT_BUILT;
    if (s_kept.texture) {
        glDeleteFramebuffers(1, &s_kept.framebuffer);
        glDeleteTextures(1, &s_kept.texture);
    }
    s_kept = {};
}

uint32_t Display_CompileRgb24Shader(uint32_t kind, const char* source)
{
    const GLuint shader = glCreateShader(kind);
    glShaderSource(shader, 1, &source, nullptr);
    glCompileShader(shader);
    GLint compiled = GL_FALSE;
    glGetShaderiv(shader, GL_COMPILE_STATUS, &compiled);
    if (compiled)
        return shader;
    std::array<char, 1024> log{};
    glGetShaderInfoLog(shader, log.size(), nullptr, log.data());
    std::printf("[brenmoriat] rgb24 shader: %s\n", log.data());
    glDeleteShader(shader);
    return 0;
}

void Display_PresentRgb24Frame(const uint8_t* pixels, int32_t width, int32_t height)
{
    s_picture.movieFrame = pixels;
    Display_DrawRgb24(0, 0, width, height);
    s_picture.movieFrame = nullptr;
    Display_PresentRgb24();
}

void Display_PresentRgb24()
{
    GR_Present();
}

Rgb24Area Display_ClipRgb24(int32_t x, int32_t y, int32_t width, int32_t height)
{
    if (x < 0 || y < 0 || x >= VRAM_WIDTH || y >= VRAM_HEIGHT || width <= 0 || height <= 0)
        return {0, 0, 0};
    // Whole pixels only: the last one must end inside the row.
    const int32_t fitWidth = std::min(width, (VRAM_WIDTH - x) * 2 / 3);
    return {fitWidth, std::min(height, VRAM_HEIGHT - y), (fitWidth * 3 + 1) / 2};
}
