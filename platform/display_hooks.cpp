#include "platform/display_hooks.h"

#include "platform/api/cd.h"
#include "platform/api/engine_hooks.h"
#include "platform/console_ptr.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/window.h"
#include "platform/direct_picture.h"
#include "platform/fixed_step.h"
#include "platform/memory_map.h"
#include "platform/traces.h"

#include <SDL.h>

#include <atomic>

namespace {

enum PageLoadBits : uint32_t {
    PAGE_UPPER = 1, // an image reached the upper display page (y below 256, x below 512)
    PAGE_LOWER = 2, // one reached past row 256
};

// Main thread except where marked: the vertical-blank thread reads the vertical-blank handler
// and takes the mutex.
struct DisplayState {
    std::atomic<DisplayHandler> drawDoneHandler;
    std::atomic<DisplayHandler> vblankHandler;
    DrawEnv lastDrawEnv; // the engine's last put environment, whole
    bool drawEnvPut;
    bool displayDirty;     // a VRAM write overlapped the display area since the last draw
    uint32_t pageLoadBits; // PageLoadBits, this frame
    bool frameCopy;
    uint32_t frameCopyStart;      // the engine's vertical-blank count when it was switched on
    std::atomic<bool> presenting; // around the present of a drawn table
    SDL_mutex* mutex;
    std::atomic<SDL_threadID> mutexHolder; // the thread that holds the mutex; 0 none
    int32_t mutexDepth;                    // its locks not yet undone (the mutex is recursive)
    uint32_t lastRgb24VBlank;              // the layer's count last presented by the movie path
};
DisplayState s_display{{}, {}, {}, false, false, 0, false, 0, {}, nullptr, {}, 0, 0};

GpuRect DisplayArea()
{
    return Gpu_GetPresentedDisplayEnv()->display;
}

bool Overlaps(const GpuRect& a, const GpuRect& b)
{
    return a.x < b.x + b.w && b.x < a.x + a.w && a.y < b.y + b.h && b.y < a.y + a.h;
}

// A draw environment over the display area, for pictures drawn straight from VRAM.
DrawEnv DisplayAreaDrawEnv(const GpuRect& area)
{
    DrawEnv env{};
    env.clip = area;
    env.offset[0] = area.x;
    env.offset[1] = area.y;
    env.dither = 1;
    env.drawOnDisplay = 1;
    return env;
}

void VramWritten(const GpuRect& rect)
{
    if (CdImage_IsStreaming())
        return;
    if (s_display.drawEnvPut)
        Display_VramToScreen(&s_display.lastDrawEnv, rect.x, rect.y, rect.w, rect.h);
    if (Overlaps(rect, DisplayArea()))
        s_display.displayDirty = true;
}

// The realm-shift effect's copy: the last picture, at the draw environment's clip corner, back
// into VRAM and on screen, unless the renderer redraws its captured picture itself.
void RedrawFrameCopy()
{
    GpuRect area = DisplayArea();
    DrawEnv env = DisplayAreaDrawEnv(area);
    if (s_display.drawEnvPut) {
        env = s_display.lastDrawEnv;
        area.x = env.clip.x;
        area.y = env.clip.y;
    }
    if (GR_RedrawCapturedFrame())
        return;
    GR_CopyFramebufferToVram(area.x, area.y, area.w, area.h);
    Display_VramToScreen(&env, area.x, area.y, area.w, area.h);
}

// Every drawing here is finished when its call returns, so the engine's draw-done handler runs
// then, under the display mutex as on the vertical-blank thread. Left to the next vertical blank,
// it would also answer a hand-off the engine made after this drawing, and the vertical-blank
// handler would show that frame's page before its table is drawn: the table would then be drawn
// for the other page, off the window, and the last picture shown again.
void ReportDrawDone()
{
    Display_LockMutex();
    if (DisplayHandler drawDone = s_display.drawDoneHandler)
        drawDone();
    Display_UnlockMutex();
}

// The display area shown again from VRAM while the engine waits (loading pictures), presented
// under the display mutex like a drawn frame.
void RedrawDirtyDisplay()
{
    Display_LockMutex();
    s_display.displayDirty = false;
    const GpuRect area = DisplayArea();
    const DrawEnv env = DisplayAreaDrawEnv(area);
    Gpu_PutDrawEnv(&env);
    Display_VramToScreen(&env, area.x, area.y, area.w, area.h);
    Trace_FrameHook();
    Cradle_EndFrame();
    if (s_display.drawEnvPut)
        Gpu_PutDrawEnv(&s_display.lastDrawEnv);
    Display_UnlockMutex();
}

} // namespace

