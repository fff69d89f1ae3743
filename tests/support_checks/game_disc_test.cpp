// The synthetic game disc read back through the engine's own readers: every archive file over the
// emulated CD, the argument file's area and options, the string table, the pictures uploaded to
// VRAM, the font, the menu bank's header, the objects through the object tracker with their
// module heads bound, the three units through the stream units, the new-game movie through the
// movie player, and the tool that writes the disc.
#include "tests/support/game_disc.h"
#include "tests/support/glyph_object.h"
#include "tests/support/particle_object.h"
#include "tests/support/player_object.h"

#include "engine/files/archive.h"
#include "engine/core/font.h"
#include "game/main/game_start.h"
#include "engine/core/game_tracker.h"
#include "engine/level/level.h"
#include "engine/level/model.h"
#include "engine/files/load_queue.h"
#include "engine/core/locale.h"
#include "engine/core/memory_pool.h"
#include "game/front_end/movie_player.h"
#include "engine/level/object_tracker.h"
#include "engine/level/overlay.h"
#include "engine/sound/seq_engine.h"
#include "engine/level/stream_units.h"
#include "platform/cradle/gpu.h"
#include "platform/critical_section.h"
#include "render/vram.h"
#include "world/collision_terrain.h"
#include "world/physics.h"
#include "tests/platform/cradle/layer_fixture.h"
#include "tests/support/archive_session.h"
#include "tests/support/front_end_pictures.h"
#include "tests/support/instance_world.h"
#include "tests/support/monster_writer.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

double FaceArea(const Terrain* terrain, const TerrainFace& face)
{
    const MathVector a = terrain->vertices.get()[face.vertices[0]].position;
    const MathVector b = terrain->vertices.get()[face.vertices[1]].position;
    const MathVector c = terrain->vertices.get()[face.vertices[2]].position;
    const double ux = b.x - a.x, uy = b.y - a.y, uz = b.z - a.z, vx = c.x - a.x, vy = c.y - a.y, vz = c.z - a.z;
    return std::hypot(uy * vz - uz * vy, uz * vx - ux * vz, ux * vy - uy * vx) / 2;
}

class GameDisc : public ::testing::Test {
protected:
    void Open(const GameDiscOptions& options = {})
    {
        disc = GameDisc_Build(options);
        session = std::make_unique<ArchiveSession>(disc);
    }

    void TearDown() override
    {
        Stream_ClearUnits();
        Locale_Reset();
        Game_ResetStart();
        session.reset();
    }

    // One unit of the open disc loaded alone, as a game entering it does: null when it does not
    // load (loaded means the level check passed: every count, offset and index within its block).
    static const Level* LoadUnitAlone(const std::string& name)
    {
        GameTracker* tracker = Game_GetTracker();
        tracker->player = nullptr;
        tracker->currentUnitId = -1;
        tracker->currentLevel = nullptr;
        Stream_ClearUnits();
        Bigfile_FreeDirectories();
        Load_QueueDirectory(name.c_str());
        StreamUnit* unit = Stream_LoadArea(name.c_str(), nullptr, 0);
        if (!unit)
            return nullptr;
        InstanceWorld_PumpLoads();
        return unit->state == STREAM_LOADED ? unit->level : nullptr;
    }

    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
};

TEST_F(GameDisc, EveryArchiveFileReadsBackWhole)
{
    Open();
    const std::vector<GameDiscFile> files = GameDisc_ArchiveFiles({});
    for (const GameDiscFile& file : files) {
        if (!file.directory.empty())
            Load_QueueDirectory(file.directory.c_str());
        void* block = Load_FileSync(file.path.c_str(), MEM_TYPE_PICTURE);
        ASSERT_NE(block, nullptr) << file.path;
        ASSERT_GE(Mem_BlockSize(block), file.bytes.size()) << file.path;
        EXPECT_EQ(std::memcmp(block, file.bytes.data(), file.bytes.size()), 0) << file.path;
        Mem_Free(block);
    }
    // The menus' files belong to their own directory only.
    Bigfile_FreeDirectories();
    EXPECT_EQ(Bigfile_FindEntry(Bigfile_HashPath("\\vael2\\game\\psx\\frontend\\title1.tim")), nullptr);
    EXPECT_NE(Bigfile_FindEntry(Bigfile_HashPath("\\vael2\\sfx\\object\\mainmenu\\mainmenu.snf")), nullptr);
}

TEST_F(GameDisc, TheArgumentFileGivesTheAreaAndTheMenuFlag)
{
    const struct {
        const char* area;
        bool mainMenu;
    } cases[] = {{"under1", true}, {"under2", false}, {"hub3", true}};
    for (const auto& c : cases) {
        GameDiscOptions options;
        options.startArea = c.area;
        options.mainMenu = c.mainMenu;
        Open(options);
        Game_ResetStart();
        char area[16] = "x";
        Game_ReadArgumentFile(area, Game_GetTracker());
        EXPECT_STREQ(area, c.area);
        EXPECT_EQ(Game_GetStartFlags()->mainMenu, c.mainMenu ? 1 : 0) << c.area;
        EXPECT_EQ(Game_GetStartFlags()->soundOff, 0) << c.area;
        session.reset();
    }
}

