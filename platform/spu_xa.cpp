/*
 * Streams CD-XA audio from the disc image into the sound processor's mix. Spu_MixCdAudio first
 * takes over a changed request, then reads ahead, which decodes sectors into a ring of stereo
 * frames. The resampler draws six frames at a time from the ring and turns them into seven at
 * 44100 Hz, which are scaled and added to the block. The ring counts, the decoder histories and
 * the resampler's place persist in SpuCdAudio, so blocks of differing length join without a gap.
 */
#include "platform/spu_xa.h"

#include "platform/api/cd.h"
#include "platform/spu_adpcm.h"

// One row for each of the seven outputs made from six inputs, newest input first. The middle row
// is symmetrical and sums to 29669, so a constant input of 10000 comes out as 9054.
const std::array<std::array<int16_t, XA_ZIGZAG_TAPS>, XA_ZIGZAG_TABLES> g_XaZigzagTables{{
    {0,    0,     0,     0,    0,     -2,  10,   -34, 65, -84, 52, 9,  -266, 1024, -2680,
     9036, 26516, -6016, 3021, -1571, 848, -365, 107, 10, -16, 17, -8, 3,    -1},
    {0,     0,     0,    -2,    0,   3,    -19, 60,  -75, 162, -227, 306, -67, -615, 3229,
     29883, -4532, 2488, -1471, 882, -424, 166, -27, 5,   6,   -8,   3,   -1,  0},
    {0,     0,    -1,   3,   -2,   -5,  31,  -74, 179, -402, 689, -926, 1272, -1446, 31033,
     -1446, 1272, -926, 689, -402, 179, -74, 31,  -5,  -2,   3,   -1,   0,    0},
    {0,    -1,  3,   -8,   6,   5,   -27, 166, -424, 882, -1471, 2488, -4532, 29883, 3229,
     -615, -67, 306, -227, 162, -75, 60,  -19, 3,    0,   -2,    0,    0,     0},
    {-1,   3,    -8, 17, -16, 10, 107, -365, 848, -1571, 3021, -6016, 26516, 9036, -2680,
     1024, -266, 9,  52, -84, 65, -34, 10,   -1,  0,     1,    0,     0,     0},
    {2,    -8,  16,  -35, 43, 26,  -235, 635, -1352, 2810, -5882, 21472, 15367, -4681, 2062,
     -839, 347, -68, -23, 70, -35, 17,   -5,  0,     0,    0,     0,     0,     0},
    {-5,  17,   -35, 70, -23, -68, 347, -839, 2062, -4681, 15367, 21472, -5882, 2810, -1352,
     635, -235, 26,  43, -35, 16,  -8,  2,    0,    0,     0,     0,     0,     0},
}};

namespace {

// The 28 samples of one sound unit: nibbles from byte unit / 2 of each data word, the low
// nibble for even units. channels: bit 0 left, bit 1 right.
void DecodeUnit(const uint8_t* group, int unit, int32_t history[2], SpuStereoFrame* frames, int channels)
{
    // Unit 5 has its parameter at group[9] and its samples in the high nibbles of every fourth
    // byte from group[18] on.
    const uint8_t parameter = group[4 + unit];
    const int byteInWord = unit / 2;
    const int high = unit & 1;
    Spu_DecodeSamples(
        28, Spu_AdpcmShift(parameter), (parameter >> 4) & 3, history,
        [&](int j) {
            const uint8_t packed = group[16 + 4 * j + byteInWord];
            return high ? packed >> 4 : packed;
        },
        [&](int j, int16_t s) {
            for (int c = 0; c < 2; ++c)
                if (channels & (1 << c))
                    frames[j][c] = s;
        });
}

uint32_t Buffered(const SpuCdAudio* cd)
{
    // The counts run on freely; unsigned subtraction stays right when they overflow.
    return cd->writeCount - cd->readCount;
}

void ReadAhead(SpuCdAudio* cd, uint32_t request)
{
    std::array<uint8_t, XA_SECTOR_BYTES> sector;
    for (int read = 0; read < SPU_CD_SECTORS_PER_CALL; ++read) {
        // At 12351 buffered frames one more mono sector makes 16383, which still fits the ring.
        if (Buffered(cd) >= request || Buffered(cd) > SPU_CD_MAX_BUFFERED ||
            cd->readSector - CdImage_CurrentSector() >= SPU_CD_MAX_AHEAD)
            return;
        if (!cd->image || cd->readSector < 0 || cd->readSector >= cd->imageSectors ||
            fseeko(cd->image, static_cast<off_t>(cd->readSector) * XA_SECTOR_BYTES, SEEK_SET) != 0 ||
            std::fread(sector.data(), 1, sector.size(), cd->image) != sector.size()) {
            // A failed read or the image's end only stops the reading; frames already in the ring
            // still play.
            cd->active = 0;
            return;
        }
        // Sectors the decoder turns down are passed over too, and count towards the limit per
        // call.
        ++cd->readSector;
        Spu_DecodeXaSector(cd, sector.data());
    }
}

void Restart(SpuCdAudio* cd)
{
    cd->seenGeneration = cd->generation;
    cd->active = cd->requestedPlaying;
    cd->readSector = cd->startSector;
    // Equal counts drop what the old stream had buffered, so a stop is heard at once.
    cd->writeCount = cd->readCount = 0;
    cd->inputRate = 37800;
    cd->historyLeft[0] = cd->historyLeft[1] = cd->historyRight[0] = cd->historyRight[1] = 0;
    cd->window = {};
    cd->windowPosition = 0;
    // These two values make the first output frame wait for six fresh inputs.
    cd->inputCounter = 6;
    cd->outputIndex = 7;
    cd->hold = 0;
}

int16_t Zigzag(const SpuCdAudio* cd, int table, int channel)
{
    // At position 0 this is -1, which the mask below turns into slot 31.
    const int newest = cd->windowPosition - 1;
    int32_t sum = 0;
    for (int t = 0; t < XA_ZIGZAG_TAPS; ++t)
        sum += g_XaZigzagTables[table][t] * cd->window[(newest - t) & 31][channel];
    sum >>= 15;
    return static_cast<int16_t>(sum < -32768 ? -32768 : (sum > 32767 ? 32767 : sum));
}

// Moves the next six input frames into the window (each twice at 18900 Hz) and computes seven
// output frames. False when the ring runs empty first; the counters keep their place.
bool ResampleNext(SpuCdAudio* cd)
{
    while (cd->inputCounter > 0) {
        if (Buffered(cd) == 0)
            return false;
        cd->window[cd->windowPosition++ & 31] = cd->ring[cd->readCount & SPU_CD_RING_MASK];
        // At 18900 Hz the read count moves only on the second entry, so each frame enters the
        // window twice.
        if (cd->inputRate == 18900) {
            cd->hold ^= 1;
            if (!cd->hold)
                ++cd->readCount;
        } else {
            ++cd->readCount;
        }
        --cd->inputCounter;
    }
    for (int k = 0; k < XA_ZIGZAG_TABLES; ++k)
        cd->output[k] = {Zigzag(cd, k, 0), Zigzag(cd, k, 1)};
    cd->outputIndex = 0;
    cd->inputCounter = 6;
    return true;
}

} // namespace

