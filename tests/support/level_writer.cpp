#include "tests/support/level_writer.h"

#include "platform/api/byte_order.h"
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
    std::vector<uint8_t> terrain(76);
    std::vector<uint8_t> bsp(36);
    std::vector<uint8_t> root(8);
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

    Put32(terrain, 20, static_cast<uint32_t>(description.faces.size()));
    Put32(terrain, 68, 1);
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
            Put16(vertices, uint32_t(12 * (3 * f + v) + 4), description.faces[f].z[v]);
            Put16(faces, uint32_t(12 * f + 2 * v), static_cast<int16_t>(3 * f + v));
        }
        Put16(faces, uint32_t(12 * f + 6), description.faces[f].water ? 8 : 0);
    }
    for (size_t n = 0; n < description.objectNames.size(); ++n)
        PutText(names, uint32_t(16 * n), description.objectNames[n], 15);
    names[16 * description.objectNames.size()] = 0xFF;
    for (size_t i = 0; i < description.intros.size(); ++i) {
        PutText(intros, uint32_t(76 * i), description.intros[i], 15);
        Put32(intros, uint32_t(76 * i + 20), uint32_t(i + 1));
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
        }
        drm.AddPointer(levelRecord, 236, drm.AddRecord(sources));
    }
    // Empty signal lists {count 0, id, flags 0, end}, one after another.
    if (!description.signalLists.empty() && !description.callList) {
        std::vector<uint8_t> lists(12 * description.signalLists.size());
        for (size_t i = 0; i < description.signalLists.size(); ++i) {
            Put16(lists, uint32_t(12 * i + 4), description.signalLists[i]);
            Put32(lists, uint32_t(12 * i + 8), 15);
        }
        const int listRecord = drm.AddRecord(lists);
        drm.AddPointer(levelRecord, 208, listRecord, 0);
        drm.AddPointer(levelRecord, 212, listRecord, uint32_t(lists.size()));
    }

    // Two signal lists: the load list {kind 14 -> the second list, end}, the second {kind 21, end}.
    if (description.callList) {
        std::vector<uint8_t> lists(8 + 8 + 4 + 8 + 8 + 4);
        Put32(lists, 0, 1);
        Put32(lists, 8, 14);
        Put32(lists, 16, 15);
        Put32(lists, 20, 1);
        Put16(lists, 24, 2);
        Put32(lists, 28, 21);
        Put32(lists, 36, 15);
        const int listRecord = drm.AddRecord(lists);
        drm.AddPointer(listRecord, 12, listRecord, 20);
        drm.AddPointer(levelRecord, 188, listRecord, 0);
        drm.AddPointer(levelRecord, 208, listRecord, 0);
        drm.AddPointer(levelRecord, 212, listRecord, uint32_t(lists.size()));
    }
    // The event list comes last: its offsets count from the level's start, where it is placed.
    if (!description.events.empty()) {
        const uint32_t base = drm.PayloadSize();
        const AssembledEvents events = ScriptAssembler_Build(description.events, base);
        const int eventRecord = drm.AddRecord(events.bytes);
        if (drm.RecordOffset(eventRecord) != base)
            throw std::runtime_error("level writer: the event list moved");
        drm.AddPointer(levelRecord, 220, eventRecord, events.listOffset);
    }
    return drm.Build();
}
