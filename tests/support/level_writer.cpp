#include "tests/support/level_writer.h"

#include "common/byte_order.h"
#include "tests/support/drm_writer.h"
#include "tests/support/script_assembler.h"

#include <algorithm>
#include <cstring>
#include <stdexcept>
#include <span>

namespace {

void Put32(std::vector<uint8_t>& bytes, uint32_t offset, uint32_t value)
{
    ByteOrder_WriteLe32(bytes, offset, value);
}

void Put16(std::vector<uint8_t>& bytes, uint32_t offset, int16_t value)
{
    ByteOrder_WriteLe16(bytes, offset, static_cast<uint16_t>(value));
}

void PutText(std::vector<uint8_t>& bytes, uint32_t offset, const std::string& text, size_t size)
{
    std::memcpy(bytes.data() + offset, text.data(), std::min(text.size(), size));
}

} // namespace

std::vector<uint8_t> LevelWriter_Build(const LevelDescription& description)
{
    DrmWriter drm;
    std::vector<uint8_t> level(252);
    std::vector<uint8_t> terrain(80);
    std::vector<uint8_t> bsp(36 * (1 + description.treeKinds.size()));
    const uint32_t nodeBytes = 44 * uint32_t(description.bspNodes);
    const uint32_t leafBytes = 48 * uint32_t(description.bspLeaves);
    std::vector<uint8_t> root(std::max<uint32_t>(8, nodeBytes + leafBytes));
    std::vector<uint8_t> portals(4 + 92 * description.portals.size());
    std::vector<uint8_t> vertices(12 * 3 * std::max<size_t>(description.faces.size(), 1));
    std::vector<uint8_t> faces(12 * std::max<size_t>(description.faces.size(), 1));
    std::vector<uint8_t> names(16 * description.objectNames.size() + 4);
    std::vector<uint8_t> intros(76 * std::max<size_t>(description.intros.size(), 1));
    std::vector<uint8_t> unitName(16);

    Put16(level, 68, description.materialFog[1]);
    Put16(level, 70, description.materialFog[0]);
    Put32(level, 60, description.fogColour);
    Put16(level, 72, description.spectralFog[1]);
    Put16(level, 74, description.spectralFog[0]);
    Put16(level, 164, description.materialFog[1]);
    Put16(level, 166, description.materialFog[0]);
    Put32(level, 248, static_cast<uint32_t>(description.unitId));
    Put32(level, 56, static_cast<uint32_t>(description.waterLevel));
    Put32(level, 120,
          static_cast<uint32_t>(description.introCountOverride >= 0 ? description.introCountOverride
                                                                    : int32_t(description.intros.size())));
    PutText(unitName, 0, description.name, 15);

    Put32(terrain, 16, static_cast<uint32_t>(3 * description.faces.size()));
    Put32(terrain, 20, static_cast<uint32_t>(description.faces.size()));
    for (int32_t n = 0; n < description.bspNodes; ++n)
        for (uint32_t w = 0; w < 11; ++w)
            Put32(root, 44 * uint32_t(n) + 4 * w, 1000 * uint32_t(n + 1) + w);
    for (int32_t l = 0; l < description.bspLeaves; ++l)
        for (uint32_t w = 0; w < 12; ++w)
            Put32(root, nodeBytes + 48 * uint32_t(l) + 4 * w, 2000 * uint32_t(l + 1) + w);
    Put32(terrain, 68, uint32_t(1 + description.treeKinds.size()));
    for (size_t t = 0; t < description.treeKinds.size(); ++t)
        Put16(bsp, uint32_t(36 * (t + 1) + 26), description.treeKinds[t]);
    for (int i = 0; i < 3; ++i) {
        Put16(bsp, 12 + 2 * i, description.bspOffset[i]);
        Put16(root, 2 * i, description.bspRoot[i]);
    }
    Put32(portals, 0, static_cast<uint32_t>(description.portals.size()));
    for (size_t p = 0; p < description.portals.size(); ++p) {
        const LevelPortalEntry& portal = description.portals[p];
        const uint32_t at = 4 + 92 * uint32_t(p);
        PutText(portals, at, portal.farSide, 16);
        Put32(portals, at + 16, static_cast<uint32_t>(portal.number));
        Put32(portals, at + 20, static_cast<uint32_t>(portal.farUnitId));
        for (int i = 0; i < 3; ++i)
            Put16(portals, at + 24 + 2 * i, portal.anchor[i]);
        if (portal.farSide == "warpgate")
            Put16(portals, at + 30, 1);
    }
    for (size_t f = 0; f < description.faces.size(); ++f) {
        for (int v = 0; v < 3; ++v) {
            const uint32_t vertex = uint32_t(12 * (3 * f + v));
            Put16(vertices, vertex, description.faces[f].x[v]);
            Put16(vertices, vertex + 2, description.faces[f].y[v]);
            Put16(vertices, vertex + 4, description.faces[f].z[v]);
            Put16(faces, uint32_t(12 * f + 2 * v), static_cast<int16_t>(3 * f + v));
        }
        Put16(faces, uint32_t(12 * f + 6), description.faces[f].water ? 8 : 0);
        if (f < description.textures.size())
            Put16(faces, uint32_t(12 * f + 8), int16_t(description.textures[f]));
    }
    for (size_t v = 0; v < description.materialColours.size(); ++v)
        Put16(vertices, uint32_t(12 * v + 6), int16_t(description.materialColours[v]));
    for (size_t n = 0; n < description.objectNames.size(); ++n)
        PutText(names, uint32_t(16 * n), description.objectNames[n], 15);
    names[16 * description.objectNames.size()] = 0xFF;
    for (size_t i = 0; i < description.intros.size(); ++i) {
        PutText(intros, uint32_t(76 * i), description.intros[i], 15);
        Put32(intros, uint32_t(76 * i + 20), uint32_t(i + 1));
        for (int c = 0; c < 3; ++c) {
            if (i < description.introPositions.size())
                Put16(intros, uint32_t(76 * i + 32 + 2 * c), description.introPositions[i][c]);
            if (i < description.introShiftOffsets.size())
                Put16(intros, uint32_t(76 * i + 68 + 2 * c), description.introShiftOffsets[i][c]);
        }
    }

    Put32(terrain, 8, uint32_t(description.sections.size()));
    Put32(level, 232, uint32_t(description.soundSources.size()));

    const int levelRecord = drm.AddRecord(level);
    const int terrainRecord = drm.AddRecord(terrain);
    const int bspRecord = drm.AddRecord(bsp);
    const int rootRecord = drm.AddRecord(root);
    const int portalRecord = drm.AddRecord(portals);
    const int vertexRecord = drm.AddRecord(vertices);
    const int faceRecord = drm.AddRecord(faces);
    const int nameRecord = drm.AddRecord(names);
    const int introRecord = drm.AddRecord(intros);
    const int unitNameRecord = drm.AddRecord(unitName);
    drm.AddPointer(levelRecord, 0, terrainRecord);
    drm.AddPointer(terrainRecord, 72, bspRecord);
    drm.AddPointer(bspRecord, 0, rootRecord);
    for (size_t t = 0; t < description.treeKinds.size(); ++t)
        drm.AddPointer(bspRecord, uint32_t(36 * (t + 1)), rootRecord);
    if (description.bspNodes + description.bspLeaves > 0) {
        drm.AddPointer(bspRecord, 4, rootRecord, nodeBytes);
        drm.AddPointer(bspRecord, 8, rootRecord, nodeBytes + leafBytes);
    }
    if (!description.morphs.empty()) {
        std::vector<uint8_t> morphs(14 * (description.morphs.size() + 1));
        for (size_t m = 0; m < description.morphs.size(); ++m) {
            const LevelMorphEntry& entry = description.morphs[m];
            const uint32_t at = uint32_t(14 * m);
            for (int c = 0; c < 3; ++c) {
                Put16(morphs, at + 2 * c, entry.offset[c]);
                Put16(morphs, at + 8 + 2 * c, int16_t(*ByteOrder_ReadLe16(vertices, 12 * entry.vertex + 2 * c)));
            }
            Put16(morphs, at + 6, int16_t(entry.vertex));
        }
        Put16(morphs, uint32_t(14 * description.morphs.size() + 6), int16_t(0x8000));
        drm.AddPointer(terrainRecord, 60, drm.AddRecord(morphs));
    }
    const auto addWords = [&](const std::vector<uint16_t>& words, uint32_t field) {
        if (words.empty())
            return;
        std::vector<uint8_t> bytes(2 * words.size());
        for (size_t w = 0; w < words.size(); ++w)
            Put16(bytes, uint32_t(2 * w), int16_t(words[w]));
        drm.AddPointer(terrainRecord, field, drm.AddRecord(bytes));
    };
    addWords(description.spectralColours, 64);
    addWords(description.alternateTextures, 76);
    drm.AddPointer(terrainRecord, 48, portalRecord);
    drm.AddPointer(terrainRecord, 28, vertexRecord);
    drm.AddPointer(terrainRecord, 32, faceRecord);
    drm.AddPointer(levelRecord, 140, nameRecord);
    if (!description.intros.empty() || description.introCountOverride > 0)
        drm.AddPointer(levelRecord, 124, introRecord);
    drm.AddPointer(levelRecord, 152, unitNameRecord);

    if (!description.sections.empty()) {
        std::vector<uint8_t> sections(76 * description.sections.size());
        for (size_t i = 0; i < description.sections.size(); ++i) {
            const LevelSectionEntry& section = description.sections[i];
            Put16(sections, uint32_t(76 * i + 2), section.id);
            Put32(sections, uint32_t(76 * i + 12), static_cast<uint32_t>(section.attachedId));
            Put16(sections, uint32_t(76 * i + 36), section.z);
        }
        drm.AddPointer(terrainRecord, 12, drm.AddRecord(sections));
    }
    if (!description.soundSources.empty()) {
        std::vector<uint8_t> sources(36 * description.soundSources.size());
        for (size_t i = 0; i < description.soundSources.size(); ++i) {
            Put32(sources, uint32_t(36 * i + 4), static_cast<uint32_t>(description.soundSources[i]));
            std::fill_n(sources.begin() + 36 * i + 8, 12, 0xFF);
            if (i < description.soundSourcePositions.size())
                for (uint32_t axis = 0; axis < 3; ++axis)
                    Put16(sources, uint32_t(36 * i + 20 + 2 * axis), description.soundSourcePositions[i][axis]);
            if (i < description.soundSourcePlanes.size()) {
                Put32(sources, uint32_t(36 * i + 28), static_cast<uint32_t>(description.soundSourcePlanes[i][0]));
                Put32(sources, uint32_t(36 * i + 32), static_cast<uint32_t>(description.soundSourcePlanes[i][1]));
            }
        }
        const int sourcesRecord = drm.AddRecord(sources);
        drm.AddPointer(levelRecord, 236, sourcesRecord);
        for (size_t i = 0; i < description.soundSourceBlocks.size() && i < description.soundSources.size(); ++i)
            if (!description.soundSourceBlocks[i].empty())
                drm.AddPointer(sourcesRecord, uint32_t(36 * i),
                               drm.AddRecord(SoundBlock_Write(description.soundSourceBlocks[i])));
    }
    // With callList, two lists go first: the load list {kind 14 -> the second list, end} and
    // the second {id 2: kind 21, end}.
    std::vector<LevelSignalList> lists;
    if (description.callList) {
        lists.push_back({1, {{14, {0}, 1, ""}}});
        lists.push_back({2, {{21, {0}, -1, ""}}});
    }
    lists.insert(lists.end(), description.signalLists.begin(), description.signalLists.end());
    if (!lists.empty()) {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> starts;
        std::vector<std::pair<uint32_t, int32_t>> calls; // field offset, called list
        for (const LevelSignalList& list : lists) {
            starts.push_back(uint32_t(bytes.size()));
            const uint32_t header = uint32_t(bytes.size());
            bytes.resize(bytes.size() + 8);
            Put32(bytes, header, uint32_t(list.entries.size()));
            Put16(bytes, header + 4, list.id);
            std::vector<LevelSignalEntry> entries = list.entries;
            entries.push_back({});
            for (const LevelSignalEntry& entry : entries) {
                std::vector<uint32_t> words = entry.arguments;
                if (!entry.text.empty()) {
                    words.resize(6, 0);
                    char text[16] = {};
                    std::memcpy(text, entry.text.data(), std::min<size_t>(entry.text.size(), 16));
                    std::memcpy(&words[2], text, 16);
                }
                const uint32_t at = uint32_t(bytes.size());
                bytes.resize(bytes.size() + 4 + 4 * words.size());
                Put32(bytes, at, entry.code);
                for (size_t w = 0; w < words.size(); ++w)
                    Put32(bytes, at + 4 + 4 * uint32_t(w), words[w]);
                if (entry.calls >= 0)
                    calls.push_back({at + 4, entry.calls});
            }
        }
        const int listRecord = drm.AddRecord(bytes);
        for (const auto& [field, list] : calls)
            drm.AddPointer(listRecord, field, listRecord, starts.at(size_t(list)));
        const int32_t offset = description.callList ? 2 : 0;
        const int32_t loadList = description.callList ? 0 : description.loadList;
        if (loadList >= 0)
            drm.AddPointer(levelRecord, 188, listRecord, starts.at(size_t(loadList)));
        const std::pair<int32_t, uint32_t> fields[] = {{description.waterEntryList, 196},
                                                       {description.materialExitList, 180},
                                                       {description.spectralExitList, 184}};
        for (const auto& [list, field] : fields)
            if (list >= 0)
                drm.AddPointer(levelRecord, field, listRecord, starts.at(size_t(list + offset)));
        drm.AddPointer(levelRecord, 208, listRecord, 0);
        drm.AddPointer(levelRecord, 212, listRecord, uint32_t(bytes.size()));
    }
    // The event list comes last: its offsets count from the level's start, where it is placed.
    // A warp gate's unit holds the gate's state as the first variable of event 1, its first event.
    const std::string listing =
        (description.warpEventValue >= 0 ? "event 1\nvars " + std::to_string(description.warpEventValue) + " 0 0 0 0\n"
                                         : std::string()) +
        description.events;
    if (!listing.empty()) {
        const uint32_t base = drm.PayloadSize();
        const AssembledEvents events = ScriptAssembler_Build(listing, base);
        const int eventRecord = drm.AddRecord(events.bytes);
        if (drm.RecordOffset(eventRecord) != base)
            throw std::runtime_error("level writer: the event list moved");
        drm.AddPointer(levelRecord, 220, eventRecord, events.listOffset);
    }
    return drm.Build();
}