TEST_F(GameDisc, TheStringTableHoldsTheMenusWords)
{
    Open();
    Locale_Load();
    EXPECT_EQ(Locale_GetLanguage(), 0);
    EXPECT_STREQ(Locale_GetString(45), "new game");
    EXPECT_STREQ(Locale_GetString(31), "options");
    EXPECT_STREQ(Locale_GetString(107), "loading");
    EXPECT_STREQ(Locale_GetString(0), "text 0");
    EXPECT_STREQ(Locale_GetString(127), "text 127");
    EXPECT_STREQ(Locale_GetString(128), ".");
    // Every text a menu, a card page, the loading screen or the pad message shows reads as
    // words in the font's one case (its capitals and apostrophe are accented marks).
    const int32_t shown[] = {1,  2,  5,  6,  8,  10, 13, 14, 16, 17, 18, 19, 20, 23, 24, 26, 27, 28, 29, 31,  32,
                             33, 34, 36, 37, 38, 39, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 54, 107, 109};
    for (const int32_t entry : shown) {
        const std::string text = Locale_GetString(entry);
        EXPECT_EQ(text.rfind("text ", 0), std::string::npos) << entry << ": " << text;
        EXPECT_EQ(text.find_first_not_of("abcdefghijklmnopqrstuvwxyz :?"), std::string::npos) << entry << ": " << text;
    }
}

TEST_F(GameDisc, PicturesFontAndMenuBankAreWhatTheEngineAccepts)
{
    Open();
    const struct {
        const char* area;
        const char* path;
        const uint16_t* colours;
    } pictures[] = {
        {"", "\\vael2\\game\\psx\\mainmenu\\legal.tim", GAME_DISC_LEGAL_COLOURS},
        {"", "\\vael2\\game\\psx\\loading.tim", GAME_DISC_LOADING_COLOURS},
        {"Menustuff", "\\vael2\\game\\psx\\frontend\\title1.tim", GAME_DISC_TITLE_COLOURS},
        {"Menustuff", "\\vael2\\game\\psx\\bkgdmenu.tim", GAME_DISC_MENU_COLOURS},
    };
    for (const auto& picture : pictures) {
        if (*picture.area)
            Load_QueueDirectory(picture.area);
        void* tim = Load_FileSync(picture.path, MEM_TYPE_PICTURE);
        ASSERT_NE(tim, nullptr) << picture.path;
        g_VramCopy.pixels.fill(0x1234);
        Bigfile_UploadImageAt(Mem_BlockBytes(tim), 0, 256);
        Mem_Free(tim);
        for (const auto& [x, y] : {std::pair{0, 0}, {40, 0}, {511, 239}, {480, 200}})
            EXPECT_EQ(g_VramCopy.pixels[(256 + y) * VRAM_WIDTH + x],
                      ScreenPicture_Colour(x, y, picture.colours[0], picture.colours[1]))
                << picture.path << " " << x << "," << y;
        EXPECT_EQ(g_VramCopy.pixels[(256 + 240) * VRAM_WIDTH], 0x1234) << picture.path;
    }

    // The font: placed by the VRAM manager, its picture's rows land there whole but for the last
    // two, which the palettes take.
    Vram_Init();
    g_VramCopy.pixels.fill(0);
    testing::internal::CaptureStderr();
    Font_Init();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
    const std::vector<uint8_t> readable = ReadableFont_Indices();
    const auto packed = [&](int32_t unit, int32_t v) {
        uint16_t word = 0;
        for (int32_t i = 0; i < 4; ++i)
            word = static_cast<uint16_t>(word | readable[v * FONT_PICTURE_WIDTH + unit * 4 + i] << (4 * i));
        return word;
    };
    int32_t found = 0;
    for (int32_t y = 0; y + FONT_PICTURE_HEIGHT <= VRAM_HEIGHT; ++y)
        for (int32_t x = 0; x + FONT_PICTURE_WIDTH / 4 <= VRAM_WIDTH; ++x) {
            bool whole = true;
            for (int32_t v = 0; v < FONT_PICTURE_HEIGHT - 2 && whole; ++v)
                for (int32_t unit = 0; unit < FONT_PICTURE_WIDTH / 4 && whole; ++unit)
                    whole = g_VramCopy.pixels[(y + v) * VRAM_WIDTH + x + unit] == packed(unit, v);
            found += whole;
        }
    EXPECT_EQ(found, 1);

    void* snf = Load_FileSync("\\vael2\\sfx\\object\\mainmenu\\mainmenu.snf", MEM_TYPE_SOUND_BANK);
    ASSERT_NE(snf, nullptr);
    EXPECT_EQ(Seq_CheckEffectsHeader(static_cast<const uint8_t*>(snf), Mem_BlockSize(snf)), SEQ_OK);
    Mem_Free(snf);
}

