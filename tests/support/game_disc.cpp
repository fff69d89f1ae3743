#include "tests/support/game_disc.h"

#include "engine/level/objects.h"
#include "tests/support/adpcm_encoder.h"
#include "tests/support/archive_writer.h"
#include "tests/support/blade_object.h"
#include "tests/support/crawl_area.h"
#include "tests/support/front_end_pictures.h"
#include "tests/support/glyph_object.h"
#include "tests/support/hunter_burrow_area.h"
#include "tests/support/level_writer.h"
#include "tests/support/mdec_encoder.h"
#include "tests/support/boss_area.h"
#include "tests/support/monster_object.h"
#include "tests/support/ronin_skinner_area.h"
#include "tests/support/object_writer.h"
#include "tests/support/particle_object.h"
#include "tests/support/player_object.h"
#include "tests/support/possession_area.h"
#include "tests/support/sound_banks.h"
#include "tests/support/swim_crawl_area.h"
#include "tests/support/test_files.h"
#include "tests/support/texture_image_writer.h"
#include "tests/support/soul_object.h"
#include "tests/support/wall_boss_area.h"
#include "world/collision_terrain.h"
#include "world/physics.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <stdexcept>
#include <map>
#include <tuple>

LevelDescription GameDisc_LitUnit(const std::string& name, int32_t id)
{
    LevelDescription unit;
    unit.name = name;
    unit.unitId = id;
    unit.fogColour = GAME_DISC_FOG_COLOUR;
    unit.materialFog[0] = GAME_DISC_FOG_NEAR;
    unit.materialFog[1] = GAME_DISC_FOG_FAR;
    unit.spectralFogColour = GAME_DISC_SPECTRAL_FOG_COLOUR;
    unit.spectralFog[0] = GAME_DISC_SPECTRAL_FOG_NEAR;
    unit.spectralFog[1] = GAME_DISC_SPECTRAL_FOG_FAR;
    unit.textureArea = {int16_t(GAME_DISC_TEXTURE_X - 512), GAME_DISC_TEXTURE_Y, GAME_DISC_TEXTURE_SIZE,
                        GAME_DISC_TEXTURE_SIZE};
    unit.textures = GameDisc_FloorTextures();
    // A white light and a dimmer one from the side, their rows pointing down and away from the
    // faces the models turn up (GameDisc_LightFromAbove turns them round), so that the objects
    // take the ambient alone: the monsters' tests find a monster by its body darker than every
    // floor texel.
    LevelLightGroup lights;
    lights.light = {{{0, 0, -4096}, {-2896, 0, -2896}, {0, 0, 0}}};
    lights.colour = {{{3072, 1024, 0}, {3072, 1024, 0}, {3072, 1024, 0}}};
    unit.materialLights = {lights};
    unit.spectralLights = {lights};
    return unit;
}

void GameDisc_LightFromAbove(LevelDescription& unit)
{
    for (std::vector<LevelLightGroup>* table : {&unit.materialLights, &unit.spectralLights})
        for (LevelLightGroup& group : *table)
            group.light = {{{0, 0, 4096}, {2896, 0, 2896}, {0, 0, 0}}};
}

