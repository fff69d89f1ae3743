/*
 * Owns the SDL window with its OpenGL context and handles the finished picture: viewport,
 * captures, pixel read-back, buffer swap and pacing statistics. The functions share the single
 * s_window record, and those that need a window return early while its pointer is null, so
 * GR_InitialiseRender has to succeed first. The mode setters change the window and then reread its
 * drawable size; GR_UpdateViewport derives from that size the viewport which scissors, captures
 * and blits use. Capture and screenshot requests are just flags until GR_Present serves them,
 * swaps the buffers and records the pacing.
 */
#include "platform/cradle/window.h"

#include "platform/cradle/cradle_log.h"
#include "platform/cradle/shaders.h"
#include "platform/screenshot.h"

#include <SDL_syswm.h>
#include <X11/Xlib.h>
#include <epoxy/gl.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <type_traits>

namespace {

constexpr uint32_t SETTLE_WAIT_MS = 2000; // black frames after an exclusive mode change
// How long a window manager is given to bring the window to a new mode's size.
constexpr uint32_t RESIZE_WAIT_MS = 500;
constexpr int PACING_PICTURES = 300;      // pictures per pacing log line
// The printf in LogPacing spells out six slots and must change along with this number;
// GR_RefreshesPerPicture follows by itself.
constexpr int PACING_COUNTERS = 6;        // 0, 1, 2, 3, 4, 5 or more refreshes

// A texture with a framebuffer around it, used as a copy target.
struct TargetTexture {
    // 0 while the target does not exist; PrepareTarget tests this to tell making from remaking.
    GLuint texture;
    GLuint framebuffer;
    int32_t width;
    int32_t height;
};

struct WindowState {
    SDL_Window* window = nullptr; // null before initialisation and after shutdown
    SDL_GLContext context = nullptr;
    int32_t width = 0; // drawable size in pixels
    int32_t height = 0;
    // Above 1, GR_ResolveFramebuffer goes through the resolve target and GR_RedrawCapturedFrame
    // draws a quad instead of blitting.
    int32_t samples = 0;       // of the window's framebuffer
    int32_t swapInterval = -1; // -1 until set
    // In GL window coordinates, origin at the bottom left. A new window size does not reach it
    // until GR_UpdateViewport runs.
    GrViewport viewport{};

    // Stays set while the viewport is empty, so the capture is taken at a later present.
    bool captureRequested = false;
    bool captureExists = false;
    TargetTexture capture{}; // RGBA8, rows top-down
    TargetTexture resolve{}; // single-sample copy of a multisampled window
    bool screenshotRequested = false;
    uint32_t frameCounter = 0;
    GLuint blitVertexArray = 0;
    GLuint blitBuffer = 0;

    int32_t pacingEnabled = -1; // -1 until the first present reads the environment
    uint64_t previousPresent = 0;
    std::array<int32_t, PACING_COUNTERS> pacingCounts{};
    int32_t pacingPictures = 0;
};
WindowState s_window;
// No destructor runs for s_window at exit, so the window and its GL objects are released by an
// explicit GR_DestroyWindow.
static_assert(std::is_trivially_destructible_v<WindowState>, "other threads may run while the process exits");

void LogAdapter()
{
    Log_Info("[Cradle] *Video adapter: %s by %s\n", reinterpret_cast<const char*>(glGetString(GL_RENDERER)),
             reinterpret_cast<const char*>(glGetString(GL_VENDOR)));
    Log_Info("[Cradle] *OpenGL version: %s\n", reinterpret_cast<const char*>(glGetString(GL_VERSION)));
    Log_Info("[Cradle] *GLSL version: %s\n", reinterpret_cast<const char*>(glGetString(GL_SHADING_LANGUAGE_VERSION)));
}

// Tries the newest version first and returns null when even 3.0 fails. SDL reads the attributes
// when it creates a context, so they are set again before each try.
SDL_GLContext CreateCoreContext(SDL_Window* window)
{
    static constexpr int VERSIONS[][2] = {{3, 3}, {3, 2}, {3, 1}, {3, 0}};
    for (const auto& version : VERSIONS) {
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_PROFILE_MASK, SDL_GL_CONTEXT_PROFILE_CORE);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MAJOR_VERSION, version[0]);
        SDL_GL_SetAttribute(SDL_GL_CONTEXT_MINOR_VERSION, version[1]);
        if (SDL_GLContext context = SDL_GL_CreateContext(window))
            return context;
    }
    return nullptr;
}