TEST_F(GameDisc, EveryObjectLoadsAndTheModulesAreBound)
{
    Open();
    InstanceWorld_Start(true);
    for (const char* name : GAME_DISC_RESIDENT_OBJECTS) {
        const TrackedObject* row = Tracker_GetObject(name);
        ASSERT_NE(row, nullptr) << name;
        InstanceWorld_PumpLoads();
        EXPECT_EQ(row->state, TRACKED_LOADED) << name;
    }
    EXPECT_EQ(Tracker_FindObjectByName("talvor__")->modelCount, 1);
    for (const char* name : GAME_DISC_MODULE_OBJECTS) {
        testing::internal::CaptureStdout();
        const TrackedObject* row = Tracker_GetObject(name);
        ASSERT_NE(row, nullptr) << name;
        InstanceWorld_PumpLoads();
        const std::string out = testing::internal::GetCapturedStdout();
        ASSERT_EQ(row->state, TRACKED_LOADED) << name;
        EXPECT_NE(out.find(std::string("[brenmoriat] overlay '") + name + "' bound"), std::string::npos) << out;
        const OverlayBinding* binding = Overlay_Rows();
        while (binding->name && std::strcmp(binding->name, name) != 0)
            ++binding;
        ASSERT_NE(binding->name, nullptr) << name;
        EXPECT_EQ(std::memcmp(row->object->moduleHead.get(), binding->table, binding->byteCount), 0) << name;
    }
}

// The effects' sprites draw the particle object's records: each names the soft round glow
// through its page and corners, moved to where the VRAM manager put the object's texels.
TEST_F(GameDisc, TheParticleObjectsRecordsReadItsGlowWhereItsTexelsLanded)
{
    Open();
    InstanceWorld_Start(true);
    Vram_Init();
    g_VramCopy.pixels.fill(0x1234);
    const TrackedObject* row = Tracker_GetObject("particle");
    ASSERT_NE(row, nullptr);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(row->state, TRACKED_LOADED);
    const Object* object = row->object;
    ASSERT_EQ(object->modelCount, 1);
    const Model* model = object->models[0];
    ASSERT_EQ(model->textureEnd.get() - model->textureFirst.get(), 16 * PARTICLE_OBJECT_RECORDS);
    for (int32_t n = 0; n < PARTICLE_OBJECT_RECORDS; ++n) {
        const uint8_t* record = model->textureFirst.get() + 16 * n;
        uint16_t page = 0;
        std::memcpy(&page, record + 6, 2);
        EXPECT_EQ(page >> 5 & 3, 1) << "adds: B + F";
        ASSERT_EQ(page >> 7 & 3, 2) << "direct colour";
        const int32_t pageX = (page & 15) * 64, pageY = (page >> 4 & 1) * 256;
        const auto texel = [&](int32_t u, int32_t v) {
            return g_VramCopy
                .pixels[size_t(pageY + ((record[1] + v) & 255)) * VRAM_WIDTH + size_t(pageX + record[0] + u)];
        };
        EXPECT_EQ(record[4] - record[0], PARTICLE_OBJECT_TEXELS - 1);
        EXPECT_EQ(record[9] - record[1], PARTICLE_OBJECT_TEXELS - 1);
        for (const auto& [u, v] : {std::pair{0, 0}, {15, 15}, {7, 7}, {8, 4}, {2, 9}})
            EXPECT_EQ(texel(u, v), ParticleObject_Texel(u, v)) << n << ": " << u << "," << v;
    }
    // Black and clear at the corners; brightest at the centre, where it blends (the mask bit).
    for (const auto& [u, v] : {std::pair{0, 0}, {15, 0}, {0, 15}, {15, 15}})
        EXPECT_EQ(ParticleObject_Texel(u, v), 0);
    const uint16_t centre = ParticleObject_Texel(7, 7);
    EXPECT_TRUE(centre & 0x8000);
    EXPECT_GE(centre & 31, 24);
    for (int32_t u = 0; u < PARTICLE_OBJECT_TEXELS; ++u)
        EXPECT_LE(ParticleObject_Texel(u, 3) & 31, ParticleObject_Texel(7, 7) & 31) << u;
}

TEST_F(GameDisc, TheThreeUnitsLoadAndTheFirstHoldsThePlayer)
{
    Open();
    InstanceWorld_Start(true);
    GameTracker* tracker = Game_GetTracker();
    tracker->plane = 0;
    tracker->player = nullptr;
    tracker->currentUnitId = -1;
    tracker->currentLevel = nullptr;
    Stream_ClearUnits();
    Load_QueueDirectory("under1");
    StreamUnit* first = Stream_LoadArea("under1", nullptr, 0);
    ASSERT_NE(first, nullptr);
    InstanceWorld_PumpLoads();
    ASSERT_EQ(first->state, STREAM_LOADED);
    // Each unit of the area has a directory of its own, keyed by the whole unit name.
    EXPECT_EQ(Bigfile_GetCurrentDirectory(), -9234);
    EXPECT_EQ(Stream_UnitDirectoryId(1), -9234);
    const Level* level = first->level;
    EXPECT_EQ(Stream_CheckLevel(level, Mem_BlockSize(level)), 1);
    ASSERT_GE(level->introCount, 1);
    EXPECT_STREQ(level->intros.get()[0].name, "talvor");
    EXPECT_EQ(level->intros.get()[0].id, GAME_DISC_PLAYER_INTRO);
    // The floor's texture area, which the unit's .crm fills.
    EXPECT_EQ(level->textureX + 512, GAME_DISC_TEXTURE_X);
    EXPECT_EQ(level->textureWidth, GAME_DISC_TEXTURE_SIZE);

    // Entering each unit brings its neighbour: under1 - under2 - under3.
    const int32_t UNIT_DIRECTORIES[] = {0, -9234, -9233, -9232};
    Stream_EnterUnit(first, Stream_StartOffset(level));
    const MathVector none{0, 0, 0};
    for (int32_t unit = 2; unit <= GAME_DISC_UNITS; ++unit) {
        InstanceWorld_PumpLoads();
        StreamUnit* row = Stream_FindUnitRow(unit);
        ASSERT_NE(row, nullptr) << unit;
        // Loaded means the level check passed (its event list is in addresses after that).
        ASSERT_EQ(row->state, STREAM_LOADED) << unit;
        // Every unit has the player's intro, by the same id, for a start there.
        ASSERT_GE(row->level->introCount, 1) << unit;
        EXPECT_STREQ(row->level->intros.get()[0].name, "talvor") << unit;
        EXPECT_EQ(row->level->intros.get()[0].id, GAME_DISC_PLAYER_INTRO) << unit;
        // A neighbour's file is asked for in the directory of the unit the level started in; it
        // lies in the neighbour's own directory and is found there through the disc's table.
        EXPECT_EQ(Bigfile_GetCurrentDirectory(), -9234) << unit;
        EXPECT_EQ(Stream_UnitDirectoryId(unit), UNIT_DIRECTORIES[unit]) << unit;
        tracker->currentUnitId = unit;
        Stream_EnterUnit(row, none);
    }
}

