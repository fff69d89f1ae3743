// Unit files (.drm) for tests: the level record, its terrain with BSP tree 0 and sections, portals
// to neighbours, water faces, fog values, object names, intros (ids 1, 2...), sound sources
// with their blocks, signal lists and event scripts, built through DrmWriter with every pointer
// field relocated.
//
// Example:
//   LevelDescription description;
//   description.name = "under1";
//   description.unitId = 1;
//   description.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
//   archive.AddAreaFile("under", "\\vael2\\area\\under\\bin\\under1.drm", LevelWriter_Build(description));
#pragma once

#include "tests/support/sound_banks.h"

#include <array>
#include <optional>
#include <cstdint>
#include <string>
#include <utility>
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
    int16_t x[3] = {0, 0, 0};
    int16_t y[3] = {0, 0, 0};
};

// A morphing vertex (face f's vertex v is vertex 3f + v); its material position is the vertex's.
struct LevelMorphEntry {
    uint16_t vertex = 0;
    int16_t offset[3] = {0, 0, 0};
};

// A signal entry: its code (kind, bit 31 optional) and argument words. A kind-14 entry may call
// another list of the level (its argument then points at that list); a kind-18 entry's target
// text fills its last four words.
struct LevelSignalEntry {
    LevelSignalEntry(uint32_t code = 15, std::vector<uint32_t> arguments = {}, int32_t calls = -1,
                     std::string text = {})
        : code(code), arguments(std::move(arguments)), calls(calls), text(std::move(text))
    {
    }
    uint32_t code;
    std::vector<uint32_t> arguments;
    int32_t calls;    // index of the list the first argument points at
    std::string text; // kind 18: "<unit>[,<portal>]" or "warpgate"
};

struct LevelSignalList {
    int16_t id = 0;
    std::vector<LevelSignalEntry> entries; // the end entry is added
};

struct LevelSectionEntry {
    int16_t id = -1;
    int32_t attachedId = 0; // the instance id it moves with
    int16_t z = 0;          // the origin's height
};

// A light group row: the three lights' directions (rows) and the colour matrix (row = channel,
// column = light), 4.12.
struct LevelLightGroup {
    std::array<std::array<int16_t, 3>, 3> light = {};
    std::array<std::array<int16_t, 3>, 3> colour = {};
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
    std::vector<std::string> intros;                       // object names
    std::vector<std::array<int16_t, 3>> introPositions;    // per intro, or empty
    std::vector<std::array<int16_t, 3>> introShiftOffsets; // per intro, or empty
    std::vector<LevelMorphEntry> morphs;                   // empty: the unit does not morph
    std::vector<uint16_t> materialColours;                 // per vertex, or empty
    std::vector<uint16_t> spectralColours;                 // per vertex; empty: none
    std::vector<uint16_t> textures;                        // per face, or empty
    std::vector<uint16_t> alternateTextures;               // per face; empty: none
    // BSP tree 0's nodes and leaves: node n's word w holds 1000 (n + 1) + w and leaf l's
    // 2000 (l + 1) + w, except that node 0 starts with the root position.
    int32_t bspNodes = 0;
    int32_t bspLeaves = 0;
    std::vector<int16_t> treeKinds;           // further BSP trees of these kinds (7 gate surface, 3 gate frame)
    int16_t warpEventValue = -1;              // >= 0: an event record of type 1 holding it (1: the gate is active)
    bool callList = false;                    // a load list whose kind 14 entry calls a second list
    std::vector<LevelSignalList> signalLists; // after the call lists when callList is set
    int32_t loadList = -1;                    // index in signalLists of the load list
    int32_t waterEntryList = -1;
    int32_t materialExitList = -1; // run when a realm shift leaves the material plane
    int32_t spectralExitList = -1;
    int32_t introCountOverride = -1; // >= 0: the stored intro count, for malformed files
    int32_t waterLevel = 0;          // 0: from the water faces
    std::vector<LevelSectionEntry> sections;
    std::vector<int32_t> soundSources; // their ids
    std::string events;                // a script listing (script_assembler.h)
    // Per sound source, or empty: its block's entries (none: no block), its position, its
    // plane-bound flag and plane flag.
    std::vector<std::vector<SoundBlockEntry>> soundSourceBlocks;
    std::vector<std::array<int16_t, 3>> soundSourcePositions;
    std::vector<std::array<int32_t, 2>> soundSourcePlanes;
    // Light groups by realm, the player's own rows, the channel scales and the two fog flags.
    std::vector<LevelLightGroup> materialLights;
    std::vector<LevelLightGroup> spectralLights;
    std::optional<LevelLightGroup> materialPlayerLights = {};
    std::optional<LevelLightGroup> spectralPlayerLights = {};
    std::array<int16_t, 3> lightScale = {4096, 4096, 4096};
    std::array<uint8_t, 2> fogFlags = {0, 0};
};

std::vector<uint8_t> LevelWriter_Build(const LevelDescription& description);