int Spu_DecodeXaSector(SpuCdAudio* cd, const uint8_t* sector)
{
    const uint8_t file = sector[16];
    const uint8_t channel = sector[17];
    const uint8_t submode = sector[18];
    const uint8_t coding = sector[19];
    // Only coding bytes with bits 4 and 5 clear hold the 4-bit samples DecodeUnit expects.
    if (!(submode & XA_SUBMODE_AUDIO) || (coding & 0x30) != 0)
        return 0;
    if (cd->filterOn && (file != cd->file || channel != cd->channel))
        return 0;
    cd->inputRate = (coding & 0x0C) ? 18900 : 37800;
    const bool stereo = (coding & 3) == 1;
    std::array<SpuStereoFrame, 56> frames;
    for (int g = 0; g < XA_SOUND_GROUPS; ++g) {
        const uint8_t* group = sector + XA_DATA_OFFSET + g * XA_GROUP_BYTES;
        // Eight units in pairs: stereo gives 28 frames with a history per side, mono 56 in
        // sequence through one history.
        for (int k = 0; k < 4; ++k) {
            int count;
            if (stereo) {
                DecodeUnit(group, 2 * k, cd->historyLeft, frames.data(), 1);
                DecodeUnit(group, 2 * k + 1, cd->historyRight, frames.data(), 2);
                count = 28;
            } else {
                DecodeUnit(group, 2 * k, cd->historyLeft, frames.data(), 3);
                DecodeUnit(group, 2 * k + 1, cd->historyLeft, frames.data() + 28, 3);
                count = 56;
            }
            for (int i = 0; i < count; ++i)
                cd->ring[cd->writeCount++ & SPU_CD_RING_MASK] = frames[i];
        }
    }
    return 1;
}

void Spu_MixCdAudio(SpuCdAudio* cd, int32_t* dry, int32_t* send, int n, int32_t levelLeft, int32_t levelRight,
                    int toReverb)
{
    if (cd->generation != cd->seenGeneration)
        Restart(cd);
    if (!cd->active && Buffered(cd) < 2)
        return;
    if (cd->active) {
        // Input frames per output frame in 1/65536: at 37800 Hz this is 56173, so 735 output
        // frames request 629 + 8 = 637. The shifted rate needs the unsigned type.
        const uint32_t step = (static_cast<uint32_t>(cd->inputRate) << 16) / 44100;
        ReadAhead(cd, ((static_cast<uint32_t>(n) * step) >> 16) + 8);
    }
    for (int f = 0; f < n; ++f) {
        // If the ring runs dry, the rest of the block gets no CD sound and the next call resumes
        // here.
        if (cd->outputIndex > 6 && !ResampleNext(cd))
            return;
        const SpuStereoFrame& s = cd->output[cd->outputIndex++];
        // Frames are used up even at level 0, so an unheard stream keeps moving.
        const int32_t left = (levelLeft * s[0]) >> 15;
        const int32_t right = (levelRight * s[1]) >> 15;
        dry[2 * f] += left;
        dry[2 * f + 1] += right;
        if (toReverb) {
            send[2 * f] += left;
            send[2 * f + 1] += right;
        }
    }
}
