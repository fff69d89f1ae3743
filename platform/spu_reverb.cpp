/*
 * Adds reverberation to a stereo mix by running a feedback network at half the frame rate over a
 * circular work area in sound RAM. Spu_ApplyReverb sums the sends of two frames, passes them to
 * Spu_ReverbStep and adds the held outputs to every frame. Loading a preset sets the area and the
 * registers, so it must come before the first step. Between calls the state lives in SpuReverb and
 * in the delayed samples in RAM.
 */
#include "platform/spu_reverb.h"

#include "platform/api/spu.h"

// Indexed by mode, with registers in the order of SpuReverbRegister. Entry 1 starts at 0xFB28 * 8
// = 0x7D940 and so owns the last 0x26C0 bytes of sound RAM. Entry 0 starts at SPU_REVERB_OFF_START
// and has all volumes zero.
const std::array<SpuReverbPreset, 10> g_SpuReverbPresets{{
    {0xFFFE, {0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000}},
    {0xFB28, {0x007D, 0x005B, 0x6D80, 0x54B8, 0xBED0, 0x0000, 0x0000, 0xBA80, 0x5800, 0x5300, 0x04D6,
              0x0333, 0x03F0, 0x0227, 0x0374, 0x01EF, 0x0334, 0x01B5, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000, 0x01B4, 0x0136, 0x00B8, 0x005C, 0x8000, 0x8000}},
    {0xFC18, {0x0033, 0x0025, 0x70F0, 0x4FA8, 0xBCE0, 0x4410, 0xC0F0, 0x9C00, 0x5280, 0x4EC0, 0x03E4,
              0x031B, 0x03A4, 0x02AF, 0x0372, 0x0266, 0x031C, 0x025D, 0x025C, 0x018E, 0x022F, 0x0135,
              0x01D2, 0x00B7, 0x018F, 0x00B5, 0x00B4, 0x0080, 0x004C, 0x0026, 0x8000, 0x8000}},
    {0xF6F8, {0x00B1, 0x007F, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xB4C0, 0x5280, 0x4EC0, 0x0904,
              0x076B, 0x0824, 0x065F, 0x07A2, 0x0616, 0x076C, 0x05ED, 0x05EC, 0x042E, 0x050F, 0x0305,
              0x0462, 0x02B7, 0x042F, 0x0265, 0x0264, 0x01B2, 0x0100, 0x0080, 0x8000, 0x8000}},
    {0xF204, {0x00E3, 0x00A9, 0x6F60, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0xA680, 0x5680, 0x52C0, 0x0DFB,
              0x0B58, 0x0D09, 0x0A3C, 0x0BD9, 0x0973, 0x0B59, 0x08DA, 0x08D9, 0x05E9, 0x07EC, 0x04B0,
              0x06EF, 0x03D2, 0x05EA, 0x031D, 0x031C, 0x0238, 0x0154, 0x00AA, 0x8000, 0x8000}},
    {0xEA44, {0x01A5, 0x0139, 0x6000, 0x5000, 0x4C00, 0xB800, 0xBC00, 0xC000, 0x6000, 0x5C00, 0x15BA,
              0x11BB, 0x14C2, 0x10BD, 0x11BC, 0x0DC1, 0x11C0, 0x0DC3, 0x0DC0, 0x09C1, 0x0BC4, 0x07C1,
              0x0A00, 0x06CD, 0x09C2, 0x05C1, 0x05C0, 0x041A, 0x0274, 0x013A, 0x8000, 0x8000}},
    {0xE128, {0x033D, 0x0231, 0x7E00, 0x5000, 0xB400, 0xB000, 0x4C00, 0xB000, 0x6000, 0x5400, 0x1ED6,
              0x1A31, 0x1D14, 0x183B, 0x1BC2, 0x16B2, 0x1A32, 0x15EF, 0x15EE, 0x1055, 0x1334, 0x0F2D,
              0x11F6, 0x0C5D, 0x1056, 0x0AE1, 0x0AE0, 0x07A2, 0x0464, 0x0232, 0x8000, 0x8000}},
    {0xCFF8, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x8100, 0x0000, 0x0000, 0x1FFF,
              0x0FFF, 0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0xCFF8, {0x0001, 0x0001, 0x7FFF, 0x7FFF, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x0000, 0x1FFF,
              0x0FFF, 0x1005, 0x0005, 0x0000, 0x0000, 0x1005, 0x0005, 0x0000, 0x0000, 0x0000, 0x0000,
              0x0000, 0x0000, 0x0000, 0x0000, 0x1004, 0x1002, 0x0004, 0x0002, 0x8000, 0x8000}},
    {0xF880, {0x0017, 0x0013, 0x70F0, 0x4FA8, 0xBCE0, 0x4510, 0xBEF0, 0x8500, 0x5F80, 0x54C0, 0x0371,
              0x02AF, 0x02E5, 0x01DF, 0x02B0, 0x01D7, 0x0358, 0x026A, 0x01D6, 0x011E, 0x012D, 0x00B1,
              0x011F, 0x0059, 0x01A0, 0x00E3, 0x0058, 0x0040, 0x0028, 0x0014, 0x8000, 0x8000}},
}};