// GL ignores the name 0 in both calls, so a target that was never made may be passed. Clearing the
// record lets PrepareTarget make it afresh.
void DeleteTarget(TargetTexture* target)
{
    glDeleteFramebuffers(1, &target->framebuffer);
    glDeleteTextures(1, &target->texture);
    *target = {};
}

// Makes the target (RGBA8, nearest, clamp to edge) or remakes it at a new size.
void PrepareTarget(TargetTexture* target, int width, int height)
{
    if (target->texture && target->width == width && target->height == height)
        return;
    if (target->texture)
        DeleteTarget(target);
    // This can run in the middle of other GL work, so the two bindings changed below are read here
    // and put back at the end.
    GLint boundTexture = 0;
    GLint boundDraw = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &boundTexture);
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &boundDraw);
    glGenTextures(1, &target->texture);
    glBindTexture(GL_TEXTURE_2D, target->texture);
    // The null pointer allocates storage without contents; the texels are undefined until
    // something is copied in.
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, width, height, 0, GL_RGBA, GL_UNSIGNED_BYTE, nullptr);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glGenFramebuffers(1, &target->framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->framebuffer);
    glFramebufferTexture2D(GL_DRAW_FRAMEBUFFER, GL_COLOR_ATTACHMENT0, GL_TEXTURE_2D, target->texture, 0);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, boundDraw);
    glBindTexture(GL_TEXTURE_2D, boundTexture);
    target->width = width;
    target->height = height;
}

// The read and draw framebuffer bindings in force, put back when it goes out of scope.
struct FramebufferBindings {
    GLint read = 0;
    GLint draw = 0;
    FramebufferBindings()
    {
        // Read and draw are kept apart because the copies here bind different framebuffers to the
        // two.
        glGetIntegerv(GL_READ_FRAMEBUFFER_BINDING, &read);
        glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    }
    ~FramebufferBindings()
    {
        glBindFramebuffer(GL_READ_FRAMEBUFFER, read);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, draw);
    }
};

// Copies the viewport into a target of its size, rows top-down.
void CopyViewportInto(TargetTexture* target)
{
    const GrViewport& v = s_window.viewport;
    PrepareTarget(target, v.width, v.height);
    // Puts the caller's draw framebuffer back once the copy is done.
    FramebufferBindings keep;
    // GR_ResolveFramebuffer writes to whichever draw framebuffer is bound when it is called, so
    // the target has to be bound first.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, target->framebuffer);
    GR_ResolveFramebuffer(0, 0, v.width, v.height);
}

// Must run before the buffer swap: the window's back buffer has undefined contents afterwards. A
// capture stays on the GPU in s_window.capture, while a screenshot is read back to memory and
// saved as a PNG.
void CaptureFrame()
{
    const GrViewport& v = s_window.viewport;
    if (s_window.captureRequested && v.width > 0 && v.height > 0) {
        s_window.captureRequested = false;
        CopyViewportInto(&s_window.capture);
        s_window.captureExists = true;
    }
    ++s_window.frameCounter;
    if (s_window.screenshotRequested) {
        s_window.screenshotRequested = false;
        int width = 0;
        int height = 0;
        // The buffer comes from malloc and belongs to this function, hence the free. On null the
        // screenshot is dropped, as its request is already cleared.
        if (uint8_t* pixels = GR_ReadViewportPixels(&width, &height)) {
            Shot_SavePng(pixels, width, height);
            std::free(pixels);
        }
    }
}

void LogPacing()
{
    // The environment is read once; afterwards the field is 0 or 1. An unset or empty variable
    // gives 0.
    if (s_window.pacingEnabled < 0) {
        const char* value = std::getenv("BRENMORIAT_PACELOG");
        s_window.pacingEnabled = value && value[0] != '\0';
    }
    if (!s_window.pacingEnabled)
        return;
    const uint64_t now = SDL_GetPerformanceCounter();
    const uint64_t previous = s_window.previousPresent;
    s_window.previousPresent = now;
    // The first present has no predecessor to measure from, so it just leaves its time behind.
    if (previous == 0)
        return;
    const double elapsedMs = static_cast<double>(now - previous) * 1000.0 / SDL_GetPerformanceFrequency();
    ++s_window.pacingCounts[GR_RefreshesPerPicture(elapsedMs, GR_GetRefreshRate())];
    // The counts gather until 300 intervals are in; then one line is printed and both the counts
    // and the total start again from zero.
    if (++s_window.pacingPictures < PACING_PICTURES)
        return;
    const auto& c = s_window.pacingCounts;
    std::printf("[brenmoriat] pace (refreshes per picture): 0:%d 1:%d 2:%d 3:%d 4:%d 5+:%d\n", c[0], c[1], c[2], c[3],
                c[4], c[5]);
    s_window.pacingCounts = {};
    s_window.pacingPictures = 0;
}

