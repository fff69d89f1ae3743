#include "platform/cradle/gte_commands.h"

#include "common/byte_order.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gte.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>
#include <utility>

namespace {

enum GteCommand : uint32_t {
    GTE_CMD_RTPS_ALT = 0x00,
    GTE_CMD_RTPS = 0x01,
    GTE_CMD_NCLIP = 0x06,
    GTE_CMD_OP = 0x0C,
    GTE_CMD_DPCS = 0x10,
    GTE_CMD_INTPL = 0x11,
    GTE_CMD_MVMVA = 0x12,
    GTE_CMD_NCDS = 0x13,
    GTE_CMD_CDP = 0x14,
    GTE_CMD_NCDT = 0x16,
    GTE_CMD_NCCS = 0x1B,
    GTE_CMD_CC = 0x1C,
    GTE_CMD_NCS = 0x1E,
    GTE_CMD_NCT = 0x20,
    GTE_CMD_SQR = 0x28,
    GTE_CMD_DCPL = 0x29,
    GTE_CMD_DPCT = 0x2A,
    GTE_CMD_AVSZ3 = 0x2D,
    GTE_CMD_AVSZ4 = 0x2E,
    GTE_CMD_RTPT = 0x30,
    GTE_CMD_GPF = 0x3D,
    GTE_CMD_GPL = 0x3E,
    GTE_CMD_NCCT = 0x3F,
};

// MVMVA's selectors: matrices and translations lie 8 control registers apart from RT and TR.
constexpr int MVMVA_MATRIX_GARBAGE = 3;
constexpr int MVMVA_VECTOR_IR = 3;
constexpr int MVMVA_TRANSLATION_FAR_COLOUR = 2;
constexpr int MVMVA_TRANSLATION_NONE = 3;

// What the colour commands do after the light has been added to the back colour.
enum LightTail { LIGHT_PLAIN, LIGHT_TIMES_COLOUR, LIGHT_DEPTH_CUED };

constexpr int64_t MAC_LIMIT = int64_t{1} << 43; // MAC1-3 hold 44 signed bits
constexpr uint32_t QUOTIENT_MAX = 0x1FFFF;

// Seeds of the console's reciprocal (unsigned Newton-Raphson): entry i serves the normalised
// divisors 0x7FC0 + 0x80 i onwards.
constexpr std::array<uint8_t, 257> MakeUnrTable()
{
    std::array<uint8_t, 257> table{};
    for (int i = 0; i < 257; i++)
        table[i] = static_cast<uint8_t>(std::max(0, (0x40000 / (i + 0x100) + 1) / 2 - 0x101));
    return table;
}
constexpr std::array<uint8_t, 257> UNR_TABLE = MakeUnrTable();

using Vector3 = std::array<int32_t, 3>;
using Sums3 = std::array<int64_t, 3>;
using Matrix3 = std::array<Vector3, 3>;

// f(1), f(2), f(3) with the axis as a constant, so that its FLAG bits and registers fold. The
// lambdas given are marked always_inline: flattening alone leaves them as calls in the direct forms.
template <typename F> [[gnu::always_inline]] inline void ForEachAxis(F&& f)
{
    f(std::integral_constant<int, 1>{});
    f(std::integral_constant<int, 2>{});
    f(std::integral_constant<int, 3>{});
}

// The halves of a register word as the GTE reads them: signed.
int32_t Low16(uint32_t word)
{
    return static_cast<int16_t>(ByteOrder_Low16(word));
}
int32_t High16(uint32_t word)
{
    return static_cast<int16_t>(ByteOrder_High16(word));
}

// One command in hand: the registers, the FLAG bits gathered so far and the command's switches,
// which are constants so that every shift and saturation bound folds. Without FLAGS no FLAG bit
// is gathered, for the direct forms whose FLAG nothing reads.
template <int SHIFT, bool LM, bool FLAGS = true> struct Work {
    static constexpr std::array<uint32_t, 32>& d = g_GteRegisters.data;
    static constexpr std::array<uint32_t, 32>& c = g_GteRegisters.control;
    static constexpr int shift = SHIFT; // 12 with sf, else 0
    static constexpr bool lm = LM;      // IR1-3 saturate at 0 instead of -0x8000
    uint32_t flag = 0;

    void Raise(uint32_t bits)
    {
        if constexpr (FLAGS)
            flag |= bits;
    }

    // FLAG as the command leaves it: bit 31 over the error bits.
    uint32_t FlagWord() const { return (flag & GTE_FLAG_ERROR_BITS) ? flag | GTE_FLAG_ERROR : flag; }

    // Accumulator n (1-3): the overflow bits of its 44-bit range; gives the sum back.
    int64_t CheckMac(int n, int64_t sum)
    {
        if (sum >= MAC_LIMIT)
            Raise(GTE_FLAG_MAC1_POSITIVE >> (n - 1));
        else if (sum < -MAC_LIMIT)
            Raise(GTE_FLAG_MAC1_NEGATIVE >> (n - 1));
        return sum;
    }
    int32_t SetMac(int n, int64_t sum)
    {
        const auto value = static_cast<int32_t>(CheckMac(n, sum) >> shift);
        d[GTE_MAC0 + n] = static_cast<uint32_t>(value);
        if (n == 3)
            g_GteRegisters.mac3Wide = sum;
        return value;
    }
    int32_t SaturateIr(int n, int64_t value, bool positiveOnly)
    {
        const int64_t low = positiveOnly ? 0 : -0x8000;
        if (value < low || value > 0x7FFF) {
            Raise(GTE_FLAG_IR1 >> (n - 1));
            return static_cast<int32_t>(std::clamp<int64_t>(value, low, 0x7FFF));
        }
        return static_cast<int32_t>(value);
    }
    void SetIr(int n, int32_t value) { d[GTE_IR0 + n] = static_cast<uint32_t>(SaturateIr(n, value, lm)); }
    void SetMacIr(int n, int64_t sum) { SetIr(n, SetMac(n, sum)); }
    // A MAC0 step: the overflow bits of the 32-bit range; gives the sum back.
    int64_t CheckMac0(int64_t sum)
    {
        if (sum > INT32_MAX)
            Raise(GTE_FLAG_MAC0_POSITIVE);
        else if (sum < INT32_MIN)
            Raise(GTE_FLAG_MAC0_NEGATIVE);
        return sum;
    }
    void SetMac0(int64_t sum)
    {
        d[GTE_MAC0] = static_cast<uint32_t>(CheckMac0(sum));
        g_GteRegisters.mac0Wide = sum;
    }
    uint32_t SaturateZ(int64_t value)
    {
        if (value < 0 || value > 0xFFFF) {
            Raise(GTE_FLAG_SZ);
            return value < 0 ? 0 : 0xFFFF;
        }
        return static_cast<uint32_t>(value);
    }
    int32_t SaturateScreen(int64_t value, uint32_t bit)
    {
        if (value < -0x400 || value > 0x3FF) {
            Raise(bit);
            return value < 0 ? -0x400 : 0x3FF;
        }
        return static_cast<int32_t>(value);
    }

    Vector3 Vertex(int n) const
    {
        return {Low16(d[GTE_VXY0 + 2 * n]), High16(d[GTE_VXY0 + 2 * n]), Low16(d[GTE_VZ0 + 2 * n])};
    }
    Vector3 Ir() const { return {Low16(d[GTE_IR1]), Low16(d[GTE_IR2]), Low16(d[GTE_IR3])}; }
    int32_t Ir0() const { return Low16(d[GTE_IR0]); }
    // Five words of s16 pairs from control register base: rotation, light or colour matrix.
    Matrix3 LoadMatrix(int base) const
    {
        const uint32_t* w = &c[base];
        return {{{Low16(w[0]), High16(w[0]), Low16(w[1])},
                 {High16(w[1]), Low16(w[2]), High16(w[2])},
                 {Low16(w[3]), High16(w[3]), Low16(w[4])}}};
    }
    // Three words from control register base (TR, BK or FC), scaled to the products' 12-bit fraction.
    Sums3 LoadTranslation(int base) const
    {
        return {int64_t{static_cast<int32_t>(c[base])} << 12, int64_t{static_cast<int32_t>(c[base + 1])} << 12,
                int64_t{static_cast<int32_t>(c[base + 2])} << 12};
    }
    static Vector3 ColourBytes(uint32_t word)
    {
        return {static_cast<int32_t>(word & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
                static_cast<int32_t>((word >> 16) & 0xFF)};
    }

    static int64_t Row(const Matrix3& m, int row, const Vector3& v)
    {
        return int64_t{m[row][0]} * v[0] + int64_t{m[row][1]} * v[1] + int64_t{m[row][2]} * v[2];
    }

    // A step of MAC1-3 and IR1-3 worked out of the registers: a command of several steps or
    // vertices stores only its last one (Store), as only that one stays behind on the console.
    struct Step {
        Vector3 mac;
        Vector3 ir;
        int64_t mac3Wide;
    };
    // IN_RANGE: the caller knows the sums lie within 44 bits, so no overflow flag can rise.
    template <bool IN_RANGE = false> [[gnu::always_inline]] Step MacIr(const Sums3& sums)
    {
        Step step;
        ForEachAxis([&](auto n) __attribute__((always_inline)) {
            step.mac[n - 1] = static_cast<int32_t>((IN_RANGE ? sums[n - 1] : CheckMac(n, sums[n - 1])) >> shift);
            step.ir[n - 1] = SaturateIr(n, step.mac[n - 1], lm);
        });
        step.mac3Wide = sums[2];
        return step;
    }
    void Store(const Step& step)
    {
        ForEachAxis([&](auto n) __attribute__((always_inline)) {
            d[GTE_MAC0 + n] = static_cast<uint32_t>(step.mac[n - 1]);
            d[GTE_IR0 + n] = static_cast<uint32_t>(step.ir[n - 1]);
        });
        g_GteRegisters.mac3Wide = step.mac3Wide;
    }
    // MAC = translation + matrix x vector, IR saturated from MAC.
    [[gnu::always_inline]] Step Multiply(const Matrix3& m, const Vector3& v, const Sums3& t)
    {
        return MacIr({t[0] + Row(m, 0, v), t[1] + Row(m, 1, v), t[2] + Row(m, 2, v)});
    }
    // Matrix x vector alone: three s16 x s16 products stay far inside 44 bits.
    [[gnu::always_inline]] Step Multiply(const Matrix3& m, const Vector3& v)
    {
        return MacIr<true>({Row(m, 0, v), Row(m, 1, v), Row(m, 2, v)});
    }

    // A colour FIFO entry from MAC1-3 / 16, each saturated to a byte, with RGBC's code byte.
    [[gnu::always_inline]] uint32_t Colour(const Step& step, uint32_t code)
    {
        uint32_t colour = code;
        ForEachAxis([&](auto n) __attribute__((always_inline)) {
            const int32_t value = step.mac[n - 1] >> 4;
            uint32_t byte = static_cast<uint32_t>(value);
            if (value < 0 || value > 0xFF) {
                Raise(GTE_FLAG_COLOUR_R >> (n - 1));
                byte = value < 0 ? 0u : 0xFFu;
            }
            colour |= byte << (8 * (n - 1));
        });
        return colour;
    }
    // The FIFO after count pushes (1 or 3) of these colours.
    void PushColours(const uint32_t* colours, int count)
    {
        if (count == 3) {
            d[GTE_RGB0] = colours[0];
            d[GTE_RGB1] = colours[1];
        } else {
            d[GTE_RGB0] = d[GTE_RGB1];
            d[GTE_RGB1] = d[GTE_RGB2];
        }
        d[GTE_RGB2] = colours[count - 1];
    }
    void StorePush(const Step& step)
    {
        const uint32_t colour = Colour(step, d[GTE_RGBC] & 0xFF000000);
        Store(step);
        PushColours(&colour, 1);
    }

    // MAC = raw + IR0 x (FC - raw), the difference saturated as if lm were clear.
    [[gnu::always_inline]] Step DepthCue(const Sums3& raw, const Sums3& far, int32_t ir0)
    {
        Sums3 sums;
        ForEachAxis([&](auto n) __attribute__((always_inline)) {
            const int64_t difference = CheckMac(n, far[n - 1] - raw[n - 1]);
            const int32_t step = SaturateIr(n, difference >> shift, false);
            sums[n - 1] = int64_t{step} * ir0 + raw[n - 1];
        });
        // s16 x s16 plus a raw colour below 2^28: within 44 bits.
        return MacIr<true>(sums);
    }
    // (colour x IR) << 4, not yet shifted: a byte times an s16, below 2^28, so never flagged.
    static Sums3 ColourTimesIr(const Vector3& colour, const Vector3& ir)
    {
        return {(int64_t{colour[0]} * ir[0]) << 4, (int64_t{colour[1]} * ir[1]) << 4,
                (int64_t{colour[2]} * ir[2]) << 4};
    }

    // The registers the colour commands read besides their vectors, read once for all the vertices.
    struct Lights {
        Matrix3 light, colourMatrix;
        Sums3 back, far;
    };
    Lights LoadLights() const
    {
        return {LoadMatrix(GTE_L11L12), LoadMatrix(GTE_LR1LR2), LoadTranslation(GTE_RBK), LoadTranslation(GTE_RFC)};
    }

    // The normal-colour commands (from each vector lit by the light matrix) and CC and CDP (from
    // IR): IR lit by the colour matrix over the back colour, then as the tail says. The vectors,
    // the colour and IR0 come as values, so that the same steps serve the register file and the
    // direct path; gives the last step, the colours in FIFO order.
    // Flattened: the compiler would otherwise leave the small steps above as calls here.
    template <LightTail TAIL, bool FROM_NORMAL, int VERTICES>
    [[gnu::always_inline]] Step LightColours(const Lights& lights, const Vector3* vectors, const Vector3& irIn,
                                             uint32_t rgbc, int32_t ir0, uint32_t* colours)
    {
        const Vector3 colour = ColourBytes(rgbc);
        const uint32_t code = rgbc & 0xFF000000;
        Step step{{}, irIn, 0};
        for (int vertex = 0; vertex < VERTICES; vertex++) {
            if (FROM_NORMAL)
                step = Multiply(lights.light, vectors[vertex]);
            step = Multiply(lights.colourMatrix, step.ir, lights.back);
            if (TAIL == LIGHT_TIMES_COLOUR)
                step = MacIr<true>(ColourTimesIr(colour, step.ir));
            else if (TAIL == LIGHT_DEPTH_CUED)
                step = DepthCue(ColourTimesIr(colour, step.ir), lights.far, ir0);
            colours[vertex] = Colour(step, code);
        }
        return step;
    }
    template <LightTail TAIL, bool FROM_NORMAL, int VERTICES> [[gnu::flatten]] void LightColour()
    {
        const Vector3 vectors[3] = {Vertex(0), Vertex(1), Vertex(2)};
        std::array<uint32_t, 3> colours;
        Store(
            LightColours<TAIL, FROM_NORMAL, VERTICES>(LoadLights(), vectors, Ir(), d[GTE_RGBC], Ir0(), colours.data()));
        PushColours(colours.data(), VERTICES);
    }

    // The console's division H / SZ3 as a 16.16 quotient, from a seed table and two
    // Newton-Raphson steps; near or behind the eye (H >= 2 SZ3) it overflows to QUOTIENT_MAX.
    uint32_t Divide(uint32_t h, uint32_t sz3)
    {
        if (h >= sz3 * 2) {
            Raise(GTE_FLAG_DIVIDE);
            return QUOTIENT_MAX;
        }
        const int z = std::countl_zero(static_cast<uint16_t>(sz3));
        const uint64_t n = uint64_t{h} << z;
        uint32_t divisor = sz3 << z; // 0x8000..0xFFFF
        const uint32_t u = UNR_TABLE[(divisor - 0x7FC0) >> 7] + 0x101;
        divisor = (0x2000080 - divisor * u) >> 8;
        divisor = (0x80 + divisor * u) >> 8;
        // Some quotients reach 0x20000 here; they are cut without a flag.
        return static_cast<uint32_t>(std::min<uint64_t>(QUOTIENT_MAX, (n * divisor + 0x8000) >> 16));
    }

    // The registers a perspective transform reads besides its vectors.
    struct Camera {
        Matrix3 rt;
        Sums3 tr;
        uint32_t h;
        int32_t ofx, ofy;
        bool subpixel;
    };
    Camera LoadCamera() const
    {
        return {LoadMatrix(GTE_RT11RT12),         LoadTranslation(GTE_TRX),         c[GTE_H] & 0xFFFF,
                static_cast<int32_t>(c[GTE_OFX]), static_cast<int32_t>(c[GTE_OFY]), GR_IsSubpixelEnabled() != 0};
    }
    struct Projected {
        Step step;
        uint32_t sz3;
        uint32_t sxy;
        uint32_t q;
    };
    // Perspective transform of one vector, out of the registers. Inlined into the vertex loop so
    // that the three divisions of RTPT overlap.
    [[gnu::always_inline]] Projected Project(const Camera& camera, const Vector3& v)
    {
        const int64_t sumX = camera.tr[0] + Row(camera.rt, 0, v);
        const int64_t sumY = camera.tr[1] + Row(camera.rt, 1, v);
        const int64_t sumZ = camera.tr[2] + Row(camera.rt, 2, v);
        Projected p;
        p.step.mac[0] = static_cast<int32_t>(CheckMac(1, sumX) >> shift);
        p.step.mac[1] = static_cast<int32_t>(CheckMac(2, sumY) >> shift);
        p.step.mac[2] = static_cast<int32_t>(CheckMac(3, sumZ) >> shift);
        p.step.ir[0] = SaturateIr(1, p.step.mac[0], lm);
        p.step.ir[1] = SaturateIr(2, p.step.mac[1], lm);
        p.step.mac3Wide = sumZ;
        // IR3 keeps lm, but its flag looks at MAC3 >> 12 in the signed range whatever sf and lm.
        const int64_t depth = sumZ >> 12;
        if (depth < -0x8000 || depth > 0x7FFF)
            Raise(GTE_FLAG_IR3);
        p.step.ir[2] = std::clamp(p.step.mac[2], lm ? 0 : -0x8000, 0x7FFF);

        p.sz3 = SaturateZ(depth);
        p.q = Divide(camera.h, p.sz3);
        const int32_t sx = SaturateScreen(CheckMac0(int64_t{p.step.ir[0]} * p.q + camera.ofx) >> 16, GTE_FLAG_SX2);
        const int32_t sy = SaturateScreen(CheckMac0(int64_t{p.step.ir[1]} * p.q + camera.ofy) >> 16, GTE_FLAG_SY2);
        p.sxy = ByteOrder_Join16(static_cast<uint16_t>(sx), static_cast<uint16_t>(sy));
        if (camera.subpixel) {
            const GteScreenPoint point = Gte_PreciseScreenPoint(sumX, sumY, p.q, shift ? 1 : 0, camera.ofx, camera.ofy);
            GR_StoreSubpixel(p.sxy, static_cast<float>(point.x), static_cast<float>(point.y));
        }
        return p;
    }
    // The depth-cue factor after the last vector: MAC0 (and its wide sum) and IR0.
    struct Cue {
        int64_t mac0;
        int32_t ir0;
    };
    Cue DepthCueFactor(uint32_t q)
    {
        const int64_t cue = int64_t{Low16(c[GTE_DQA])} * q + static_cast<int32_t>(c[GTE_DQB]);
        CheckMac0(cue);
        const int64_t ir0 = cue >> 12;
        if (ir0 < 0 || ir0 > 0x1000)
            Raise(GTE_FLAG_IR0);
        return {cue, static_cast<int32_t>(std::clamp<int64_t>(ir0, 0, 0x1000))};
    }
    // RTPS and RTPT: the vertices, then the depth-cue factor of the last one.
    template <int VERTICES> void PerspectiveTransform()
    {
        const Camera camera = LoadCamera();
        uint32_t q = 0;
        for (int vertex = 0; vertex < VERTICES; vertex++) {
            const Projected p = Project(camera, Vertex(vertex));
            Store(p.step);
            d[GTE_SZ0] = d[GTE_SZ1];
            d[GTE_SZ1] = d[GTE_SZ2];
            d[GTE_SZ2] = d[GTE_SZ3];
            d[GTE_SZ3] = p.sz3;
            d[GTE_SXY0] = d[GTE_SXY1];
            d[GTE_SXY1] = d[GTE_SXY2];
            d[GTE_SXY2] = p.sxy;
            q = p.q;
        }
        const Cue cue = DepthCueFactor(q);
        SetMac0(cue.mac0);
        d[GTE_IR0] = static_cast<uint32_t>(cue.ir0);
    }

    void NormalClip()
    {
        const int64_t x0 = Low16(d[GTE_SXY0]), y0 = High16(d[GTE_SXY0]);
        const int64_t x1 = Low16(d[GTE_SXY1]), y1 = High16(d[GTE_SXY1]);
        const int64_t x2 = Low16(d[GTE_SXY2]), y2 = High16(d[GTE_SXY2]);
        SetMac0(x0 * y1 + x1 * y2 + x2 * y0 - x0 * y2 - x1 * y0 - x2 * y1);
        flag = 0; // NCLIP leaves FLAG clear
    }
    void AverageZ(int first, int zsf)
    {
        int64_t sum = 0;
        for (int reg = first; reg <= GTE_SZ3; reg++)
            sum += d[reg] & 0xFFFF;
        const int64_t scaled = int64_t{Low16(c[zsf])} * sum;
        SetMac0(scaled);
        d[GTE_OTZ] = SaturateZ(scaled >> 12);
    }
    void OuterProduct()
    {
        const int64_t d1 = Low16(c[GTE_RT11RT12]), d2 = Low16(c[GTE_RT22RT23]), d3 = Low16(c[GTE_RT33]);
        const Vector3 ir = Ir();
        Store(MacIr({ir[2] * d2 - ir[1] * d3, ir[0] * d3 - ir[2] * d1, ir[1] * d1 - ir[0] * d2}));
    }
    void Square()
    {
        const Vector3 ir = Ir();
        Store(MacIr({int64_t{ir[0]} * ir[0], int64_t{ir[1]} * ir[1], int64_t{ir[2]} * ir[2]}));
    }

    void MultiplyVectorMatrixVectorAdd(uint32_t command)
    {
        const int matrixSelect = (command >> 17) & 3;
        const int vectorSelect = (command >> 15) & 3;
        const int translationSelect = (command >> 13) & 3;
        Matrix3 m;
        if (matrixSelect == MVMVA_MATRIX_GARBAGE) {
            const int32_t red = static_cast<int32_t>(d[GTE_RGBC] & 0xFF) << 4;
            const int32_t rt13 = Low16(c[GTE_RT13RT21]);
            const int32_t rt22 = Low16(c[GTE_RT22RT23]);
            m = {{{-red, red, Ir0()}, {rt13, rt13, rt13}, {rt22, rt22, rt22}}};
        } else {
            m = LoadMatrix(GTE_RT11RT12 + 8 * matrixSelect);
        }
        const Vector3 v = vectorSelect == MVMVA_VECTOR_IR ? Ir() : Vertex(vectorSelect);
        const Sums3 t =
            translationSelect == MVMVA_TRANSLATION_NONE ? Sums3{} : LoadTranslation(GTE_TRX + 8 * translationSelect);
        if (translationSelect != MVMVA_TRANSLATION_FAR_COLOUR) {
            Store(Multiply(m, v, t));
            return;
        }
        // The far colour is not added: the results keep only the last two columns' products,
        // while the flags are raised as if the whole sum had been formed.
        Sums3 kept;
        ForEachAxis([&](auto n) __attribute__((always_inline)) {
            const int64_t whole = CheckMac(n, t[n - 1] + Row(m, n - 1, v));
            SaturateIr(n, static_cast<int32_t>(whole >> shift), lm);
            kept[n - 1] = int64_t{m[n - 1][1]} * v[1] + int64_t{m[n - 1][2]} * v[2];
        });
        Store(MacIr(kept));
    }

    // DPCS, DPCT, INTPL and DCPL: a colour towards the far colour by IR0.
    Step DepthCueTowardsFar(const Sums3& raw, int32_t ir0) { return DepthCue(raw, LoadTranslation(GTE_RFC), ir0); }
    Step DepthCueTowardsFar(const Sums3& raw) { return DepthCueTowardsFar(raw, Ir0()); }
    static Sums3 Widened(const Vector3& v, int bits)
    {
        return {int64_t{v[0]} << bits, int64_t{v[1]} << bits, int64_t{v[2]} << bits};
    }
    // DPCT: each pass reads the oldest FIFO entry, so the three entries are replaced in order.
    void DepthCueFifo()
    {
        const uint32_t code = d[GTE_RGBC] & 0xFF000000;
        std::array<uint32_t, 3> colours;
        Step step{};
        for (int pass = 0; pass < 3; pass++) {
            step = DepthCueTowardsFar(Widened(ColourBytes(d[GTE_RGB0 + pass]), 16));
            colours[pass] = Colour(step, code);
        }
        Store(step);
        PushColours(colours.data(), 3);
    }
    // GPF (from zero) and GPL (from MAC, re-widened by sf).
    void GeneralInterpolate(bool withBase)
    {
        const Vector3 ir = Ir();
        const int32_t ir0 = Ir0();
        Sums3 sums;
        ForEachAxis([&](auto n) __attribute__((always_inline)) {
            const int64_t base = withBase ? int64_t{static_cast<int32_t>(d[GTE_MAC0 + n])} << shift : 0;
            sums[n - 1] = base + int64_t{ir[n - 1]} * ir0;
        });
        StorePush(MacIr(sums));
    }
};

} // namespace

GteScreenPoint Gte_PreciseScreenPoint(int64_t rowX, int64_t rowY, uint32_t q, int sf, int32_t ofx, int32_t ofy)
{
    const double scale = sf ? 1.0 / 4096.0 : 1.0;
    return {(static_cast<double>(rowX) * scale * q + ofx) / 65536.0,
            (static_cast<double>(rowY) * scale * q + ofy) / 65536.0};
}

namespace {

// One command number with its sf and lm as constants, so that each command is a small function
// of its own rather than a case of one that keeps the registers and stack of the largest.
template <int SHIFT, bool LM, uint32_t NUMBER> [[gnu::flatten]] int Run(uint32_t command)
{
    using W = Work<SHIFT, LM>;
    W w;
    int handled = 1;
    switch (NUMBER) {
    case GTE_CMD_RTPS_ALT:
    case GTE_CMD_RTPS:
        w.template PerspectiveTransform<1>();
        break;
    case GTE_CMD_RTPT:
        w.template PerspectiveTransform<3>();
        break;
    case GTE_CMD_NCLIP:
        w.NormalClip();
        break;
    case GTE_CMD_OP:
        w.OuterProduct();
        break;
    case GTE_CMD_DPCS:
        w.StorePush(w.DepthCueTowardsFar(W::Widened(W::ColourBytes(w.d[GTE_RGBC]), 16)));
        break;
    case GTE_CMD_DPCT:
        w.DepthCueFifo();
        break;
    case GTE_CMD_INTPL:
        w.StorePush(w.DepthCueTowardsFar(W::Widened(w.Ir(), 12)));
        break;
    case GTE_CMD_MVMVA:
        w.MultiplyVectorMatrixVectorAdd(command);
        break;
    case GTE_CMD_NCS:
        w.template LightColour<LIGHT_PLAIN, true, 1>();
        break;
    case GTE_CMD_NCT:
        w.template LightColour<LIGHT_PLAIN, true, 3>();
        break;
    case GTE_CMD_NCCS:
        w.template LightColour<LIGHT_TIMES_COLOUR, true, 1>();
        break;
    case GTE_CMD_NCCT:
        w.template LightColour<LIGHT_TIMES_COLOUR, true, 3>();
        break;
    case GTE_CMD_NCDS:
        w.template LightColour<LIGHT_DEPTH_CUED, true, 1>();
        break;
    case GTE_CMD_NCDT:
        w.template LightColour<LIGHT_DEPTH_CUED, true, 3>();
        break;
    case GTE_CMD_CC:
        w.template LightColour<LIGHT_TIMES_COLOUR, false, 1>();
        break;
    case GTE_CMD_CDP:
        w.template LightColour<LIGHT_DEPTH_CUED, false, 1>();
        break;
    case GTE_CMD_SQR:
        w.Square();
        break;
    case GTE_CMD_DCPL:
        w.StorePush(w.DepthCueTowardsFar(w.ColourTimesIr(W::ColourBytes(w.d[GTE_RGBC]), w.Ir())));
        break;
    case GTE_CMD_AVSZ3:
        w.AverageZ(GTE_SZ1, GTE_ZSF3);
        break;
    case GTE_CMD_AVSZ4:
        w.AverageZ(GTE_SZ0, GTE_ZSF4);
        break;
    case GTE_CMD_GPF:
        w.GeneralInterpolate(false);
        break;
    case GTE_CMD_GPL:
        w.GeneralInterpolate(true);
        break;
    default:
        handled = 0;
        break;
    }
    w.c[GTE_FLAG] = w.FlagWord();
    return handled;
}

// The direct forms: the same steps on values in hand, the data registers neither read nor written.
template <int SHIFT, bool LM, uint32_t NUMBER>
[[gnu::flatten]] uint32_t ProjectDirect(const GteVector* vectors, GteScreenWord* out, int32_t* ir0)
{
    constexpr int vertices = NUMBER == GTE_CMD_RTPT ? 3 : 1;
    Work<SHIFT, LM> w;
    const auto camera = w.LoadCamera();
    uint32_t q = 0;
    for (int k = 0; k < vertices; k++) {
        const auto p = w.Project(camera, {vectors[k].x, vectors[k].y, vectors[k].z});
        out[k] = {p.sxy, p.sz3};
        q = p.q;
    }
    *ir0 = w.DepthCueFactor(q).ir0;
    return w.FlagWord();
}

template <int SHIFT, bool LM, uint32_t NUMBER>
[[gnu::flatten]] void LightDirect(const GteVector* vectors, uint32_t rgbc, int32_t ir0, uint32_t* colours)
{
    using W = Work<SHIFT, LM, false>;
    W w;
    constexpr bool single = NUMBER == GTE_CMD_NCS || NUMBER == GTE_CMD_NCCS || NUMBER == GTE_CMD_NCDS;
    constexpr LightTail tail = NUMBER == GTE_CMD_NCS || NUMBER == GTE_CMD_NCT     ? LIGHT_PLAIN
                               : NUMBER == GTE_CMD_NCCS || NUMBER == GTE_CMD_NCCT ? LIGHT_TIMES_COLOUR
                                                                                  : LIGHT_DEPTH_CUED;
    if constexpr (NUMBER == GTE_CMD_DPCS) {
        colours[0] = w.Colour(w.DepthCueTowardsFar(W::Widened(W::ColourBytes(rgbc), 16), ir0), rgbc & 0xFF000000);
    } else {
        std::array<Vector3, 3> normals{};
        for (int k = 0; k < (single ? 1 : 3); k++)
            normals[k] = {vectors[k].x, vectors[k].y, vectors[k].z};
        w.template LightColours<tail, true, single ? 1 : 3>(w.LoadLights(), normals.data(), {}, rgbc, ir0, colours);
    }
}

template <int SHIFT, bool LM, uint32_t NUMBER> constexpr bool IsLightDirect()
{
    switch (NUMBER) {
    case GTE_CMD_NCS:
    case GTE_CMD_NCT:
    case GTE_CMD_NCCS:
    case GTE_CMD_NCCT:
    case GTE_CMD_NCDS:
    case GTE_CMD_NCDT:
    case GTE_CMD_DPCS:
        return true;
    default:
        return false;
    }
}

// Entry sf << 7 | lm << 6 | number: the command built for its switches, null for a number the
// table does not hold.
constexpr size_t COMMAND_TABLE_SIZE = 256;
constexpr size_t CommandIndex(uint32_t command)
{
    return ((command >> 19) & 1) << 7 | ((command >> 10) & 1) << 6 | (command & 0x3F);
}
template <typename Entry, template <int, bool, uint32_t> typename Make, size_t... I>
constexpr std::array<Entry, sizeof...(I)> MakeCommandTable(std::index_sequence<I...>)
{
    return {Make < (I >> 7) ? 12 : 0, ((I >> 6) & 1) != 0, static_cast<uint32_t>(I & 0x3F) > ::entry...};
}
template <typename Entry, template <int, bool, uint32_t> typename Make>
constexpr std::array<Entry, COMMAND_TABLE_SIZE> CommandTable()
{
    return MakeCommandTable<Entry, Make>(std::make_index_sequence<COMMAND_TABLE_SIZE>{});
}

using CommandRun = int (*)(uint32_t command);
template <int SHIFT, bool LM, uint32_t NUMBER> struct RunEntry {
    static constexpr CommandRun entry = &Run<SHIFT, LM, NUMBER>;
};
constexpr auto COMMAND_TABLE = CommandTable<CommandRun, RunEntry>();

using ProjectRun = uint32_t (*)(const GteVector*, GteScreenWord*, int32_t*);
template <int SHIFT, bool LM, uint32_t NUMBER> struct ProjectEntry {
    static constexpr bool projects = NUMBER == GTE_CMD_RTPS_ALT || NUMBER == GTE_CMD_RTPS || NUMBER == GTE_CMD_RTPT;
    static constexpr ProjectRun entry = projects ? &ProjectDirect<SHIFT, LM, NUMBER> : nullptr;
};
constexpr auto PROJECT_TABLE = CommandTable<ProjectRun, ProjectEntry>();

using LightRun = void (*)(const GteVector*, uint32_t, int32_t, uint32_t*);
template <int SHIFT, bool LM, uint32_t NUMBER> struct LightEntry {
    static constexpr LightRun entry = IsLightDirect<SHIFT, LM, NUMBER>() ? &LightDirect<SHIFT, LM, NUMBER> : nullptr;
};
constexpr auto LIGHT_TABLE = CommandTable<LightRun, LightEntry>();

} // namespace

int Gte_Interpret(uint32_t command)
{
    const uint32_t sf = (command >> 19) & 1;
    g_GteRegisters.sf = static_cast<int32_t>(sf);
    return COMMAND_TABLE[CommandIndex(command)](command);
}

uint32_t Gte_ProjectDirect(uint32_t command, const GteVector* vectors, GteScreenWord* out, int32_t* ir0)
{
    const ProjectRun run = PROJECT_TABLE[CommandIndex(command)];
    return run ? run(vectors, out, ir0) : 0;
}

void Gte_LightDirect(uint32_t command, const GteVector* vectors, uint32_t rgbc, int32_t ir0, uint32_t* colours)
{
    const LightRun run = LIGHT_TABLE[CommandIndex(command)];
    if (run)
        run(vectors, rgbc, ir0, colours);
}

int Gte_Execute(uint32_t command)
{
    return Gte_Interpret(command);
}
