// GTE commands a second on one core, on the register state of a typical frame: a camera-like
// rotation and translation, lit and coloured normals, vertices in front of the eye.
#include "platform/cradle/gte.h"

#include <benchmark/benchmark.h>

namespace {

uint32_t Pair(int32_t low, int32_t high)
{
    // The mask keeps a negative low half from spilling its sign bits into the high one: Pair(-300,
    // 250) is 0x00FAFED4, but would be 0xFFFFFED4 without it.
    return (static_cast<uint32_t>(low) & 0xFFFF) | static_cast<uint32_t>(high) << 16;
}

void SetUpFrame()
{
    Gte_InitGeometry();
    // About 20 degrees about y, and a little about x.
    Gte_WriteControl(Pair(3849, -120), GTE_RT11RT12);
    // Entries are packed row by row, so a pair can straddle two rows: 1400 ends the first and 40
    // starts the second. 4096 stands for 1.0, so 1400 is about 0.34, the sine of 20 degrees.
    Gte_WriteControl(Pair(1400, 40), GTE_RT13RT21);
    Gte_WriteControl(Pair(4090, -200), GTE_RT22RT23);
    Gte_WriteControl(Pair(-1400, 190), GTE_RT31RT32);
    Gte_WriteControl(3840, GTE_RT33);
    Gte_WriteControl(-120, GTE_TRX);
    Gte_WriteControl(80, GTE_TRY);
    // Keeps the vertices in front of the eye: the first, (-300, 250, 120), comes out at a depth of
    // about 4226.
    Gte_WriteControl(4000, GTE_TRZ);
    Gte_WriteControl(256 << 16, GTE_OFX);
    Gte_WriteControl(120 << 16, GTE_OFY);
    Gte_WriteControl(320, GTE_H);
    // The last argument repeats the 320 written to GTE_H, so the two should change together.
    Gte_SetFogNearFar(1000, 12000, 320);
    // Relies on the matrix registers being numbered consecutively.
    for (int reg = GTE_L11L12; reg <= GTE_L33; reg++)
        Gte_WriteControl(Pair(1800, -900), reg);
    for (int reg = GTE_LR1LR2; reg <= GTE_LB3; reg++)
        Gte_WriteControl(Pair(2400, 600), reg);
    Gte_WriteControl(400, GTE_RBK);
    Gte_WriteControl(380, GTE_GBK);
    Gte_WriteControl(420, GTE_BBK);
    Gte_WriteControl(1200, GTE_RFC);
    Gte_WriteControl(1100, GTE_GFC);
    Gte_WriteControl(1600, GTE_BFC);
    Gte_WriteData(Pair(-300, 250), GTE_VXY0);
    Gte_WriteData(120, GTE_VZ0);
    Gte_WriteData(Pair(280, -90), GTE_VXY1);
    Gte_WriteData(-340, GTE_VZ1);
    Gte_WriteData(Pair(10, 330), GTE_VXY2);
    Gte_WriteData(200, GTE_VZ2);
    Gte_WriteData(0x30808080, GTE_RGBC);
    // A blend factor of 1800 / 4096, about 0.44 of the way to the far colour in NCDS.
    Gte_WriteData(1800, GTE_IR0);
}

void RunCommand(benchmark::State& state, uint32_t command)
{
    // Once is enough: none of the four commands overwrites the inputs it reads, so each iteration
    // repeats the same work.
    SetUpFrame();
    for (auto _ : state) {
        benchmark::DoNotOptimize(Gte_Execute(command));
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations());
}

void BM_Rtps(benchmark::State& state)
{
    RunCommand(state, 0x180001);
}
void BM_Rtpt(benchmark::State& state)
{
    // RTPT projects all three vertices, so one item here covers three times the vertices of one in
    // BM_Rtps.
    RunCommand(state, 0x280030);
}
void BM_Ncds(benchmark::State& state)
{
    RunCommand(state, 0xE80413);
}
void BM_MvmvaRotateTranslate(benchmark::State& state)
{
    // The zero selector fields pick the rotation matrix, the first vertex and the translation; bit
    // 19 shifts the result right by 12.
    RunCommand(state, 0x480012);
}
BENCHMARK(BM_Rtps);
BENCHMARK(BM_Rtpt);
BENCHMARK(BM_Ncds);
BENCHMARK(BM_MvmvaRotateTranslate);

} // namespace