// Black frames while a display that changed its mode settles.
void ShowBlackWhileSettling()
{
    // The unsigned difference below stays right even when the tick counter wraps past zero.
    const uint32_t start = SDL_GetTicks();
    while (SDL_GetTicks() - start < SETTLE_WAIT_MS) {
        // Polling keeps the window responsive during the wait; events that arrive in this time are
        // discarded.
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        // Covers the whole window and not the viewport, so the size must have been reread after
        // the mode change, as GR_SetFullscreenMode does.
        glViewport(0, 0, s_window.width, s_window.height);
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
        SDL_GL_SwapWindow(s_window.window);
        SDL_Delay(10);
    }
}

// Brings the X window to the rectangle a mode change gave it. A window manager carries out the
// fullscreen states SDL asks for; without one nobody does, and the window kept its old size
// while SDL counted the new one, showing a corner of the picture. A bounded wait lets a window
// manager act first; after it the window is moved and sized there itself.
void SettleWindow(const SDL_Rect& wanted)
{
    SDL_SysWMinfo info;
    // SDL checks the version in the structure before filling it, so it has to be set ahead of the
    // call.
    SDL_VERSION(&info.version);
    if (!SDL_GetWindowWMInfo(s_window.window, &info) || info.subsystem != SDL_SYSWM_X11)
        return;
    Display* display = info.info.x11.display;
    const ::Window window = info.info.x11.window;
    const auto reached = [&] {
        // Waits until the X server has handled the requests sent so far, so that the size read
        // next reflects them.
        XSync(display, False);
        XWindowAttributes attributes{};
        return XGetWindowAttributes(display, window, &attributes) && attributes.width == wanted.w &&
               attributes.height == wanted.h;
    };
    // Checks about every 10 ms for up to half a second and leaves as soon as the size fits. The
    // position is not compared.
    for (uint32_t start = SDL_GetTicks(); SDL_GetTicks() - start < RESIZE_WAIT_MS; SDL_Delay(10))
        if (reached())
            return;
    // Reached when the wait ran out: the request goes straight to the X server, past SDL.
    XMoveResizeWindow(display, window, wanted.x, wanted.y, unsigned(wanted.w), unsigned(wanted.h));
    XSync(display, False);
    std::printf("[brenmoriat] no window manager sized the window: placed at %d,%d, %dx%d\n", wanted.x, wanted.y,
                wanted.w, wanted.h);
}

// The rectangle of the window's display.
bool DisplayRect(SDL_Rect* rect)
{
    // SDL reports success as 0. The rectangle is in desktop coordinates, so its x and y can be
    // non-zero with several displays.
    return SDL_GetDisplayBounds(SDL_GetWindowDisplayIndex(s_window.window), rect) == 0;
}

} // namespace

// Returns 1 with the window and a current context recorded, or 0 with both destroyed again. A
// width or height below 1 asks for a fullscreen window at the desktop's mode, whatever the
// fullscreen argument says.
int GR_InitialiseRender(const char* title, int width, int height, int fullscreen)
{
    s_window.width = width;
    s_window.height = height;
    SDL_SetHint(SDL_HINT_ALLOW_TOPMOST, "0");
    SDL_SetHint("SDL_WINDOWS_DPI_AWARENESS", "permonitor");
    // The framebuffer attributes have to be set before the window is created, because its pixel
    // format is chosen then.
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_GL_SetAttribute(SDL_GL_STENCIL_SIZE, 1);
    uint32_t flags = SDL_WINDOW_OPENGL | SDL_WINDOW_RESIZABLE;
    if (width < 1 || height < 1)
        flags |= SDL_WINDOW_FULLSCREEN_DESKTOP;
    else if (fullscreen)
        flags |= SDL_WINDOW_FULLSCREEN;
    SDL_Window* window =
        SDL_CreateWindow(title, SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, width, height, flags);
    SDL_GLContext context = window ? CreateCoreContext(window) : nullptr;
    if (!context) {
        if (!window)
            Log_Error("[Cradle] [%s] - Failed to initialise SDL window!\n", "GR_InitialiseGLContext");
        else
            Log_Error("[Cradle] [%s] - Failed to initialise - OpenGL 3.x is not supported. Please update video "
                      "drivers.\n",
                      "GR_InitialiseGLContext");
        Log_Error("[Cradle] [%s] - Failed to Initialise GL Context!\n", "GR_InitialiseRender");
        // No window is left behind, so that the layer counts as not initialised.
        if (window)
            SDL_DestroyWindow(window);
        return 0;
    }
    // epoxy returns ten times the major version plus the minor, so 30 means 3.0. It asks the
    // current context, which SDL made current on creation.
    if (epoxy_gl_version() < 30) {
        Log_Error("[Cradle] [%s] - Failed to Intialise GL extensions\n", "GR_InitialiseRender");
        SDL_GL_DeleteContext(context);
        SDL_DestroyWindow(window);
        return 0;
    }
    // Recorded after the last check, so a failed start leaves the pointer null and the rest of the
    // functions treat the layer as not initialised.
    s_window.window = window;
    s_window.context = context;
    // The drawable can differ from the size asked for, in fullscreen or on a high-density display,
    // so the real size replaces it before the viewport is set.
    GR_ReadWindowSize();
    glGetIntegerv(GL_SAMPLES, &s_window.samples);
    s_window.viewport = {0, 0, s_window.width, s_window.height};
    LogAdapter();
    return 1;
}

