/*
 * Plays the sequel's intro in place of the new-game intro when the setting is on and the file is
 * found. Pss_ReadStream splits the program stream, queueing sound and returning video payloads;
 * Pss_PlayGm2Intro feeds those to the decoder and shows each finished picture at its time. Finding
 * the file, opening it and creating the decoder come before playback starts, so a 0 still leaves
 * the movie to another player.
 */
#include "extras/gm2_intro.h"
#include "engine/core/engine_log.h"

#include "common/gm2_intro_search.h"
#include "extras/movie_pacing.h"
#include "extras/mpeg2_decoder.h"
#include "common/files.h"
#include "platform/api/movie_output.h"
#include "common/settings_record.h"

#include <cinttypes>
#include <cstdio>
#include <strings.h>
#include <vector>

namespace {

int32_t ReadFile(void* source, uint8_t* destination, int32_t length)
{
    return static_cast<int32_t>(
        std::fread(destination, 1, static_cast<size_t>(length), static_cast<std::FILE*>(source)));
}

// Leading separators and case are ignored. The dot is part of the match, so VAELINT2.STR is not
// taken.
bool IsNewGameIntro(const char* path)
{
    while (*path == '\\' || *path == '/')
        ++path;
    return strncasecmp(path, "VAELINT.", 8) == 0;
}

} // namespace

const uint8_t* Pss_ReadStream(PssReader* reader, PssAudio* audio, int32_t* length)
{
    PsPacket packet{};
    while (Pss_NextPacket(reader, &packet)) {
        if (packet.stream == PS_PRIVATE_STREAM_1) {
            Pss_QueueAudio(audio, packet.payload, packet.length);
        } else if (packet.stream == PS_VIDEO_STREAM) {
            *length = packet.length;
            return packet.payload;
        }
    }
    return nullptr;
}

int32_t Pss_PlayGm2Intro(const char* moviePath, int32_t skipMask)
{
    if (!g_PortSettings.gm2Intro || !IsNewGameIntro(moviePath))
        return 0;
    char path[PORT_PATH_SIZE];
    char message[PSS_MESSAGE_SIZE];
    int64_t offset = 0, size = 0;
    if (!Pss_FindIntro(path, sizeof(path), &offset, &size, message, sizeof(message))) {
        EngineLog_Print(LOG_GM2_INTRO, "%s The game's own plays.", message);
        return 0;
    }
    HostFile file = FileSearch_OpenRegular(path, "rb");
    Mpeg2Decoder* decoder = Mpeg2_Create(PSS_WIDTH, PSS_HEIGHT, message, sizeof(message));
    if (!file || !decoder || fseeko(file.get(), offset, SEEK_SET) != 0) {
        EngineLog_Print(LOG_GM2_INTRO, "cannot play %s (%s). The game's own plays.", path,
                        decoder ? "cannot read it" : message);
        Mpeg2_Destroy(decoder);
        return 0;
    }
    EngineLog_Print(LOG_GM2_INTRO, "%s (%" PRId64 " bytes from %" PRId64 ")", path, size, offset);
    AudioOut_SetExclusive(0);

    PssReader reader;
    reader.read = ReadFile;
    reader.source = file.get();
    reader.remaining = size;
    PssAudio audio;
    std::vector<uint8_t> rgb(static_cast<size_t>(PSS_WIDTH) * PSS_HEIGHT * 3);
    MoviePacing pacing;
    MoviePace_Begin(&pacing, skipMask);
    const uint8_t* pending = nullptr;
    int32_t pendingLength = 0;
    bool drained = false;
    int64_t shown = 0;
    for (;;) {
        // Finished pictures are fetched before more input is offered. Only when there is none does
        // the loop send the pending payload, read a new one, drain the decoder once or end.
        if (!Mpeg2_ReceiveFrame(decoder, rgb.data())) {
            if (pending) {
                // A payload that the decoder refuses stays pending and is offered again, and no
                // other is read meanwhile.
                if (Mpeg2_SendInput(decoder, pending, pendingLength))
                    pending = nullptr;
            } else if (!reader.ended) {
                pending = Pss_ReadStream(&reader, &audio, &pendingLength);
            } else if (!drained) {
                // The decoder can still hold pictures when the stream ends, so the loop goes on
                // until it gives no more.
                Mpeg2_Drain(decoder);
                drained = true;
            } else {
                break;
            }
            continue;
        }
        // The clock starts at the first picture, so the time spent decoding it does not make later
        // ones late.
        if (shown == 0)
            pacing.start = MovieOut_Counter();
        else
            MoviePace_WaitUntil(MoviePace_Due(&pacing, shown, PSS_RATE), pacing.frequency);
        ++shown;
        if (MoviePace_Show(&pacing, rgb.data(), PSS_WIDTH, PSS_HEIGHT))
            break;
    }
    EngineLog_Print(LOG_GM2_INTRO, "%" PRId64 " pictures shown", shown);
    MovieOut_CloseAudio(audio.device);
    Mpeg2_Destroy(decoder);
    Display_PresentRgb24Frame(nullptr, 0, 0);
    // A skipped movie also counts as played, so the game's own does not follow it.
    return 1;
}
