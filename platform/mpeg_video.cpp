/*
 * Decodes MPEG-1 or MPEG-2 video into NV12 pictures with libavcodec. Input bytes go through a
 * parser that cuts them into packets on a queue; MpegVideo_ReceiveNv12 feeds the decoder from that
 * queue, one packet at a time, when the decoder asks for more. MpegVideo_Drain releases the
 * parser's last picture and allows the receive loop to flush the decoder, so it belongs after the
 * last input.
 */
#include "platform/api/mpeg_video.h"

extern "C" {
#include <libavcodec/avcodec.h>
#include <libavutil/frame.h>
#include <libavutil/log.h>
}

#include <cstdio>
#include <deque>
#include <vector>

struct MpegVideoDecoder {
    AVCodecContext* context = nullptr;
    AVCodecParserContext* parser = nullptr;
    AVFrame* frame = nullptr;
    std::deque<AVPacket*> queued; // cut by the parser, not yet taken by the decoder
    bool draining = false;
    bool endSent = false;
    // Overwritten by the next converted picture and freed with the decoder, so the pointers in an
    // MpegNv12Picture are good only until then.
    std::vector<uint8_t> nv12; // the picture handed out
};

namespace {

void FreeQueued(MpegVideoDecoder* decoder)
{
    for (AVPacket* packet : decoder->queued)
        av_packet_free(&packet);
    decoder->queued.clear();
}

// Cuts bytes into pictures; null bytes flush the parser's last picture.
void Parse(MpegVideoDecoder* decoder, const uint8_t* bytes, int32_t length)
{
    // The body runs once even with length 0, which the flush with null bytes relies on.
    do {
        uint8_t* out = nullptr;
        int outSize = 0;
        // The parser keeps partial pictures between calls, so input may be split at any byte. It
        // returns how much it took, and sets outSize only when a whole picture is ready.
        const int used = av_parser_parse2(decoder->parser, decoder->context, &out, &outSize, bytes, length,
                                          AV_NOPTS_VALUE, AV_NOPTS_VALUE, 0);
        if (used < 0)
            return;
        if (bytes) {
            bytes += used;
            length -= used;
        }
        if (outSize > 0) {
            // The picture is copied because out may point into the caller's bytes or the parser's
            // own buffer, and the packet waits in the queue beyond this call. av_new_packet also
            // adds the padding libavcodec needs behind the data.
            AVPacket* packet = av_packet_alloc();
            if (!packet || av_new_packet(packet, outSize) < 0) {
                av_packet_free(&packet);
                return;
            }
            std::copy(out, out + outSize, packet->data);
            decoder->queued.push_back(packet);
        } else if (!bytes || used == 0) {
            // A pass that took no bytes and gave no picture would only repeat itself.
            return;
        }
    } while (length > 0);
}

// The decoder's planar picture as NV12; 0 for a form or size not played.
int32_t ToNv12(MpegVideoDecoder* decoder, MpegNv12Picture* picture)
{
    const AVFrame* f = decoder->frame;
    if (f->format != AV_PIX_FMT_YUV420P || f->width < 1 || f->height < 1 || f->width > MPEG_VIDEO_MAX_SIDE ||
        f->height > MPEG_VIDEO_MAX_SIDE)
        return 0;
    // NV12 halves the chroma both ways, so both sides are rounded up to even: 351x239 gives a
    // pitch of 352 and 240 rows, 84480 luma bytes and 42240 of chroma.
    const size_t pitch = (static_cast<size_t>(f->width) + 1) & ~size_t(1);
    const size_t rows = (static_cast<size_t>(f->height) + 1) & ~size_t(1);
    decoder->nv12.assign(pitch * rows + pitch * rows / 2, 0);
    for (int y = 0; y < f->height; ++y)
        std::copy(f->data[0] + y * f->linesize[0], f->data[0] + y * f->linesize[0] + f->width,
                  decoder->nv12.data() + y * pitch);
    // Chroma follows the luma as U and V in turn, at bytes 2x and 2x+1 of a row with the same
    // pitch. Source rows are stepped by linesize, which may be wider than the picture.
    uint8_t* chroma = decoder->nv12.data() + pitch * rows;
    for (size_t y = 0; y < rows / 2; ++y)
        for (size_t x = 0; x < pitch / 2; ++x) {
            chroma[y * pitch + 2 * x] = f->data[1][y * f->linesize[1] + x];
            chroma[y * pitch + 2 * x + 1] = f->data[2][y * f->linesize[2] + x];
        }
    // A rate the stream does not give is handed out as 0/0.
    const AVRational rate = decoder->context->framerate;
    *picture = {decoder->nv12.data(),
                chroma,
                static_cast<int32_t>(pitch),
                f->width,
                f->height,
                rate.num > 0 && rate.den > 0 ? rate.num : 0,
                rate.num > 0 && rate.den > 0 ? rate.den : 0};
    return 1;
}

} // namespace