void GR_DestroyWindow()
{
    if (!s_window.window)
        return;
    // GL objects can be deleted only while their context exists, so they go before the context,
    // and the context before the window.
    DeleteTarget(&s_window.capture);
    DeleteTarget(&s_window.resolve);
    glDeleteVertexArrays(1, &s_window.blitVertexArray);
    glDeleteBuffers(1, &s_window.blitBuffer);
    SDL_GL_DeleteContext(s_window.context);
    SDL_DestroyWindow(s_window.window);
    s_window.window = nullptr;
    s_window.context = nullptr;
    s_window.blitVertexArray = 0;
    s_window.blitBuffer = 0;
    s_window.captureExists = false;
    // Forgets the old context's interval, so that the first GR_SetSwapInterval on a new window is
    // passed on to the driver.
    s_window.swapInterval = -1;
}

SDL_Window* GR_GetWindow()
{
    return s_window.window;
}

// Looks up the closest mode, switches to it, lets the window settle and rereads the drawable size,
// then asks the display whether the mode is really there. The outcome is logged, not returned.
void GR_SetFullscreenMode(int width, int height, int refresh)
{
    if (!s_window.window)
        return;
    const int display = SDL_GetWindowDisplayIndex(s_window.window);
    // A pixel format of 0 leaves its choice to SDL.
    const SDL_DisplayMode wanted{0, width, height, refresh, nullptr};
    SDL_DisplayMode mode = wanted;
    if (!SDL_GetClosestDisplayMode(display, &wanted, &mode)) {
        std::printf("[brenmoriat] no fullscreen mode near %dx%d @ %d Hz\n", width, height, refresh);
        // With no close match the asked mode is tried as it is, and the check further down decides
        // whether it took effect.
        mode = wanted;
    }
    // The mode is set first because SDL uses it on entering fullscreen; if it is refused,
    // fullscreen is not attempted.
    const bool switched = SDL_SetWindowDisplayMode(s_window.window, &mode) == 0 &&
                          SDL_SetWindowFullscreen(s_window.window, SDL_WINDOW_FULLSCREEN) == 0;
    SDL_Rect bounds{};
    if (switched && DisplayRect(&bounds))
        SettleWindow(bounds);
    // Runs after a failure too, since the window may have changed its size part of the way.
    GR_ReadWindowSize();
    // SDL may report success with the display left as it was: the mode counts when it is there.
    SDL_DisplayMode current{};
    if (!switched || SDL_GetCurrentDisplayMode(display, &current) != 0 || current.w != mode.w || current.h != mode.h) {
        std::printf("[brenmoriat] fullscreen mode %dx%d @ %d Hz could not be set; the display stays at %dx%d\n", mode.w,
                    mode.h, mode.refresh_rate, current.w, current.h);
        return;
    }
    std::printf("[brenmoriat] fullscreen mode %dx%d @ %d Hz\n", mode.w, mode.h, mode.refresh_rate);
    SDL_DisplayMode desktop{};
    if (SDL_GetDesktopDisplayMode(display, &desktop) != 0)
        return;
    // The black wait is needed just when the display left its desktop mode. On a 1920x1080 desktop
    // at 60 Hz, the same size at 75 Hz waits and at 60 Hz does not. A refresh rate of 0 is unknown
    // and does not count as a difference.
    if (mode.w != desktop.w || mode.h != desktop.h ||
        (mode.refresh_rate != 0 && mode.refresh_rate != desktop.refresh_rate))
        ShowBlackWhileSettling();
}

