// Unit files (.drm) for tests: the level record, its terrain with BSP tree 0 and sections, portals
// to neighbours, collision terrain (faces with flags, normals and attributes, the normal table,
// BSP trees of nodes and leaves, signal faces and their lists, water faces), fog values, object names, intros (ids
// 1, 2..., with their flags and tag lists), planner markers, the level flag word, sound sources with their blocks,
// signal lists, event scripts and the music code, built through DrmWriter with every pointer field relocated.
//
// Example:
//   LevelDescription description;
//   description.name = "under1";
//   description.unitId = 1;
//   description.portals = {{"under2,1", 1, 2, {100, 0, 0}}};
//   archive.AddAreaFile("under1", "\\vael2\\area\\under\\bin\\under1.drm", LevelWriter_Build(description));
#pragma once

#include "tests/support/sound_banks.h"
#include "tests/support/spline_writer.h"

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
    // The opening the far unit is seen through, a quad at the portal's plane with its corners in
    // turn (its triangles a b c and a c d), wound to face the unit's own side. All zero: none,
    // and the far unit is never drawn through it.
    std::array<std::array<int16_t, 3>, 4> opening = {};
};

// A face with three vertices of its own (face f's vertex v is vertex 3f + v).
struct LevelFaceEntry {
    int16_t z[3] = {0, 0, 0}; // the heights of its three vertices
    bool water = false;       // adds face flag 0x08
    int16_t x[3] = {0, 0, 0};
    int16_t y[3] = {0, 0, 0};
    uint8_t flags = 0;
    int16_t normal = 0;      // row of the normal table (negative: that row negated)
    int32_t attribute = -1;  // index into the description's attributes; -1 none
    int32_t signalList = -1; // index into signalLists: a signal face (flag 0x80 added below 64)
    // Drawing: the vertices' drawn colours (r, g, b, GPU code byte), the depth bias and the
    // texture (index into the description's textures, placed after the attributes; -1 none).
    // A face with both an attribute and a texture takes a record of the texture's words with the
    // attribute's flags in the high half of the last, as real data carries them (placed after
    // the textures, one for each pair the faces use).
    uint32_t colours[3] = {0x34808080, 0x34808080, 0x34808080};
    int8_t depthBias = 0;
    int32_t texture = -1;
};

// A BSP node: its plane, its children (records of its tree: nodes first, then leaves; -1 none,
// -2 an address outside the tree's records) and its limits, computed from the faces of its
// children unless given.
struct LevelBspNode {
    int16_t normal[3] = {0, 0, 4096};
    int32_t distance = 0;
    int32_t front = -1;
    int32_t back = -1;
    bool computeLimits = true;
    int16_t limits[4] = {0, 0, 0, 0}; // spectral back, spectral front, material back, material front
};

// A BSP leaf: a run of the description's faces and its box, computed from them unless given.
struct LevelBspLeaf {
    int32_t firstFace = 0;
    int16_t faceCount = 0;
    bool computeBox = true;
    int16_t min[3] = {0, 0, 0};
    int16_t max[3] = {0, 0, 0};
};