namespace {

inline int32_t Clamp16(int32_t v)
{
    return v < -32768 ? -32768 : (v > 32767 ? 32767 : v);
}

// Fixed-point product in which 0x8000 stands for one: 0x4000 times 0x4000 gives 0x2000. The shift
// rounds down, so a tiny negative product gives -1, not 0.
inline int32_t Mul(int32_t a, int32_t b)
{
    return (a * b) >> 15;
}

// The work area seen from the current address: offsets wrap inside start..0x7FFFF.
struct WorkArea {
    uint8_t* ram;
    uint32_t start;
    int32_t base; // current - start
    int32_t size; // 0x80000 - start

    // With start 0x7D940, size 0x26C0 and base 0x26B0, offset 0x20 gives 0x26D0, which wraps to
    // 0x10 and so to address 0x7D950.
    uint32_t Address(int32_t offset) const
    {
        // Offsets of the presets stay within one turn of the area; others take the division.
        int32_t a = offset + base;
        if (a >= size)
            a -= size;
        else if (a < 0)
            a += size;
        // The remainder keeps the sign of a, so a negative one needs size added once more.
        if (a < 0 || a >= size) {
            a %= size;
            if (a < 0)
                a += size;
        }
        // An even address keeps the sample's second byte inside sound RAM: the highest is 0x7FFFE.
        return (static_cast<uint32_t>(a) + start) & ~1u;
    }
    int32_t Read(int32_t offset) const
    {
        const uint32_t a = Address(offset);
        return static_cast<int16_t>(ram[a] | ram[a + 1] << 8);
    }
    void Write(int32_t offset, int32_t value) const
    {
        const uint32_t a = Address(offset);
        const uint16_t v = static_cast<uint16_t>(Clamp16(value));
        ram[a] = static_cast<uint8_t>(v);
        ram[a + 1] = static_cast<uint8_t>(v >> 8);
    }
};

} // namespace

// The mode must be 0 to 9, as it indexes the table directly. The depths have to be set again after
// a load, or the reverb runs unheard. The work area's old samples, the input sums and the
// half-rate phase stay as they were.
void Spu_LoadReverbPreset(SpuReverb* reverb, int mode)
{
    const SpuReverbPreset& preset = g_SpuReverbPresets[mode];
    reverb->mode = mode;
    reverb->start = reverb->current = preset.areaStart * 8u;
    reverb->registers = preset.registers;
    reverb->heldLeft = reverb->heldRight = 0;
    reverb->depthLeft = reverb->depthRight = 0;
}

