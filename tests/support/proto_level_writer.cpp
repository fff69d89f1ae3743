/*
 * Writes a small level file in one of several dated header layouts. The date picks a layout, and
 * header fields are named by their newer offsets and translated to the old ones. ProtoLevel_Build
 * first fills plain byte tables for the header, terrain, faces, attributes, intros, names and
 * signals, then adds each as a record and links them with pointers. Records have to be added
 * before the pointers, because a pointer names its ends by the index AddRecord returned.
 */
#include "tests/support/proto_level_writer.h"
#include "tests/support/put_words.h"

#include "tests/support/drm_writer.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>

namespace {

// A run of length bytes that kept its order but moved from oldStart to newStart. For 1999-01-23
// the piece {88, 80, 68} takes new offset 124 to old offset 116.
struct HeaderPiece {
    uint32_t newStart;
    uint32_t oldStart;
    uint32_t length;
};

struct OldLayout {
    const char* date;
    uint32_t headerSize;
    std::vector<HeaderPiece> pieces; // where the game's header fields stood in the old one
    uint32_t introSize;
};

const std::vector<OldLayout>& Layouts()
{
    static const std::vector<OldLayout> layouts = {
        {"1999-01-23", 368, {{0, 0, 72}, {80, 72, 4}, {88, 80, 68}, {164, 156, 68}, {240, 224, 144}}, 80},
        {"1999-02-04", 368, {{0, 0, 72}, {80, 72, 4}, {88, 80, 68}, {164, 156, 68}, {240, 224, 144}}, 80},
        {"1999-02-16", 372, {{0, 0, 76}, {80, 76, 4}, {88, 84, 68}, {164, 160, 68}, {240, 228, 144}}, 76},
        {"1999-04-14", 376, {{0, 0, 232}, {240, 232, 144}}, 76},
        {"1999-05-12", 392, {{0, 0, 392}}, 76},
    };
    return layouts;
}

const OldLayout& LayoutOf(const std::string& date)
{
    for (const OldLayout& layout : Layouts())
        if (date == layout.date)
            return layout;
    throw std::runtime_error("no old layout for " + date);
}

// Old terrain header fields (92 bytes).
constexpr uint32_t TERRAIN_SIZE = 92;
constexpr uint32_t TERRAIN_VERTEX_COUNT = 16;
constexpr uint32_t TERRAIN_FACE_COUNT = 20;
constexpr uint32_t TERRAIN_VERTICES = 28;
constexpr uint32_t TERRAIN_FACES = 32;
constexpr uint32_t TERRAIN_NORMALS = 36; // the normal table the faces' normal words index
constexpr uint32_t TERRAIN_ATTRIBUTES_START = 52;
constexpr uint32_t TERRAIN_ATTRIBUTES_END = 56;
constexpr uint32_t TERRAIN_SIGNAL_BASE = 88;
constexpr uint32_t VERTEX_SIZE = 12;
constexpr uint32_t FACE_SIZE = 12;
constexpr uint32_t ATTRIBUTE_SIZE = 16;

} // namespace

uint32_t ProtoLevel_OldHeaderOffset(const std::string& date, uint32_t newOffset)
{
    // A piece's end is exclusive, and offsets between pieces have no old place: for 1999-01-23
    // offset 76 falls between 72 and 80 and throws.
    for (const HeaderPiece& piece : LayoutOf(date).pieces)
        if (newOffset >= piece.newStart && newOffset < piece.newStart + piece.length)
            return newOffset - piece.newStart + piece.oldStart;
    throw std::runtime_error("the old header has no field for " + std::to_string(newOffset));
}