namespace {

constexpr int32_t LOCALE_TEXTS = 128;
constexpr uint16_t MENU_BANK_SERIAL = 1;
constexpr uint16_t MENU_BANK_ID = 1;
constexpr uint16_t MENU_SOUNDS[] = {1, 2, 3, 4}; // an even count: the .snf is whole words
constexpr int16_t MONSTER_AWAKE = 12000;          // the monster's activation radius: awake across its unit

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

ObjectDescription Generic(const std::string& name)
{
    ObjectDescription description;
    description.name = name;
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    return description;
}

// A short fading tone of one sound-RAM block per sound, ended by the block's end flag.
std::vector<uint8_t> MenuSamples()
{
    std::vector<SmfSample> samples;
    for (uint16_t id : MENU_SOUNDS) {
        std::vector<int16_t> pcm(ADPCM_BLOCK_SAMPLES);
        for (int i = 0; i < ADPCM_BLOCK_SAMPLES; ++i)
            pcm[i] = static_cast<int16_t>(
                std::lround(8000.0 * std::sin(i * id * 0.4) * (ADPCM_BLOCK_SAMPLES - i) / ADPCM_BLOCK_SAMPLES));
        std::vector<uint8_t> blocks = Adpcm_EncodeBlocks(pcm);
        Adpcm_SetBlockFlags(blocks, 0, 1);
        samples.push_back({id, id, Test_Tone({}), blocks});
    }
    return Smf_Write(MENU_BANK_SERIAL, samples);
}

LevelDescription NamedUnit(const std::string& name, int32_t id, std::vector<LevelPortalEntry> portals)
{
    LevelDescription unit = GameDisc_LitUnit(name, id);
    unit.portals = std::move(portals);
    return unit;
}

LevelDescription Unit(int32_t id, std::vector<LevelPortalEntry> portals)
{
    return NamedUnit(std::string(GAME_DISC_AREA) + std::to_string(id), id, std::move(portals));
}

// The faces added since first, quads of two faces each, take the floor's texture.
void Texture(LevelDescription& unit, int32_t first)
{
    for (size_t f = size_t(first); f < unit.faces.size(); ++f)
        unit.faces[f].texture = int32_t(f - size_t(first)) % 2;
}

// The last tree added moves to the point (its faces are relative to its origin).
void Place(LevelDescription& unit, std::array<int16_t, 3> origin)
{
    for (int i = 0; i < 3; ++i)
        unit.trees.back().origin[i] = origin[size_t(i)];
}

// A textured wall across y = 0 from x = -half to half and z = 0 to height, facing -y (toward
// the units' near edges, where the camera comes from).
void AddNearWall(LevelDescription& unit, int16_t half, int16_t height)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t l = int16_t(-half), h = half;
    LevelWriter_AddFace(unit, {{{l, 0, 0}, {h, 0, 0}, {h, 0, height}}});
    LevelWriter_AddFace(unit, {{{l, 0, 0}, {h, 0, height}, {l, 0, height}}});
    Texture(unit, first);
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// The door of under2: a wall across y = GAME_DISC_DOOR_Y facing the near edge, in a tree of its
// own, its texture tinted green by its vertices' colours.
void AddDoor(LevelDescription& unit)
{
    const int32_t first = int32_t(unit.faces.size());
    AddNearWall(unit, GAME_DISC_DOOR_HALF, GAME_DISC_DOOR_HEIGHT);
    Place(unit, {0, GAME_DISC_DOOR_Y, 0});
    for (size_t f = size_t(first); f < unit.faces.size(); ++f)
        std::fill(std::begin(unit.faces[f].colours), std::end(unit.faces[f].colours), GAME_DISC_DOOR_TINT);
}

constexpr int16_t EDGE = GAME_DISC_FLOOR_CELLS / 2 * GAME_DISC_FLOOR_CELL; // the floor's half size
constexpr int16_t STRIP = 200;                                             // depth of a crossing strip
// A portal's opening reaches from the pools' floor to well above any camera, so that the far unit
// shows through it wherever the camera looks from.
constexpr int16_t OPENING_TOP = 4000;

// The sides of a unit's square floor in the order a walk round its rim takes them, clockwise
// from above, each with the way out of the floor and the way along it.
enum class FloorSide { Far, Right, Near, Left };
struct SideWays {
    int16_t outX, outY, alongX, alongY;
};
constexpr std::array<SideWays, 4> SIDE_WAYS = {{{0, 1, 1, 0}, {1, 0, 0, -1}, {0, -1, -1, 0}, {-1, 0, 0, 1}}};
using Corner = std::array<int16_t, 3>;
using RimCorner = std::array<int16_t, 2>;

// The point `out` from the floor's middle toward the side and `along` it.
RimCorner SidePoint(FloorSide side, int32_t out, int32_t along)
{
    const SideWays& w = SIDE_WAYS[size_t(side)];
    return {int16_t(w.outX * out + w.alongX * along), int16_t(w.outY * out + w.alongY * along)};
}

// An upright quad across the side, `out` from the middle, from -half to half along it and from
// low to high, its corners in turn: wound to face into the floor.
std::array<Corner, 4> Across(FloorSide side, int32_t out, int16_t half, int16_t low, int16_t high)
{
    const RimCorner a = SidePoint(side, out, -half), b = SidePoint(side, out, half);
    return {{{a[0], a[1], low}, {b[0], b[1], low}, {b[0], b[1], high}, {a[0], a[1], high}}};
}

// The two texture records (as GameDisc_FloorTextures) of a floor quad w by d: the texture spans a
// whole cell, so that a smaller quad takes as much of it as it covers and its squares stay square.
int32_t PartCellTextures(LevelDescription& unit, int32_t w, int32_t d)
{
    const uint32_t page = GAME_DISC_TEXTURE_PAGE;
    const auto texels = [](int32_t units) {
        return uint32_t(std::min<int32_t>(GAME_DISC_TEXTURE_SIZE - 1,
                                          ((GAME_DISC_TEXTURE_SIZE - 1) * units + GAME_DISC_FLOOR_CELL / 2) /
                                              GAME_DISC_FLOOR_CELL));
    };
    const uint32_t u = texels(w), v = texels(d);
    const std::array<uint32_t, 3> first = {0, u | page << 16, u | v << 8};
    const std::array<uint32_t, 3> second = {0, u | v << 8 | page << 16, v << 8};
    for (size_t t = 0; t + 1 < unit.textures.size(); ++t)
        if (unit.textures[t] == first && unit.textures[t + 1] == second)
            return int32_t(t);
    unit.textures.push_back(first);
    unit.textures.push_back(second);
    return int32_t(unit.textures.size() - 2);
}

// A band of flat floor from y0 to y1, from -halfWidth to halfWidth across: quads a cell wide at
// most, textured as the floor is, not one texture stretched across the unit.
void AddBand(LevelDescription& unit, int16_t y0, int16_t y1, int16_t halfWidth)
{
    const int32_t first = int32_t(unit.faces.size());
    for (int32_t x0 = -halfWidth; x0 < halfWidth; x0 += GAME_DISC_FLOOR_CELL) {
        const int16_t l = int16_t(x0), h = int16_t(std::min<int32_t>(x0 + GAME_DISC_FLOOR_CELL, halfWidth));
        const int32_t texture = PartCellTextures(unit, h - l, std::abs(y1 - y0));
        LevelWriter_AddFace(unit, {{{l, y0, 0}, {h, y0, 0}, {h, y1, 0}}});
        unit.faces.back().texture = texture;
        LevelWriter_AddFace(unit, {{{l, y0, 0}, {h, y1, 0}, {l, y1, 0}}});
        unit.faces.back().texture = texture + 1;
    }
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// A strip of floor beyond the side, from the edge (half from the middle) out by STRIP, where it
// meets its neighbour's, `width` to either side of the middle along it, built as a band is.
void AddStrip(LevelDescription& unit, FloorSide side, int16_t half, int16_t width)
{
    const int32_t first = int32_t(unit.faces.size());
    for (int32_t a0 = -width; a0 < width; a0 += GAME_DISC_FLOOR_CELL) {
        const int32_t a1 = std::min<int32_t>(a0 + GAME_DISC_FLOOR_CELL, width);
        const RimCorner a = SidePoint(side, half, a0), b = SidePoint(side, half, a1);
        const RimCorner c = SidePoint(side, half + STRIP, a1), d = SidePoint(side, half + STRIP, a0);
        const int32_t texture = PartCellTextures(unit, a1 - a0, STRIP);
        LevelWriter_AddFace(unit, {{{a[0], a[1], 0}, {b[0], b[1], 0}, {c[0], c[1], 0}}});
        unit.faces.back().texture = texture;
        LevelWriter_AddFace(unit, {{{a[0], a[1], 0}, {c[0], c[1], 0}, {d[0], d[1], 0}}});
        unit.faces.back().texture = texture + 1;
    }
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// An upright signal face across the side at the height of a walker, in the unit's signal tree,
// facing into the floor: the player's move out through it runs the list (a crossing into the next
// unit, the door's event); a move back in through it does not.
void AddSignalWall(LevelDescription& unit, FloorSide side, int32_t out, int16_t halfWidth, int32_t list)
{
    const int32_t first = int32_t(unit.faces.size());
    const std::array<Corner, 4> c = Across(side, out, halfWidth, -200, 1200);
    LevelWriter_AddFace(unit, {{c[0], c[1], c[2]}});
    LevelWriter_AddFace(unit, {{c[0], c[2], c[3]}});
    unit.faces[size_t(first)].signalList = list;
    unit.faces[size_t(first) + 1].signalList = list;
    LevelWriter_AddLeafTree(unit, first, GAME_DISC_SIGNAL_TREE);
}

// A crossing over the side of a floor of that half size into the far unit, by the portal pair of
// that number: the portal (its opening across the strip's end, through which the far unit is
// seen), the strip out to it and the signal face at its end, whose list streams the player into
// the far unit's portal of the same number. Each of the two units holds one, so a walk crosses
// either way. The crossing is `width` to either side of the side's middle: no wider than the
// smaller of the two floors, whose edge ends where the far one's would go on (the rim closes the
// rest of the side).
void AddCrossing(LevelDescription& unit, FloorSide side, const std::string& farUnit, int32_t farUnitId, int32_t pair,
                 int16_t half = EDGE, int16_t width = EDGE)
{
    const int32_t out = half + STRIP;
    const RimCorner anchor = SidePoint(side, out, 0);
    const std::string farSide = farUnit + "," + std::to_string(pair);
    LevelPortalEntry portal{farSide, pair, farUnitId, {anchor[0], anchor[1], 0}};
    portal.opening = Across(side, out, width, int16_t(-GAME_DISC_POOL_DEPTH), OPENING_TOP);
    unit.portals.push_back(portal);
    AddStrip(unit, side, half, width);
    // A stream entry toward the far unit's portal (kind 18: portal number, far unit, "<unit>,<n>").
    unit.signalLists.push_back({int16_t(pair), {{18, {uint32_t(pair), uint32_t(farUnitId)}, -1, farSide}}});
    AddSignalWall(unit, side, out, width, int32_t(unit.signalLists.size() - 1));
}

// The pool's four sides from its floor to its surface, facing in, so that a swimmer stays in it.
void AddPoolSides(LevelDescription& unit)
{
    const int32_t first = int32_t(unit.faces.size());
    const int16_t h = GAME_DISC_POOL_HALF, l = int16_t(-h), b = int16_t(-GAME_DISC_POOL_DEPTH);
    // Each side's corners along its foot, then up: the faces' winding turns them inward.
    const std::array<std::array<Corner, 4>, 4> sides = {{{{{h, l, b}, {l, l, b}, {l, l, 0}, {h, l, 0}}},
                                                         {{{l, h, b}, {h, h, b}, {h, h, 0}, {l, h, 0}}},
                                                         {{{l, l, b}, {l, h, b}, {l, h, 0}, {l, l, 0}}},
                                                         {{{h, h, b}, {h, l, b}, {h, l, 0}, {h, h, 0}}}}};
    for (const auto& c : sides) {
        LevelWriter_AddFace(unit, {{c[0], c[1], c[2]}});
        LevelWriter_AddFace(unit, {{c[0], c[2], c[3]}});
    }
    Texture(unit, first);
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()));
}

// A pool of water (its surface at 0, untextured and blue, over a textured floor, inside its
// sides) centred there.
void AddPool(LevelDescription& unit, std::array<int16_t, 2> at)
{
    const int32_t first = int32_t(unit.faces.size());
    LevelWriter_AddWaterPit(unit, GAME_DISC_POOL_HALF, GAME_DISC_POOL_DEPTH);
    Texture(unit, first);
    for (size_t f = size_t(first); f < size_t(first) + 2; ++f) {
        unit.faces[f].texture = -1;
        std::fill(std::begin(unit.faces[f].colours), std::end(unit.faces[f].colours), GAME_DISC_WATER_COLOUR);
    }
    Place(unit, {at[0], at[1], 0});
    AddPoolSides(unit);
    Place(unit, {at[0], at[1], 0});
}

// The grid floor of a unit: GAME_DISC_FLOOR_CELLS square cells a side, centred on the unit's
// origin, textured.
void AddFloor(LevelDescription& unit)
{
    const int32_t first = int32_t(unit.faces.size());
    LevelWriter_AddGridFloor(unit, GAME_DISC_FLOOR_CELLS, GAME_DISC_FLOOR_CELLS, GAME_DISC_FLOOR_CELL);
    Texture(unit, first);
}

// under1, the hall: the player's start in the middle of the floor, a ramp to the left (-x), a
// ledge to the right (+x) whose top and front wall face the start, with an upper step on its
// back part, a torch, and the crossing
// into under2 beyond the far edge (+y), at the portal's plane.
LevelDescription Hall()
{
    LevelDescription unit = Unit(1, {});
    AddFloor(unit);
    int32_t first = int32_t(unit.faces.size());
    LevelWriter_AddRamp(unit, GAME_DISC_RAMP_HALF, GAME_DISC_RAMP_RISE);
    Texture(unit, first);
    Place(unit, {GAME_DISC_RAMP_AT[0], GAME_DISC_RAMP_AT[1], 0});
    first = int32_t(unit.faces.size());
    LevelWriter_AddFloor(unit, GAME_DISC_LEDGE_HEIGHT, GAME_DISC_LEDGE_HALF);
    Texture(unit, first);
    Place(unit, {GAME_DISC_LEDGE_AT[0], GAME_DISC_LEDGE_AT[1], 0});
    // The ledge's front wall at its near edge, facing the start.
    AddNearWall(unit, GAME_DISC_LEDGE_HALF, GAME_DISC_LEDGE_HEIGHT);
    Place(unit, {GAME_DISC_LEDGE_AT[0], int16_t(GAME_DISC_LEDGE_AT[1] - GAME_DISC_LEDGE_HALF), 0});
    // The upper step on the ledge's back part: its top and its wall toward the start.
    const int16_t stepRise = GAME_DISC_UPPER_STEP_HEIGHT - GAME_DISC_LEDGE_HEIGHT;
    AddBand(unit, 0, int16_t(GAME_DISC_LEDGE_AT[1] + GAME_DISC_LEDGE_HALF - GAME_DISC_UPPER_STEP_Y),
             GAME_DISC_LEDGE_HALF);
    Place(unit, {GAME_DISC_LEDGE_AT[0], GAME_DISC_UPPER_STEP_Y, GAME_DISC_UPPER_STEP_HEIGHT});
    AddNearWall(unit, GAME_DISC_LEDGE_HALF, stepRise);
    Place(unit, {GAME_DISC_LEDGE_AT[0], GAME_DISC_UPPER_STEP_Y, GAME_DISC_LEDGE_HEIGHT});
    AddCrossing(unit, FloorSide::Far, "under2", 2, 1);
    // A death brings the player here and runs the hall's first signal list for them: it is the
    // arrival's own, which asks nothing (the crossing's would send them on into under2).
    unit.firstList = LevelSignalList{};
    unit.intros = {"talvor", "torch"};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, 102};
    unit.introPositions = {{0, 0, 0}, GAME_DISC_TORCH_AT};
    unit.objectNames = {"torch"};
    return unit;
}