// On the players' disc every unit a game may start in loads whole (the blade's gain added to its
// events) and holds the player's intro; no two have the same id, so that any may be loaded beside
// its neighbours.
TEST_F(GameDisc, EveryUnitOfThePlayersDiscLoadsWithThePlayer)
{
    Open(GameDisc_PlayerDisc());
    InstanceWorld_Start(true);
    std::map<int32_t, std::string> ids;
    for (const std::string& name : GameDisc_PlayerDiscUnits()) {
        const Level* level = LoadUnitAlone(name);
        ASSERT_NE(level, nullptr) << name;
        bool player = false;
        for (int32_t i = 0; i < level->introCount; ++i) {
            const Intro& intro = level->intros.get()[i];
            player = player || std::string(intro.name) == "talvor";
            // A monster hunts in its own room (tag 14), by the id the room has on this disc.
            for (const uint8_t* tag = intro.data.get(); tag && (tag[0] | tag[1] << 8) != 0;
                 tag += 4 + 4 * (tag[2] | tag[3] << 8)) {
                int32_t word = 0;
                std::memcpy(&word, tag + 4, sizeof(word));
                if ((tag[0] | tag[1] << 8) == 14) {
                    EXPECT_EQ(word, level->unitId) << intro.name;
                }
            }
        }
        EXPECT_TRUE(player) << name;
        const auto [other, unique] = ids.emplace(level->unitId, name);
        EXPECT_TRUE(unique) << name << " has the id of " << other->second;
    }
}

// On the players' disc every face a player sees is drawn textured, the faces with flags as well
// (crawl1's climbing wall keeps its grab faces, burrow1's floor its soft ground): the drawing
// reads the face's record as its texture, the collision the same record's flags.
TEST_F(GameDisc, EveryFaceOfThePlayersDiscIsTexturedTheFacesWithFlagsAsWell)
{
    Open(GameDisc_PlayerDisc());
    InstanceWorld_Start(true);
    double grabArea = 0;
    for (const std::string& name : GameDisc_PlayerDiscUnits()) {
        SCOPED_TRACE(name);
        const Level* level = LoadUnitAlone(name);
        ASSERT_NE(level, nullptr);
        const Terrain* terrain = level->terrain;
        std::vector<int32_t> untextured;
        for (int32_t f = 0; f < terrain->faceCount; ++f) {
            const TerrainFace& face = terrain->faces.get()[f];
            const bool signal = face.flags >= 64 && face.attribute != FACE_NO_ATTRIBUTE;
            if (signal || (face.flags & FACE_FLAG_WATER))
                continue; // crossings and water surfaces are not drawn textured
            uint32_t texture[3] = {};
            if (face.attribute != FACE_NO_ATTRIBUTE)
                std::memcpy(texture, terrain->attributes.get() + face.attribute, sizeof(texture));
            if (texture[1] >> 16 != GAME_DISC_TEXTURE_PAGE)
                untextured.push_back(f);
            if (name == CRAWL_AREA_UNIT && (Collide_FaceAttributeFlags(terrain, &face) & FACE_ATTRIBUTE_GRAB))
                grabArea += FaceArea(terrain, face);
        }
        EXPECT_TRUE(untextured.empty()) << untextured.size() << " faces untextured, the first " << untextured[0];
    }
    EXPECT_NEAR(grabArea, 2.0 * CRAWL_AREA_WALL_HALF * CRAWL_AREA_WALL_HEIGHT, 1.0) << "the climbing wall whole";
}

