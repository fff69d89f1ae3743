/*
 * Turns the movie's sound payloads into stereo frames and queues them on a device. Pss_QueueAudio
 * takes the format from the first payload that starts with SShd and drops everything before it.
 * Later bytes gather in pending until a full set of channel blocks is there, because a payload may
 * end in the middle of a block. The same PssAudio must therefore be passed for the whole movie,
 * with payloads in stream order.
 */
#include "extras/pss_sound.h"
#include "engine/core/engine_log.h"

#include "common/byte_order.h"
#include "platform/api/movie_output.h"

#include <cstring>
#include <span>

namespace {

constexpr size_t CHUNK_HEADER = 8; // a four-letter name and a u32 size

// Reads the SShd header; the offset of the sound data after SSbd, or 0 when the form is not played.
size_t ReadHeader(PssAudio* audio, std::span<const uint8_t> data)
{
    // The caller has checked for PSS_SOUND_MIN_HEADER bytes, so these reads, which end at byte 24,
    // stay inside the data.
    const uint32_t chunkSize = *ByteOrder_ReadLe32(data, 4);
    const uint32_t format = *ByteOrder_ReadLe32(data, 8);
    audio->rate = *ByteOrder_ReadLe32(data, 12);
    audio->channels = *ByteOrder_ReadLe32(data, 16);
    audio->interleave = *ByteOrder_ReadLe32(data, 20);
    // Summed in 64 bits so that a huge chunk size can't wrap around and pass the bounds test. A
    // size of 24 puts SSbd at 32 and the sound at 40.
    const uint64_t body = CHUNK_HEADER + uint64_t(chunkSize);
    const bool played = body + CHUNK_HEADER <= data.size() && std::memcmp(data.data() + body, "SSbd", 4) == 0 &&
                        format == PSS_SOUND_PCM && (audio->channels == 1 || audio->channels == 2) &&
                        audio->interleave >= 1 && audio->interleave <= PSS_MAX_INTERLEAVE && audio->rate > 0 &&
                        audio->rate <= INT32_MAX;
    if (!played) {
        EngineLog_Print(LOG_GM2_INTRO, "sound in a form this doesn't play (format %u), no sound", format);
        return 0;
    }
    return static_cast<size_t>(body + CHUNK_HEADER);
}

} // namespace

void Pss_QueueAudio(PssAudio* audio, const uint8_t* payload, int32_t length)
{
    if (length <= PSS_SOUND_SUBHEADER)
        return;
    std::span<const uint8_t> data(payload + PSS_SOUND_SUBHEADER, static_cast<size_t>(length - PSS_SOUND_SUBHEADER));
    if (!audio->headerRead) {
        if (data.size() < PSS_SOUND_MIN_HEADER || std::memcmp(data.data(), "SShd", 4) != 0)
            return;
        // Set before the form is judged, so a refused header is logged once and the device stays 0
        // for the rest of the movie.
        audio->headerRead = true;
        const size_t start = ReadHeader(audio, data);
        if (start == 0)
            return;
        audio->frames.assign(audio->interleave / 2 * 2, 0);
        audio->device = MovieOut_OpenAudio(static_cast<int32_t>(audio->rate));
        MovieOut_StartAudio(audio->device);
        data = data.subspan(start);
    }
    if (!audio->device)
        return;
    audio->pending.insert(audio->pending.end(), data.begin(), data.end());
    // With an interleave of 512 in stereo a pair is 1024 bytes and gives 256 frames.
    const size_t pair = size_t(audio->interleave) * audio->channels;
    const size_t count = audio->interleave / 2;
    size_t used = 0;
    while (audio->pending.size() - used >= pair) {
        const std::span<const uint8_t> blocks(audio->pending.data() + used, pair);
        // For mono the right side reads the same block as the left.
        const size_t right = audio->channels == 2 ? audio->interleave : 0;
        for (size_t i = 0; i < count; ++i) {
            audio->frames[2 * i] = static_cast<int16_t>(*ByteOrder_ReadLe16(blocks, 2 * i));
            audio->frames[2 * i + 1] = static_cast<int16_t>(*ByteOrder_ReadLe16(blocks, right + 2 * i));
        }
        MovieOut_QueueAudio(audio->device, audio->frames.data(), static_cast<uint32_t>(count));
        used += pair;
    }
    audio->pending.erase(audio->pending.begin(), audio->pending.begin() + static_cast<std::ptrdiff_t>(used));
}