// under2, the pool room: the pool beyond the floor's left edge, the pushable block to the right,
// the door's section and the signal face before it that opens it, and the crossings back to under1 (near
// edge) and on to under3 (far edge). A camera marker looks over the pool.
LevelDescription PoolRoom()
{
    LevelDescription unit = Unit(2, {});
    AddFloor(unit);
    AddPool(unit, GAME_DISC_POOL_AT);
    // The door: a wall across the way to under3 in a colour of its own, a scripted section that
    // the event raises. A section's geometry is the tree of its index, so the door's section
    // stands at its tree's.
    const size_t doorTree = unit.trees.size();
    AddDoor(unit);
    unit.sections.assign(doorTree + 1, {-1, 0, 0});
    unit.sections[doorTree] = {GAME_DISC_DOOR_SECTION, 0, 0};
    AddCrossing(unit, FloorSide::Near, "under1", 1, 1);
    AddCrossing(unit, FloorSide::Far, "under3", 3, 2);
    unit.signalLists.push_back({GAME_DISC_DOOR_LIST, {}});
    AddSignalWall(unit, FloorSide::Far, GAME_DISC_DOOR_SIGNAL_Y, EDGE, int32_t(unit.signalLists.size() - 1));
    unit.events = "event 1\n"
                  "ref door section unit=2 id=" +
                  std::to_string(GAME_DISC_DOOR_SECTION) +
                  "\n"
                  "ref step signals unit=2 id=" +
                  std::to_string(GAME_DISC_DOOR_LIST) +
                  "\n"
                  "pair\n"
                  "if @step.50 ;\n"
                  "do @door.44(" +
                  std::to_string(GAME_DISC_DOOR_RISE) + ",30) ; finish\n";
    unit.intros = {"talvor", "block"};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, GAME_DISC_BLOCK_ID};
    unit.introPositions = {GAME_DISC_START_AT, GAME_DISC_BLOCK_AT};
    unit.objectNames = {"block"};
    unit.cameraMarkers = {{{GAME_DISC_POOL_AT[0], int16_t(GAME_DISC_POOL_AT[1] - 1500), 800},
                           256,
                           0,
                           {GAME_DISC_POOL_AT[0], GAME_DISC_POOL_AT[1], 0}}};
    return unit;
}

// The stone and the lever beside under3's start.
void AddStoneAndLever(LevelDescription& unit)
{
    for (const auto& [name, id, at] : {std::tuple{"stone", GAME_DISC_STONE_ID, GAME_DISC_STONE_AT},
                                       std::tuple{"lever", GAME_DISC_LEVER_ID, GAME_DISC_LEVER_AT}}) {
        unit.intros.push_back(name);
        unit.introIds.push_back(id);
        unit.introPositions.push_back(at);
        if (!unit.introSplines.empty())
            unit.introSplines.push_back(std::nullopt);
        unit.objectNames.push_back(name);
    }
}

// under3, the platform room: a platform riding its spline across the floor, a camera spline,
// and a pool beyond the far edge.
LevelDescription PlatformRoom()
{
    LevelDescription unit = Unit(3, {});
    AddFloor(unit);
    AddPool(unit, GAME_DISC_END_POOL_AT);
    AddCrossing(unit, FloorSide::Near, "under2", 2, 2);
    MultiSplineDescription ride;
    ride.position = SplineDescription{{{GAME_DISC_PLATFORM_FRAMES, GAME_DISC_PLATFORM_FROM},
                                       {GAME_DISC_PLATFORM_FRAMES, GAME_DISC_PLATFORM_TO},
                                       {0, GAME_DISC_PLATFORM_FROM}},
                                      {},
                                      4};
    MultiSplineDescription camera;
    camera.position = SplineDescription{{{120, {-1500, -1500, 900}}, {0, {1500, -1500, 900}}}, {}, 0};
    unit.intros = {"talvor", "platform", "campath"};
    unit.introIds = {GAME_DISC_PLAYER_INTRO, 302, 303};
    unit.introPositions = {GAME_DISC_START_AT, GAME_DISC_PLATFORM_FROM, {-1500, -1500, 900}};
    unit.introSplines = {std::nullopt, ride, camera};
    unit.objectNames = {"platform", "campath"};
    unit.cameraMarkers = {{{0, -2500, 1200}, 300, 0, {0, 0, 0}}};
    AddStoneAndLever(unit);
    return unit;
}

// A box of one segment, size half around its origin, its six sides' colour.
ObjectModelEntry BoxModel(int16_t half, int16_t height, uint32_t colour)
{
    ObjectModelEntry model;
    ObjectHitSegment segment;
    segment.firstVertex = 0;
    segment.lastVertex = 7;
    model.segments = {segment};
    const int16_t l = int16_t(-half), h = half;
    for (int16_t z : {int16_t(0), height})
        for (const auto& [x, y] : {std::pair{l, l}, {h, l}, {h, h}, {l, h}})
            model.vertices.push_back({x, y, z, 0});
    model.normals = {{0, 0, 4096}};
    const std::array<std::array<uint16_t, 4>, 6> sides = {
        {{4, 5, 6, 7}, {0, 3, 2, 1}, {0, 1, 5, 4}, {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}}};
    for (const auto& side : sides)
        for (const auto& [a, b, c] :
             {std::array<uint16_t, 3>{side[0], side[1], side[2]}, std::array<uint16_t, 3>{side[0], side[2], side[3]}})
            model.faces.push_back({a, b, c, 0x08, -1, 0, colour | 0x20000000});
    model.boundingRadius = int16_t(std::max(half, height) * 2);
    return model;
}

// A keylist of the block's three segments: over keys 3 to 6 of its 8 the root moves by forward
// along its local -y (the side a push faces: the push turns segment 0 toward its direction).
// The player's push moves the player as far over its keys 1 to 4, which follow a blend of about
// two keys, so the player keeps beside the block.
KeylistDescription BlockKeylist(int16_t forward)
{
    KeylistDescription keylist;
    keylist.segmentCount = GAME_DISC_BLOCK_SEGMENTS;
    keylist.keyCount = GAME_DISC_BLOCK_STEP_KEYS;
    std::vector<int16_t> ahead(size_t(keylist.keyCount), 0);
    for (size_t k = 3; k <= 6; ++k)
        ahead[k] = int16_t(-forward / 4);
    if (forward != 0)
        keylist.channels = {{0, KEYLIST_BIT_TRANSLATION_Y, {0, ahead}}}; // raw values
    return keylist;
}

// The block's animations by push kind: 0 its rest; the pushes of kinds 1 to 5 (the player's
// forward push is 5) one grid cell each; 6, the grip's test of the way ahead, moves nothing.
std::vector<ObjectAnimationEntry> BlockAnimations()
{
    std::vector<ObjectAnimationEntry> animations(7);
    for (size_t kind = 0; kind < animations.size(); ++kind) {
        const bool step = kind >= 1 && kind <= 5;
        animations[kind].keylist = BlockKeylist(step ? GAME_DISC_BLOCK_STEP : 0);
    }
    return animations;
}

// A keylist of keys frames that moves nothing, for a model of these segments in these sections.
KeylistDescription StillKeylist(int32_t segments, std::vector<int32_t> sections, int16_t keys)
{
    KeylistDescription keylist;
    keylist.segmentCount = segments;
    keylist.keyCount = keys;
    keylist.sectionFirstSegments = std::move(sections);
    return keylist;
}