// crawl1's climbing wall and its top carry the texture at the floor's scale: along every edge of
// their faces as many texels a world unit as along a floor cell's, not one texture stretched
// over the whole wall.
TEST_F(GameDisc, TheClimbingWallsTextureLiesAtTheFloorsScale)
{
    Open(GameDisc_PlayerDisc());
    InstanceWorld_Start(true);
    const Level* level = LoadUnitAlone(CRAWL_AREA_UNIT);
    ASSERT_NE(level, nullptr);
    const Terrain* terrain = level->terrain;
    const auto at = [terrain](const TerrainFace& face, int32_t v) {
        return terrain->vertices.get()[face.vertices[v]].position;
    };
    // Along the edge from vertex i to j: its length in the world and in the texture.
    struct Edge {
        double units, texels;
    };
    const auto edge = [&](const TerrainFace& face, int32_t i, int32_t j) {
        uint32_t texture[3] = {};
        std::memcpy(texture, terrain->attributes.get() + face.attribute, sizeof(texture));
        const MathVector a = at(face, i), b = at(face, j);
        const int32_t du = int32_t(texture[j] & 0xFF) - int32_t(texture[i] & 0xFF);
        const int32_t dv = int32_t(texture[j] >> 8 & 0xFF) - int32_t(texture[i] >> 8 & 0xFF);
        return Edge{std::hypot(b.x - a.x, b.y - a.y, b.z - a.z), std::hypot(du, dv)};
    };
    const auto allAt = [&](const TerrainFace& face, int32_t z) {
        return at(face, 0).z == z && at(face, 1).z == z && at(face, 2).z == z;
    };
    // The floor's scale from the first face on the ground, a cell of the floor's grid.
    double floorScale = 0;
    for (int32_t f = 0; f < terrain->faceCount && floorScale == 0; ++f)
        if (allAt(terrain->faces.get()[f], 0)) {
            const Edge e = edge(terrain->faces.get()[f], 0, 1);
            floorScale = e.texels / e.units;
        }
    ASSERT_GT(floorScale, 0);
    int32_t wallFaces = 0, topFaces = 0;
    for (int32_t f = 0; f < terrain->faceCount; ++f) {
        const TerrainFace& face = terrain->faces.get()[f];
        const bool wall = Collide_FaceAttributeFlags(terrain, &face) & FACE_ATTRIBUTE_GRAB;
        const bool top = allAt(face, CRAWL_AREA_WALL_HEIGHT);
        if (!wall && !top)
            continue;
        wallFaces += wall;
        topFaces += top;
        SCOPED_TRACE((wall ? "wall face " : "top face ") + std::to_string(f));
        for (auto [i, j] : {std::pair{0, 1}, std::pair{1, 2}, std::pair{2, 0}}) {
            const Edge e = edge(face, i, j);
            // A texel's rounding at either end.
            EXPECT_NEAR(e.texels, e.units * floorScale, 1.5) << "edge " << i << "-" << j << ", " << e.units << " long";
        }
    }
    EXPECT_GT(wallFaces, 0);
    EXPECT_GT(topFaces, 0);
}

// Every crossing of the players' disc, each way: a walk from its floor out over the strip crosses
// one signal face, whose list names the portal's far unit, and the walk back in crosses none; the
// portal's opening lies across the strip's end, facing the floor, so the far unit shows through it.
TEST_F(GameDisc, EveryCrossingFiresOnTheWalkOutOverItAndShowsTheFarUnit)
{
    Open(GameDisc_PlayerDisc());
    InstanceWorld_Start(true);
    int32_t crossings = 0;
    std::map<std::string, int32_t> portalsOf;
    for (const std::string& name : GameDisc_PlayerDiscUnits()) {
        SCOPED_TRACE(name);
        const Level* level = LoadUnitAlone(name);
        ASSERT_NE(level, nullptr);
        const PortalList* portals = level->terrain->portals;
        if (!portals || portals->count == 0)
            continue;
        portalsOf[name] = portals->count;
        for (int32_t p = 0; p < portals->count; ++p) {
            const Portal& portal = portals->portals[p];
            SCOPED_TRACE(portal.farSide);
            // Along the line from the floor's middle through the anchor (at the strip's end, 200
            // beyond the floor's edge): inside the floor, and beyond the strip's end.
            const double length = std::hypot(portal.anchor.x, portal.anchor.y);
            const auto at = [&](double distance) {
                return MathVector{int16_t(std::lround(portal.anchor.x * distance / length)),
                                  int16_t(std::lround(portal.anchor.y * distance / length)), 100};
            };
            const MathVector inside = at(length - 400), outside = at(length + 200);
            uint8_t* records[4];
            ASSERT_EQ(Collide_TerrainSignalFaces(level->terrain, &inside, &outside, records, 4, PLANE_MODE_MATERIAL),
                      1);
            int32_t target = 0;
            std::memcpy(&target, records[0] + 16, sizeof(target));
            EXPECT_EQ(target, portal.farUnitId);
            EXPECT_EQ(Collide_TerrainSignalFaces(level->terrain, &outside, &inside, records, 4, PLANE_MODE_MATERIAL),
                      0);
            // The opening: both triangles at the anchor's distance, wound to face the middle.
            for (const auto& triangle : portal.triangles) {
                const int32_t u[3] = {triangle[1].x - triangle[0].x, triangle[1].y - triangle[0].y,
                                      triangle[1].z - triangle[0].z};
                const int32_t v[3] = {triangle[2].x - triangle[0].x, triangle[2].y - triangle[0].y,
                                      triangle[2].z - triangle[0].z};
                const double n[3] = {double(u[1]) * v[2] - double(u[2]) * v[1],
                                     double(u[2]) * v[0] - double(u[0]) * v[2],
                                     double(u[0]) * v[1] - double(u[1]) * v[0]};
                EXPECT_GT(-(n[0] * triangle[0].x + n[1] * triangle[0].y), 0.0) << "faces away from the floor";
                for (const LevelPoint& corner : triangle)
                    EXPECT_EQ(corner.x * portal.anchor.x + corner.y * portal.anchor.y,
                              portal.anchor.x * portal.anchor.x + portal.anchor.y * portal.anchor.y);
            }
            ++crossings;
        }
    }
    // The chain: under1 - under2 - under3, on the right modmon1 - swim1 - swim2 - swim3 - mons1 -
    // hunt1 - hunt2 - burrow1 - possess1, on the left boss1 - boss2 - walfight1 - crawl1; ahead of
    // boss2 ronin1, of hunt2 ronin2, of possess1 skinb1.
    const std::map<std::string, int32_t> expected = {
        {"under1", 1},    {"under2", 2}, {"under3", 3}, {"modmon1", 2}, {"swim1", 2},    {"swim2", 2}, {"swim3", 2},
        {"mons1", 2},     {"hunt1", 2},  {"hunt2", 3},  {"burrow1", 2}, {"possess1", 2}, {"boss1", 2}, {"boss2", 3},
        {"walfight1", 2}, {"crawl1", 1}, {"ronin1", 1}, {"ronin2", 1},  {"skinb1", 1}};
    EXPECT_EQ(portalsOf, expected);
    EXPECT_EQ(crossings, 36);
}

