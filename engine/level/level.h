// Records of a loaded area file that other modules read in place.
#pragma once

#include "engine/core/fixed_math.h"
#include "platform/console_ptr.h"

#include <cstddef>
#include <cstdint>

struct Instance;

// Intro flags.
constexpr uint32_t INTRO_BORN = 0x8;
constexpr uint32_t INTRO_NO_INIT = 0x10;
constexpr uint32_t INTRO_KEEP_FLAGS = 0x20;
constexpr uint32_t INTRO_HIDDEN = 0x80;
constexpr uint32_t INTRO_NOT_PROCESSED = 0x100;
constexpr uint32_t INTRO_NOT_REVIVED = 0x400; // killed for good: the monster revival passes it by
constexpr uint32_t INTRO_SPLINE_END = 0x800;
constexpr uint32_t INTRO_DEATH_DEFERRED = 0x2000;
constexpr uint32_t INTRO_OBJECT_MISSING = 0x4000;
constexpr uint32_t INTRO_SAVED = 0x10000;

// The planes an intro's instance may be born in.
constexpr uint8_t INTRO_PLANE_MATERIAL = 0;
constexpr uint8_t INTRO_PLANE_SPECTRAL = 1;

// One row of a level's intros: it places one instance.
struct Intro {
    char name[16]; // the object's name
    uint32_t introWord;
    int32_t id;
    MathVector rotation;
    int16_t unused30;
    MathVector position;
    MathVector spectralOffset; // added to the position when born in the spectral plane
    uint32_t flags;
    ConsolePtr<uint8_t> data; // tagged entries {u16 tag, u16 length in words, data}, ended by tag 0
    int16_t light[2];         // both 0: none
    ConsolePtr<void> multiSpline;
    ConsolePtr<Instance> instance;
    uint8_t plane; // INTRO_PLANE_MATERIAL or INTRO_PLANE_SPECTRAL
    uint8_t planeExtra;
    uint16_t unused66;
    MathVector shiftOffset; // from the material to the spectral position, blended by a realm shift
    uint16_t unused74;
};
static_assert(sizeof(Intro) == 76 && offsetof(Intro, shiftOffset) == 68);
static_assert(offsetof(Intro, id) == 20 && offsetof(Intro, flags) == 44 && offsetof(Intro, data) == 48 &&
              offsetof(Intro, multiSpline) == 56);

// The water height's two sentinels, one meaning for every reader: the whole unit is under water
// (the surface stands above any height), and there is no water, or none the instance's plane lets
// it see (the surface lies below any height).
constexpr int32_t WATER_ALL = 32767;
constexpr int32_t WATER_NONE = -32767;
constexpr uint32_t LEVEL_FLAG_UNDER_WATER = 0x1;
constexpr uint16_t PORTAL_FLAG_WARP_GATE = 0x1;
constexpr uint16_t FACE_FLAG_WATER = 0x8;

struct StreamUnit;

struct LevelPoint {
    int16_t x, y, z, spare;
};
static_assert(sizeof(LevelPoint) == 8);

// A pair of portals, one in each unit, shares its anchor.
struct Portal {
    char farSide[16]; // "<unit>,<portal number>" or "warpgate"
    int32_t number;
    int32_t farUnitId;
    MathVector anchor;
    uint16_t flags;
    MathVector second;
    uint16_t unused38;
    ConsolePtr<StreamUnit> attached; // runtime: the row on the far side
    LevelPoint triangles[2][3];
};
static_assert(sizeof(Portal) == 92);
static_assert(offsetof(Portal, farUnitId) == 20 && offsetof(Portal, anchor) == 24 && offsetof(Portal, flags) == 30 &&
              offsetof(Portal, second) == 32 && offsetof(Portal, attached) == 40 && offsetof(Portal, triangles) == 44);

struct PortalList {
    int32_t count;
    Portal portals[1]; // count rows
};
static_assert(offsetof(PortalList, portals) == 4);

