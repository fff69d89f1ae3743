// The display hooks and pacing on a real window (Xvfb, Mesa's software OpenGL): a small fake
// engine that draws ordering tables at 30 and 60 frames a second with and without VSync, and
// the menus' one picture per two vertical blanks.
#include "engine/core/game_tracker.h"
#include "platform/api/engine_hooks.h"
#include "platform/cradle/cradle.h"
#include "platform/cradle/gpu.h"
#include "platform/cradle/window.h"
#include "platform/console_ptr.h"
#include "platform/display_hooks.h"
#include "platform/pacing.h"
#include "common/settings.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/gpu_packets.h"

#include <SDL.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <memory>
#include <numeric>
#include <thread>
#include <vector>

namespace {

constexpr int32_t TABLE_SIZE = 64;
constexpr uint32_t FRAME_LOCK = 1; // vertical blanks a frame must last beyond, as the engine's

// The engine's hand-off words, shared with its two display handlers on the vertical-blank thread.
struct HandOff {
    std::atomic<bool> drawTimeTarget;       // set when a table is handed over; the draw-done handler clears it
    std::atomic<const DisplayEnv*> pending; // queued by the draw-done handler, put at a vertical blank
    std::atomic<uint32_t> sinceSwitch;      // vertical blanks since the display last switched
    std::atomic<uint32_t> putsByVBlank;     // hand-offs done by the vertical-blank thread
    std::atomic<uint32_t> putsByFrame;      // ... and by the frame itself
    std::atomic<int> displayBuffer;
};
HandOff s_handOff;

// A double-buffered engine: two draw and display environments 256 rows apart, two tables.
// Waits for the vertical-blank thread's side of the hand-off to clear the word; a thread that
// never comes fails the test instead of holding it.
template <typename Word> void AwaitVBlankThread(const Word& word)
{
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (word && std::chrono::steady_clock::now() < deadline)
        std::this_thread::yield();
    EXPECT_FALSE(word) << "the vertical-blank thread did not answer within 10 s";
}

struct FakeEngine {
    PacketArena arena;
    std::array<PacketTag*, 2> tables{};
    std::array<uint32_t*, 2> fills{};
    std::array<uint32_t*, 2> quads{};
    std::array<DrawEnv, 2> drawEnvs{};
    std::array<DisplayEnv, 2> displayEnvs{};
    int drawBuffer = 0;
    uint32_t handOffWaits = 0; // frames that waited for the vertical-blank thread's put

    FakeEngine()
    {
        for (int b = 0; b < 2; b++) {
            const int32_t y = b * 256;
            Gpu_SetDefaultDrawEnv(&drawEnvs[b], 0, y, 320, 240);
            Gpu_SetDefaultDisplayEnv(&displayEnvs[b], 0, y, 320, 240);
            tables[b] = arena.Table(TABLE_SIZE);
            fills[b] = arena.Packet({PacketColour(0x02, 0, 0, 96), PacketXY(0, y), PacketXY(320, 240)});
            quads[b] = arena.Packet({PacketColour(0x28, 200, 40, 40), PacketXY(40, 40), PacketXY(120, 40),
                                     PacketXY(40, 120), PacketXY(120, 120)});
        }
        s_handOff.drawTimeTarget = false;
        s_handOff.pending = nullptr;
        s_handOff.sinceSwitch = 0;
        s_handOff.putsByVBlank = 0;
        s_handOff.putsByFrame = 0;
        s_handOff.putsByFrame = 0;
        s_handOff.displayBuffer = 1;
        Gpu_PutDisplayEnv(&displayEnvs[1]);
        Gpu_PutDisplayEnv(&displayEnvs[1]);
        Build();
    }
    // The frame's table: the buffer's fill drawn first, a quad in front of it.
    void Build()
    {
        PacketTag* table = tables[drawBuffer];
        Gpu_ClearOrderingTableReverse(table, TABLE_SIZE);
        Gpu_AddPrimitive(&table[10], quads[drawBuffer]);
        Gpu_AddPrimitive(&table[TABLE_SIZE - 1], fills[drawBuffer]);
    }
    void Swap()
    {
        drawBuffer ^= 1;
        Build();
    }
    void DrawTable() { Display_DrawOrderingTable(ConsoleAddressOf(&tables[drawBuffer][TABLE_SIZE - 1])); }
    const DisplayEnv* ShownEnv() { return &displayEnvs[s_handOff.displayBuffer]; }