std::vector<uint8_t> ProtoLevel_Build(const ProtoLevelDescription& d)
{
    const OldLayout& layout = LayoutOf(d.date);
    auto field = [&](uint32_t newOffset) { return ProtoLevel_OldHeaderOffset(d.date, newOffset); };
    // A given headerBytes changes only the size of the record; the field offsets still follow the
    // date's layout.
    std::vector<uint8_t> header(d.headerBytes > 0 ? d.headerBytes : layout.headerSize, 0);
    Put16(header, field(68), d.fog[0]);
    Put16(header, field(70), d.fog[1]);
    Put32(header, field(8), d.wordAt8);
    Put32(header, field(120), static_cast<uint32_t>(d.intros.size()));

    std::vector<uint8_t> terrain(TERRAIN_SIZE, 0);
    // All faces share one triangle, so three vertices are enough for any number of them.
    const uint32_t vertexCount = d.faces.empty() ? 0 : 3;
    Put32(terrain, TERRAIN_VERTEX_COUNT, vertexCount);
    Put32(terrain, TERRAIN_FACE_COUNT, static_cast<uint32_t>(d.faces.size()));
    // Tables keep at least four zero bytes, so an empty list still gives a record with data.
    std::vector<uint8_t> faces(std::max<size_t>(4, FACE_SIZE * d.faces.size()), 0);
    for (size_t f = 0; f < d.faces.size(); ++f) {
        // The corners are vertices 0, 1 and 2; the first needs no write because the table starts
        // zeroed.
        Put16(faces, FACE_SIZE * f + 2, 1);
        Put16(faces, FACE_SIZE * f + 4, 2);
        faces[FACE_SIZE * f + 6] = d.faces[f].flags;
        Put16(faces, FACE_SIZE * f + 10, d.faces[f].attribute);
    }
    std::vector<uint8_t> attributes(std::max<size_t>(4, ATTRIBUTE_SIZE * d.attributeRecords), 0);
    // Each byte tells its record and place, so a test can see which record it got: byte 3 of
    // record 2 is 0x23. Only the low byte is kept, so record 16 repeats record 0.
    for (int32_t a = 0; a < d.attributeRecords; ++a)
        for (uint32_t b = 0; b < ATTRIBUTE_SIZE; ++b)
            attributes[ATTRIBUTE_SIZE * a + b] = static_cast<uint8_t>(0x10 * a + b);
    std::vector<uint8_t> intros(std::max<size_t>(4, layout.introSize * d.intros.size()), 0);
    // Names are cut to 15 characters, which leaves a zero byte after the longest one.
    for (size_t i = 0; i < d.intros.size(); ++i)
        std::memcpy(intros.data() + layout.introSize * i, d.intros[i].c_str(),
                    std::min<size_t>(15, d.intros[i].size()));
    std::vector<uint8_t> names;
    for (const std::string& name : d.objectNames) {
        names.resize(names.size() + 16, 0);
        std::memcpy(names.data() + names.size() - 16, name.c_str(), std::min<size_t>(15, name.size()));
    }
    // Four bytes starting with 0xFF close the list, and with no names they are the whole record.
    names.resize(names.size() + 4, 0);
    names[names.size() - 4] = 0xFF;
    std::vector<uint8_t> signals;
    auto word = [&](uint32_t value) {
        signals.resize(signals.size() + 4);
        Put32(signals, static_cast<uint32_t>(signals.size() - 4), value);
    };
    // A list is its signal count, its number counted from 1, each signal's code followed by its
    // arguments, and the end word. One signal with two arguments makes 2 + 3 + 1 = 6 words, or 24
    // bytes.
    for (size_t l = 0; l < d.signalLists.size(); ++l) {
        word(static_cast<uint32_t>(d.signalLists[l].size()));
        word(static_cast<uint32_t>(l + 1));
        for (const ProtoSignal& signal : d.signalLists[l]) {
            word(signal.code);
            for (const uint32_t argument : signal.arguments)
                word(argument);
        }
        word(d.endWord);
    }

    DrmWriter drm;
    const int h = drm.AddRecord(header);
    const int t = drm.AddRecord(terrain);
    const int v = drm.AddRecord(std::vector<uint8_t>(std::max<uint32_t>(4, VERTEX_SIZE * vertexCount), 0));
    const int f = drm.AddRecord(faces);
    const int a = drm.AddRecord(attributes);
    const int i = drm.AddRecord(intros);
    const int n = drm.AddRecord(names);
    const int s = signals.empty() ? -1 : drm.AddRecord(signals);
    // Offsets 0 and 12 are used untranslated, as every layout's first piece maps them to
    // themselves.
    if (d.terrainRelocated)
        drm.AddPointer(h, 0, t);
    if (d.pointerAt12)
        drm.AddPointer(h, 12, t);
    if (!d.faces.empty()) {
        drm.AddPointer(t, TERRAIN_VERTICES, v);
        drm.AddPointer(t, TERRAIN_FACES, f);
        // One row, straight up, for the faces' normal word 0.
        std::vector<uint8_t> normals(8, 0);
        Put16(normals, 2, 4096);
        drm.AddPointer(t, TERRAIN_NORMALS, drm.AddRecord(normals));
    }
    if (d.attributeRecords > 0) {
        drm.AddPointer(t, TERRAIN_ATTRIBUTES_START, a);
        // The end pointer aims just past the last record: three records put it 48 bytes into the
        // table.
        drm.AddPointer(t, TERRAIN_ATTRIBUTES_END, a, ATTRIBUTE_SIZE * d.attributeRecords);
    }
    if (!d.intros.empty())
        drm.AddPointer(h, field(124), i);
    drm.AddPointer(h, field(140), n);
    if (s >= 0) {
        drm.AddPointer(h, field(208), s);
        drm.AddPointer(h, field(212), s, static_cast<uint32_t>(signals.size()));
        // A negative offset leaves the pointer out; otherwise it is a byte offset into the signal
        // record, which lets it aim at a later list.
        if (d.loadSignalsAt >= 0)
            drm.AddPointer(h, field(188), s, d.loadSignalsAt);
        if (d.signalBaseAt >= 0)
            drm.AddPointer(t, TERRAIN_SIGNAL_BASE, s, d.signalBaseAt);
    }
    return drm.Build();
}
