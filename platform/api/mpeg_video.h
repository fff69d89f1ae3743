// MPEG-1 and MPEG-2 video decoding for the other editions' movies, behind a small interface that
// gives each picture in the NV12 form (a luma plane, then one plane of interleaved Cb, Cr pairs
// at half size) whatever the decoder's own form. Elementary-stream bytes go in as the
// demultiplexer finds them; the decoder cuts them into pictures itself. Main thread.
#pragma once

#include <cstdint>

enum MpegVideoKind : int32_t { MPEG_VIDEO_1 = 1, MPEG_VIDEO_2 = 2 };

constexpr int32_t MPEG_VIDEO_MAX_SIDE = 4096; // larger pictures are refused
constexpr int32_t MPEG_VIDEO_MAX_QUEUED = 64; // pictures cut but not yet decoded
constexpr int32_t MPEG_VIDEO_MESSAGE_SIZE = 128;

struct MpegVideoDecoder;

// One decoded picture, valid until the next receive or the decoder's end.
struct MpegNv12Picture {
    const uint8_t* luma;
    const uint8_t* chroma; // (x & ~1, y / 2) Cb and (x | 1, y / 2) Cr, same pitch as luma
    int32_t pitch;         // bytes a row of either plane
    int32_t width;         // pixels, even-sized planes for odd pictures
    int32_t height;
    int32_t rateNumerator; // pictures a second as the sequence header gives it; 0 when unknown
    int32_t rateDenominator;
};

// Null with a message for the user when the decoder cannot be had.
MpegVideoDecoder* MpegVideo_Create(MpegVideoKind kind, char* message, int32_t size);
void MpegVideo_Destroy(MpegVideoDecoder* decoder);
// Takes the bytes (copied); 0 when it holds too many pictures not yet decoded to take more now.
int32_t MpegVideo_SendInput(MpegVideoDecoder* decoder, const uint8_t* bytes, int32_t length);
// The end of the stream: the pictures still held come out of the next receives.
void MpegVideo_Drain(MpegVideoDecoder* decoder);
// 1 with the next picture; 0 when it needs more input (or, drained, has no more).
int32_t MpegVideo_ReceiveNv12(MpegVideoDecoder* decoder, MpegNv12Picture* picture);
