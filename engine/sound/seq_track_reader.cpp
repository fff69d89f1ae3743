// The decoding of a music track: delta times as variable-length numbers, channel events with
// running status, engine events. Every read stays inside the track's bank.
#include "engine/sound/seq_local.h"
#include "engine/core/engine_log.h"

#include <cstring>

namespace {

// Decodes one event per call from a track's byte stream and appends it to the ring the track
// keeps. The work is done on a local pointer that is stored back only after a whole event was
// read. Data that breaks off, or lacks a status, ends the track through one shared path, which
// queues nothing.
void FinishTrack(SeqTrack& track)
{
    track.flags |= SEQ_TRACK_FINISHED;
    EngineLog_ErrorOnce(ONCE_SEQUENCER, SEQ_LOG_BAD_TRACK, LOG_SOUND,
                        "a music track runs past its bank or lacks a status, track ended");
}

} // namespace

bool Seq_ReadTrackEvent(SeqSlot& s, int t)
{
    SeqTrack& track = s.tracks[t];
    if (track.flags & (SEQ_TRACK_FINISHED | SEQ_TRACK_LOOP_WAIT))
        return false;
    // Time restarts at the slot's present time, so the coming delta isn't counted from a stale
    // moment.
    if (track.flags & SEQ_TRACK_RETIME) {
        track.lastTime = s.now;
        track.flags &= static_cast<uint8_t>(~SEQ_TRACK_RETIME);
    }
    const uint8_t* p = track.pointer;
    const uint8_t* end = s.dataEnd;
    SeqEvent ev{};
    ev.track = static_cast<uint8_t>(t);
    uint32_t delta = 0;
    for (;;) {
        if (p >= end) {
            FinishTrack(track);
            return false;
        }
        const uint8_t b = *p++;
        // Seven bits per byte, highest first: 0x81 0x48 gives 1 * 128 + 72 = 200.
        delta = delta << 7 | (b & 0x7F);
        if (!(b & 0x80))
            break;
    }
    ev.delta = static_cast<int32_t>(delta);
    if (p >= end) {
        FinishTrack(track);
        return false;
    }
    uint8_t status = *p;
    if (status >= 0x80) {
        ++p;
        // Statuses from 0xF0 up leave the running status alone, so a channel event after an engine
        // event may still omit its own.
        if (status < 0xF0)
            track.runningStatus = status;
    } else {
        status = track.runningStatus;
        if (status == 0) {
            FinishTrack(track);
            return false;
        }
    }
    if (status == 0xFF) {
        if (end - p < 2 || end - p - 2 < p[1]) {
            FinishTrack(track);
            return false;
        }
        const uint8_t code = p[0], length = p[1];
        // Only six bytes are kept, but the pointer skips the full stated length, so the next event
        // is found.
        std::memcpy(ev.data, p + 2, length < 6 ? length : 6);
        p += 2 + length;
        // Codes of 0x80 and up would read as channel statuses; 0x7F is an event that does nothing.
        ev.status = code < 0x80 ? code : 0x7F;
        if (code == 0x44)
            track.flags |= SEQ_TRACK_FINISHED;
        if (code == 0x2E)
            track.flags |= SEQ_TRACK_LOOP_WAIT;
    } else {
        const uint8_t kind = status & 0xF0;
        const int count = (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
        if (end - p < count) {
            FinishTrack(track);
            return false;
        }
        std::memcpy(ev.data, p, count);
        p += count;
        ev.status = status;
    }
    track.pointer = p;
    // The ring needs a free row on entry, since the count isn't tested here.
    track.queue[track.write] = ev;
    track.write = (track.write + 1) % SEQ_EVENT_QUEUE;
    ++track.count;
    return true;
}