MpegVideoDecoder* MpegVideo_Create(MpegVideoKind kind, char* message, int32_t size)
{
    // This level holds for the whole process, not just this decoder.
    av_log_set_level(AV_LOG_QUIET);
    const AVCodecID id = kind == MPEG_VIDEO_1 ? AV_CODEC_ID_MPEG1VIDEO : AV_CODEC_ID_MPEG2VIDEO;
    const AVCodec* codec = avcodec_find_decoder(id);
    if (!codec) {
        std::snprintf(message, size, "there is no MPEG-%d video decoder", kind);
        return nullptr;
    }
    auto* decoder = new MpegVideoDecoder;
    decoder->context = avcodec_alloc_context3(codec);
    decoder->parser = av_parser_init(id);
    decoder->frame = av_frame_alloc();
    if (decoder->context)
        decoder->context->thread_count = 1;
    if (!decoder->context || !decoder->parser || !decoder->frame ||
        avcodec_open2(decoder->context, codec, nullptr) < 0) {
        std::snprintf(message, size, "the MPEG-%d video decoder does not start", kind);
        // Destroy copes with a partly built decoder, whichever of the fields are still null.
        MpegVideo_Destroy(decoder);
        return nullptr;
    }
    return decoder;
}

void MpegVideo_Destroy(MpegVideoDecoder* decoder)
{
    if (!decoder)
        return;
    FreeQueued(decoder);
    av_frame_free(&decoder->frame);
    if (decoder->parser)
        av_parser_close(decoder->parser);
    avcodec_free_context(&decoder->context);
    delete decoder;
}

int32_t MpegVideo_SendInput(MpegVideoDecoder* decoder, const uint8_t* bytes, int32_t length)
{
    // 0 means nothing was taken: receive pictures, then send the same bytes again. The limit is
    // checked only before parsing, so one large input may take the queue past it.
    if (decoder->queued.size() >= MPEG_VIDEO_MAX_QUEUED)
        return 0;
    if (length > 0 && !decoder->draining)
        Parse(decoder, bytes, length);
    return 1;
}

void MpegVideo_Drain(MpegVideoDecoder* decoder)
{
    if (decoder->draining)
        return;
    // The parser holds a picture until it sees the next one begin; without this flush the last one
    // would be lost.
    Parse(decoder, nullptr, 0);
    decoder->draining = true;
}

int32_t MpegVideo_ReceiveNv12(MpegVideoDecoder* decoder, MpegNv12Picture* picture)
{
    for (;;) {
        const int got = avcodec_receive_frame(decoder->context, decoder->frame);
        if (got == 0) {
            if (ToNv12(decoder, picture))
                return 1;
            continue; // a picture of a form not played is passed over
        }
        // Only EAGAIN asks for more input. The end of the stream and decoding errors both return
        // 0.
        if (got != AVERROR(EAGAIN))
            return 0;
        if (!decoder->queued.empty()) {
            AVPacket* packet = decoder->queued.front();
            avcodec_send_packet(decoder->context, packet);
            // A packet the decoder neither takes nor answers with a picture is dropped, so that
            // every pass makes progress.
            decoder->queued.pop_front();
            av_packet_free(&packet);
            continue;
        }
        if (!decoder->draining || decoder->endSent)
            return 0;
        decoder->endSent = true;
        // A null packet starts the decoder's flush; the next passes collect the pictures it held
        // back for reordering.
        avcodec_send_packet(decoder->context, nullptr);
    }
}