// Every crossing of the players' disc, each way, between floors of any sizes: its strip (200 deep
// beyond the floor's edge, the anchor at its end) is as wide as the smaller floor's side, the
// same at both ends, so that it lies within both floors, with ground under it up to its corners;
// and the rest of the floor's edge beside it is walled, so that no walk leaves the floor there.
TEST_F(GameDisc, EveryCrossingLiesWithinBothFloorsAndTheRestOfTheirEdgesIsWalled)
{
    Open(GameDisc_PlayerDisc());
    InstanceWorld_Start(true);
    struct End {
        int32_t half, span;
    };
    std::map<std::string, End> ends; // by "<unit>,<portal number>"
    std::map<std::string, std::string> farSideOf;
    for (const std::string& name : GameDisc_PlayerDiscUnits()) {
        SCOPED_TRACE(name);
        const Level* level = LoadUnitAlone(name);
        ASSERT_NE(level, nullptr);
        const PortalList* portals = level->terrain->portals;
        for (int32_t p = 0; portals && p < portals->count; ++p) {
            const Portal& portal = portals->portals[p];
            SCOPED_TRACE(portal.farSide);
            // The crossing's way out and along its side, from the anchor (on one axis).
            const int32_t outX = portal.anchor.x > 0 ? 1 : portal.anchor.x < 0 ? -1 : 0;
            const int32_t outY = portal.anchor.y > 0 ? 1 : portal.anchor.y < 0 ? -1 : 0;
            ASSERT_EQ(std::abs(outX) + std::abs(outY), 1) << "the anchor lies straight out from the middle";
            const int32_t out = std::abs(portal.anchor.x) + std::abs(portal.anchor.y);
            const int32_t half = out - 200;
            int32_t span = 0;
            for (const auto& triangle : portal.triangles)
                for (const LevelPoint& corner : triangle)
                    span = std::max<int32_t>(span, std::abs(corner.x * outY + corner.y * outX));
            EXPECT_LE(span, half) << "the crossing is no wider than its floor";
            const std::string self = name + "," + std::to_string(portal.number);
            ends[self] = {half, span};
            farSideOf[self] = portal.farSide;
            const auto point = [&](int32_t outward, int32_t along, int32_t z) {
                return MathVector{int16_t(outX * outward + outY * along), int16_t(outY * outward + outX * along),
                                  int16_t(z)};
            };
            const auto hits = [&](MathVector from, MathVector to) {
                TerrainSegment segment{&from, &to, 0, nullptr, 0, 0, PLANE_MODE_MATERIAL, {}, nullptr, nullptr};
                return Collide_TerrainSegment(level->terrain, &segment) != nullptr;
            };
            for (const int32_t sign : {-1, 1}) {
                // Ground under the strip out to its corners.
                for (const int32_t along : {0, span / 2, span - 50})
                    EXPECT_TRUE(hits(point(half + 100, sign * along, 500), point(half + 100, sign * along, -100)))
                        << "no ground under the strip " << sign * along << " along";
                // A walk out over the edge beside the strip meets a wall before it is past the strip.
                for (int32_t along = span + 50; along < half; along += 250)
                    EXPECT_TRUE(hits(point(half - 300, sign * along, 100), point(out + 300, sign * along, 100)))
                        << "the edge is open " << sign * along << " along, beside the crossing";
            }
        }
    }
    ASSERT_EQ(ends.size(), 36u);
    for (const auto& [self, end] : ends) {
        SCOPED_TRACE(self + " to " + farSideOf[self]);
        const auto far = ends.find(farSideOf[self]);
        ASSERT_NE(far, ends.end()) << "the far unit has no portal of that number";
        EXPECT_EQ(farSideOf[far->first], self) << "the far portal leads back";
        EXPECT_EQ(end.span, far->second.span) << "both ends of the crossing are as wide";
        EXPECT_EQ(end.span, std::min(end.half, far->second.half)) << "as wide as the smaller floor's side";
    }
}