// The stone: a physical object that can be picked up and carried, held as kind 1 (its query-4
// answer). The lever: a switch worked as a mechanism (kind 6, held while the action button is),
// enabled, whose device record gives the player's pull from its own animations and its reach.
std::vector<ObjectDescription> StoneAndLever()
{
    ObjectDescription stone = Generic("stone");
    // Animated, so that it is built on the hands while held; segment 3 is its grip.
    stone.flags2 &= ~OBJECT2_NO_SELF_ANIMATION;
    stone.models = {BoxModel(GAME_DISC_STONE_HALF, int16_t(2 * GAME_DISC_STONE_HALF), GAME_DISC_STONE_COLOUR)};
    stone.models[0].segments.resize(4);
    stone.animations.resize(1);
    stone.animations[0].keylist = StillKeylist(4, {0}, 8);
    stone.activationRadius[0] = stone.activationRadius[1] = GAME_DISC_BLOCK_AWAKE;
    ObjectWriter_AddPhysObjData(stone, {.properties = 0x1, .attachSegment = 1});
    ObjectDescription lever = Generic("lever");
    lever.flags2 &= ~OBJECT2_NO_SELF_ANIMATION;
    lever.models = {BoxModel(30, 240, GAME_DISC_LEVER_COLOUR)};
    // Room for the sections of the player's pull in its list (its box stays with segment 0).
    lever.models[0].segments.resize(3);
    lever.activationRadius[0] = lever.activationRadius[1] = GAME_DISC_BLOCK_AWAKE;
    lever.animations.resize(4);
    for (int32_t a : {GAME_DISC_LEVER_REST, GAME_DISC_LEVER_ON, GAME_DISC_LEVER_OFF})
        lever.animations[size_t(a)].keylist = StillKeylist(1, {0}, 8);
    lever.animations[GAME_DISC_LEVER_PULL].keylist =
        StillKeylist(PLAYER_OBJECT_SEGMENTS, {0, 14, 50}, PLAYER_OBJECT_KEYS);
    PhysObjDataDescription switchData;
    switchData.type = 2;
    switchData.properties = 0x40; // worked by its animation
    switchData.word10 = 6;        // the kind the player works: a lever
    switchData.word24 = 0x2;      // its switch word: enabled, off
    // Pulled, it is on and held there; worked again (let go) it springs back off and is enabled.
    switchData.switchAnimations = {GAME_DISC_LEVER_ON, GAME_DISC_LEVER_OFF, GAME_DISC_LEVER_ON, GAME_DISC_LEVER_OFF};
    PhysObjDataDescription::Device device;
    device.animations.fill(GAME_DISC_LEVER_PULL);
    device.reach = GAME_DISC_LEVER_REACH;
    device.low = -100;
    device.high = 100;
    switchData.device = device;
    ObjectWriter_AddPhysObjData(lever, switchData);
    return {stone, lever};
}

} // namespace

std::vector<LevelDescription> GameDisc_AreaUnits()
{
    return {Hall(), PoolRoom(), PlatformRoom()};
}

