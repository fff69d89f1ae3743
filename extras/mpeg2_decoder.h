// The sequel's intro's MPEG-2 video decoder over the port's decoder interface, and the NV12 to
// 24-bit RGB conversion that both MPEG players use (video-range BT.601).
#pragma once

#include "platform/api/mpeg_video.h"

#include <cstdint>

struct Mpeg2Decoder {
    MpegVideoDecoder* video = nullptr;
    int32_t width = 0; // of the pictures handed out; a picture of another size is cut or padded
    int32_t height = 0;
};

// Null with the reason in the message.
Mpeg2Decoder* Mpeg2_Create(int32_t width, int32_t height, char* message, int32_t size);
void Mpeg2_Destroy(Mpeg2Decoder* decoder);
// 0 when the decoder takes no input now (offer the same bytes again later), else 1.
int32_t Mpeg2_SendInput(Mpeg2Decoder* decoder, const uint8_t* bytes, int32_t length);
void Mpeg2_Drain(Mpeg2Decoder* decoder);
// 1 with the next picture converted into rgb (width x height x 3).
int32_t Mpeg2_ReceiveFrame(Mpeg2Decoder* decoder, uint8_t* rgb);
// width x height pixels of the NV12 planes into RGB rows of rgbRowBytes.
void Mpeg2_Nv12ToRgb(const uint8_t* luma, const uint8_t* chroma, int32_t pitch, int32_t width, int32_t height,
                     uint8_t* rgb, int32_t rgbRowBytes);
// The picture cut to (or, on a smaller picture, the rest left as it was in) a width x height
// RGB picture.
void Mpeg2_PictureToRgb(const MpegNv12Picture* picture, int32_t width, int32_t height, uint8_t* rgb);
