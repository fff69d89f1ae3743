#include "engine/sound/seq_local.h"

#include <cstring>
#include <vector>

// Music and effects bank headers from the archive, and the tracks of every sequence a music bank
// header accepts: nothing may read outside the file whatever its counts, offsets and events say.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    std::vector<uint8_t> file(data, data + size);
    Seq_CheckEffectsHeader(file.data(), static_cast<uint32_t>(file.size()));
    // The magic and version are forced so that the inputs reach the tables and the tracks.
    if (file.size() >= 12) {
        std::memcpy(file.data(), "DNSa", 4);
        file[8] = 6;
        file[9] = 1;
        file[10] = file[11] = 0;
    }
    static SeqMusicBank bank;
    if (Seq_ParseMusicHeader(file.data(), static_cast<uint32_t>(file.size()), &bank) != SEQ_OK)
        return 0;
    static SeqSlot slot;
    for (uint32_t q = 0; q < bank.sequenceCount && q < 8; ++q) {
        const uint8_t* o = bank.sequenceOffsets + 4 * q;
        slot.sequence = bank.sequenceData + (o[0] | o[1] << 8 | o[2] << 16 | static_cast<uint32_t>(o[3]) << 24);
        slot.dataEnd = file.data() + file.size();
        const uint8_t* count = slot.sequence + 12;
        const uint32_t tracks = count[0] | count[1] << 8;
        for (uint32_t t = 0; t < tracks; ++t) {
            const uint8_t* w = slot.sequence + 16 + 4 * t;
            SeqTrack& track = slot.tracks[t];
            track = {};
            track.pointer = slot.sequence + (w[0] | w[1] << 8 | w[2] << 16 | static_cast<uint32_t>(w[3]) << 24);
            // Read the whole track, clearing the waits a dispatch would clear.
            for (int n = 0; n < 4096; ++n) {
                track.count = 0;
                track.flags &= static_cast<uint8_t>(~SEQ_TRACK_LOOP_WAIT);
                if (!Seq_ReadTrackEvent(slot, static_cast<int>(t)) && (track.flags & SEQ_TRACK_FINISHED))
                    break;
            }
        }
    }
    return 0;
}
