/*
 * Plays one movie from start to finish: the settings and the name choose the file, its chunks are
 * decoded from memory, and each picture is shown at its due time. One chunk holds one picture and
 * a stretch of sound, so one index counts both. The first three chunks of sound are queued before
 * the device starts, then picture i queues chunk i + 3, so the ADPCM state meets the chunks in
 * order.
 */
#include "extras/rpl_player.h"
#include "engine/core/engine_log.h"

#include "common/movie_files.h"
#include "extras/movie_pacing.h"
#include "extras/rpl_movie.h"
#include "platform/api/movie_output.h"
#include "common/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <vector>

namespace {

// Holds everything one playback owns except the file's bytes, which header only views.
struct RplPlayback {
    RplHeader header;
    RplDecoder decoder;
    RplSoundState sound;
    std::vector<uint8_t> rgb;
    std::vector<int16_t> samples;
    // While this is 0, QueueChunkSound neither decodes nor queues anything.
    uint32_t device = 0;
};

// Chunk numbers past the end are ignored, because the last pictures ask for sound beyond the last
// chunk.
void QueueChunkSound(RplPlayback* playback, size_t chunk)
{
    if (!playback->device || chunk >= playback->header.chunks.size())
        return;
    const RplChunk& c = playback->header.chunks[chunk];
    if (c.soundBytes == 0)
        return;
    const int32_t values = Rpl_DecodeSound(&playback->sound, playback->header.channels,
                                           playback->header.bytes.data() + c.offset + c.videoBytes, c.soundBytes,
                                           playback->samples.data());
    MovieOut_QueueAudio(playback->device, playback->samples.data(), static_cast<uint32_t>(values / 2));
}

// Sizes the sample buffer by the largest chunk, so that one buffer serves the whole movie without
// growing.
bool Allocate(RplPlayback* playback)
{
    const RplHeader& header = playback->header;
    int64_t largestSound = 0;
    for (const RplChunk& chunk : header.chunks)
        largestSound = std::max(largestSound, chunk.soundBytes);
    if (!Rpl_AllocateDecoder(&playback->decoder, header.width, header.height))
        return false;
    try {
        playback->rgb.assign(static_cast<size_t>(header.width) * static_cast<size_t>(header.height) * 3, 0);
        // A mono byte gives two stereo frames: four values.
        playback->samples.assign(static_cast<size_t>(largestSound) * 4 + 4, 0);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

} // namespace

int32_t Rpl_PlayMovie(const char* moviePath, int32_t skipMask)
{
    if (g_PortSettings.gameMovies != GAME_MOVIES_PC)
        return 0;
    char name[MOVIE_NAME_SIZE];
    if (!Movie_NameFromPath(moviePath, false, name, sizeof(name)))
        return 0;
    char file[MOVIE_NAME_SIZE + 8];
    std::snprintf(file, sizeof(file), "%s.rpl", std::strcmp(name, "vaelint") == 0 ? "intro" : name);
    // Has to live as long as playback, whose header points into it.
    const std::vector<uint8_t> bytes = Movie_LoadFile(file);
    if (bytes.empty())
        return 0;

    RplPlayback playback;
    if (!Rpl_ParseHeader(&playback.header, bytes) || !Allocate(&playback)) {
        EngineLog_Print(LOG_GENERAL, "PC movie %s: not playable, the PlayStation one plays", file);
        return 0;
    }
    const RplHeader& header = playback.header;
    const int32_t chunks = static_cast<int32_t>(header.chunks.size());
    EngineLog_Print(LOG_GENERAL, "PC movie %s: %d x %d, %d frames at %.3f a second", file, header.width, header.height,
                    chunks, header.rate);
    if (header.soundRate > 0) {
        AudioOut_SetExclusive(0);
        playback.device = MovieOut_OpenAudio(header.soundRate);
        for (size_t i = 0; i < RPL_SOUND_AHEAD_CHUNKS; ++i)
            QueueChunkSound(&playback, i);
        MovieOut_StartAudio(playback.device);
    }
    MoviePacing pacing;
    MoviePace_Begin(&pacing, skipMask);
    for (int32_t i = 0; i < chunks; ++i) {
        const uint64_t due = MoviePace_Due(&pacing, i, header.rate);
        const RplChunk& chunk = header.chunks[i];
        // Decoded before the wait, so that the decoding time does not delay the picture unless it
        // runs past the due time.
        Rpl_DecodeVideoFrame(&playback.decoder, header.bytes.data() + chunk.offset, chunk.videoBytes,
                             playback.rgb.data());
        QueueChunkSound(&playback, static_cast<size_t>(i) + RPL_SOUND_AHEAD_CHUNKS);
        MoviePace_WaitUntil(due, pacing.frequency);
        // A nonzero answer ends the movie early. The result is still 1, so that the engine's own
        // player does not play it as well.
        if (MoviePace_Show(&pacing, playback.rgb.data(), header.width, header.height))
            break;
    }
    MovieOut_CloseAudio(playback.device);
    Display_PresentRgb24Frame(nullptr, 0, 0);
    Rpl_FreeMovie(&playback.decoder);
    return 1;
}
