#include "platform/cradle/gte_commands.h"

#include "common/byte_order.h"
#include "platform/cradle/draw_splits.h"
#include "platform/cradle/gte.h"

#include <algorithm>
#include <array>
#include <bit>
#include <type_traits>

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

// f(1), f(2), f(3) with the axis as a constant, so that its FLAG bits and registers fold.
template <typename F> inline void ForEachAxis(F&& f)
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

// One command in hand: the registers, the FLAG bits gathered so far and the command's switches.
struct Work {
    static constexpr std::array<uint32_t, 32>& d = g_GteRegisters.data;
    static constexpr std::array<uint32_t, 32>& c = g_GteRegisters.control;
    uint32_t flag = 0;
    int shift; // 12 with sf, else 0
    bool lm;   // IR1-3 saturate at 0 instead of -0x8000

    // Accumulator n (1-3): the overflow bits of its 44-bit range; gives the sum back.
    int64_t CheckMac(int n, int64_t sum)
    {
        if (sum >= MAC_LIMIT)
            flag |= GTE_FLAG_MAC1_POSITIVE >> (n - 1);
        else if (sum < -MAC_LIMIT)
            flag |= GTE_FLAG_MAC1_NEGATIVE >> (n - 1);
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
            flag |= GTE_FLAG_IR1 >> (n - 1);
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
            flag |= GTE_FLAG_MAC0_POSITIVE;
        else if (sum < INT32_MIN)
            flag |= GTE_FLAG_MAC0_NEGATIVE;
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
            flag |= GTE_FLAG_SZ;
            return value < 0 ? 0 : 0xFFFF;
        }
        return static_cast<uint32_t>(value);
    }
    int32_t SaturateScreen(int64_t value, uint32_t bit)
    {
        if (value < -0x400 || value > 0x3FF) {
            flag |= bit;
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
    Sums3 FarColour() const { return LoadTranslation(GTE_RFC); }
    Vector3 ColourBytes(uint32_t word) const
    {
        return {static_cast<int32_t>(word & 0xFF), static_cast<int32_t>((word >> 8) & 0xFF),
                static_cast<int32_t>((word >> 16) & 0xFF)};
    }

    static int64_t Row(const Matrix3& m, int row, const Vector3& v)
    {
        return int64_t{m[row][0]} * v[0] + int64_t{m[row][1]} * v[1] + int64_t{m[row][2]} * v[2];
    }
    // MAC = translation + matrix x vector, IR saturated from MAC.
    void MultiplyMatrix(const Matrix3& m, const Vector3& v, const Sums3& t)
    {
        ForEachAxis([&](auto n) { SetMacIr(n, t[n - 1] + Row(m, n - 1, v)); });
    }

    // Colour FIFO push from MAC1-3 / 16, each saturated to a byte, with RGBC's code byte.
    void PushColour()
    {
        const auto channel = [this](int n) {
            const int32_t value = static_cast<int32_t>(d[GTE_MAC0 + n]) >> 4;
            if (value < 0 || value > 0xFF) {
                flag |= GTE_FLAG_COLOUR_R >> (n - 1);
                return value < 0 ? 0u : 0xFFu;
            }
            return static_cast<uint32_t>(value);
        };
        d[GTE_RGB0] = d[GTE_RGB1];
        d[GTE_RGB1] = d[GTE_RGB2];
        d[GTE_RGB2] = channel(1) | channel(2) << 8 | channel(3) << 16 | (d[GTE_RGBC] & 0xFF000000);
    }

    // MAC = raw + IR0 x (FC - raw), the difference saturated as if lm were clear; then the push.
    void DepthCue(const Sums3& raw)
    {
        const Sums3 far = FarColour();
        const int32_t ir0 = Ir0();
        ForEachAxis([&](auto n) {
            const int64_t difference = CheckMac(n, far[n - 1] - raw[n - 1]);
            const int32_t step = SaturateIr(n, difference >> shift, false);
            SetMacIr(n, int64_t{step} * ir0 + raw[n - 1]);
        });
        PushColour();
    }
    // (RGBC colour x IR) << 4, flagged but not yet shifted.
    Sums3 ColourTimesIr()
    {
        const Vector3 colour = ColourBytes(d[GTE_RGBC]);
        const Vector3 ir = Ir();
        Sums3 raw;
        ForEachAxis([&](auto n) { raw[n - 1] = CheckMac(n, (int64_t{colour[n - 1]} * ir[n - 1]) << 4); });
        return raw;
    }

    // CC, CDP and the tail of the normal-colour commands: IR lit by the colour matrix over the
    // back colour, then as the tail says, then the colour push.
    void LightColour(LightTail tail)
    {
        MultiplyMatrix(LoadMatrix(GTE_LR1LR2), Ir(), LoadTranslation(GTE_RBK));
        if (tail == LIGHT_PLAIN) {
            PushColour();
        } else if (tail == LIGHT_TIMES_COLOUR) {
            const Sums3 raw = ColourTimesIr();
            ForEachAxis([&](auto n) { SetMacIr(n, raw[n - 1]); });
            PushColour();
        } else {
            DepthCue(ColourTimesIr());
        }
    }
    // NCS, NCCS, NCDS and their triples: IR = light matrix x normal, then LightColour.
    void NormalColour(int vertexCount, LightTail tail)
    {
        const Matrix3 light = LoadMatrix(GTE_L11L12);
        for (int vertex = 0; vertex < vertexCount; vertex++) {
            MultiplyMatrix(light, Vertex(vertex), Sums3{});
            LightColour(tail);
        }
    }

    // The console's division H / SZ3 as a 16.16 quotient, from a seed table and two
    // Newton-Raphson steps; near or behind the eye (H >= 2 SZ3) it overflows to QUOTIENT_MAX.
    uint32_t Divide(uint32_t h, uint32_t sz3)
    {
        if (h >= sz3 * 2) {
            flag |= GTE_FLAG_DIVIDE;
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

    // Perspective transform of one vertex; gives the quotient. Inlined into the vertex loop so
    // that the three divisions of RTPT overlap.
    [[gnu::always_inline]] uint32_t Project(const Matrix3& rt, const Sums3& tr, int vertex, bool subpixel)
    {
        const Vector3 v = Vertex(vertex);
        const int64_t sumX = tr[0] + Row(rt, 0, v);
        const int64_t sumY = tr[1] + Row(rt, 1, v);
        const int64_t sumZ = tr[2] + Row(rt, 2, v);
        SetMacIr(1, sumX);
        SetMacIr(2, sumY);
        const int32_t mac3 = SetMac(3, sumZ);
        // IR3 keeps lm, but its flag looks at MAC3 >> 12 in the signed range whatever sf and lm.
        const int64_t depth = sumZ >> 12;
        if (depth < -0x8000 || depth > 0x7FFF)
            flag |= GTE_FLAG_IR3;
        d[GTE_IR3] = static_cast<uint32_t>(std::clamp(mac3, lm ? 0 : -0x8000, 0x7FFF));

        d[GTE_SZ0] = d[GTE_SZ1];
        d[GTE_SZ1] = d[GTE_SZ2];
        d[GTE_SZ2] = d[GTE_SZ3];
        const uint32_t sz3 = SaturateZ(depth);
        d[GTE_SZ3] = sz3;
        const uint32_t q = Divide(c[GTE_H] & 0xFFFF, sz3);

        const auto ofx = static_cast<int32_t>(c[GTE_OFX]);
        const auto ofy = static_cast<int32_t>(c[GTE_OFY]);
        const int32_t sx = SaturateScreen(CheckMac0(int64_t{Low16(d[GTE_IR1])} * q + ofx) >> 16, GTE_FLAG_SX2);
        const int32_t sy = SaturateScreen(CheckMac0(int64_t{Low16(d[GTE_IR2])} * q + ofy) >> 16, GTE_FLAG_SY2);
        d[GTE_SXY0] = d[GTE_SXY1];
        d[GTE_SXY1] = d[GTE_SXY2];
        d[GTE_SXY2] = ByteOrder_Join16(static_cast<uint16_t>(sx), static_cast<uint16_t>(sy));
        if (subpixel) {
            const GteScreenPoint point = Gte_PreciseScreenPoint(sumX, sumY, q, shift ? 1 : 0, ofx, ofy);
            GR_StoreSubpixel(d[GTE_SXY2], static_cast<float>(point.x), static_cast<float>(point.y));
        }
        return q;
    }
    // RTPS and RTPT: the vertices, then the depth-cue factor of the last one.
    void PerspectiveTransform(int vertexCount)
    {
        const Matrix3 rt = LoadMatrix(GTE_RT11RT12);
        const Sums3 tr = LoadTranslation(GTE_TRX);
        const bool subpixel = GR_IsSubpixelEnabled();
        uint32_t q = 0;
        for (int vertex = 0; vertex < vertexCount; vertex++)
            q = Project(rt, tr, vertex, subpixel);
        const int64_t cue = int64_t{Low16(c[GTE_DQA])} * q + static_cast<int32_t>(c[GTE_DQB]);
        SetMac0(cue);
        const int64_t ir0 = cue >> 12;
        if (ir0 < 0 || ir0 > 0x1000)
            flag |= GTE_FLAG_IR0;
        d[GTE_IR0] = static_cast<uint32_t>(std::clamp<int64_t>(ir0, 0, 0x1000));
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
        SetMacIr(1, ir[2] * d2 - ir[1] * d3);
        SetMacIr(2, ir[0] * d3 - ir[2] * d1);
        SetMacIr(3, ir[1] * d1 - ir[0] * d2);
    }
    void Square()
    {
        const Vector3 ir = Ir();
        ForEachAxis([&](auto n) { SetMacIr(n, int64_t{ir[n - 1]} * ir[n - 1]); });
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
            MultiplyMatrix(m, v, t);
            return;
        }
        // The far colour is not added: the results keep only the last two columns' products,
        // while the flags are raised as if the whole sum had been formed.
        ForEachAxis([&](auto n) {
            const int64_t whole = CheckMac(n, t[n - 1] + Row(m, n - 1, v));
            SaturateIr(n, static_cast<int32_t>(whole >> shift), lm);
            SetMacIr(n, int64_t{m[n - 1][1]} * v[1] + int64_t{m[n - 1][2]} * v[2]);
        });
    }

    // DPCS and DPCT: a stored colour << 16 towards the far colour.
    void DepthCueColour(uint32_t word)
    {
        const Vector3 colour = ColourBytes(word);
        DepthCue({int64_t{colour[0]} << 16, int64_t{colour[1]} << 16, int64_t{colour[2]} << 16});
    }
    void Interpolate()
    {
        const Vector3 ir = Ir();
        DepthCue({int64_t{ir[0]} << 12, int64_t{ir[1]} << 12, int64_t{ir[2]} << 12});
    }
    // GPF (from zero) and GPL (from MAC, re-widened by sf).
    void GeneralInterpolate(bool withBase)
    {
        const Vector3 ir = Ir();
        const int32_t ir0 = Ir0();
        ForEachAxis([&](auto n) {
            const int64_t base = withBase ? int64_t{static_cast<int32_t>(d[GTE_MAC0 + n])} << shift : 0;
            SetMacIr(n, base + int64_t{ir[n - 1]} * ir0);
        });
        PushColour();
    }
};

} // namespace

GteScreenPoint Gte_PreciseScreenPoint(int64_t rowX, int64_t rowY, uint32_t q, int sf, int32_t ofx, int32_t ofy)
{
    const double scale = sf ? 1.0 / 4096.0 : 1.0;
    return {(static_cast<double>(rowX) * scale * q + ofx) / 65536.0,
            (static_cast<double>(rowY) * scale * q + ofy) / 65536.0};
}

int Gte_Interpret(uint32_t command)
{
    g_GteRegisters.sf = static_cast<int32_t>((command >> 19) & 1);
    Work w;
    w.shift = g_GteRegisters.sf ? 12 : 0;
    w.lm = (command >> 10) & 1;
    int handled = 1;
    switch (command & 0x3F) {
    case GTE_CMD_RTPS_ALT:
    case GTE_CMD_RTPS:
        w.PerspectiveTransform(1);
        break;
    case GTE_CMD_RTPT:
        w.PerspectiveTransform(3);
        break;
    case GTE_CMD_NCLIP:
        w.NormalClip();
        break;
    case GTE_CMD_OP:
        w.OuterProduct();
        break;
    case GTE_CMD_DPCS:
        w.DepthCueColour(w.d[GTE_RGBC]);
        break;
    case GTE_CMD_DPCT:
        // Each pass reads the oldest FIFO entry, so the three entries are replaced in order.
        for (int pass = 0; pass < 3; pass++)
            w.DepthCueColour(w.d[GTE_RGB0]);
        break;
    case GTE_CMD_INTPL:
        w.Interpolate();
        break;
    case GTE_CMD_MVMVA:
        w.MultiplyVectorMatrixVectorAdd(command);
        break;
    case GTE_CMD_NCS:
        w.NormalColour(1, LIGHT_PLAIN);
        break;
    case GTE_CMD_NCT:
        w.NormalColour(3, LIGHT_PLAIN);
        break;
    case GTE_CMD_NCCS:
        w.NormalColour(1, LIGHT_TIMES_COLOUR);
        break;
    case GTE_CMD_NCCT:
        w.NormalColour(3, LIGHT_TIMES_COLOUR);
        break;
    case GTE_CMD_NCDS:
        w.NormalColour(1, LIGHT_DEPTH_CUED);
        break;
    case GTE_CMD_NCDT:
        w.NormalColour(3, LIGHT_DEPTH_CUED);
        break;
    case GTE_CMD_CC:
        w.LightColour(LIGHT_TIMES_COLOUR);
        break;
    case GTE_CMD_CDP:
        w.LightColour(LIGHT_DEPTH_CUED);
        break;
    case GTE_CMD_SQR:
        w.Square();
        break;
    case GTE_CMD_DCPL:
        w.DepthCue(w.ColourTimesIr());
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
    if (w.flag & GTE_FLAG_ERROR_BITS)
        w.flag |= GTE_FLAG_ERROR;
    w.c[GTE_FLAG] = w.flag;
    return handled;
}

int Gte_Execute(uint32_t command)
{
    return Gte_Interpret(command);
}