void Display_DrawOrderingTable(uint32_t table)
{
    Trace_GameState();
    Display_DumpSegments();
    if (table < PACKET_STATIC_LINK)
        table += MAIN_RAM_ADDRESS;
    Display_CheckOrderingTable(table);

    Display_LockMutex();
    s_display.displayDirty = false;
    if (s_display.frameCopy)
        RedrawFrameCopy();
    Gpu_DrawOrderingTable(HostPointerOf<const PacketTag>(table));
    s_display.pageLoadBits = 0;
    Trace_FrameHook();
    s_display.presenting = true;
    GR_RequestCapture();
    Cradle_EndFrame();
    s_display.presenting = false;
    Display_UnlockMutex();

    Cradle_ReadPads();
    ReportDrawDone();
}

// Drawing outside an ordering table reads the presented display environment too, which the
// vertical-blank thread puts: under the display mutex as well.
void Display_DrawPrimitive(const uint32_t* packet)
{
    Display_LockMutex();
    Gpu_DrawPrimitive(packet);
    Display_UnlockMutex();
    ReportDrawDone();
}

void Display_LoadVramRect(const GpuRect* rect, const uint16_t* pixels)
{
    Display_LockMutex();
    Gpu_LoadImage(rect, pixels);
    if (rect->x < DISPLAY_PAGE_WIDTH) {
        if (rect->y < DISPLAY_PAGE_HEIGHT)
            s_display.pageLoadBits |= PAGE_UPPER;
        if (rect->y + rect->h > DISPLAY_PAGE_HEIGHT)
            s_display.pageLoadBits |= PAGE_LOWER;
    }
    VramWritten(*rect);
    Display_UnlockMutex();
    ReportDrawDone();
}

void Display_CopyVramRect(const GpuRect* source, int32_t x, int32_t y)
{
    Display_LockMutex();
    Gpu_MoveImage(source, x, y);
    VramWritten({static_cast<int16_t>(x), static_cast<int16_t>(y), source->w, source->h});
    Display_UnlockMutex();
    ReportDrawDone();
}

void Display_ClearVramRect(const GpuRect* rect, uint8_t r, uint8_t g, uint8_t b)
{
    Display_LockMutex();
    Gpu_ClearImage(rect, r, g, b);
    VramWritten(*rect);
    Display_UnlockMutex();
    ReportDrawDone();
}

DrawEnv* Display_ApplyDrawEnvironment(DrawEnv* env)
{
    Gpu_PutDrawEnv(env);
    s_display.lastDrawEnv = *env;
    s_display.drawEnvPut = true;
    if (env->clearBackground)
        Gpu_ClearImage(&env->clip, env->r0, env->g0, env->b0);
    return env;
}

void Pace_PresentOnVBlank()
{
    uint32_t count = Cradle_VSync(-1);
    if (count == s_display.lastRgb24VBlank) {
        if (!FixedStep_On())
            return;
        // On the fixed step every call shows a picture, the streamed sectors' clock moving with
        // it: skipped on a blank already shown, how many pictures a movie's wait takes would
        // follow the host's speed. The next blank is waited for (twice at most: the first wait
        // may count a blank from before) so that the movie keeps its pace on screen.
        for (int32_t wait = 0; wait < 2 && count == s_display.lastRgb24VBlank; ++wait) {
            Cradle_WaitVBlanks(1);
            count = Cradle_VSync(-1);
        }
    }
    s_display.lastRgb24VBlank = count;
    // The movie's vertical-blank handler puts the display environments.
    Display_LockMutex();
    const DisplayEnv* env = Gpu_GetPresentedDisplayEnv();
    // The display area is in 16-bit VRAM units; a 24-bit pixel takes one and a half.
    if (env->flags & DISPLAY_ENV_RGB24)
        Display_DrawRgb24(env->display.x, env->display.y, env->display.w * 2 / 3, env->display.h);
    else
        Display_DrawRgb24(0, 0, 0, 0);
    Trace_FrameHook();
    Display_PresentRgb24();
    Display_UnlockMutex();
    Cradle_ReadPads();
}