struct TerrainPoints {
    ConsolePtr<uint8_t> points; // 32-byte points, s16 x, y, z at +2
    int16_t count;
    int16_t unused6;
};
static_assert(sizeof(TerrainPoints) == 8);

struct TerrainSection {
    uint16_t flags;    // bits 0 and 1 solid/active, 5, 6, 10 and 11 read by scripts
    int16_t id;        // -1: not scripted
    MathVector offset; // accumulated movement, added to the origin as well
    int16_t unused10;
    int32_t attachedId;            // the instance id it moves with
    ConsolePtr<Instance> attached; // runtime: that instance while it lives
    uint8_t unused20[12];
    MathVector position; // the origin
    uint8_t unused38[18];
    ConsolePtr<ConsolePtr<TerrainPoints>> pointList;
    uint8_t unused60[16];
};
static_assert(sizeof(TerrainSection) == 76 && offsetof(TerrainSection, pointList) == 56);
static_assert(offsetof(TerrainSection, offset) == 4 && offsetof(TerrainSection, attached) == 16 &&
              offsetof(TerrainSection, position) == 32);

struct TerrainVertex {
    MathVector position;
    uint16_t materialColour;  // 15-bit, red in the low 5 bits
    uint8_t red, green, blue; // the colour in use
    uint8_t unused11;
};
static_assert(sizeof(TerrainVertex) == 12 && offsetof(TerrainVertex, red) == 8);

struct TerrainFace {
    uint16_t vertices[3];
    uint8_t flags;    // FACE_FLAG_*; 64 or more with an attribute: a signal face
    int8_t depthBias; // read by drawing
    int16_t
        normal; // index into the normal table (negative: that row negated); a realm shift swaps it with the alternate
    uint16_t attribute; // offset into the attribute block (into the signal block for a signal face); 0xFFFF none
};
static_assert(sizeof(TerrainFace) == 12 && offsetof(TerrainFace, normal) == 8 &&
              offsetof(TerrainFace, attribute) == 10);
constexpr uint16_t FACE_NO_ATTRIBUTE = 0xFFFF;

// The water face a terrain probe crossed while the tracker's GAME_FLAG_PROBE_WATER was set.
struct WaterCrossing {
    ConsolePtr<TerrainFace> face;
    ConsolePtr<struct Terrain> terrain;
    MathVector point; // world units
    int16_t unused14;
};
static_assert(sizeof(WaterCrossing) == 16);

// A morphing vertex: its spectral offset and material position; a vertex index with bit 15
// set ends the list.
struct MorphRow {
    MathVector offset;
    uint16_t vertex;
    MathVector material;
};
static_assert(sizeof(MorphRow) == 14);
constexpr uint16_t MORPH_LIST_END = 0x8000;
constexpr uint32_t BSP_NODE_SIZE = 44;
constexpr uint32_t BSP_LEAF_SIZE = 48;

// The bounding sphere that every node and leaf starts with, in its tree's frame.
struct BspNodeSphere {
    MathVector centre;
    int16_t radius;
};
static_assert(sizeof(BspNodeSphere) == 8);

struct BspTree {
    ConsolePtr<MathVector> root; // the first node, which starts with its position
    ConsolePtr<uint8_t> leaves;  // the first leaf, where the nodes end
    ConsolePtr<uint8_t> leavesEnd;
    MathVector offset;
    uint16_t drawFlags;
    uint8_t unused20[6];
    int16_t kind;
    uint8_t unused28[8];
};
static_assert(sizeof(BspTree) == 36 && offsetof(BspTree, offset) == 12 && offsetof(BspTree, kind) == 26);

struct TerrainNormal;

// An animated texture: two frame-buffer rectangles (its image and its palette) whose sources step
// through the frames; the current sources are kept so that a packet goes out only on a change.
struct TextureAnimFrame {
    uint32_t sourceA, sourceB; // x | y << 16
};
struct TextureAnim {
    uint32_t destinationA, sizeA; // x | y << 16, w | h << 16
    uint32_t destinationB, sizeB;
    uint32_t sourceA, sourceB;
    int32_t frameCount;
    int32_t period;             // frames
    TextureAnimFrame frames[1]; // frameCount of them
};
static_assert(offsetof(TextureAnim, frames) == 32 && sizeof(TextureAnimFrame) == 8);

