/*
 * Feeds compressed bytes to the platform's MPEG-2 decoder and turns its NV12 pictures into RGB.
 * Input and output are separate calls, so a caller alternates Mpeg2_SendInput and
 * Mpeg2_ReceiveFrame, then drains at the end and receives what is left.
 */
#include "extras/mpeg2_decoder.h"

#include <algorithm>

namespace {

uint8_t Clamp8(int32_t value)
{
    return static_cast<uint8_t>(std::clamp(value, 0, 255));
}

} // namespace

Mpeg2Decoder* Mpeg2_Create(int32_t width, int32_t height, char* message, int32_t size)
{
    MpegVideoDecoder* video = MpegVideo_Create(MPEG_VIDEO_2, message, size);
    if (!video)
        return nullptr;
    return new Mpeg2Decoder{video, width, height};
}

void Mpeg2_Destroy(Mpeg2Decoder* decoder)
{
    if (!decoder)
        return;
    MpegVideo_Destroy(decoder->video);
    delete decoder;
}

int32_t Mpeg2_SendInput(Mpeg2Decoder* decoder, const uint8_t* bytes, int32_t length)
{
    return MpegVideo_SendInput(decoder->video, bytes, length);
}

void Mpeg2_Drain(Mpeg2Decoder* decoder)
{
    MpegVideo_Drain(decoder->video);
}

int32_t Mpeg2_ReceiveFrame(Mpeg2Decoder* decoder, uint8_t* rgb)
{
    MpegNv12Picture picture{};
    if (!MpegVideo_ReceiveNv12(decoder->video, &picture))
        return 0;
    Mpeg2_PictureToRgb(&picture, decoder->width, decoder->height, rgb);
    return 1;
}

void Mpeg2_PictureToRgb(const MpegNv12Picture* picture, int32_t width, int32_t height, uint8_t* rgb)
{
    // The row step follows the requested width even when the picture is narrower, so the rows stay
    // aligned in the caller's buffer.
    Mpeg2_Nv12ToRgb(picture->luma, picture->chroma, picture->pitch, std::min(width, picture->width),
                    std::min(height, picture->height), rgb, width * 3);
}

void Mpeg2_Nv12ToRgb(const uint8_t* luma, const uint8_t* chroma, int32_t pitch, int32_t width, int32_t height,
                     uint8_t* rgb, int32_t rgbRowBytes)
{
    for (int32_t y = 0; y < height; ++y) {
        const uint8_t* lumaRow = luma + static_cast<size_t>(y) * pitch;
        const uint8_t* chromaRow = chroma + static_cast<size_t>(y / 2) * pitch;
        uint8_t* out = rgb + static_cast<size_t>(y) * rgbRowBytes;
        for (int32_t x = 0; x < width; ++x) {
            const int32_t e = 298 * lumaRow[x];
            // One U, V byte pair serves a 2 x 2 block: pixels 4 and 5 both read bytes 4 and 5.
            const int32_t u = chromaRow[x & ~1];
            const int32_t v = chromaRow[x | 1];
            // The constants fold in the offsets and half a unit of rounding. With U and V at 128,
            // luma 16 gives 128 >> 8 = 0 and luma 235 gives 65390 >> 8 = 255.
            out[3 * x] = Clamp8((e + 409 * v - 56992) >> 8);
            out[3 * x + 1] = Clamp8((e - 208 * v - 100 * u + 34784) >> 8);
            out[3 * x + 2] = Clamp8((e + 516 * u - 70688) >> 8);
        }
    }
}