struct LevelBspTree {
    int16_t origin[3] = {0, 0, 0}; // its nodes, leaves and vertices are relative to it
    uint16_t flags = 0;
    int16_t index = 0; // its position for collision trees; -1 a signal tree
    std::vector<LevelBspNode> nodes;
    std::vector<LevelBspLeaf> leaves; // with no nodes, leaf 0 is the root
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
    int32_t calls;       // index of the list the first argument points at
    std::string text;    // kind 18: "<unit>[,<portal>]" or "warpgate"
    int32_t marker = -1; // index of the camera marker the first argument points at (kind 3)
    int32_t intro = -1;  // index of the intro the second argument points at (kind 19)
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

// A terrain animation group (colour or motion) with its offset tables: three signed bytes an
// entry for a colour group, three s16 for a motion group.
struct LevelAnimGroup {
    std::string name; // at most 11 characters
    uint16_t flags = 0x4;
    int16_t treeRow = 0; // word offset of its tree row (row x 9)
    int16_t materialTable = 0, spectralTable = 0, selectedTable = 0;
    int32_t frame = 0;
    std::array<int16_t, 4> sphere = {0, 0, 0, 32000}; // centre, radius
    std::vector<std::vector<std::array<int16_t, 3>>> tables;
    // Colour groups {vertex, phase}; motion groups {vertex, base x, y, z, phase}.
    std::vector<std::vector<int16_t>> main;
    std::vector<std::array<int16_t, 4>> followers; // {target, a, b, weight}
};

// An animated texture: two rectangles and the sources of each frame (x | y << 16).
struct LevelTextureAnim {
    uint32_t destinationA = 0, sizeA = 0, destinationB = 0, sizeB = 0;
    int32_t period = 1;
    std::vector<std::array<uint32_t, 2>> frames;
};

// A planner marker (8-byte rows): its position and flags (bits 0-11 its id, 0x1000 skipped,
// 0x2000 ceiling, 0x4000 water, 0x8000 wall).
struct LevelPlannerMarker {
    int16_t x = 0, y = 0, z = 0;
    uint16_t flags = 0;
};

// One entry of an intro's tagged data: {s16 tag, s16 length in words, the 32-bit words}; the
// list ends with a tag of 0.
struct LevelIntroTag {
    int16_t tag = 0;
    std::vector<uint32_t> words = {};
};

struct LevelDescription {
    std::string name;
    int32_t unitId = 0;
    int16_t materialFog[2] = {1000, 6000}; // near, far
    int16_t spectralFog[2] = {500, 3000};
    uint32_t fogColour = 0;         // the material plane's (+60), 0x00BBGGRR
    uint32_t spectralFogColour = 0; // the spectral plane's (+64)
    int16_t bspOffset[3] = {0, 0, 0};
    int16_t bspRoot[3] = {0, 0, 0};
    std::vector<LevelPortalEntry> portals;
    std::vector<LevelFaceEntry> faces;
    std::vector<std::string> objectNames;
    std::vector<std::string> intros;                                 // object names
    std::vector<int32_t> introIds;                                   // per intro, or empty: intro i has id i + 1
    std::vector<std::array<int16_t, 3>> introPositions;              // per intro, or empty
    std::vector<std::array<int16_t, 3>> introShiftOffsets;           // per intro, or empty
    std::vector<std::array<int16_t, 3>> introRotations;              // per intro, or empty
    std::vector<std::optional<MultiSplineDescription>> introSplines; // per intro, or empty: its path
    std::vector<uint32_t> introFlags;                                // per intro (+44), or empty
    std::vector<std::vector<LevelIntroTag>> introData;               // per intro; an empty list: none
    uint32_t levelFlags = 0;                                         // +204: bit 0 the unit is under water
    std::vector<LevelPlannerMarker> plannerMarkers;
    std::vector<CameraMarkerDescription> cameraMarkers;
    std::vector<LevelMorphEntry> morphs;   // empty: the unit does not morph
    std::vector<uint16_t> materialColours; // per vertex, or empty
    std::vector<uint16_t> spectralColours; // per vertex; empty: none
    std::vector<int16_t> normalIndices;    // per face (over the faces' own), or empty
    std::vector<int16_t> alternateNormals; // per face; empty: none
    // The normal table's rows {x with its tag bits, y, z}; zero rows are added as far as the
    // faces' indices reach.
    std::vector<std::array<uint16_t, 3>> normals;
    std::vector<uint16_t> attributes; // flag words of 12-byte attributes
    // Collision trees; when there are any they stand in place of the pattern tree 0 below.
    std::vector<LevelBspTree> trees;
    // BSP tree 0's nodes and leaves: node n's word w holds 1000 (n + 1) + w and leaf l's
    // 2000 (l + 1) + w, except that node 0 starts with the root position and words 2 and 3
    // are 0 (no faces: every record reads as an empty leaf).
    int32_t bspNodes = 0;
    int32_t bspLeaves = 0;
    std::vector<int16_t> treeKinds;           // further BSP trees of these kinds (7 gate surface, 3 gate frame)
    int16_t warpEventValue = -1;              // >= 0: an event record of type 1 holding it (1: the gate is active)
    bool callList = false;                    // a load list whose kind 14 entry calls a second list
    std::vector<LevelSignalList> signalLists; // after the call lists when callList is set
    // A list ahead of all others, the block's first (which the arrival after a death runs for
    // the player); no face or field names it, and the indices above skip it.
    std::optional<LevelSignalList> firstList = {};
    int32_t loadList = -1; // index in signalLists of the load list
    int32_t waterEntryList = -1;
    int32_t materialExitList = -1; // run when a realm shift leaves the material plane
    int32_t spectralExitList = -1;
    int32_t introCountOverride = -1; // >= 0: the stored intro count, for malformed files
    int32_t waterLevel = 0;          // 0: from the water faces
    std::vector<LevelSectionEntry> sections;
    std::vector<int32_t> soundSources; // their ids
    std::string events;                // a script listing (script_assembler.h)
    std::string musicCode;             // the two letters of the unit's music; empty: none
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
    // Drawing: face textures {uv0 | palette << 16, uv1 | page << 16, uv2 | cut-out mark << 16},
    // the animation groups and the animated textures of the level and of its terrain.
    std::vector<std::array<uint32_t, 3>> textures;
    std::vector<LevelAnimGroup> animGroups;
    std::vector<LevelTextureAnim> textureAnims;
    std::vector<LevelTextureAnim> terrainTextureAnims;
    // The unit's texture area {VRAM x - 512, y, width in 16-bit words, height}, which its .crm
    // file fills; width 0: none.
    std::array<int16_t, 4> textureArea = {0, 0, 0, 0};
};

std::vector<uint8_t> LevelWriter_Build(const LevelDescription& description);

// Shapes in one line: faces added to the description in a tree of their own (a leaf, or split
// nodes where said), their normals added to its table. Sizes are half extents around the origin.
// A floor at height z facing up.
void LevelWriter_AddFloor(LevelDescription& description, int16_t z, int16_t half, uint8_t flags = 0);
// A wall across x = x facing -x (toward a probe coming from lower x).
void LevelWriter_AddWall(LevelDescription& description, int16_t x, int16_t half);
// A ramp rising along +y from height 0 at y = -half to rise at y = half, facing up.
void LevelWriter_AddRamp(LevelDescription& description, int16_t half, int16_t rise);
// A closed box of six sides facing inward; the floor is the back leaf of a split node at its
// height, the other five sides the front leaf.
void LevelWriter_AddBoxRoom(LevelDescription& description, int16_t half);
// A floor at -depth and a water surface at 0 above it.
void LevelWriter_AddWaterPit(LevelDescription& description, int16_t half, int16_t depth);
// A flat floor at height 0 of columns x rows square cells (two faces each, a leaf each) under a
// tree of split nodes that halves the longer side at each level.
void LevelWriter_AddGridFloor(LevelDescription& description, int16_t columns, int16_t rows, int16_t cell);
// A face and its normal (from its corners) appended to the description; gives its index.
int32_t LevelWriter_AddFace(LevelDescription& description, const std::array<std::array<int16_t, 3>, 3>& corners,
                            uint8_t flags = 0);
// A tree of one leaf over the faces from first to the end.
void LevelWriter_AddLeafTree(LevelDescription& description, int32_t firstFace, int16_t index = 0, uint16_t flags = 0);