struct TextureAnimList {
    int32_t count;
    ConsolePtr<TextureAnim> anims[1]; // count of them
};

// Group flags.
constexpr uint16_t VERTEX_GROUP_PAUSED = 0x2; // event-driven: only the scripts advance it
constexpr uint16_t VERTEX_GROUP_COLOUR = 0x4;
constexpr uint16_t VERTEX_GROUP_MOTION = 0x8;
constexpr uint16_t VERTEX_GROUP_WATER_CUT = 0x10;
constexpr uint16_t VERTEX_GROUP_SWAP_RED_BLUE = 0x100;
constexpr int32_t VERTEX_GROUP_NAME_SIZE = 12; // in the level's name table, one a group

// A table of offsets: count entries of three signed bytes (colour) or three s16 (motion).
struct VertexAnimTable {
    int32_t count;
    uint8_t entries[4];
};

// A terrain animation group of a unit: vertices recoloured or moved every step along one of its
// offset tables, with followers mixed from two animated vertices.
struct VertexAnimGroup {
    uint16_t flags;        // VERTEX_GROUP_*
    int16_t treeRow;       // word offset into the tree rows (row x 9)
    int16_t materialTable; // the table of each realm
    int16_t spectralTable;
    int16_t selectedTable;
    int16_t unused10;
    int32_t frame;
    MathVector centre; // the visibility sphere
    int16_t radius;
    uint32_t unused24;
    int32_t tableCount;
    ConsolePtr<ConsolePtr<VertexAnimTable>> tables;
    ConsolePtr<VertexAnimTable> current; // a stored table or the group's own work table
    int32_t mainCount;
    ConsolePtr<uint8_t> main; // colour: {s16 vertex, s16 phase}; motion: {vertex, base x, y, z, phase}
    int32_t followerCount;
    ConsolePtr<uint8_t> followers; // {s16 target, a, b, weight}
    uint32_t unused56;
};
static_assert(sizeof(VertexAnimGroup) == 60 && offsetof(VertexAnimGroup, frame) == 12 &&
              offsetof(VertexAnimGroup, tableCount) == 28 && offsetof(VertexAnimGroup, current) == 36 &&
              offsetof(VertexAnimGroup, followers) == 52);

struct Terrain {
    uint32_t flags; // TERRAIN_FLAG_*: sections were moved
    uint8_t unused4[4];
    int32_t sectionCount;
    ConsolePtr<TerrainSection> sections;
    int32_t vertexCount;
    int32_t faceCount;
    ConsolePtr<TextureAnimList> textureAnims; // null none
    ConsolePtr<TerrainVertex> vertices;
    ConsolePtr<TerrainFace> faces;
    ConsolePtr<TerrainNormal> normals; // 6-byte rows
    uint8_t unused40[8];
    ConsolePtr<PortalList> portals;
    ConsolePtr<uint8_t> attributes; // the faces' attribute block, which drawing reads as textures
    uint8_t unused56[4];
    ConsolePtr<MorphRow> morphList;       // null when the unit does not morph
    ConsolePtr<uint16_t> spectralColours; // 15-bit, one per vertex
    int32_t bspCount;
    ConsolePtr<BspTree> bsps;
    ConsolePtr<int16_t> alternateNormals; // one per face: the normal index of the other plane
    ConsolePtr<uint8_t> signals;          // the signal faces' block
};
static_assert(sizeof(Terrain) == 84);
static_assert(offsetof(Terrain, vertexCount) == 16 && offsetof(Terrain, morphList) == 60 &&
              offsetof(Terrain, spectralColours) == 64 && offsetof(Terrain, alternateNormals) == 76 &&
              offsetof(Terrain, signals) == 80);