namespace {

// A pool beyond one side of a floor, which the floor's rim takes in.
struct PoolBeyond {
    std::array<int16_t, 2> at;
    int16_t half = GAME_DISC_POOL_HALF;
};

// How a unit's floor is closed: the rim round the square of that half size, and a pool beyond it.
struct FloorRim {
    int16_t half = EDGE;
    std::optional<PoolBeyond> pool = {};
};

// The side of the square of that half size that a point beyond it lies past; none inside.
std::optional<FloorSide> SideBeyond(int32_t x, int32_t y, int32_t half)
{
    if (y >= half)
        return FloorSide::Far;
    if (x >= half)
        return FloorSide::Right;
    if (y <= -half)
        return FloorSide::Near;
    if (x <= -half)
        return FloorSide::Left;
    return std::nullopt;
}

// The points from `from` to `to` (either way) where a piece of wall is cut: both ends and every
// line of the floor's cell grid between them, so that no piece is longer than a cell and the
// checks of a wall line up with the floor's.
std::vector<int32_t> CellCuts(int32_t from, int32_t to)
{
    const int32_t step = to > from ? 1 : -1;
    std::vector<int32_t> cuts = {from};
    // The first grid line past `from` that way (the grid runs through 0, since EDGE is whole cells).
    int32_t line = from / GAME_DISC_FLOOR_CELL * GAME_DISC_FLOOR_CELL;
    while ((line - from) * step <= 0)
        line += step * GAME_DISC_FLOOR_CELL;
    for (; (to - line) * step > 0; line += step * GAME_DISC_FLOOR_CELL)
        cuts.push_back(line);
    cuts.push_back(to);
    return cuts;
}

// The rim round the square floor, each stretch facing its right (inward, as the rim is walked
// clockwise from above), from the pools' floor up out of a jump's reach, in a tree of its own that
// the camera's rays pass, so that the camera may stand behind it. A side that a portal lies beyond
// is a crossing: the rim closes the side but for the strip's width, and flanks the strip. A pool
// beyond a side is taken in. The walls are
// pieces a cell at most each way, each textured as a floor quad of its size: a long face is split
// for its size on the screen, and split pieces take no fog layer, so far off they went black.
void AddRimRound(LevelDescription& unit, int16_t half, const std::optional<PoolBeyond>& pool = {})
{
    // Each side's crossing by how far along the side it reaches either way (its opening's first
    // corner, across the side), none where it is 0.
    std::array<int32_t, 4> crossing = {};
    for (const LevelPortalEntry& portal : unit.portals)
        if (const auto side = SideBeyond(portal.anchor[0], portal.anchor[1], half)) {
            const SideWays& w = SIDE_WAYS[size_t(*side)];
            const auto& corner = portal.opening[0];
            crossing[size_t(*side)] = std::abs(corner[0] * w.alongX + corner[1] * w.alongY);
        }
    std::optional<FloorSide> poolSide;
    if (pool)
        poolSide = SideBeyond(pool->at[0] + (pool->at[0] < 0 ? pool->half : -pool->half),
                              pool->at[1] + (pool->at[1] < 0 ? pool->half : -pool->half), half);
    std::vector<std::pair<RimCorner, RimCorner>> stretches;
    const auto polyline = [&](const std::vector<RimCorner>& corners) {
        for (size_t i = 0; i + 1 < corners.size(); ++i)
            stretches.push_back({corners[i], corners[i + 1]});
    };
    for (const FloorSide side : {FloorSide::Far, FloorSide::Right, FloorSide::Near, FloorSide::Left}) {
        const RimCorner start = SidePoint(side, half, -half), end = SidePoint(side, half, half);
        if (const int32_t width = crossing[size_t(side)]; width > 0) {
            polyline({start, SidePoint(side, half, -width), SidePoint(side, half + STRIP, -width)});
            polyline({SidePoint(side, half + STRIP, width), SidePoint(side, half, width), end});
        } else if (poolSide == side) {
            const SideWays& w = SIDE_WAYS[size_t(side)];
            const int32_t along = pool->at[0] * w.alongX + pool->at[1] * w.alongY;
            const int32_t beyond = pool->at[0] * w.outX + pool->at[1] * w.outY + pool->half;
            polyline({start, SidePoint(side, half, along - pool->half), SidePoint(side, beyond, along - pool->half),
                      SidePoint(side, beyond, along + pool->half), SidePoint(side, half, along + pool->half), end});
        } else {
            polyline({start, end});
        }
    }
    const int32_t first = int32_t(unit.faces.size());
    const std::vector<int32_t> heights = CellCuts(-GAME_DISC_POOL_DEPTH, GAME_DISC_RIM_HEIGHT);
    for (const auto& stretch : stretches) {
        const RimCorner &from = stretch.first, &to = stretch.second;
        if (from == to)
            continue;
        // A stretch runs along x or along y: it is cut where the floor's cells are.
        const bool alongX = from[0] != to[0];
        const std::vector<int32_t> cuts = alongX ? CellCuts(from[0], to[0]) : CellCuts(from[1], to[1]);
        const auto at = [&](int32_t cut) {
            return alongX ? RimCorner{int16_t(cut), from[1]} : RimCorner{from[0], int16_t(cut)};
        };
        for (size_t i = 0; i + 1 < cuts.size(); ++i) {
            const auto [x0, y0] = at(cuts[i]);
            const auto [x1, y1] = at(cuts[i + 1]);
            for (size_t k = 0; k + 1 < heights.size(); ++k) {
                const int16_t low = int16_t(heights[k]), high = int16_t(heights[k + 1]);
                const int32_t texture = PartCellTextures(unit, std::abs(cuts[i + 1] - cuts[i]), high - low);
                LevelWriter_AddFace(unit, {{{x0, y0, low}, {x1, y1, low}, {x1, y1, high}}});
                unit.faces.back().texture = texture;
                LevelWriter_AddFace(unit, {{{x0, y0, low}, {x1, y1, high}, {x0, y0, high}}});
                unit.faces.back().texture = texture + 1;
            }
        }
    }
    LevelWriter_AddLeafTree(unit, first, int16_t(unit.trees.size()), TREE_FLAG_IGNORABLE);
}

// Whether every face of the unit (placed by its tree) lies over the square from -half to half:
// a floor with nothing beyond its edges, which a rim round that square closes.
bool WithinSquare(const LevelDescription& unit, int16_t half)
{
    for (const LevelBspTree& tree : unit.trees)
        for (const LevelBspLeaf& leaf : tree.leaves)
            for (int32_t f = leaf.firstFace; f < leaf.firstFace + leaf.faceCount; ++f)
                for (int v = 0; v < 3; ++v) {
                    const LevelFaceEntry& face = unit.faces.at(size_t(f));
                    if (std::abs(tree.origin[0] + face.x[v]) > half || std::abs(tree.origin[1] + face.y[v]) > half)
                        return false;
                }
    return true;
}

// How the players' disc closes the unit's floor: the area's units and the module monsters' round
// their pools, the monster area's larger square, and any other floor on the area's square alone.
std::optional<FloorRim> RimOf(const LevelDescription& unit)
{
    const std::map<std::string, FloorRim> rims = {
        {"under1", {}},
        {"under2", {EDGE, PoolBeyond{GAME_DISC_POOL_AT}}},
        {"under3", {EDGE, PoolBeyond{GAME_DISC_END_POOL_AT}}},
        {MONSTER_AREA_UNIT, {MONSTER_AREA_HALF}},
        {BURROW_UNIT, {BURROW_HALF}},
        {POSSESSION_UNIT, {POSSESSION_HALF}},
        {SWIM_CRAWL_UNIT, {EDGE, PoolBeyond{{SWIM_CRAWL_SWIMMER_AT[0], SWIM_CRAWL_SWIMMER_AT[1]}}}},
        {SWIM_POOL_UNIT, {EDGE, PoolBeyond{{SWIM_POOL_SWIMMER_AT[0], SWIM_POOL_SWIMMER_AT[1]}}}},
        {SWIM_LEAP_UNIT, {EDGE, PoolBeyond{{SWIM_POOL_SWIMMER_AT[0], SWIM_POOL_SWIMMER_AT[1]}}}},
        {SWIM_FEED_UNIT, {EDGE, PoolBeyond{{SWIM_POOL_SWIMMER_AT[0], SWIM_POOL_SWIMMER_AT[1]}}}}};
    const auto found = rims.find(unit.name);
    if (found != rims.end())
        return found->second;
    if (WithinSquare(unit, EDGE))
        return FloorRim{};
    return std::nullopt;
}

LevelDescription* UnitNamed(std::vector<LevelDescription>& units, const std::string& name)
{
    for (LevelDescription& unit : units)
        if (unit.name == name)
            return &unit;
    return nullptr;
}

// The crossings onward from under3, each a pair of units and the sides that face each other: a
// row to the right through the module monsters' room, the swimmer's three pools, the monster area,
// the hunt, burrow and possession rooms, and one to the left through the teleporting, the spinning
// and the wall bosses' arenas to the crawl wall's room. The bosses' arenas lie beyond the far
// edges of rooms of the rows: the circling boss's beyond the spinning boss's, its spectral arena
// beyond the second hunt room, the plane-walking boss's beyond the possession room (not beyond
// boss1, whose far corner a walk in from under3 along its rim reaches). Each arena is entered over
// its near edge, behind the player's start there, so that the walk in comes the way its fight was
// laid out for (the sunlit threshold, the partner and the gates lie ahead or aside). No two units
// loaded together may share an id (a unit's neighbours are loaded beside it): the rooms renumbered
// below see to it.
struct OnwardCrossing {
    const char* from;
    FloorSide side; // of `from`; `to` is entered by the opposite one
    const char* to;
    int32_t pair;
};
constexpr std::array<OnwardCrossing, 16> ONWARD_CROSSINGS = {{
    {"under3", FloorSide::Right, SWIM_CRAWL_UNIT, GAME_DISC_MODULES_PORTAL},
    {SWIM_CRAWL_UNIT, FloorSide::Right, SWIM_POOL_UNIT, 5},
    {SWIM_POOL_UNIT, FloorSide::Right, SWIM_LEAP_UNIT, 6},
    {SWIM_LEAP_UNIT, FloorSide::Right, SWIM_FEED_UNIT, 8},
    {SWIM_FEED_UNIT, FloorSide::Right, MONSTER_AREA_UNIT, 9},
    {MONSTER_AREA_UNIT, FloorSide::Right, HUNT_UNIT, 10},
    {HUNT_UNIT, FloorSide::Right, HUNT_ASIDE_UNIT, 11},
    {HUNT_ASIDE_UNIT, FloorSide::Right, BURROW_UNIT, 12},
    {BURROW_UNIT, FloorSide::Right, POSSESSION_UNIT, 13},
    {"under3", FloorSide::Left, BOSS_AREA_VAEL_UNIT, GAME_DISC_BOSS_PORTAL},
    {BOSS_AREA_VAEL_UNIT, FloorSide::Left, BOSS_AREA_SPIN_UNIT, 7},
    {BOSS_AREA_SPIN_UNIT, FloorSide::Left, WALL_BOSS_AREA_UNIT, 14},
    {WALL_BOSS_AREA_UNIT, FloorSide::Left, CRAWL_AREA_UNIT, 15},
    {BOSS_AREA_SPIN_UNIT, FloorSide::Far, RONIN_AREA_UNIT, 16},
    {HUNT_ASIDE_UNIT, FloorSide::Far, RONIN_SPECTRAL_UNIT, 17},
    {POSSESSION_UNIT, FloorSide::Far, SKINNER_AREA_UNIT, 18},
}};

// The rooms whose own ids another room of the chain has, and the ids they take where they join it.
struct RenumberedUnit {
    const char* unit;
    int32_t id;
};
constexpr std::array<RenumberedUnit, 4> RENUMBERED_UNITS = {{
    {MONSTER_AREA_UNIT, GAME_DISC_JOINED_MONSTER_AREA_ID},
    {HUNT_UNIT, GAME_DISC_JOINED_HUNT_ID},
    {BURROW_UNIT, GAME_DISC_JOINED_BURROW_ID},
    {CRAWL_AREA_UNIT, GAME_DISC_JOINED_CRAWL_ID},
}};

// The unit takes that id, and so does whatever of its own data names its old one: its intros'
// hunting unit (tag 14) and its events' references ("unit=<id>").
void Renumber(LevelDescription& unit, int32_t id)
{
    const int32_t old = unit.unitId;
    unit.unitId = id;
    for (std::vector<LevelIntroTag>& tags : unit.introData)
        for (LevelIntroTag& tag : tags)
            if (tag.tag == 14 && tag.words.size() == 1 && tag.words[0] == uint32_t(old))
                tag.words[0] = uint32_t(id);
    const std::string from = "unit=" + std::to_string(old), to = "unit=" + std::to_string(id);
    for (size_t at = unit.events.find(from); at != std::string::npos; at = unit.events.find(from, at + to.size())) {
        const size_t after = at + from.size();
        if (after < unit.events.size() && std::isdigit(static_cast<unsigned char>(unit.events[after])))
            continue; // "unit=110" is another unit's
        unit.events.replace(at, from.size(), to);
    }
}

// The faces from first, quads of two faces a b c and a c d, each take as much of a floor cell's
// texture as they cover (u from a to b, v from b to c): a wall or floor built of cells is textured
// at the floor's scale.
void TextureByCell(LevelDescription& unit, int32_t first)
{
    for (size_t f = size_t(first); f + 1 < unit.faces.size(); f += 2) {
        const LevelFaceEntry& face = unit.faces[f];
        const auto length = [&face](int i, int j) {
            return int32_t(
                std::lround(std::hypot(face.x[j] - face.x[i], face.y[j] - face.y[i], face.z[j] - face.z[i])));
        };
        const int32_t texture = PartCellTextures(unit, length(0, 1), length(1, 2));
        unit.faces[f].texture = texture;
        unit.faces[f + 1].texture = texture + 1;
    }
}

// The unit takes the area's fog, lights and floor texture, its faces the texture as quads of the
// floor's cells.
void DressLikeTheArea(LevelDescription& unit)
{
    const LevelDescription look = GameDisc_LitUnit(unit.name, unit.unitId);
    unit.fogColour = look.fogColour;
    std::copy(std::begin(look.materialFog), std::end(look.materialFog), std::begin(unit.materialFog));
    unit.spectralFogColour = look.spectralFogColour;
    std::copy(std::begin(look.spectralFog), std::end(look.spectralFog), std::begin(unit.spectralFog));
    unit.textureArea = look.textureArea;
    unit.textures = look.textures;
    unit.materialLights = look.materialLights;
    unit.spectralLights = look.spectralLights;
    TextureByCell(unit, 0);
}

FloorSide Opposite(FloorSide side)
{
    return FloorSide((int32_t(side) + 2) % 4);
}

// The units joined by crossings share one world space: a monster that hunts anywhere would walk
// out of its room after a player in the next. Every monster's intro names its own unit as the one
// it hunts in (tag 14), unless it names one already.
void KeepMonstersInTheirUnits(std::vector<LevelDescription>& units, const std::vector<std::string>& monsters)
{
    constexpr int16_t HUNTS_IN = 14;
    for (LevelDescription& unit : units) {
        unit.introData.resize(unit.intros.size());
        for (size_t i = 0; i < unit.intros.size(); ++i) {
            if (std::find(monsters.begin(), monsters.end(), unit.intros[i]) == monsters.end())
                continue;
            std::vector<LevelIntroTag>& tags = unit.introData[i];
            if (std::none_of(tags.begin(), tags.end(), [](const LevelIntroTag& t) { return t.tag == HUNTS_IN; }))
                tags.push_back({HUNTS_IN, {uint32_t(unit.unitId)}});
        }
    }
}

// The crossings onward, each floor crossed at its rim's square (the area's where it has none).
void AddOnwardCrossings(std::vector<LevelDescription>& units, const std::vector<std::optional<FloorRim>>& rims)
{
    for (const RenumberedUnit& row : RENUMBERED_UNITS)
        if (LevelDescription* unit = UnitNamed(units, row.unit))
            Renumber(*unit, row.id);
    const auto half = [&](const LevelDescription& unit) {
        const std::optional<FloorRim>& rim = rims.at(size_t(&unit - units.data()));
        return rim ? rim->half : EDGE;
    };
    for (const OnwardCrossing& crossing : ONWARD_CROSSINGS) {
        LevelDescription* from = UnitNamed(units, crossing.from);
        LevelDescription* to = UnitNamed(units, crossing.to);
        if (!from || !to)
            throw std::runtime_error(std::string("the crossing onward from ") + crossing.from + " to " + crossing.to +
                                     " needs both units on the disc");
        const int16_t width = std::min(half(*from), half(*to));
        AddCrossing(*from, crossing.side, crossing.to, to->unitId, crossing.pair, half(*from), width);
        AddCrossing(*to, Opposite(crossing.side), crossing.from, from->unitId, crossing.pair, half(*to), width);
    }
}

} // namespace

