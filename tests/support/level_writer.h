// Unit files (.drm) for tests: the level record, its terrain with BSP tree 0 and sections, portals
// to neighbours, water faces, fog values, object names, intros (ids 1, 2...), sound sources,
// signal lists and event scripts, built through
// DrmWriter with every pointer field relocated.
//
// Example:
//   LevelDescription description;
//   description.name = "under1";
//   description.unitId = 1;
//   description.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
//   archive.AddAreaFile("under", "\\vael2\\area\\under\\bin\\under1.drm", LevelWriter_Build(description));
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct LevelPortalEntry {
    std::string farSide; // "<unit>,<number>" or "warpgate"
    int32_t number = 0;
    int32_t farUnitId = 0;
    int16_t anchor[3] = {0, 0, 0};
};

struct LevelFaceEntry {
    int16_t z[3] = {0, 0, 0}; // the heights of its three vertices
    bool water = false;
};

struct LevelSectionEntry {
    int16_t id = -1;
    int32_t attachedId = 0; // the instance id it moves with
    int16_t z = 0;          // the origin's height
};

struct LevelDescription {
    std::string name;
    int32_t unitId = 0;
    int16_t materialFog[2] = {1000, 6000}; // near, far
    int16_t spectralFog[2] = {500, 3000};
    uint32_t fogColour = 0;
    int16_t bspOffset[3] = {0, 0, 0};
    int16_t bspRoot[3] = {0, 0, 0};
    std::vector<LevelPortalEntry> portals;
    std::vector<LevelFaceEntry> faces;
    std::vector<std::string> objectNames;
    std::vector<std::string> intros; // object names
    bool callList = false;           // a load list whose kind 14 entry calls a second list
    int32_t introCountOverride = -1; // >= 0: the stored intro count, for malformed files
    int32_t waterLevel = 0;          // 0: from the water faces
    std::vector<LevelSectionEntry> sections;
    std::vector<int32_t> soundSources; // their ids
    std::vector<int16_t> signalLists;  // ids of empty signal lists
    std::string events;                // a script listing (script_assembler.h)
};

std::vector<uint8_t> LevelWriter_Build(const LevelDescription& description);