static_assert(offsetof(Terrain, normals) == 36 && offsetof(Terrain, attributes) == 52);
static_assert(offsetof(Terrain, sectionCount) == 8 && offsetof(Terrain, faceCount) == 20 &&
              offsetof(Terrain, vertices) == 28 && offsetof(Terrain, faces) == 32 && offsetof(Terrain, portals) == 48 &&
              offsetof(Terrain, bspCount) == 68 && offsetof(Terrain, bsps) == 72);

// A point-list record: its 8-byte points.
struct LevelPointList {
    uint8_t unused0[4];
    ConsolePtr<LevelPoint> points;
    uint8_t unused8[12];
    int32_t count;
};
static_assert(sizeof(LevelPointList) == 24);

// A light group: the three lights' directions (rows, 4.12) and the colour matrix (row = output
// channel, column = light). The words between are not read.
struct LightGroupRow {
    int16_t light[3][3];
    int16_t unused18[7];
    int16_t colour[3][3];
    int16_t unused50[7];
};
static_assert(sizeof(LightGroupRow) == 64 && offsetof(LightGroupRow, colour) == 32);

struct LightTable {
    uint32_t unused0;
    int32_t count;
    ConsolePtr<LightGroupRow> rows;
};
static_assert(sizeof(LightTable) == 12);

// The payload of a unit file after relocation.
// A planner marker row: its position and flags (bits 0-11 its id, then the type bits below).
struct PlanMarker {
    int16_t x, y, z;
    uint16_t flags;
};
static_assert(sizeof(PlanMarker) == 8);
constexpr uint16_t PLAN_MARKER_ID_MASK = 0x0FFF;
constexpr uint16_t PLAN_MARKER_SKIPPED = 0x1000; // boss markers, never planner nodes
constexpr uint16_t PLAN_MARKER_CEILING = 0x2000;
constexpr uint16_t PLAN_MARKER_WATER = 0x4000;
constexpr uint16_t PLAN_MARKER_WALL = 0x8000;

// An intro's path as a level holds it, for the walks of this layer (the world layer reads it as
// its MultiSpline and Spline records): an 80-byte record whose first three words point at its
// position, rotation and scale splines, each an 8-byte record whose first word points at its keys.
constexpr uint32_t LEVEL_PATH_SIZE = 80;
constexpr uint32_t LEVEL_PATH_POSITION = 0, LEVEL_PATH_ROTATION = 4, LEVEL_PATH_SCALE = 8;
constexpr uint32_t LEVEL_SPLINE_SIZE = 8, LEVEL_SPLINE_KEYS = 0;

