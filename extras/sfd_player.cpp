/*
 * Plays one movie from the disc by pulling. The play loop asks Sfd_NextPicture for a picture, that
 * feeds the decoder through Sfd_DemuxIntoVideo until one comes out, and the stream reader fetches
 * file data through Sfd_ReadFileChunk. Audio packets met on the way go into the player's ADX
 * store, so sound comes in only as the video is read. The SfdPlayer must stay at one address,
 * since its stream holds a pointer to it, and it ends in Sfd_Close even after a failed opening.
 */
#include "extras/sfd_player.h"
#include "engine/core/engine_log.h"

#include "common/movie_files.h"
#include "extras/movie_pacing.h"
#include "extras/mpeg2_decoder.h"
#include "platform/api/movie_output.h"
#include "common/settings_record.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

void LogNotPlayable(const char* file)
{
    EngineLog_Print(LOG_GENERAL, "DC movie %s: not playable, the PlayStation one plays", file);
}

// Opens the disc and the movie's file, the stream and the decoder; false (all released) when the
// movie is not on a usable disc.
bool OpenMovie(SfdPlayer* player, const char* file)
{
    char gdi[PORT_PATH_SIZE];
    char message[GDI_MESSAGE_SIZE];
    if (!Gdi_FindDisc(gdi, sizeof(gdi), message, sizeof(message)))
        return false;
    player->disc = Gdi_Open(gdi);
    // What was opened before a failure stays in player, for the caller's Sfd_Close to release.
    if (!player->disc || !Gdi_FindFile(player->disc, file, &player->fileStart, &player->fileSize) ||
        player->fileSize == 0)
        return false;
    player->stream.read = Sfd_ReadFileChunk;
    player->stream.source = player;
    player->stream.remaining = player->fileSize;
    char reason[MPEG_VIDEO_MESSAGE_SIZE];
    player->video = MpegVideo_Create(MPEG_VIDEO_1, reason, sizeof(reason));
    return player->video != nullptr;
}

} // namespace

int32_t Sfd_ReadFileChunk(void* source, uint8_t* destination, int32_t length)
{
    auto* player = static_cast<SfdPlayer*>(source);
    // The smallest of the caller's room, the chunk limit and what is left: with enough room, a
    // file of 100000 bytes comes as 65536, then 34464, then 0.
    const int32_t want =
        static_cast<int32_t>(std::min<int64_t>({length, SFD_READ_CHUNK, player->fileSize - player->bytesRead}));
    // A failed read ends the stream just as the end of the file does, and bytesRead stays where it
    // was.
    if (want <= 0 || !Gdi_ReadAt(player->disc, player->fileStart, player->bytesRead, want, destination))
        return 0;
    player->bytesRead += static_cast<uint32_t>(want);
    return want;
}

int32_t Sfd_DemuxIntoVideo(SfdPlayer* player)
{
    // A refused payload goes first, before a new packet is read, to keep the video in stream
    // order. If it is refused again it stays pending, and the 1 lets the caller try for a picture
    // before the next attempt.
    if (!player->pending.empty()) {
        if (!MpegVideo_SendInput(player->video, player->pending.data(), static_cast<int32_t>(player->pending.size())))
            return 1;
        player->pending.clear();
        return 1;
    }
    PsPacket packet{};
    while (Pss_NextPacket(&player->stream, &packet)) {
        if (packet.stream == PS_VIDEO_STREAM) {
            if (!MpegVideo_SendInput(player->video, packet.payload, packet.length))
                player->pending.assign(packet.payload, packet.payload + packet.length);
            return 1;
        }
        if (packet.stream == PS_AUDIO_STREAM)
            Adx_Append(&player->adx, packet.payload, packet.length); // a packet the store cannot take is dropped
    }
    // Draining makes the decoder hand out the pictures it still holds, so the first call at the
    // end returns 1 and only later ones return 0.
    if (player->drained)
        return 0;
    MpegVideo_Drain(player->video);
    player->drained = true;
    return 1;
}

