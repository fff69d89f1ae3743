// The benchmark frame (tests/support/test_frame: about 3000 small textured and gouraud polygons
// with some lines and sprites in a 3072-entry ordering table) through the whole path: parse,
// splits, vertex building, GL drawing, the end-of-frame copy back into VRAM and the present, in
// a 960 x 720 window showing a 512 x 240 display. Run under a display (xvfb-run with
// LIBGL_ALWAYS_SOFTWARE=1 for Mesa's software OpenGL).
//
// Each iteration draws the frame twice, pair by pair: our way, and the bare way (the vertex array
// and splits our path produced, uploaded once, drawn with one glDrawArrays per split with the same
// programs and textures, inside the same frame opening and closing). Counters:
//   walk_ms       our walk with its splits and vertices (main thread CPU), without GL;
//   main_ms       main thread CPU of our whole frame (the driver's work on this thread included);
//   ours_ms       process CPU of our whole frame (all threads, the driver's raster threads
//                 included: LP_NUM_THREADS, 4 unless set, however the run is pinned);
//   bare_ms       process CPU of the bare frame;
//   ours_per_bare ours_ms / bare_ms.
// The discard argument 1 turns GL_RASTERIZER_DISCARD on for both: under llvmpipe the rasteriser
// dominates, and with it off the figures compare what the CPU spends on the way to the GPU.
// walk_mprims_s is the walk's primitives a second, inside a real frame (warm).
#include "platform/cradle/cradle.h"
#include "platform/cradle/cradle_start.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/packet_parser.h"
#include "platform/cradle/renderer.h"
#include "platform/cradle/shaders.h"
#include "platform/cradle/window.h"
#include "common/settings.h"
#include "tests/support/gpu_packets.h"
#include "tests/support/test_files.h"
#include "tests/support/test_frame.h"

#include <benchmark/benchmark.h>
#include <epoxy/gl.h>

#include <cstddef>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

double CpuSeconds(clockid_t clock)
{
    timespec t{};
    clock_gettime(clock, &t);
    return static_cast<double>(t.tv_sec) + static_cast<double>(t.tv_nsec) * 1e-9;
}

// The frame as our path left it for GL, uploaded once into a vertex array of its own.
struct BareFrame {
    std::vector<DrawSplit> splits;
    GLuint vertexArray = 0;
    GLuint buffer = 0;
};

BareFrame MakeBareFrame()
{
    BareFrame bare;
    const DrawSplit* splits = GR_GetSplits();
    bare.splits.assign(splits + 1, splits + 1 + GR_GetSplitCount());
    glGenVertexArrays(1, &bare.vertexArray);
    glGenBuffers(1, &bare.buffer);
    glBindVertexArray(bare.vertexArray);
    glBindBuffer(GL_ARRAY_BUFFER, bare.buffer);
    glBufferData(GL_ARRAY_BUFFER, static_cast<GLsizeiptr>(GR_GetVertexCount() * sizeof(GrVertex)), GR_GetVertices(),
                 GL_STATIC_DRAW);
    GR_SetVertexLayout(); // the attribute layout of the renderer's own vertex arrays
    glBindVertexArray(0);
    return bare;
}

void SetBareBlend(int32_t mode)
{
    if (mode == BLEND_OPAQUE) {
        glDisable(GL_BLEND);
        return;
    }
    glEnable(GL_BLEND);
    glBlendEquation(mode == 3 ? GL_FUNC_REVERSE_SUBTRACT : GL_FUNC_ADD);
    if (mode == 1)
        glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    else
        glBlendFunc(mode == 4 ? GL_CONSTANT_ALPHA : GL_ONE, GL_ONE);
}

// One glDrawArrays per split, state set only where it changes.
void DrawBare(const BareFrame& bare)
{
    glBindVertexArray(bare.vertexArray);
    GLuint program = 0;
    uint32_t texture = 0;
    int32_t blend = -1;
    for (const DrawSplit& split : bare.splits) {
        const GLuint next = GR_GetProgram(split.textureFormat).program;
        if (next != program)
            glUseProgram(program = next);
        if (split.texture != texture)
            glBindTexture(GL_TEXTURE_2D, texture = split.texture);
        if (split.blendMode != blend)
            SetBareBlend(blend = split.blendMode);
        glDrawArrays(GL_TRIANGLES, split.firstVertex, split.vertexCount);
    }
}

void BM_RendererFrame(benchmark::State& state)
{
    const bool discard = state.range(0) != 0;
    Test_MapConsoleMemory();
    setenv("LP_NUM_THREADS", "4", 0); // read when the context is made
    g_PortSettings.pgxp = 0;
    g_GrSwitches = {0, 1, 0, 0};
    TempFolder folder;
    const std::string title = folder / "bench";
    Cradle_Initialise(title.c_str(), 960, 720, 0);
    if (!Cradle_HasWindow()) {
        state.SkipWithError("no window: run under a display");
        return;
    }
    PacketArena arena;
    std::vector<uint32_t> cached;
    const TestFrame frame = TestFrame_Build(arena, cached);
    // Texels and colour tables that are seldom transparent.
    for (size_t i = 0; i < g_VramCopy.pixels.size(); i++)
        g_VramCopy.pixels[i] = static_cast<uint16_t>((i * 2654435761u) >> 17 | 0x0421);
    g_VramCopy.dirty = true;
    TestFrame_PutEnvironments();
    const PacketTag* table = &frame.table[TEST_FRAME_TABLE_ENTRIES - 1];

    // A first frame our way leaves the splits for the bare frame (and warms every cache).
    Cradle_BeginFrame();
    ParsePrimitivesLinkedList(table, 0);
    const BareFrame bare = MakeBareFrame();
    GR_FlushSplits();
    Cradle_EndFrame();
    if (discard)
        glEnable(GL_RASTERIZER_DISCARD);

    double walk = 0, ours = 0, plain = 0, main = 0;
    for (auto _ : state) {
        double start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        const double mainStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        Cradle_BeginFrame();
        const double walkStart = CpuSeconds(CLOCK_THREAD_CPUTIME_ID);
        ParsePrimitivesLinkedList(table, 0);
        walk += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - walkStart;
        GR_FlushSplits();
        Cradle_EndFrame();
        ours += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
        main += CpuSeconds(CLOCK_THREAD_CPUTIME_ID) - mainStart;

        start = CpuSeconds(CLOCK_PROCESS_CPUTIME_ID);
        Cradle_BeginFrame();
        DrawBare(bare);
        Cradle_EndFrame();
        plain += CpuSeconds(CLOCK_PROCESS_CPUTIME_ID) - start;
    }
    glDisable(GL_RASTERIZER_DISCARD);
    const double frames = static_cast<double>(state.iterations());
    state.counters["walk_ms"] = walk / frames * 1e3;
    state.counters["walk_mprims_s"] = walk > 0 ? frames * frame.primitives / walk * 1e-6 : 0;
    state.counters["main_ms"] = main / frames * 1e3;
    state.counters["ours_ms"] = ours / frames * 1e3;
    state.counters["bare_ms"] = plain / frames * 1e3;
    state.counters["ours_per_bare"] = plain > 0 ? ours / plain : 0;
    state.counters["splits"] = static_cast<double>(bare.splits.size());
    glDeleteVertexArrays(1, &bare.vertexArray);
    glDeleteBuffers(1, &bare.buffer);
    Cradle_Shutdown();
}
BENCHMARK(BM_RendererFrame)->Arg(0)->Arg(1)->ArgName("discard")->UseRealTime()->Unit(benchmark::kMillisecond);

} // namespace
