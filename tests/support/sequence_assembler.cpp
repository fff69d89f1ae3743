/*
 * Builds a track by appending to one byte vector, so the order of calls is the order of the
 * events. Channel events go through Channel, which keeps the last status for running status, while
 * engine events go through Event.
 */
#include "tests/support/sequence_assembler.h"

// Splits off seven bits at a time, lowest first, then writes the groups in reverse with the top
// bit set on all but the last. 300 gives 44 and 2, written as 0x82 0x2C. Zero still gives one
// byte, and 32 bits need at most five.
void TrackAssembler::AppendVarLen(std::vector<uint8_t>& out, uint32_t value)
{
    uint8_t groups[5];
    int count = 0;
    do {
        groups[count++] = value & 0x7F;
        value >>= 7;
    } while (value);
    while (count > 1)
        out.push_back(groups[--count] | 0x80);
    out.push_back(groups[0]);
}

TrackAssembler& TrackAssembler::Channel(uint32_t delta, uint8_t status, std::initializer_list<uint8_t> data)
{
    AppendVarLen(m_bytes, delta);
    // The remembered status starts at 0, which no channel event uses, so the first one is written
    // in full.
    if (!m_running || status != m_status)
        m_bytes.push_back(status);
    m_status = status;
    m_bytes.insert(m_bytes.end(), data);
    return *this;
}

TrackAssembler& TrackAssembler::Note(uint32_t delta, int channel, int note, int velocity)
{
    // The channel must be 0 to 15, or its bits would change the kind of event.
    return Channel(delta, static_cast<uint8_t>(0x90 | channel),
                   {static_cast<uint8_t>(note), static_cast<uint8_t>(velocity)});
}

TrackAssembler& TrackAssembler::Controller(uint32_t delta, int channel, int controller, int value)
{
    return Channel(delta, static_cast<uint8_t>(0xB0 | channel),
                   {static_cast<uint8_t>(controller), static_cast<uint8_t>(value)});
}

TrackAssembler& TrackAssembler::Program(uint32_t delta, int channel, int program)
{
    return Channel(delta, static_cast<uint8_t>(0xC0 | channel), {static_cast<uint8_t>(program)});
}

TrackAssembler& TrackAssembler::Bend(uint32_t delta, int channel, int value)
{
    // The low seven bits go first: the centre, 8192, becomes 0 and 64.
    return Channel(delta, static_cast<uint8_t>(0xE0 | channel),
                   {static_cast<uint8_t>(value & 0x7F), static_cast<uint8_t>(value >> 7 & 0x7F)});
}

TrackAssembler& TrackAssembler::Event(uint32_t delta, int code, std::initializer_list<uint8_t> data)
{
    // The remembered status is left alone, so a channel event after this one may still omit its
    // own.
    AppendVarLen(m_bytes, delta);
    m_bytes.push_back(0xFF);
    m_bytes.push_back(static_cast<uint8_t>(code));
    m_bytes.push_back(static_cast<uint8_t>(data.size()));
    m_bytes.insert(m_bytes.end(), data);
    return *this;
}

TrackAssembler& TrackAssembler::Tempo(uint32_t delta, uint32_t microsecondsPerQuarter)
{
    // Three bytes, highest first: 500000 becomes 0x07 0xA1 0x20.
    return Event(delta, 5,
                 {static_cast<uint8_t>(microsecondsPerQuarter >> 16), static_cast<uint8_t>(microsecondsPerQuarter >> 8),
                  static_cast<uint8_t>(microsecondsPerQuarter)});
}

TrackAssembler& TrackAssembler::Label(int index)
{
    // The offset is that of the next event's delta time. Using an index again moves the label.
    m_labels[index] = static_cast<uint32_t>(m_bytes.size());
    return *this;
}