void GameDisc_CloseFloor(LevelDescription& unit, int16_t half)
{
    AddRimRound(unit, half);
}

LevelDescription GameDisc_FloorUnit(const std::string& name, int32_t id)
{
    LevelDescription unit = NamedUnit(name, id, {});
    AddFloor(unit);
    return unit;
}

std::vector<ObjectDescription> GameDisc_AreaObjects()
{
    ObjectDescription torch = Generic("torch");
    torch.models = {BoxModel(20, 300, GAME_DISC_TORCH_COLOUR)};
    torch.effects = 2; // its flame's particles and glow
    torch.flags2 |= OBJECT2_HAS_EFFECTS;
    ObjectDescription block = Generic("block");
    // It animates itself: its push animations carry it.
    block.flags2 &= ~OBJECT2_NO_SELF_ANIMATION;
    block.models = {BoxModel(GAME_DISC_BLOCK_HALF, int16_t(2 * GAME_DISC_BLOCK_HALF), GAME_DISC_BLOCK_COLOUR)};
    // A solid box the player's sphere meets (the object's flag 0x10 pairs it with the player).
    ObjectHitBox solid;
    solid.min[0] = solid.min[1] = int16_t(-GAME_DISC_BLOCK_HALF);
    solid.max[0] = solid.max[1] = GAME_DISC_BLOCK_HALF;
    solid.max[2] = int16_t(2 * GAME_DISC_BLOCK_HALF);
    block.models[0].segments[0].boxShapes = {solid};
    // The pushable's three segments: 0 turns toward a push, 2 keeps the block's own turn, and 1
    // lies on its top face, where its riders stand: the probes of their way and of the push's
    // step start from it (the push's 160 below it, above the floor). The box and its faces stay
    // with segment 0.
    block.models[0].segments.resize(GAME_DISC_BLOCK_SEGMENTS);
    block.models[0].segments[1].rest = {0, 0, int16_t(2 * GAME_DISC_BLOCK_HALF)};
    block.animations = BlockAnimations();
    block.flags = 0x1 | 0x10;
    // Awake (and solid) while the camera is anywhere in its unit.
    block.activationRadius[0] = block.activationRadius[1] = GAME_DISC_BLOCK_AWAKE;
    PhysObjDataDescription pushable;
    // Pushable, with faces to push from, by push requests. Not animated by its definition: its
    // animations play only while a push runs, each once.
    pushable.properties = 0x8 | 0x4 | 0x2;
    // Its impact spheres' segments (switched off once it rests) are none of its model's, so that
    // its box stays solid.
    pushable.segments = {255, 255, 255};
    ObjectWriter_AddPhysObjData(block, pushable);
    ObjectDescription platform = Generic("platform");
    platform.models = {BoxModel(GAME_DISC_PLATFORM_HALF, GAME_DISC_PLATFORM_HEIGHT, GAME_DISC_PLATFORM_COLOUR)};
    // Its top is ground that the player's probes meet (0x10: in the lists from 16 up), and it
    // carries what stands on it.
    platform.models[0].segments[0].faceShapes = {{4, 5, 6, 0, 0}, {4, 6, 7, 0, 0}};
    platform.flags = 0x10 | OBJECT_PLATFORM;
    // Awake, and so probed, across its unit, drawn (the second radius) or not.
    platform.activationRadius[0] = platform.activationRadius[1] = 12000;
    ObjectDescription campath = Generic("campath");
    std::vector<ObjectDescription> objects = {torch, block, platform, campath};
    for (ObjectDescription& object : StoneAndLever())
        objects.push_back(std::move(object));
    return objects;
}

namespace {

std::vector<uint16_t> FloorTexels()
{
    std::vector<uint16_t> texels(size_t(GAME_DISC_TEXTURE_SIZE) * GAME_DISC_TEXTURE_SIZE);
    for (int32_t v = 0; v < GAME_DISC_TEXTURE_SIZE; ++v)
        for (int32_t u = 0; u < GAME_DISC_TEXTURE_SIZE; ++u)
            texels[size_t(v * GAME_DISC_TEXTURE_SIZE + u)] = GameDisc_FloorTexel(u, v);
    return texels;
}

} // namespace

std::vector<uint8_t> GameDisc_ArgumentFile(const GameDiscOptions& options)
{
    std::vector<uint8_t> file = Bytes(options.startArea + (options.mainMenu ? " -MAINMENU" : "") + "\r\n");
    file.resize((file.size() + 3) / 4 * 4, 0);
    return file;
}

LocaleTable GameDisc_Locale()
{
    // The font has one case: the table's capitals stand for accented letters.
    static const std::map<int32_t, const char*> WORDS = {
        // The menus.
        {14, "back"}, {24, "effects"}, {26, "no"}, {31, "options"}, {33, "paused"},
        {34, "press start"}, {37, "quit game?"}, {38, "quit"}, {39, "resume"}, {41, "save"},
        {44, "music"}, {45, "new game"}, {49, "vibration off"}, {50, "vibration on"},
        {51, "voice"}, {54, "yes"},
        // The memory card pages.
        {1, "format the card"}, {2, "checking the memory card"}, {5, "load which game?"},
        {6, "save in which place?"}, {8, "ok"}, {10, "new save"},
        {13, "do not remove the memory card"}, {16, "formatting"}, {17, "cancel"},
        {18, "insert a memory card to save"}, {19, "delete other files to make room"},
        {20, "the memory card cannot be read"}, {23, "loading the saved game"},
        {27, "no memory card"}, {28, "the memory card is full"},
        {29, "not enough free blocks"}, {32, "overwrite"}, {36, "overwrite this game?"},
        {42, "game saved"}, {43, "saving"}, {46, "start a new game"},
        {47, "check the memory card"}, {48, "the memory card is not formatted"},
        {52, "you can start without loading"},
        // The loading screen and the pad message.
        {107, "loading"}, {109, "no controller: connect one"}};
    LocaleTable table;
    table.voiceLengths = {0};
    for (int32_t i = 0; i < LOCALE_TEXTS; ++i) {
        const auto word = WORDS.find(i);
        table.strings.push_back(word != WORDS.end() ? word->second : "text " + std::to_string(i));
    }
    return table;
}

uint16_t GameDisc_FloorTexel(int32_t u, int32_t v)
{
    const uint16_t colour = ((u / GAME_DISC_CHECKER) + (v / GAME_DISC_CHECKER)) % 2 ? GAME_DISC_FLOOR_COLOURS[1]
                                                                                    : GAME_DISC_FLOOR_COLOURS[0];
    return colour | GAME_DISC_TEXEL_BLENDS;
}

std::vector<std::array<uint32_t, 3>> GameDisc_FloorTextures()
{
    const uint32_t page = GAME_DISC_TEXTURE_PAGE;
    const uint32_t last = GAME_DISC_TEXTURE_SIZE - 1;
    // A quad a b c d's two faces a b c and a c d: u runs from a to b, v from b to c.
    return {{0, last | page << 16, last | last << 8}, {0, last | last << 8 | page << 16, last << 8}};
}