int Display_WaitVBlank(int mode)
{
    if (mode >= 0) {
        if (CdImage_IsStreaming()) {
            Pace_PresentOnVBlank();
        } else {
            if (s_display.displayDirty)
                RedrawDirtyDisplay();
            Cradle_ReadPads();
        }
    }
    return static_cast<int>(Cradle_VSync(mode));
}

// The handlers run under the display mutex (the draw-done one after each drawing, the
// vertical-blank one on its thread): changing them under it too means that a handler that was
// replaced is not still running, and never runs again.
DisplayHandler Display_SetDrawDoneHandler(DisplayHandler handler)
{
    Display_LockMutex();
    const DisplayHandler previous = s_display.drawDoneHandler.exchange(handler);
    Display_UnlockMutex();
    return previous;
}

DisplayHandler Display_SetVBlankHandler(DisplayHandler handler)
{
    Display_LockMutex();
    const DisplayHandler previous = s_display.vblankHandler.exchange(handler);
    Display_UnlockMutex();
    return previous;
}

int Display_ClearHandlers()
{
    Display_LockMutex();
    s_display.drawDoneHandler = nullptr;
    s_display.vblankHandler = nullptr;
    Display_UnlockMutex();
    return 0;
}

void Display_ResetHooks()
{
    Display_ClearHandlers();
    s_display.lastDrawEnv = {};
    s_display.drawEnvPut = false;
    s_display.displayDirty = false;
    s_display.pageLoadBits = 0;
    s_display.frameCopy = false;
    s_display.frameCopyStart = 0;
}

void Display_SetFrameCopy(int on)
{
    if (on && !s_display.frameCopy)
        s_display.frameCopyStart = EngineHooks_VBlankCount();
    s_display.frameCopy = on != 0;
}

int Display_FrameCopyRecent()
{
    return s_display.frameCopy && EngineHooks_VBlankCount() - s_display.frameCopyStart < FRAME_COPY_RECENT_VBLANKS;
}

void Display_CopyFrameToVram(const GpuRect* rect)
{
    GR_CopyFramebufferToVram(rect->x, rect->y, rect->w, rect->h);
}

int32_t Display_PageUntouched(int32_t y)
{
    const uint32_t page = y < DISPLAY_PAGE_HEIGHT ? PAGE_UPPER : PAGE_LOWER;
    return !s_display.frameCopy && !(s_display.pageLoadBits & page);
}

int Display_IsPresenting()
{
    return s_display.presenting;
}

void Display_CreateMutex()
{
    if (!s_display.mutex)
        s_display.mutex = SDL_CreateMutex();
}

void Display_LockMutex()
{
    if (!s_display.mutex)
        return;
    SDL_LockMutex(s_display.mutex);
    s_display.mutexHolder = SDL_ThreadID();
    ++s_display.mutexDepth;
}

void Display_UnlockMutex()
{
    if (!s_display.mutex)
        return;
    if (--s_display.mutexDepth == 0)
        s_display.mutexHolder = 0;
    SDL_UnlockMutex(s_display.mutex);
}

int Display_HoldsMutex()
{
    return s_display.mutex && s_display.mutexHolder == SDL_ThreadID();
}

DisplayHandler Display_GetDrawDoneHandler()
{
    return s_display.drawDoneHandler;
}

DisplayHandler Display_GetVBlankHandler()
{
    return s_display.vblankHandler;
}