// The blade, the monster and the knife load from any disc; only with the monster asked for does
// under3 hold its intro (with its tag list), name its object and carry the planner markers, and
// the player's body sphere become the one attacks strike.
TEST_F(GameDisc, TheMonsterObjectsLoadAndTheMonsterIsPlacedOnlyWhenAsked)
{
    for (const bool monster : {false, true}) {
        if (monster)
            TearDown(); // the disc without the monster
        GameDiscOptions options;
        options.monster = monster;
        Open(options);
        InstanceWorld_Start(true);
        for (const char* name : {"talvor", "grvmrk", GAME_DISC_MONSTER, "knife"}) {
            ASSERT_NE(Tracker_GetObject(name), nullptr) << name;
            InstanceWorld_PumpLoads();
            EXPECT_EQ(Tracker_GetObject(name)->state, TRACKED_LOADED) << name;
        }
        const Object* brute = Tracker_GetObject(GAME_DISC_MONSTER)->object;
        EXPECT_EQ(brute->flags2 & 0x80000, 0x80000u);
        EXPECT_EQ(brute->data.get()[0], MONSTER_ATTRIBUTES_MAGIC);
        EXPECT_EQ(Tracker_GetObject("grvmrk")->object->models.get()[0]->segmentCount, 2);
        EXPECT_EQ(Tracker_GetObject("knife")->object->flags2 & 0x40000, 0x40000u);
        const Object* player = Tracker_GetObject("talvor")->object;
        EXPECT_EQ(player->models.get()[0]->segments.get()[1].hitList.get()->spheres.get()[4], monster ? 8 : 0);

        Stream_ClearUnits();
        Load_QueueDirectory("under3");
        StreamUnit* row = Stream_LoadArea("under3", nullptr, 0);
        ASSERT_NE(row, nullptr);
        InstanceWorld_PumpLoads();
        ASSERT_EQ(row->state, STREAM_LOADED);
        const Level* level = row->level;
        const Intro* intro = nullptr;
        for (int32_t i = 0; i < level->introCount; ++i)
            if (std::strcmp(level->intros.get()[i].name, GAME_DISC_MONSTER) == 0)
                intro = &level->intros.get()[i];
        bool named = false;
        for (const char* name = level->objectNames.get(); uint8_t(*name) != 0xFF; name += 16)
            named = named || std::strcmp(name, GAME_DISC_MONSTER) == 0;
        EXPECT_EQ(named, monster);
        EXPECT_EQ(level->markerCount, monster ? 2 : 0);
        if (!monster) {
            EXPECT_EQ(intro, nullptr);
            continue;
        }
        ASSERT_NE(intro, nullptr);
        EXPECT_EQ(intro->id, GAME_DISC_MONSTER_INTRO);
        EXPECT_EQ(intro->position.x, GAME_DISC_MONSTER_AT[0]);
        const auto* tags = reinterpret_cast<const uint8_t*>(intro->data.get());
        ASSERT_NE(tags, nullptr);
        uint32_t words[9];
        std::memcpy(words, tags, sizeof(words));
        EXPECT_EQ(words[0], 4u | 1u << 16);
        EXPECT_EQ(words[1], uint32_t(GAME_DISC_MONSTER_WANDER));
        EXPECT_EQ(words[4], 9u | 1u << 16);
        EXPECT_EQ(words[5], uint32_t(GAME_DISC_MONSTER_REVIVAL));
        EXPECT_EQ(words[6], 14u | 1u << 16);
        EXPECT_EQ(words[7], uint32_t(GAME_DISC_MONSTER_UNIT));
        EXPECT_EQ(words[8], 0u);
    }
}

// The movie on a disc of its own folder, played on the test display as the intro table names it.
class GameDiscMovie : public LayerTest {
protected:
    void Play(const GameDiscOptions& options)
    {
        Open(640, 480);
        Test_MapConsoleMemory();
        Mem_Init();
        CritSection_Create();
        const std::string image = folder / "game.bin";
        ArchiveSession_OpenDisc(GameDisc_Build(options), image);
        Game_ResetStart();
    }
};

// Only with the glyphs asked for does the ring's object carry its data block (the stun glyph's
// cost and wave radius among it) and the player the cast animation; else the ring's object is empty.
TEST_F(GameDisc, TheGlyphRingIsWholeAndThePlayerCastsOnlyWhenAsked)
{
    for (const bool glyphs : {false, true}) {
        if (glyphs)
            TearDown();
        GameDiscOptions options;
        options.glyphs = glyphs;
        Open(options);
        InstanceWorld_Start(true);
        for (const char* name : {"talvor", "glphicon"}) {
            ASSERT_NE(Tracker_GetObject(name), nullptr) << name;
            InstanceWorld_PumpLoads();
            ASSERT_EQ(Tracker_GetObject(name)->state, TRACKED_LOADED) << name;
        }
        const Object* ring = Tracker_GetObject("glphicon")->object;
        const auto* data = reinterpret_cast<const uint8_t*>(ring->data.get());
        ASSERT_EQ(data != nullptr, glyphs);
        const Object* player = Tracker_GetObject("talvor")->object;
        EXPECT_EQ(player->animationCount > PLAYER_OBJECT_CAST, glyphs);
        // Its sequence table: the plane shift's alone, or every cast's (the stun glyph's is 4).
        const auto* tuning = reinterpret_cast<const uint8_t*>(player->data.get());
        uint32_t tableAt = 0;
        std::memcpy(&tableAt, tuning + 32, sizeof(tableAt));
        const auto* table = HostPointerOf<const uint8_t>(tableAt);
        const int32_t sequences = glyphs ? PLAYER_OBJECT_CAST_SEQUENCES : 1;
        ASSERT_TRUE(Object_Contains(player, table, uint32_t(16 * sequences)));
        uint32_t rowAt = 0;
        std::memcpy(&rowAt, table + 16 * (sequences - 1), sizeof(rowAt));
        const auto* row = HostPointerOf<const uint8_t>(rowAt);
        ASSERT_TRUE(Object_Contains(player, row, 8));
        EXPECT_EQ(row[0], glyphs ? PLAYER_OBJECT_CAST : GAME_DISC_PLAYER_SHIFT_ANIMATION);
        if (!glyphs)
            continue;
        EXPECT_EQ(data[3 + 3], GlyphObjectOptions{}.costs[2]);
        EXPECT_EQ(int16_t(data[10 + 6] | data[10 + 7] << 8), GlyphObjectOptions{}.radii[2]);
    }
}