// Feeds the decoder only when it has no picture ready, so the file is read no further than needed.
int32_t Sfd_NextPicture(SfdPlayer* player, MpegNv12Picture* picture)
{
    while (!MpegVideo_ReceiveNv12(player->video, picture))
        if (!Sfd_DemuxIntoVideo(player))
            return 0;
    return 1;
}

void Sfd_Close(SfdPlayer* player)
{
    MpegVideo_Destroy(player->video);
    player->video = nullptr;
    Gdi_Close(player->disc);
    player->disc = nullptr;
}

int32_t Sfd_PlayMovie(const char* moviePath, int32_t skipMask)
{
    if (g_PortSettings.gameMovies != GAME_MOVIES_DC)
        return 0;
    char name[MOVIE_NAME_SIZE];
    if (!Movie_NameFromPath(moviePath, true, name, sizeof(name)))
        return 0;
    char file[MOVIE_NAME_SIZE + 8];
    std::snprintf(file, sizeof(file), "%s.SFD", std::strcmp(name, "VAELINT") == 0 ? "INTRO" : name);

    SfdPlayer player;
    if (!OpenMovie(&player, file)) {
        Sfd_Close(&player);
        return 0;
    }
    MpegNv12Picture picture{};
    // The first picture sets the size and rate for the whole movie. Reading up to it also collects
    // the audio packets in which Adx_ParseHeader looks for the sound header below.
    if (!Sfd_NextPicture(&player, &picture) || picture.rateNumerator <= 0) {
        LogNotPlayable(file);
        Sfd_Close(&player);
        return 0;
    }
    const int32_t width = picture.width, height = picture.height;
    const double rate = static_cast<double>(picture.rateNumerator) / picture.rateDenominator;
    EngineLog_Print(LOG_GENERAL, "DC movie %s: %d x %d at %.3f a second", file, width, height, rate);
    std::vector<uint8_t> rgb(static_cast<size_t>(width) * static_cast<size_t>(height) * 3);
    std::vector<int16_t> samples(SFD_SAMPLE_FRAMES * MOVIE_AUDIO_CHANNELS);
    Mpeg2_PictureToRgb(&picture, width, height, rgb.data());

    uint32_t device = 0;
    // Without a sound header by now, device stays 0 and no audio device is opened.
    if (Adx_ParseHeader(&player.adx)) {
        AudioOut_SetExclusive(0);
        device = MovieOut_OpenAudio(player.adx.rate);
        if (device) {
            Adx_QueueAudio(device, &player.adx, samples.data(), SFD_SAMPLE_FRAMES, &player.framesQueued);
            MovieOut_StartAudio(device);
        }
    }
    MoviePacing pacing;
    MoviePace_Begin(&pacing, skipMask);
    int32_t shown = 0;
    for (int64_t n = 0;; ++n) {
        const uint64_t due = MoviePace_Due(&pacing, n, rate);
        Adx_QueueAudio(device, &player.adx, samples.data(), SFD_SAMPLE_FRAMES, &player.framesQueued);
        MoviePace_WaitUntil(due, pacing.frequency);
        ++shown;
        // The picture is shown before the next one is asked for, so the last picture of the movie
        // still appears.
        if (MoviePace_Show(&pacing, rgb.data(), width, height) || !Sfd_NextPicture(&player, &picture))
            break;
        Mpeg2_PictureToRgb(&picture, width, height, rgb.data());
    }
    // 441000 frames at a rate of 44100 print as 10.0; a rate of 0 prints 0.0 and avoids the
    // division.
    EngineLog_Print(LOG_GENERAL, "DC movie %s: %d pictures shown, %.1f s of sound", file, shown,
                    player.adx.rate > 0 ? static_cast<double>(player.framesQueued) / player.adx.rate : 0.0);
    MovieOut_CloseAudio(device);
    Display_PresentRgb24Frame(nullptr, 0, 0);
    Sfd_Close(&player);
    return 1;
}