ObjectDescription GameDisc_PlayerObject(const GameDiscOptions& options)
{
    PlayerObjectOptions player;
    if (GameDisc_MonstersFight(options)) {
        // Where monsters fight the player, its body is what their attacks strike and its health
        // runs as a game's does: material health drains slowly once it is below full, spectral
        // health recovers (and runs out below the collapse), and a blow or a forced shift gives a
        // moment's grace (without it every section of a stunned player takes the same blow).
        player.bodySphereId = PLAYER_OBJECT_BODY_SPHERE_ID;
        player.materialRate = GAME_DISC_PLAYER_MATERIAL_RATE;
        player.spectralRate = GAME_DISC_PLAYER_SPECTRAL_RATE;
        player.damageCooldown = GAME_DISC_PLAYER_DAMAGE_COOLDOWN;
        player.shiftCooldown = GAME_DISC_PLAYER_SHIFT_COOLDOWN;
    }
    player.animations = PLAYER_OBJECT_ALL_ANIMATIONS; // every row of the animation tables
    // The plane shift's sequence (0), which the glyph state plays to its end before the player
    // stands again: one animation, once. A player who casts glyphs has every cast's sequence,
    // the shift's among them.
    if (!options.glyphs)
        player.sequences = {{{.animation = GAME_DISC_PLAYER_SHIFT_ANIMATION}}};
    player.bodyHeight = GAME_DISC_PLAYER_HEIGHT;
    player.bodyColour = GAME_DISC_PLAYER_COLOUR;
    player.frontColour = GAME_DISC_PLAYER_FRONT_COLOUR;
    player.bodySphereRadius = GAME_DISC_PLAYER_RADIUS;
    player.bodySphereHeight = GAME_DISC_PLAYER_HEIGHT / 2;
    player.pullUpRise = GAME_DISC_PULL_UP_RISE;
    player.pullUpForward = GAME_DISC_PULL_UP_FORWARD;
    // Its push of the block keeps beside the block as it moves.
    player.pushForward = GAME_DISC_BLOCK_STEP;
    player.crawlRise = CRAWL_AREA_CLIMB_RISE;
    // A start into a walk moves the player as a game's does, rising to the run's speed.
    player.moveStart = PLAYER_OBJECT_MOVE_START_FORWARD;
    // A blow throws the player back from the attacker as a game's does.
    player.knockBack = PLAYER_OBJECT_KNOCK_BACK;
    // The swim's tuning (words from +68): the water's drag, strokes of 40 a frame spent by 1 a
    // frame, and the dive's and the rise's speeds and pitch limits.
    player.swim[0] = 40;
    player.swim[(84 - 68) / 4] = GAME_DISC_SWIM_STROKE;
    player.swim[(88 - 68) / 4] = 1;
    player.swim[(92 - 68) / 4] = GAME_DISC_SWIM_STROKE;
    player.swim[(96 - 68) / 4] = 1;
    player.swim[(104 - 68) / 4] = -30;
    player.swim[(108 - 68) / 4] = 3;
    player.swim[(140 - 68) / 4] = 24;
    player.swim[(144 - 68) / 4] = 2;
    player.swim[(148 - 68) / 4] = 256;
    player.swim[(152 - 68) / 4] = 1536;
    // A blade combo of one swing in every set (its animation's hit event turns the blade's sphere on).
    // Wherever the blade strikes, only the swing strikes, as in a game.
    player.strikesOnlyInTheSwing = GameDisc_BladeStrikes(options);
    player.castsGlyphs = options.glyphs;
    PlayerAttackStep swing = {.animation = 0, .stepFrames = 5, .chainFrame = 3};
    if (player.strikesOnlyInTheSwing)
        swing = {.animation = PLAYER_OBJECT_SWING, .blend = 1, .stepFrames = 3, .chainFrame = 2};
    if (options.monsterArea) {
        // Where its monsters are, they can be grabbed and thrown.
        player.grabsEnemies = true;
        if (options.monsterArea->bareHands) {
            player.handSphereRadius = MONSTER_AREA_HAND_REACH;
            swing.damageFactor = MONSTER_AREA_PUNCH;
        }
    }
    if (GameDisc_BladeStrikes(options)) {
        player.attackSets.assign(5, {swing});
        // The running attack (set 10): the same swing over the running legs.
        player.attackSets.resize(GAME_DISC_RUNNING_ATTACK_SET + 1);
        player.attackSets[GAME_DISC_RUNNING_ATTACK_SET] = {swing};
    }
    // What the hands hold (kinds 1 to 3) is aimed and thrown as a game's player does; the grabbed
    // enemy's record is the grab's where enemies are grabbed, kind 8's and the blade's stay empty.
    const PlayerCarryStep inHands = {.aim = GAME_DISC_PLAYER_AIM,
                                     .aimBlend = 2,
                                     .throwAnimation = GAME_DISC_PLAYER_THROW,
                                     .throwBlend = 2,
                                     .throwFrames = GAME_DISC_PLAYER_THROW_FRAME,
                                     .standBlend = 3,
                                     .speed = GAME_DISC_PLAYER_THROW_SPEED,
                                     .lift = GAME_DISC_PLAYER_THROW_LIFT};
    const PlayerCarryStep grabbed = player.grabsEnemies ? PlayerObject_GrabRecord() : PlayerCarryStep{};
    player.carryRecords = {inHands, inHands, inHands, grabbed, {}, {}};
    return PlayerObject_Description(player);
}

bool GameDisc_MonstersFight(const GameDiscOptions& options)
{
    return options.monster || options.wallBoss || options.bosses || options.roninSkinnerBosses ||
           options.monsterArea.has_value();
}

bool GameDisc_BladeStrikes(const GameDiscOptions& options)
{
    return options.bosses || options.wallBoss || options.monsterArea.has_value() ||
           ((options.moduleMonsters || options.roninSkinnerBosses) && options.bladeAtStart);
}

std::vector<ObjectDescription> GameDisc_MonsterObjects()
{
    MonsterObjectOptions monster;
    monster.name = GAME_DISC_MONSTER;
    monster.attributes.attacks[0].range = GAME_DISC_MONSTER_BLOW_RANGE;
    monster.bodyRadius = GAME_DISC_MONSTER_BODY;
    ObjectDescription object = MonsterObject_Description(monster);
    object.activationRadius[0] = object.activationRadius[1] = MONSTER_AWAKE;
    return {object, KnifeObject_Description()};
}

void GameDisc_PlaceMonster(LevelDescription& unit)
{
    unit.introData.resize(unit.intros.size());
    unit.introIds.resize(unit.intros.size());
    unit.introPositions.resize(unit.intros.size());
    unit.intros.push_back(GAME_DISC_MONSTER);
    unit.introIds.push_back(GAME_DISC_MONSTER_INTRO);
    unit.introPositions.push_back(GAME_DISC_MONSTER_AT);
    // Wander and leash radii, a revival with its delay, the unit it hunts in.
    unit.introData.push_back({{4, {uint32_t(GAME_DISC_MONSTER_WANDER)}},
                              {5, {uint32_t(GAME_DISC_MONSTER_LEASH)}},
                              {9, {uint32_t(GAME_DISC_MONSTER_REVIVAL)}},
                              {14, {uint32_t(GAME_DISC_MONSTER_UNIT)}}});
    unit.objectNames.push_back(GAME_DISC_MONSTER);
    unit.plannerMarkers.insert(unit.plannerMarkers.end(), GAME_DISC_MONSTER_MARKERS.begin(),
                               GAME_DISC_MONSTER_MARKERS.end());
}

std::string GameDisc_ObjectPath(const std::string& name)
{
    return "\\vael2\\object\\" + name + "\\" + name + ".drm";
}

std::string GameDisc_UnitPath(const std::string& unit)
{
    // The area is the unit's name up to its first digit, as the engine finds it.
    const std::string area = unit.substr(0, unit.find_first_of("0123456789"));
    return "\\vael2\\area\\" + area + "\\bin\\" + unit + ".drm";
}