void GR_SetFullscreenDesktop()
{
    if (!s_window.window)
        return;
    // The display keeps its desktop mode here, so no black frames are needed.
    SDL_SetWindowFullscreen(s_window.window, SDL_WINDOW_FULLSCREEN_DESKTOP);
    SDL_Rect display{};
    if (DisplayRect(&display))
        SettleWindow(display);
    GR_ReadWindowSize();
}

void GR_SetWindowedMode(int width, int height)
{
    if (!s_window.window)
        return;
    // Fullscreen is left first, so that the size and position set next apply to the normal window.
    SDL_SetWindowFullscreen(s_window.window, 0);
    SDL_SetWindowSize(s_window.window, width, height);
    SDL_SetWindowPosition(s_window.window, SDL_WINDOWPOS_CENTERED, SDL_WINDOWPOS_CENTERED);
    SDL_Rect display{};
    // Centres by hand for the case without a window manager: 640x480 on a 1920x1080 display at 0,0
    // goes to 640,300.
    if (DisplayRect(&display))
        SettleWindow({display.x + (display.w - width) / 2, display.y + (display.h - height) / 2, width, height});
    GR_ReadWindowSize();
}

void GR_ReadWindowSize()
{
    // Asks for pixels, not window units; the two differ on a scaled display. Without a window the
    // last size stays.
    if (s_window.window)
        SDL_GL_GetDrawableSize(s_window.window, &s_window.width, &s_window.height);
}

void GR_GetWindowSize(int* width, int* height)
{
    *width = s_window.width;
    *height = s_window.height;
}

// Reports the rate of the window's fullscreen display mode. It is 0 without a window, on failure
// or when SDL does not know it, and GR_RefreshesPerPicture then assumes 60.
int GR_GetRefreshRate()
{
    SDL_DisplayMode mode{};
    if (!s_window.window || SDL_GetWindowDisplayMode(s_window.window, &mode) != 0)
        return 0;
    return mode.refresh_rate;
}

uint32_t GR_GetWindowFlags()
{
    return s_window.window ? SDL_GetWindowFlags(s_window.window) : 0;
}

void GR_SetSwapInterval(int interval)
{
    // Asking the driver every frame costs a round trip; only a change is passed on.
    if (!s_window.window || interval == s_window.swapInterval)
        return;
    SDL_GL_SetSwapInterval(interval);
    s_window.swapInterval = interval;
}

void GR_ResetSwapInterval()
{
    if (!s_window.window)
        return;
    // Passed on even if the stored interval is already 0, unlike in GR_SetSwapInterval.
    SDL_GL_SetSwapInterval(0);
    s_window.swapInterval = 0;
}

// Fits the largest centred 4:3 rectangle into the window, or returns the whole window when
// pillarboxing is off or a size is not positive. The shapes are compared by cross-multiplication,
// so an exact 4:3 window matches neither case and stays whole.
GrViewport GR_ComputeViewport(int width, int height, int pillarboxing)
{
    GrViewport v{0, 0, width, height};
    if (!pillarboxing || width <= 0 || height <= 0)
        return v;
    if (4 * height < 3 * width) {
        // 1920x1080: 4320 < 5760, so the width becomes 1440 and x 240.
        v.width = 4 * height / 3;
        v.x = (width - v.width) / 2;
    } else if (3 * width < 4 * height) {
        // 1280x1024: 3840 < 4096, so the height becomes 960 and y 32.
        v.height = 3 * width / 4;
        v.y = (height - v.height) / 2;
    }
    return v;
}