struct Level {
    ConsolePtr<Terrain> terrain;
    uint32_t unused4;
    int32_t positionedCount;
    ConsolePtr<uint8_t> positioned; // 60-byte rows, s16 x, y, z at +16
    int32_t linkedACount;
    ConsolePtr<uint8_t> linkedA; // 40-byte rows
    int32_t linkedBCount;
    ConsolePtr<uint8_t> linkedB;                    // 24-byte rows
    ConsolePtr<LightGroupRow> materialPlayerLights; // the player's own group in each realm; null none
    ConsolePtr<LightGroupRow> spectralPlayerLights;
    int16_t lightScale[3]; // per channel, 4.12
    uint8_t fogFlags[2];   // either set: the fog depth follows the far plane
    int32_t pointListCount;
    ConsolePtr<LevelPointList> pointLists;
    int32_t waterLevel;
    uint32_t fogColour;
    uint32_t spectralFogColour;
    int16_t fogFar;
    int16_t fogNear;
    int16_t spectralFogFar;
    int16_t spectralFogNear;
    int16_t fogCopyFar; // the converter's second copy of the fog pair; nothing reads it
    int16_t fogCopyNear;
    int32_t animGroupCount;
    ConsolePtr<VertexAnimGroup> animGroups;
    int32_t twoPointCount;
    ConsolePtr<uint8_t> twoPoints; // 24-byte rows, points at +0 and +12
    LightTable materialLights;
    int32_t movingHeight;
    ConsolePtr<char> animGroupNames;          // VERTEX_GROUP_NAME_SIZE bytes a group, null none
    ConsolePtr<TextureAnimList> textureAnims; // null none
    int32_t introCount;
    ConsolePtr<Intro> intros;
    LightTable spectralLights;
    ConsolePtr<char> objectNames; // 16-byte names, ended by a byte 0xFF
    uint32_t unused144;
    int32_t loadMarker;
    ConsolePtr<char> name;
    int16_t textureX; // VRAM x - 512
    int16_t textureY;
    int16_t textureWidth;
    int16_t textureHeight;
    int16_t materialFogFar;
    int16_t materialFogNear;
    int32_t fogResult; // written by the fog: the fog depth and the far plane
    int32_t farPlaneResult;
    uint32_t unused176;
    ConsolePtr<uint8_t> materialExitSignals;
    ConsolePtr<uint8_t> spectralExitSignals;
    ConsolePtr<uint8_t> loadSignals;
    ConsolePtr<uint8_t> enterSignals;
    ConsolePtr<uint8_t> waterEntrySignals;
    ConsolePtr<uint8_t> waterExitSignals;
    uint32_t flags;
    ConsolePtr<uint8_t> firstSignalList;
    ConsolePtr<uint8_t> signalListEnd;
    uint32_t unused216;
    ConsolePtr<int32_t> eventTable; // count, then pointers to event records
    int32_t markerCount;
    ConsolePtr<PlanMarker> markers;
    int32_t soundSourceCount;
    ConsolePtr<uint8_t> soundSources; // 36-byte rows, s16 x, y, z at +20
    uint32_t unused240;
    ConsolePtr<char> musicCode;
    int32_t unitId;
};
static_assert(sizeof(Level) == 252);

// A level's sound sources: rows of {block pointer, ..., entry states at +8, s16 x, y, z at +20,
// plane-bound flag at +28, plane flag at +32}; the states before the position hold 4 entries.
constexpr uint32_t LEVEL_SOUND_SOURCE_SIZE = 36;
constexpr uint32_t LEVEL_SOUND_SOURCE_BLOCK = 0;
constexpr uint32_t LEVEL_SOUND_SOURCE_STATES = 8;
constexpr uint32_t LEVEL_SOUND_SOURCE_POSITION = 20;
constexpr uint32_t LEVEL_SOUND_SOURCE_PLANE_BOUND = 28;
constexpr uint32_t LEVEL_SOUND_SOURCE_PLANE_FLAG = 32;
constexpr int32_t LEVEL_SOUND_SOURCE_ENTRIES = 4;
static_assert(offsetof(Level, pointListCount) == 48 && offsetof(Level, waterLevel) == 56 &&
              offsetof(Level, fogFar) == 68 && offsetof(Level, spectralFogFar) == 72 &&
              offsetof(Level, fogCopyFar) == 76 && offsetof(Level, animGroupCount) == 80 &&
              offsetof(Level, textureAnims) == 116 && offsetof(Level, twoPointCount) == 88 &&
              offsetof(Level, movingHeight) == 108 && offsetof(Level, introCount) == 120 &&
              offsetof(Level, objectNames) == 140 && offsetof(Level, loadMarker) == 148 &&
              offsetof(Level, name) == 152 && offsetof(Level, textureX) == 156 &&
              offsetof(Level, materialFogFar) == 164 && offsetof(Level, materialExitSignals) == 180 &&
              offsetof(Level, loadSignals) == 188 && offsetof(Level, flags) == 204 &&
              offsetof(Level, firstSignalList) == 208 && offsetof(Level, eventTable) == 220 &&
              offsetof(Level, markerCount) == 224 && offsetof(Level, soundSourceCount) == 232 &&
              offsetof(Level, musicCode) == 244 && offsetof(Level, unitId) == 248);
static_assert(offsetof(Level, materialPlayerLights) == 32 && offsetof(Level, lightScale) == 40 &&
              offsetof(Level, fogFlags) == 46 && offsetof(Level, materialLights) == 96 &&
              offsetof(Level, spectralLights) == 128 && offsetof(Level, fogResult) == 168);