std::vector<GameDiscFile> GameDisc_ArchiveFiles(const GameDiscOptions& options)
{
    std::vector<std::string> monsters = {"soul"}; // the objects that are monsters, by name
    const auto addObject = [&monsters](const ObjectDescription& object) {
        if (object.flags2 & OBJECT2_MONSTER)
            monsters.push_back(object.name);
    };
    std::vector<GameDiscFile> files = {
        {"", "\\vael2\\game\\psx\\vael2.arg", GameDisc_ArgumentFile(options)},
        {"", "\\vael2\\game\\font.tim", ReadableFont_Write()},
        {"", "\\vael2\\game\\psx\\mainmenu\\legal.tim",
         ScreenPicture_Write(GAME_DISC_LEGAL_COLOURS[0], GAME_DISC_LEGAL_COLOURS[1])},
        {"", "\\vael2\\game\\psx\\loading.tim",
         ScreenPicture_Write(GAME_DISC_LOADING_COLOURS[0], GAME_DISC_LOADING_COLOURS[1])},
        {"", "\\vael2\\sfx\\object\\mainmenu\\mainmenu.snf", Snf_Write(MENU_BANK_SERIAL, MENU_BANK_ID, MENU_SOUNDS)},
        {"", "\\vael2\\sfx\\object\\mainmenu\\mainmenu.smf", MenuSamples()},
        {"Menustuff", "\\vael2\\game\\psx\\frontend\\title1.tim",
         ScreenPicture_Write(GAME_DISC_TITLE_COLOURS[0], GAME_DISC_TITLE_COLOURS[1])},
        {"Menustuff", "\\vael2\\game\\psx\\bkgdmenu.tim",
         ScreenPicture_Write(GAME_DISC_MENU_COLOURS[0], GAME_DISC_MENU_COLOURS[1])},
        {"Menustuff", "\\vael2\\game\\psx\\frontend\\faces.tim", FacesFile_Write()},
    };
    for (const char* name : GAME_DISC_MODULE_OBJECTS) {
        ObjectDescription module = Generic(name);
        module.moduleBytes = GAME_DISC_MODULE_BYTES;
        files.push_back({"", GameDisc_ObjectPath(name), ObjectWriter_Build(module)});
    }
    for (const char* name : GAME_DISC_RESIDENT_OBJECTS) {
        ObjectDescription object = Generic(name);
        // A level start's objects stay when the level's own objects are sorted out.
        object.flags |= OBJECT_RESIDENT;
        if (std::string(name) == "talvor") {
            object = GameDisc_PlayerObject(options);
            object.flags |= OBJECT_RESIDENT;
        }
        if (std::string(name) == "glphicon" && options.glyphs) {
            object = GlyphObject_Description();
            object.flags |= OBJECT_RESIDENT;
        }
        // Where the wall boss is fought, the souls its arena holds are the registry's soul.
        if (std::string(name) == "soul" && options.wallBoss)
            object = SoulObject_Description();
        if (std::string(name) == "particle") {
            // The effects' sprites draw its soft round glow, streamed in from its texture file.
            object = ParticleObject_Description();
            std::string texture = GameDisc_ObjectPath(name);
            texture.replace(texture.size() - 3, 3, "crm");
            files.push_back({"", texture, ParticleObject_Texture()});
        }
        if (std::string(name) == "grvmrk") {
            // Its swing meets what it is to strike in the collision pass, where the hand is. The hand
            // is on the player's axis, inside its body sphere, and a monster that meets the player is
            // pushed out of that body: the swing reaches the blade's length around the hand.
            const bool strikes = GameDisc_BladeStrikes(options);
            object = BladeObject_Description(
                {.followsHand = strikes, .reach = strikes ? uint16_t(BLADE_OBJECT_LENGTH) : BladeObjectOptions{}.reach});
            object.flags |= OBJECT_RESIDENT;
            if (GameDisc_BladeStrikes(options))
                object.flags |= GAME_DISC_MEETS_BLADE;
        }
        files.push_back({"", GameDisc_ObjectPath(name), ObjectWriter_Build(object)});
    }
    for (const ObjectDescription& object : GameDisc_AreaObjects())
        files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
    for (const ObjectDescription& object : GameDisc_MonsterObjects()) {
        addObject(object);
        files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
    }
    const std::vector<uint16_t> texels = FloorTexels();
    std::vector<LevelDescription> units = GameDisc_AreaUnits();
    if (options.monster)
        GameDisc_PlaceMonster(units[GAME_DISC_MONSTER_UNIT - 1]);
    if (options.wallBoss) {
        for (const ObjectDescription& object : WallBossArea_Objects()) {
            addObject(object);
            files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
        }
        units.push_back(Unit(WALL_BOSS_AREA_UNIT_ID, {}));
        AddFloor(units.back());
        WallBossArea_Fill(units.back(), GAME_DISC_PLAYER_INTRO, options.wallBossScriptedHurts);
    }
    if (options.moduleMonsters) {
        for (const ObjectDescription& object : SwimCrawl_Objects()) {
            addObject(object);
            files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
        }
        units.push_back(SwimCrawl_Unit());
        units.push_back(SwimCrawl_PoolUnit());
        units.push_back(SwimCrawl_LeapUnit());
        units.push_back(SwimCrawl_FeedUnit());
    }
    if (options.bosses) {
        for (const ObjectDescription& object : BossArea_Objects()) {
            addObject(object);
            files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
        }
        for (const LevelDescription& unit : BossArea_Units())
            units.push_back(unit);
    }
    if (options.roninSkinnerBosses) {
        for (const ObjectDescription& object : RoninSkinnerArea_Objects()) {
            addObject(object);
            files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
        }
        const std::vector<LevelDescription> bosses = RoninSkinnerArea_Units();
        units.insert(units.end(), bosses.begin(), bosses.end());
    }
    if (options.monsterArea) {
        units.push_back(MonsterArea_Unit(*options.monsterArea));
        for (const ObjectDescription& object : MonsterArea_Objects(*options.monsterArea)) {
            addObject(object);
            files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
        }
    }
    if (options.monsterRooms) {
        for (const ObjectDescription& object : HunterBurrowArea_Objects()) {
            addObject(object);
            files.push_back({"", GameDisc_ObjectPath(object.name), ObjectWriter_Build(object)});
        }
        for (LevelDescription& unit : HunterBurrowArea_Units())
            units.push_back(std::move(unit));
        units.push_back(PossessionArea_Unit());
    }
    for (LevelDescription& unit : CrawlArea_Units(options.crawlArea))
        units.push_back(std::move(unit));
    // Which floors are closed is read before the crossings onward add their strips beyond them.
    std::vector<std::optional<FloorRim>> rims;
    for (const LevelDescription& unit : units)
        rims.push_back(options.closedFloors ? RimOf(unit) : std::nullopt);
    if (options.onwardCrossings) {
        // A room walked into from the others looks as they do (crawl1 has no fog, light or
        // texture of its own).
        for (LevelDescription& unit : units)
            if (unit.textures.empty())
                DressLikeTheArea(unit);
        AddOnwardCrossings(units, rims);
        KeepMonstersInTheirUnits(units, monsters);
    }
    for (size_t u = 0; u < units.size(); ++u)
        if (rims[u])
            AddRimRound(units[u], rims[u]->half, rims[u]->pool);
    if (options.bladeAtStart)
        for (LevelDescription& unit : units)
            unit.events += MONSTER_AREA_BLADE_SCRIPT;
    if (options.lightFromAbove)
        for (LevelDescription& unit : units)
            GameDisc_LightFromAbove(unit);
    for (const LevelDescription& unit : units) {
        files.push_back({unit.name, GameDisc_UnitPath(unit.name), LevelWriter_Build(unit)});
        std::string texture = GameDisc_UnitPath(unit.name);
        texture.replace(texture.size() - 3, 3, "crm");
        files.push_back(
            {unit.name, texture, TextureImage_Write(GAME_DISC_TEXTURE_SIZE, GAME_DISC_TEXTURE_SIZE, texels)});
    }
    if (options.changeFiles)
        options.changeFiles(files);
    return files;
}

GameDiscOptions GameDisc_PlayerDisc()
{
    GameDiscOptions options;
    options.monster = true;
    options.wallBoss = true;
    options.moduleMonsters = true;
    options.bosses = true;
    options.roninSkinnerBosses = true;
    MonsterAreaOptions area;
    area.monsterTags = {{6, {MONSTER_AREA_HUNTER}}};
    options.monsterArea = area;
    options.bladeAtStart = true;
    options.closedFloors = true;
    options.monsterRooms = true;
    options.onwardCrossings = true;
    options.lightFromAbove = true;
    return options;
}

std::vector<std::string> GameDisc_PlayerDiscUnits()
{
    return {"under1",
            "under2",
            "under3",
            SWIM_CRAWL_UNIT,
            SWIM_POOL_UNIT,
            SWIM_LEAP_UNIT,
            SWIM_FEED_UNIT,
            MONSTER_AREA_UNIT,
            HUNT_UNIT,
            HUNT_ASIDE_UNIT,
            BURROW_UNIT,
            POSSESSION_UNIT,
            BOSS_AREA_VAEL_UNIT,
            BOSS_AREA_SPIN_UNIT,
            WALL_BOSS_AREA_UNIT,
            CRAWL_AREA_UNIT,
            RONIN_AREA_UNIT,
            SKINNER_AREA_UNIT,
            RONIN_SPECTRAL_UNIT};
}

DiscWriter GameDisc_Build(const GameDiscOptions& options)
{
    ArchiveWriter archive;
    for (const GameDiscFile& file : GameDisc_ArchiveFiles(options)) {
        if (file.directory.empty())
            archive.AddFile(file.path, file.bytes);
        else
            archive.AddAreaFile(file.directory, file.path, file.bytes);
    }
    DiscWriter disc;
    archive.WriteTo(disc);
    disc.AddFile(GAME_DISC_LOCALE, LocaleTable_Write(GameDisc_Locale()));
    const auto movie = [](int32_t frames = GAME_DISC_MOVIE_FRAMES) {
        return MdecEncoder_FlatMovie(std::vector<MdecMovieFrame>(size_t(frames), {320, 240, -1, 10}), 8);
    };
    if (options.introMovie)
        disc.AddSectors(GAME_DISC_MOVIE, movie());
    if (options.logoMovie)
        disc.AddSectors(GAME_DISC_LOGO_MOVIE, movie(GAME_DISC_LOGO_MOVIE_FRAMES));
    if (options.attractMovie)
        disc.AddSectors(GAME_DISC_ATTRACT_MOVIE, movie());
    if (options.inGameMovie >= 0)
        disc.AddSectors("\\CHRONO" + std::to_string(options.inGameMovie) + ".STR;1", movie());
    return disc;
}

void GameDisc_WriteProgramFolder(const std::string& folder, const GameDiscOptions& options)
{
    GameDisc_Build(options).WriteImage(folder + "/game.bin");
    Disc_WriteCueSheet(folder + "/game.cue", "game.bin");
    WriteTextFile(folder + "/brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=640x480\n");
}