void GR_UpdateViewport()
{
    const int W = s_window.width;
    const int H = s_window.height;
    const GrViewport v = GR_ComputeViewport(W, H, g_GrSwitches.pillarboxing);
    s_window.viewport = v;
    // The second bar takes whatever the first and the picture leave, so an odd remainder is
    // covered: a 1367x768 window has a 1024 wide picture, a left bar of 171 and a right bar of
    // 172.
    if (v.width < W || v.height < H) {
        // Left and right bars, or bottom and top bars.
        const GrViewport bars[2] = {v.width < W ? GrViewport{0, 0, v.x, H} : GrViewport{0, 0, W, v.y},
                                    v.width < W ? GrViewport{v.x + v.width, 0, W - v.x - v.width, H}
                                                : GrViewport{0, v.y + v.height, W, H - v.y - v.height}};
        // glClear ignores the viewport but obeys the scissor box, so the bars are cut out with the
        // scissor. Its state and the clear colour are put back for the caller.
        GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
        GLint box[4];
        GLfloat colour[4];
        glGetIntegerv(GL_SCISSOR_BOX, box);
        glGetFloatv(GL_COLOR_CLEAR_VALUE, colour);
        glEnable(GL_SCISSOR_TEST);
        glClearColor(0, 0, 0, 1);
        for (const GrViewport& bar : bars) {
            glScissor(bar.x, bar.y, bar.width, bar.height);
            glClear(GL_COLOR_BUFFER_BIT);
        }
        glClearColor(colour[0], colour[1], colour[2], colour[3]);
        glScissor(box[0], box[1], box[2], box[3]);
        if (!scissorOn)
            glDisable(GL_SCISSOR_TEST);
    }
    glViewport(v.x, v.y, v.width, v.height);
}

GrViewport GR_GetViewport()
{
    return s_window.viewport;
}

void GR_ClearTarget()
{
    const GrViewport& v = s_window.viewport;
    GLint draw = 0;
    glGetIntegerv(GL_DRAW_FRAMEBUFFER_BINDING, &draw);
    // An offscreen target, or a window without bars, is cleared in one go. Otherwise the clear is
    // confined to the viewport, so that the clear colour does not spill into the black bars.
    if (draw != 0 || (v.width >= s_window.width && v.height >= s_window.height)) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        return;
    }
    GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    GLint box[4];
    glGetIntegerv(GL_SCISSOR_BOX, box);
    glEnable(GL_SCISSOR_TEST);
    glScissor(v.x, v.y, v.width, v.height);
    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    glScissor(box[0], box[1], box[2], box[3]);
    if (!scissorOn)
        glDisable(GL_SCISSOR_TEST);
}

// Takes fractions of the viewport with y counted from the top, while GL counts from the bottom. In
// a 640x480 viewport at 0,0, y = 0 and h = 0.25 give a lower edge of 480 - 120 - 0 = 360, the top
// quarter. Sets the box but does not enable the test.
void GR_SetScissorNormalised(float x, float y, float w, float h)
{
    const GrViewport& v = s_window.viewport;
    glScissor(static_cast<GLint>(std::lround(v.x + v.width * x)),
              static_cast<GLint>(std::lround(v.y + v.height - v.height * h - v.height * y)),
              static_cast<GLsizei>(std::lround(v.width * w)), static_cast<GLsizei>(std::lround(v.height * h)));
}

void GR_Present()
{
    if (!s_window.window)
        return;
    // The order matters: the picture is read before the swap gives up the back buffer, and the
    // time is taken after it, so that the pacing includes a wait for the display.
    CaptureFrame();
    SDL_GL_SwapWindow(s_window.window);
    LogPacing();
}

void GR_RequestCapture()
{
    // Repeated requests before the next present give one capture, which replaces the previous one.
    s_window.captureRequested = true;
}

void GR_RequestScreenshot()
{
    s_window.screenshotRequested = true;
}

// Counts presents made with a window, whether or not a picture was captured. GR_DestroyWindow does
// not reset it.
uint32_t GR_GetFrameCounter()
{
    return s_window.frameCounter;
}

// Returns the viewport as RGBA, top row first, in a malloc buffer that the caller must free. On
// null, width and height are left untouched.
uint8_t* GR_ReadViewportPixels(int* width, int* height)
{
    if (!s_window.window) // no context to read from, whatever size the last window had
        return nullptr;
    // A reference on purpose: the fallback to the whole window is written into s_window.viewport,
    // which CopyViewportInto then reads.
    GrViewport& v = s_window.viewport;
    if (v.width <= 0 || v.height <= 0)
        v = {0, 0, s_window.width, s_window.height};
    if (v.width <= 0 || v.height <= 0)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(v.width) * v.height * 4));
    if (!pixels)
        return nullptr;
    // The detour through a texture turns the rows top-down and resolves multisampling before the
    // read.
    TargetTexture shot{};
    CopyViewportInto(&shot);
    {
        FramebufferBindings keep;
        GLint alignment = 4;
        glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
        // RGBA rows are multiples of 4 bytes, so this alignment adds no padding. With 8, a row 3
        // pixels wide would take 16 bytes instead of 12 and the read would overrun the buffer.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, shot.framebuffer);
        glReadPixels(0, 0, v.width, v.height, GL_RGBA, GL_UNSIGNED_BYTE, pixels);
        glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    }
    // Comes after the inner scope, when the caller's framebuffers are bound again and this one is
    // no longer in use.
    DeleteTarget(&shot);
    *width = v.width;
    *height = v.height;
    return pixels;
}