    // A frame of play, as the engine's frame display ends.
    void PlayFrame()
    {
        if (s_handOff.drawTimeTarget.exchange(false))
            s_handOff.pending = ShownEnv();
        Display_ApplyDrawEnvironment(&drawEnvs[drawBuffer]);
        Pace_Frame();
        if (Pace_IsHalfRate() && !Pace_IsVSyncPaced() && s_handOff.sinceSwitch <= FRAME_LOCK) {
            handOffWaits += s_handOff.pending != nullptr;
            AwaitVBlankThread(s_handOff.pending);
        } else if (const DisplayEnv* env = s_handOff.pending.exchange(nullptr)) {
            Gpu_PutDisplayEnv(env);
            s_handOff.sinceSwitch = 0;
            ++s_handOff.putsByFrame;
        }
        s_handOff.displayBuffer ^= 1;
        s_handOff.drawTimeTarget = true;
        DrawTable();
        Swap();
    }
    // A menu frame: the table, then the hand-off with the vertical-blank thread.
    void MenuFrame()
    {
        DrawTable();
        AwaitVBlankThread(s_handOff.drawTimeTarget);
        Swap();
        Display_ApplyDrawEnvironment(&drawEnvs[drawBuffer]);
        AwaitVBlankThread(s_handOff.pending);
        s_handOff.drawTimeTarget = true;
        s_handOff.displayBuffer ^= 1;
    }
};
FakeEngine* s_engine;

// The engine's handlers (vertical-blank thread, under the display mutex).
std::atomic<bool> s_handlerSawPresenting;
void EngineDrawDone()
{
    s_handlerSawPresenting = s_handlerSawPresenting || Display_IsPresenting();
    if (s_handOff.drawTimeTarget.exchange(false))
        s_handOff.pending = s_engine->ShownEnv();
}
void EngineVBlank()
{
    ++Game_GetHandOff()->vblankCounter;
    if (++s_handOff.sinceSwitch > FRAME_LOCK) {
        if (const DisplayEnv* env = s_handOff.pending.exchange(nullptr)) {
            Gpu_PutDisplayEnv(env);
            s_handOff.sinceSwitch = 0;
            ++s_handOff.putsByVBlank;
        }
    }
}

double Now()
{
    return static_cast<double>(SDL_GetPerformanceCounter()) / static_cast<double>(SDL_GetPerformanceFrequency());
}

struct FrameTimes {
    double mean, deviation, shortest, longest; // seconds
};
FrameTimes Spread(const std::vector<double>& stamps)
{
    std::vector<double> gaps;
    for (size_t i = 1; i < stamps.size(); i++)
        gaps.push_back(stamps[i] - stamps[i - 1]);
    const double mean = std::accumulate(gaps.begin(), gaps.end(), 0.0) / static_cast<double>(gaps.size());
    double square = 0;
    for (double g : gaps)
        square += (g - mean) * (g - mean);
    const auto [low, high] = std::minmax_element(gaps.begin(), gaps.end());
    return {mean, std::sqrt(square / static_cast<double>(gaps.size())), *low, *high};
}

struct FrameLoopTest : LayerTest {
    void SetUp() override
    {
        Test_MapConsoleMemory();
        g_PortSettings.displayMode = DISPLAY_WINDOWED;
        g_PortSettings.pillarboxing = 1;
        Open(640, 480);
        EngineHooks_Fill();
        Pace_StartVBlank();
        engine = std::make_unique<FakeEngine>();
        s_engine = engine.get();
        s_handlerSawPresenting = false;
        Display_SetDrawDoneHandler(EngineDrawDone);
        Display_SetVBlankHandler(EngineVBlank);
    }
    void TearDown() override
    {
        Display_ResetHooks();
        // The vertical-blank thread reads the handlers under the display mutex: once it has been
        // held here, no handler of this test runs any more.
        Display_LockMutex();
        Display_UnlockMutex();
        g_PortSettings.fpsLimit = 30;
        g_PortSettings.vsync = 0;
        Cradle_SetVSync(0);
        Pace_ChooseVSync(0);
        g_EngineHooks = {};
        LayerTest::TearDown();
    }
    void SetPacing(int32_t limit, int vsync)
    {
        g_PortSettings.fpsLimit = limit;
        g_PortSettings.vsync = vsync;
        Cradle_SetVSync(vsync);
        Pace_ChooseVSync(vsync);
    }
    std::unique_ptr<FakeEngine> engine;
};

TEST_F(FrameLoopTest, PlayFramesArePacedAtTheLimitWithAndWithoutVSync)
{
    const struct {
        int32_t limit;
        int vsync;
        int frames;
        bool waitsForTheVBlankThread;
    } cases[] = {{60, 0, 60, false}, {60, 1, 60, false}, {30, 0, 40, true}, {30, 1, 40, false}};
    for (const auto& c : cases) {
        SetPacing(c.limit, c.vsync);
        engine->handOffWaits = 0;
        for (int i = 0; i < 3; i++) // settle the deadlines and the hand-off
            engine->PlayFrame();
        const uint32_t presented = GR_GetFrameCounter();
        const uint32_t putsByVBlank = s_handOff.putsByVBlank;
        const uint32_t puts = putsByVBlank + s_handOff.putsByFrame;
        std::vector<double> stamps;
        for (int i = 0; i < c.frames; i++) {
            engine->PlayFrame();
            stamps.push_back(Now());
        }
        const FrameTimes t = Spread(stamps);
        std::printf("[pacing] limit %d vsync %d: mean %.2f ms, deviation %.2f ms, %.2f-%.2f ms\n", c.limit, c.vsync,
                    t.mean * 1000, t.deviation * 1000, t.shortest * 1000, t.longest * 1000);
        const double period = c.limit == 30 && !c.vsync ? 2 / PACE_VBLANK_RATE : 1.0 / c.limit;
        SCOPED_TRACE(testing::Message() << "limit " << c.limit << " vsync " << c.vsync);
        EXPECT_EQ(GR_GetFrameCounter() - presented, static_cast<uint32_t>(c.frames));
        // Never faster than the limit: a late frame lets at most the next four catch up.
        EXPECT_GE(t.mean * (c.frames - 1), period * (c.frames - 6));
        // Every frame's display environment is put once, by one side or the other.
        EXPECT_NEAR(s_handOff.putsByVBlank + s_handOff.putsByFrame - puts, c.frames, 2);
        // At 30 without VSync the frames on time wait for the vertical-blank thread's put.
        if (c.waitsForTheVBlankThread) {
            EXPECT_GT(engine->handOffWaits, 0u);
            EXPECT_GT(s_handOff.putsByVBlank - putsByVBlank, 0u);
        } else {
            EXPECT_EQ(engine->handOffWaits, 0u);
        }
    }
    EXPECT_FALSE(s_handlerSawPresenting);
}

TEST_F(FrameLoopTest, MenusShowOnePicturePerTwoVerticalBlanks)
{
    SetPacing(30, 0);
    engine->MenuFrame();
    engine->MenuFrame();
    const uint32_t vblanks = Game_GetHandOff()->vblankCounter;
    const uint32_t puts = s_handOff.putsByVBlank;
    constexpr int FRAMES = 30;
    for (int i = 0; i < FRAMES; i++)
        engine->MenuFrame();
    const double perPicture = static_cast<double>(Game_GetHandOff()->vblankCounter - vblanks) / FRAMES;
    // The vertical-blank thread puts every picture; on a loaded machine (ThreadSanitizer) a few
    // puts can fall outside the counted frames.
    EXPECT_GE(s_handOff.putsByVBlank - puts, static_cast<uint32_t>(FRAMES - 3));
    EXPECT_LE(s_handOff.putsByVBlank - puts, static_cast<uint32_t>(FRAMES + 1));
    EXPECT_GE(perPicture, 1.9); // slow frames on a loaded machine take more
}

} // namespace