TEST_F(GameDiscMovie, TheNewGameMoviePlaysAndEndsByItself)
{
    Play({});
    const char* name = Game_IntroTable()[INTRO_NEW_GAME_ROW].name;
    ASSERT_STREQ(name, GAME_DISC_MOVIE);
    EXPECT_EQ(Cinema_PlayStr(name, 0, 2), 1);
    // The emulated CD streams in real time: a machine too slow to decode at its pace drops frames.
    EXPECT_GE(Cinema_FramesPlaced(), 1);
    EXPECT_LE(Cinema_FramesPlaced(), GAME_DISC_MOVIE_FRAMES);
}

TEST_F(GameDiscMovie, WithoutTheMovieThePlayerFindsNoFile)
{
    GameDiscOptions options;
    options.introMovie = false;
    Play(options);
    testing::internal::CaptureStdout();
    EXPECT_EQ(Cinema_PlayStr(GAME_DISC_MOVIE, 0, 2), 0);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "file not found: " + std::string(GAME_DISC_MOVIE) + "\n");
}

TEST_F(GameDisc, FreeingAUnitsBufferCancelsTheSwitchToItsOwnDirectory)
{
    Open();
    Load_QueueDirectory("under1");
    Load_QueueDirectory("under2");
    Stream_FreeAreaBuffer("under2");
    ASSERT_NE(Load_Head(), nullptr);
    EXPECT_STREQ(Load_Head()->name, "dir under1");
    EXPECT_EQ(Load_Head()->next, nullptr);
}

TEST(MakeGameDisc, WritesThePlayersDiscAndItsCueSheet)
{
    TempFolder folder;
    const ProcessResult r = RunProgram(BRENMORIAT_TOOLS_DIR "/make_game_disc", {folder / "game.bin"});
    ASSERT_EQ(r.exitCode, 0) << r.err;
    EXPECT_NE(r.out.find("our test disc, not the game"), std::string::npos) << r.out;
    const std::string image = ReadTextFile(folder / "game.bin");
    const std::vector<uint8_t> expected = GameDisc_Build(GameDisc_PlayerDisc()).Build();
    ASSERT_EQ(image.size(), expected.size());
    EXPECT_EQ(std::memcmp(image.data(), expected.data(), expected.size()), 0);
    EXPECT_NE(ReadTextFile(folder / "game.cue").find("FILE \"game.bin\" BINARY"), std::string::npos);
    EXPECT_EQ(RunProgram(BRENMORIAT_TOOLS_DIR "/make_game_disc", {}).exitCode, 2);
}

// Asked for help it says how it is used and writes nothing; an option it does not know is an error,
// not the name of a disc to write. A name beginning with '-' is written when given as a path.
TEST(MakeGameDisc, HelpAndUnknownOptionsWriteNoDisc)
{
    TempFolder folder;
    for (const char* help : {"--help", "-h"}) {
        SCOPED_TRACE(help);
        const ProcessResult r = RunProgram(BRENMORIAT_TOOLS_DIR "/make_game_disc", {help}, {}, folder.path());
        EXPECT_EQ(r.exitCode, 0) << r.err;
        EXPECT_EQ(r.out.rfind("usage: make_game_disc <image.bin>\n", 0), 0u) << r.out;
    }
    for (const char* option : {"--halp", "-x", "--"}) {
        SCOPED_TRACE(option);
        const ProcessResult r = RunProgram(BRENMORIAT_TOOLS_DIR "/make_game_disc", {option}, {}, folder.path());
        EXPECT_EQ(r.exitCode, 2);
        EXPECT_NE(r.err.find(std::string("unknown option '") + option + "'"), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("usage: make_game_disc"), std::string::npos) << r.err;
    }
    EXPECT_EQ(RunProgram(BRENMORIAT_TOOLS_DIR "/make_game_disc", {""}, {}, folder.path()).exitCode, 2);
    EXPECT_TRUE(std::filesystem::is_empty(folder.path()));
    const ProcessResult dashed = RunProgram(BRENMORIAT_TOOLS_DIR "/make_game_disc", {"./-disc.bin"}, {}, folder.path());
    EXPECT_EQ(dashed.exitCode, 0) << dashed.err;
    EXPECT_TRUE(std::filesystem::exists(folder / "-disc.bin"));
    EXPECT_TRUE(std::filesystem::exists(folder / "-disc.cue"));
}

} // namespace
