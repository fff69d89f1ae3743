// The Dreamcast edition's movies (GameMovies 2): the .SFD file of the engine's movie, an MPEG-1
// system stream on the user's Dreamcast disc, its video decoded to 24-bit pictures shown at
// start + n / rate and its ADX sound queued ahead on an audio device of its own. Main thread,
// inside the engine's movie call.
#pragma once

#include "extras/adx.h"
#include "common/gdi_disc.h"
#include "extras/program_stream.h"
#include "platform/api/mpeg_video.h"

#include <cstdint>
#include <vector>

constexpr int32_t SFD_READ_CHUNK = 65536;
constexpr int32_t SFD_SAMPLE_FRAMES = 8192;

struct SfdPlayer {
    GdiDisc* disc = nullptr;
    uint32_t fileStart = 0; // the .SFD file's first sector and size
    uint32_t fileSize = 0;
    uint32_t bytesRead = 0;
    PssReader stream;
    MpegVideoDecoder* video = nullptr;
    std::vector<uint8_t> pending; // a video payload the decoder has not taken yet
    bool drained = false;
    AdxStream adx;
    int64_t framesQueued = 0;
};

// 1 when the movie was played from the Dreamcast disc; 0 to let the next player try.
int32_t Sfd_PlayMovie(const char* moviePath, int32_t skipMask);
// The stream reader's source: the next at most 64 KB of the .SFD file.
int32_t Sfd_ReadFileChunk(void* player, uint8_t* destination, int32_t length);
// Feeds the decoder the next video packet, collecting audio packets into the ADX store on the
// way; at the end of the stream drains the decoder once. 0 once nothing more can be fed.
int32_t Sfd_DemuxIntoVideo(SfdPlayer* player);
// The next picture of the movie; 0 when none is left.
int32_t Sfd_NextPicture(SfdPlayer* player, MpegNv12Picture* picture);
// Frees the decoder and closes the disc.
void Sfd_Close(SfdPlayer* player);