// Unlike GR_ReadViewportPixels this covers the whole window with its bars, in BGRA order and with
// the bottom row first, as GL delivers it. The caller must free the buffer.
uint8_t* GR_ReadWindowPixels(int* width, int* height)
{
    if (!s_window.window || s_window.width <= 0 || s_window.height <= 0)
        return nullptr;
    auto* pixels = static_cast<uint8_t*>(std::malloc(static_cast<size_t>(s_window.width) * s_window.height * 4));
    if (!pixels)
        return nullptr;
    FramebufferBindings keep;
    GLint alignment = 4;
    glGetIntegerv(GL_PACK_ALIGNMENT, &alignment);
    glPixelStorei(GL_PACK_ALIGNMENT, 4);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
    glReadPixels(0, 0, s_window.width, s_window.height, GL_BGRA, GL_UNSIGNED_BYTE, pixels);
    glPixelStorei(GL_PACK_ALIGNMENT, alignment);
    *width = s_window.width;
    *height = s_window.height;
    return pixels;
}

int GR_RedrawCapturedFrame()
{
    const GrViewport& v = s_window.viewport;
    const TargetTexture& c = s_window.capture;
    // A capture taken at another viewport size is refused, so the copy below is never scaled.
    if (!s_window.captureExists || c.width != v.width || c.height != v.height)
        return 0;
    // A multisampled window does not accept the mirrored blit below, so the picture is drawn as a
    // quad.
    if (s_window.samples > 1)
        return GR_DrawBlitQuad();
    FramebufferBindings keep;
    // The scissor test would clip the blit, so it is off for the copy and put back afterwards.
    const GLboolean scissorOn = glIsEnabled(GL_SCISSOR_TEST);
    glDisable(GL_SCISSOR_TEST);
    glBindFramebuffer(GL_READ_FRAMEBUFFER, c.framebuffer);
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, 0);
    // The destination's top edge is given first, which mirrors the rows: row 0 of the top-down
    // capture lands at the top of the viewport.
    glBlitFramebuffer(0, 0, c.width, c.height, v.x, v.y + v.height, v.x + c.width, v.y, GL_COLOR_BUFFER_BIT,
                      GL_NEAREST);
    if (scissorOn)
        glEnable(GL_SCISSOR_TEST);
    return 1;
}

uint32_t GR_GetCapturedFrame(int* width, int* height)
{
    if (!s_window.captureExists)
        return 0;
    *width = s_window.capture.width;
    *height = s_window.capture.height;
    // A framebuffer name, not a texture. It stays owned here and becomes invalid when a capture of
    // another size remakes the target or the window is destroyed.
    return s_window.capture.framebuffer;
}

// Copies the window's viewport into the rectangle x, y, w, h of the draw framebuffer bound by the
// caller, scaling with nearest sampling if the sizes differ. Both bindings are as before on
// return.
void GR_ResolveFramebuffer(int x, int y, int w, int h)
{
    const GrViewport& v = s_window.viewport;
    FramebufferBindings keep;
    // Framebuffer 0 is the window itself, read directly when it has a single sample.
    GLuint source = 0;
    if (s_window.samples > 1) {
        // A multisampled window can only be blitted whole and unscaled; resolve it first.
        PrepareTarget(&s_window.resolve, s_window.width, s_window.height);
        glBindFramebuffer(GL_READ_FRAMEBUFFER, 0);
        glBindFramebuffer(GL_DRAW_FRAMEBUFFER, s_window.resolve.framebuffer);
        glBlitFramebuffer(0, 0, s_window.width, s_window.height, 0, 0, s_window.width, s_window.height,
                          GL_COLOR_BUFFER_BIT, GL_NEAREST);
        source = s_window.resolve.framebuffer;
    }
    glBindFramebuffer(GL_READ_FRAMEBUFFER, source);
    // The resolve step may have bound its own target, so the caller's framebuffer is bound again
    // as the destination.
    glBindFramebuffer(GL_DRAW_FRAMEBUFFER, keep.draw);
    // Window rows run bottom-up, VRAM rows top-down.
    glBlitFramebuffer(v.x, v.y, v.x + v.width, v.y + v.height, x, y + h, x + w, y, GL_COLOR_BUFFER_BIT, GL_NEAREST);
}

