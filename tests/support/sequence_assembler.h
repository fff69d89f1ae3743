// Turns a readable list of sequence events into track bytes: delta times as variable-length
// numbers, channel events with or without running status, engine events (0xFF code length
// data). Labels are offsets from the track's own start, as the music banks keep them.
#pragma once

#include <cstdint>
#include <initializer_list>
#include <map>
#include <vector>

class TrackAssembler {
public:
    // With running status on, a channel event whose status equals the last one leaves it out.
    explicit TrackAssembler(bool runningStatus = false) : m_running(runningStatus) {}

    TrackAssembler& Note(uint32_t delta, int channel, int note, int velocity);
    TrackAssembler& NoteOff(uint32_t delta, int channel, int note) { return Note(delta, channel, note, 0); }
    TrackAssembler& Controller(uint32_t delta, int channel, int controller, int value);
    TrackAssembler& Program(uint32_t delta, int channel, int program);
    TrackAssembler& Bend(uint32_t delta, int channel, int value); // 0-16383, 8192 centre
    TrackAssembler& Event(uint32_t delta, int code, std::initializer_list<uint8_t> data = {});
    TrackAssembler& Tempo(uint32_t delta, uint32_t microsecondsPerQuarter);
    TrackAssembler& LoopStart(uint32_t delta, int count) { return Event(delta, 46, {static_cast<uint8_t>(count)}); }
    TrackAssembler& LoopEnd(uint32_t delta) { return Event(delta, 47); }
    TrackAssembler& Jump(uint32_t delta, int label) { return Event(delta, 50, {static_cast<uint8_t>(label)}); }
    TrackAssembler& End(uint32_t delta) { return Event(delta, 68); }
    // Marks the current position as label `index`.
    TrackAssembler& Label(int index);

    const std::vector<uint8_t>& Bytes() const { return m_bytes; }
    uint32_t LabelOffset(int index) const { return m_labels.at(index); }

    static void AppendVarLen(std::vector<uint8_t>& out, uint32_t value);

private:
    TrackAssembler& Channel(uint32_t delta, uint8_t status, std::initializer_list<uint8_t> data);
    bool m_running;
    uint8_t m_status = 0;
    std::vector<uint8_t> m_bytes;
    std::map<int, uint32_t> m_labels;
};