void Spu_ReverbStep(SpuReverb* reverb, uint8_t* ram, int32_t inputLeft, int32_t inputRight)
{
    const auto& r = reverb->registers;
    // Volumes are signed: the input volume 0x8000 of presets 1 to 9 is -32768, so an input of 1000
    // enters the network as -1000.
    auto volume = [&](int n) { return static_cast<int32_t>(static_cast<int16_t>(r[n])); };
    auto at = [&](int n) { return static_cast<int32_t>(r[n]) * 8; };
    const WorkArea w{ram, reverb->start, static_cast<int32_t>(reverb->current - reverb->start),
                     static_cast<int32_t>(SPU_RAM_SIZE - reverb->start)};

    const int32_t lin = Mul(inputLeft, volume(REVERB_INPUT_VOLUME_LEFT));
    const int32_t rin = Mul(inputRight, volume(REVERB_INPUT_VOLUME_RIGHT));
    const int32_t iir = volume(REVERB_IIR_VOLUME);
    const int32_t wall = volume(REVERB_WALL_VOLUME);
    // Reflections: each writes over the previous sample of its own line.
    auto reflect = [&](int target, int source, int32_t in) {
        // The current address moves on two bytes per step, so what the last step wrote at this
        // offset now lies two bytes lower.
        const int32_t previous = w.Read(at(target) - 2);
        // A low-pass filter: with iir at 0x4000, a previous sample of 1000 and a new target of
        // 3000, the line gets 2000.
        w.Write(at(target), previous + Mul(iir, Mul(wall, w.Read(at(source))) + in - previous));
    };
    reflect(REVERB_SAME_LEFT, REVERB_SAME_SOURCE_LEFT, lin);
    reflect(REVERB_SAME_RIGHT, REVERB_SAME_SOURCE_RIGHT, rin);
    // These two lines take their feedback from the opposite side's source, which carries sound
    // between left and right.
    reflect(REVERB_DIFF_LEFT, REVERB_DIFF_SOURCE_RIGHT, lin);
    reflect(REVERB_DIFF_RIGHT, REVERB_DIFF_SOURCE_LEFT, rin);

    // Adding side (0 left, 1 right) works because each right-hand comb register directly follows
    // its left-hand one in the enum.
    auto comb = [&](int side) {
        return Mul(volume(REVERB_COMB4_VOLUME), w.Read(at(REVERB_COMB4_LEFT + side))) +
               Mul(volume(REVERB_COMB3_VOLUME), w.Read(at(REVERB_COMB3_LEFT + side))) +
               Mul(volume(REVERB_COMB2_VOLUME), w.Read(at(REVERB_COMB2_LEFT + side))) +
               Mul(volume(REVERB_COMB1_VOLUME), w.Read(at(REVERB_COMB1_LEFT + side)));
    };
    const int32_t lc = comb(0);
    const int32_t rc = comb(1);

    const int32_t apf1 = volume(REVERB_APF1_VOLUME);
    const int32_t apf2 = volume(REVERB_APF2_VOLUME);
    const int32_t apf1Offset = at(REVERB_APF1_OFFSET);
    const int32_t apf2Offset = at(REVERB_APF2_OFFSET);
    // The delayed sample is kept in a variable because the second all-pass stage needs it again
    // below.
    const int32_t a = w.Read(at(REVERB_APF1_LEFT) - apf1Offset);
    const int32_t l1 = Clamp16(lc - Mul(apf1, a));
    w.Write(at(REVERB_APF1_LEFT), l1);
    const int32_t b = w.Read(at(REVERB_APF1_RIGHT) - apf1Offset);
    const int32_t r1 = Clamp16(rc - Mul(apf1, b));
    w.Write(at(REVERB_APF1_RIGHT), r1);

    const int32_t c = w.Read(at(REVERB_APF2_LEFT) - apf2Offset);
    // The first two terms are the output of the first all-pass stage, and the last subtracts the
    // second stage's own feedback.
    const int32_t l2 = Clamp16(a + Mul(apf1, l1) - Mul(apf2, c));
    w.Write(at(REVERB_APF2_LEFT), l2);
    const int32_t d = w.Read(at(REVERB_APF2_RIGHT) - apf2Offset);
    const int32_t r2 = Clamp16(b + Mul(apf1, r1) - Mul(apf2, d));
    w.Write(at(REVERB_APF2_RIGHT), r2);

    reverb->heldLeft = Mul(Clamp16(c + Mul(apf2, l2)), reverb->depthLeft);
    reverb->heldRight = Mul(Clamp16(d + Mul(apf2, r2)), reverb->depthRight);

    // The address returns to the area's start, not to 0, so the reverb never writes over the
    // samples below it.
    reverb->current += 2;
    if (reverb->current > SPU_ADDRESS_MASK)
        reverb->current = reverb->start;
}

void Spu_ApplyReverb(SpuReverb* reverb, uint8_t* ram, int32_t* dry, const int32_t* send, int n)
{
    // The sums and the phase outlast the call, so a block with an odd number of frames leaves half
    // a pair for the next block to finish.
    for (int f = 0; f < n; ++f) {
        reverb->inputLeft += send[2 * f];
        reverb->inputRight += send[2 * f + 1];
        if (reverb->halfRatePhase) {
            // The step takes the average of the two frames, saturated to 16 bits.
            auto input = [](int32_t sum) { return sum < -0x10000 ? -0x8000 : (sum > 0xFFFF ? 0x7FFF : sum >> 1); };
            Spu_ReverbStep(reverb, ram, input(reverb->inputLeft), input(reverb->inputRight));
            reverb->inputLeft = reverb->inputRight = 0;
        }
        // Each held pair is added to two frames: the one that ran the step and the one after it.
        dry[2 * f] += reverb->heldLeft;
        dry[2 * f + 1] += reverb->heldRight;
        reverb->halfRatePhase ^= 1;
    }
}