// Draws the capture over the viewport with the blit program. Returns 0 without drawing when that
// program failed to link or no capture exists. The GL state it changes is saved and put back, so
// it can be called between other draws.
int GR_DrawBlitQuad()
{
    const GLuint program = GR_GetBlitProgram();
    if (!program || !s_window.captureExists)
        return 0;
    // Made on first use and kept until GR_DestroyWindow zeroes the names, after which a new
    // context gets its own.
    if (!s_window.blitVertexArray) {
        // The four corners of clip space in strip order, so the two triangles fill the viewport.
        static constexpr GLfloat STRIP[] = {-1, -1, 1, -1, -1, 1, 1, 1};
        GLint boundArray = 0;
        GLint boundBuffer = 0;
        glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &boundArray);
        glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &boundBuffer);
        glGenVertexArrays(1, &s_window.blitVertexArray);
        glGenBuffers(1, &s_window.blitBuffer);
        glBindVertexArray(s_window.blitVertexArray);
        glBindBuffer(GL_ARRAY_BUFFER, s_window.blitBuffer);
        glBufferData(GL_ARRAY_BUFFER, sizeof(STRIP), STRIP, GL_STATIC_DRAW);
        glEnableVertexAttribArray(0);
        // The vertex array remembers the buffer bound at this moment, so drawing later needs just
        // the vertex array.
        glVertexAttribPointer(0, 2, GL_FLOAT, GL_FALSE, 0, nullptr);
        glBindVertexArray(boundArray);
        glBindBuffer(GL_ARRAY_BUFFER, boundBuffer);
    }
    // Left on, these could blend, clip or reject the quad's pixels.
    static constexpr GLenum SWITCHES[] = {GL_BLEND, GL_DEPTH_TEST, GL_SCISSOR_TEST, GL_STENCIL_TEST, GL_CULL_FACE};
    GLboolean switchesOn[std::size(SWITCHES)];
    for (size_t i = 0; i < std::size(SWITCHES); ++i) {
        switchesOn[i] = glIsEnabled(SWITCHES[i]);
        glDisable(SWITCHES[i]);
    }
    GLint keptProgram, keptArray, keptUnit, keptTexture, keptBuffer, keptViewport[4];
    glGetIntegerv(GL_CURRENT_PROGRAM, &keptProgram);
    glGetIntegerv(GL_VERTEX_ARRAY_BINDING, &keptArray);
    glGetIntegerv(GL_ACTIVE_TEXTURE, &keptUnit);
    glGetIntegerv(GL_ARRAY_BUFFER_BINDING, &keptBuffer);
    glGetIntegerv(GL_VIEWPORT, keptViewport);
    // Texture bindings belong to a unit, so unit 0 is selected before its binding is read. The
    // caller's unit was saved just above.
    glActiveTexture(GL_TEXTURE0);
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &keptTexture);

    const GrViewport& v = s_window.viewport;
    glViewport(v.x, v.y, v.width, v.height);
    glUseProgram(program);
    glUniform1i(glGetUniformLocation(program, "u_tex"), 0);
    glBindTexture(GL_TEXTURE_2D, s_window.capture.texture);
    glBindVertexArray(s_window.blitVertexArray);
    glDrawArrays(GL_TRIANGLE_STRIP, 0, 4);

    // Put back while unit 0 is still active; with the unit restored first, the texture would end
    // up on the wrong one.
    glBindTexture(GL_TEXTURE_2D, keptTexture);
    glActiveTexture(keptUnit);
    glBindVertexArray(keptArray);
    glBindBuffer(GL_ARRAY_BUFFER, keptBuffer);
    glUseProgram(keptProgram);
    glViewport(keptViewport[0], keptViewport[1], keptViewport[2], keptViewport[3]);
    for (size_t i = 0; i < std::size(SWITCHES); ++i)
        if (switchesOn[i])
            glEnable(SWITCHES[i]);
    return 1;
}

// Rounds the elapsed time to whole refresh periods and limits it to the counter slots. At 60 Hz a
// period is 16.7 ms: 5 ms gives 0, 33 ms gives 2, and 100 ms is 6 periods, counted in slot 5.
int GR_RefreshesPerPicture(double elapsedMs, int refreshRate)
{
    const double periodMs = 1000.0 / (refreshRate > 0 ? refreshRate : 60);
    const double refreshes = std::round(elapsedMs / periodMs);
    // The limits are tested on the double, so a very long pause never reaches the conversion to
    // int, where it could overflow.
    return refreshes <= 0 ? 0 : refreshes >= PACING_COUNTERS - 1 ? PACING_COUNTERS - 1 : static_cast<int>(refreshes);
}
