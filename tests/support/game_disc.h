// The synthetic game disc: every file the program reads from start-up to play, built by the
// shared writers, so that the real program and the end-to-end tests can boot a disc that is ours
// and not the game's.
//
// The archive "\BIGFILE.DAT;1" holds in its global directory the argument file, the font, the
// legal screen, the loading screen, the menu sound bank "mainmenu" (.snf and .smf), the objects
// "cinemax" and "mcardx" with module heads for the overlay binding, and the ten objects a level
// start keeps resident ("talvor" the player object of tests/support/player_object.h, "grvmrk" the
// blade of tests/support/blade_object.h, the others empty), and the objects of monsters. The
// "Menustuff" directory holds the title, the background of the menus and the faces.
// The area "under" has three units under1 - under2 - under3 joined by portals (GameDisc_AreaUnits:
// textured floors, a ramp, a ledge, a pool, a door raised by an event, a pushable block, a
// platform on a spline, a stone to lift, a lever, camera markers, light groups, a torch, and a
// "talvor" intro in each),
// with their objects; the area "crawl" has one unit, crawl1, a wall to crawl up
// (tests/support/crawl_area.h); each unit's file and its texture file (.crm) lie in a directory of its
// own, keyed by the unit's whole name ("under2"). The disc's
// file system holds "\LOCALS.TBL;1" (English, texts 0-127: the menus' words in lower case,
// "text <n>" for the rest) and, unless left out, the new-game movie "\VAELINT.STR;1" (flat
// 320 x 240 frames at 15 a second); an in-game movie, the boot's logo movie or the first attract
// movie when asked is the same movie.
//
// Example:
//   GameDiscOptions options;
//   options.startArea = "under2";
//   options.mainMenu = false;             // a game starts at once
//   DiscWriter disc = GameDisc_Build(options);
//   disc.WriteImage(folder / "game.bin");
//
// tools/make_game_disc writes the default disc.
#pragma once

#include "tests/support/crawl_area.h"
#include "tests/support/disc_writer.h"
#include "tests/support/level_writer.h"
#include "tests/support/locale_writer.h"
#include "tests/support/monster_area.h"
#include "tests/support/object_writer.h"

#include <array>
#include <cstdint>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// A file of the archive and its directory's name: "" is the global directory.
struct GameDiscFile {
    std::string directory;
    std::string path;
    std::vector<uint8_t> bytes;
};

struct GameDiscOptions {
    std::string startArea = "under1"; // what the argument file names
    bool mainMenu = true;             // its first line says -MAINMENU
    bool introMovie = true;           // "\VAELINT.STR;1" is on the disc
    bool logoMovie = false;           // the boot's first movie "\PUBLOGO.STR;1" is on the disc too
    int32_t inGameMovie = -1;         // >= 0: the in-game movie "\CHRONO<n>.STR;1" is on the disc too
    bool attractMovie = false;        // the title page's first attract movie "\VAELDEM1.STR;1" too
    // One generic monster placed in under3 (GameDisc_PlaceMonster), and the player's body sphere
    // the one that monsters' attacks strike (id 8).
    bool monster = false;
    // The wall boss's fight, unit WALL_BOSS_AREA_UNIT in an area of its own (wall_boss_area.h);
    // the player's blade strikes (GameDisc_BladeStrikes).
    bool wallBoss = false;
    // Its unit's event also orders the boss's three hurts, in place of the projectiles thrown back: for
    // a run that needs the boss beaten fast. Off, the boss is beaten only by play.
    bool wallBossScriptedHurts = false;
    // The area of the module monsters (tests/support/swim_crawl_area.h) and their objects.
    bool moduleMonsters = false;
    // The bosses' area of its own (tests/support/boss_area.h) and their objects; the player's blade
    // strikes (GameDisc_BladeStrikes).
    bool bosses = false;
    // The bosses' areas of tests/support/ronin_skinner_area.h (units "ronin1" and "skinb1") and
    // their objects, and the player's body sphere the one that monsters' attacks strike.
    bool roninSkinnerBosses = false;
    // The monster area's unit (monster_area.h) beside the area "under", with the player's body
    // sphere as with a monster; the player's blade strikes (GameDisc_BladeStrikes).
    std::optional<MonsterAreaOptions> monsterArea = {};
    // The hunt, burrow and possession rooms (hunter_burrow_area.h, possession_area.h) among the
    // disc's units, with their objects.
    bool monsterRooms = false;
    // The wall-crawl area's shape (tests/support/crawl_area.h).
    CrawlAreaOptions crawlArea = {};
    // Every unit runs at its first frame the event that gives the player the blade ability
    // (MONSTER_AREA_BLADE_SCRIPT), as a game's story gives it early: a game started in any unit
    // fights with the blade. The event gives it only to a player without it, once a game: walked
    // into another unit, the player keeps the health and the sheathed or drawn blade they had.
    bool bladeAtStart = false;
    // The glyph ring's object is whole (tests/support/glyph_object.h: its icons, costs and wave
    // radii) and the player casts glyphs (PlayerObjectOptions::castsGlyphs); else the ring's
    // object is empty and nothing can be cast.
    bool glyphs = false;
    // The area's units and the monster area's have rims at their floors' edges (but at the
    // crossings), round the pools beyond them, so that no walk leaves the floor for the void:
    // GameDisc_CloseFloor.
    bool closedFloors = false;
    // under3 crosses onward, each crossing both ways: right into the module monsters' room, on
    // right into the swimmer's pools swim1, swim2 and swim3 and on into the monster area, the hunt
    // rooms hunt1 and hunt2, the burrow room and the possession room; left into the teleporting
    // boss's arena, on left into the spinning boss's, the wall boss's and the crawl wall's room.
    // Ahead over the far edges of the spinning boss's arena, the second hunt room and the
    // possession room lie the circling boss's arena (ronin1), its spectral arena (ronin2) and the
    // plane-walking boss's (skinb1), each entered behind its player's start.
    // The rooms that share a unit id with another take the GAME_DISC_JOINED_* ids.
    // Needs moduleMonsters, bosses, monsterArea, monsterRooms, wallBoss and roninSkinnerBosses.
    bool onwardCrossings = false;
    // The area's, the monsters' and the arenas' units are lit from above (GameDisc_LightFromAbove),
    // so that their objects are lit as their floors are, in the level's fade-in too.
    bool lightFromAbove = false;
    // Given the archive's files before they are written: a test's change to the disc's data.
    std::function<void(std::vector<GameDiscFile>&)> changeFiles = {};
};

// Object flags that put instances in one collision category whose members are paired with each
// other: the blade's, where the blade strikes, and those of the objects it is to strike.
constexpr uint32_t GAME_DISC_MEETS_BLADE = 0x1 | 0x40;
// The player's health tuning where monsters fight: health per 30 Hz frame in each plane, and the
// grace after a blow and after a forced shift in seconds (factors of 30 frames).
constexpr int16_t GAME_DISC_PLAYER_MATERIAL_RATE = -5, GAME_DISC_PLAYER_SPECTRAL_RATE = 60;
constexpr int16_t GAME_DISC_PLAYER_DAMAGE_COOLDOWN = 1, GAME_DISC_PLAYER_SHIFT_COOLDOWN = 2;

constexpr const char* GAME_DISC_AREA = "under";
constexpr int32_t GAME_DISC_UNITS = 3;
constexpr const char* GAME_DISC_MOVIE = "\\VAELINT.STR;1";
constexpr const char* GAME_DISC_LOGO_MOVIE = "\\PUBLOGO.STR;1";
constexpr const char* GAME_DISC_ATTRACT_MOVIE = "\\VAELDEM1.STR;1";
constexpr int32_t GAME_DISC_MOVIE_FRAMES = 8;
// The boot's logo movie lasts two seconds, so that a slow or busy machine presents some of it.
constexpr int32_t GAME_DISC_LOGO_MOVIE_FRAMES = 30;
constexpr const char* GAME_DISC_LOCALE = "\\LOCALS.TBL;1";
// The objects a level start adds, in the order it adds them.
constexpr std::array<const char*, 10> GAME_DISC_RESIDENT_OBJECTS = {
    "talvor", "paths", "glphicon", "grvmrk", "soul", "force", "particle", "healths", "eaggot", "eaggots"};
constexpr std::array<const char*, 2> GAME_DISC_MODULE_OBJECTS = {"cinemax", "mcardx"};
constexpr uint32_t GAME_DISC_MODULE_BYTES = 64; // room for every module's words
// The two colours of each screen picture's squares (ScreenPicture_Write).
constexpr uint16_t GAME_DISC_TITLE_COLOURS[2] = {0x7C00, 0x03FF};   // blue, yellow
constexpr uint16_t GAME_DISC_LEGAL_COLOURS[2] = {0x0000, 0x7FFF};   // black, white
constexpr uint16_t GAME_DISC_LOADING_COLOURS[2] = {0x001F, 0x0000}; // red, black
// The menu's squares are dark, as a real menu background is, so that the font's dim colour for
// the items not selected reads on both.
constexpr uint16_t GAME_DISC_MENU_COLOURS[2] = {0x00C0, 0x0000}; // dark green, black

// The area. Each unit's floor is a grid of square cells centred on its origin (x right, y ahead,
// z up), textured with a checker of two colours; the fog (and the sky behind it) has one colour.
// Each fog colour byte stays below 0x80, as a real unit's does: the model drawer loads the fog
// colour into the far colour as signed bytes, so a brighter channel would fog a distant model's
// untextured faces toward a negative colour (a grey monster turned red from afar).
constexpr int16_t GAME_DISC_FLOOR_CELLS = 8;
constexpr int16_t GAME_DISC_FLOOR_CELL = 500;
constexpr uint32_t GAME_DISC_FOG_COLOUR = 0x00785838; // 0x00BBGGRR
constexpr int16_t GAME_DISC_FOG_NEAR = 3000;
constexpr int16_t GAME_DISC_FOG_FAR = 9000;
// The spectral plane's fog: a pale blue-green, nearer in than the material plane's.
constexpr uint32_t GAME_DISC_SPECTRAL_FOG_COLOUR = 0x007C7450; // 0x00BBGGRR
constexpr int16_t GAME_DISC_SPECTRAL_FOG_NEAR = 2000;
constexpr int16_t GAME_DISC_SPECTRAL_FOG_FAR = 7000;
// The floor's texture: 64 x 64 16-bit texels in the texture area at VRAM (640, 0), a checker of
// 8-texel squares, one square a cell's eighth.
constexpr int32_t GAME_DISC_TEXTURE_X = 640;
constexpr int16_t GAME_DISC_TEXTURE_Y = 0;
constexpr int16_t GAME_DISC_TEXTURE_SIZE = 64;
constexpr int32_t GAME_DISC_CHECKER = 8;
// Its texture page word: the area's x and y, 16-bit texels.
constexpr uint32_t GAME_DISC_TEXTURE_PAGE = GAME_DISC_TEXTURE_X / 64 | GAME_DISC_TEXTURE_Y / 256 << 4 | 2 << 7;
constexpr uint16_t GAME_DISC_FLOOR_COLOURS[2] = {0x1194, 0x431C}; // 5:5:5, red low: brown, sand
// Every texel of it carries the semi-transparency bit, as a game's terrain textures do: a face in
// the fog is drawn additive over a layer of the fog's share of its colour, and a texel without the
// bit would cover that layer, so far faces would darken toward black instead of into the fog.
constexpr uint16_t GAME_DISC_TEXEL_BLENDS = 0x8000;
constexpr uint32_t GAME_DISC_WATER_COLOUR = 0x30C06020;           // an untextured face's colour word
// Every unit holds a "talvor" intro of the same id, so that a start in any unit has a player
// and walking in finds it born: in under1 at the origin, in the others at their near edge.
constexpr int32_t GAME_DISC_PLAYER_INTRO = 1;
constexpr std::array<int16_t, 3> GAME_DISC_START_AT = {0, -1500, 0};
// The player's body: an upright prism, unlit, red, its front (the way it faces) a brighter,
// purer red, so that it stays the area's only red from every side.
constexpr int16_t GAME_DISC_PLAYER_HEIGHT = 400;
constexpr uint32_t GAME_DISC_PLAYER_COLOUR = 0x003030E0;       // 0x00BBGGRR: red
constexpr uint32_t GAME_DISC_PLAYER_FRONT_COLOUR = 0x000000FF; // bright red
// The body's hit sphere, halfway up it: walls stop the player this far from them.
constexpr uint16_t GAME_DISC_PLAYER_RADIUS = 120;
// under1: the ramp to the left, the ledge to the right, the torch beside the start.
constexpr std::array<int16_t, 2> GAME_DISC_RAMP_AT = {-1250, 1000};
constexpr int16_t GAME_DISC_RAMP_HALF = 400;
constexpr int16_t GAME_DISC_RAMP_RISE = 300;
constexpr std::array<int16_t, 2> GAME_DISC_LEDGE_AT = {1250, 1000};
constexpr int16_t GAME_DISC_LEDGE_HALF = 400;
constexpr int16_t GAME_DISC_LEDGE_HEIGHT = 320;
// The ledge's upper step over its back part, from y = GAME_DISC_UPPER_STEP_Y to the ledge's far
// edge, its wall facing the start: high enough above the ledge's top that a jump there grabs
// its edge (the hands reach for a top 400 to 544 above the feet, and a hanging player's feet
// are 498 below it).
constexpr int16_t GAME_DISC_UPPER_STEP_Y = 920;
constexpr int16_t GAME_DISC_UPPER_STEP_HEIGHT = 940;
// The pull-up from hanging there: up past the top, then over it clear of the wall.
constexpr int16_t GAME_DISC_PULL_UP_RISE = 520;
constexpr int16_t GAME_DISC_PULL_UP_FORWARD = 400;
// A swimming player's stroke: its forward speed a frame.
constexpr int32_t GAME_DISC_SWIM_STROKE = 40;
constexpr std::array<int16_t, 3> GAME_DISC_TORCH_AT = {-600, 600, 0};
constexpr uint32_t GAME_DISC_TORCH_COLOUR = 0x002060A0;
// under2: the pool beyond the floor's left edge, the block to the right, the door ahead with
// its signal strip.
constexpr std::array<int16_t, 2> GAME_DISC_POOL_AT = {-2500, -500};
constexpr int16_t GAME_DISC_POOL_HALF = 500;
constexpr int16_t GAME_DISC_POOL_DEPTH = 600;
constexpr std::array<int16_t, 3> GAME_DISC_BLOCK_AT = {560, -1500, 0};
constexpr int16_t GAME_DISC_BLOCK_HALF = 160;
constexpr uint32_t GAME_DISC_BLOCK_COLOUR = 0x00406080;
constexpr int16_t GAME_DISC_BLOCK_AWAKE = 8000; // its activation radius
constexpr int32_t GAME_DISC_BLOCK_ID = 202;     // its intro's id
// A pushable block has three segments; a push moves it one cell of its grid over the keys of
// its push animation.
constexpr int32_t GAME_DISC_BLOCK_SEGMENTS = 3;
constexpr int16_t GAME_DISC_BLOCK_STEP = 640;
constexpr int16_t GAME_DISC_BLOCK_STEP_KEYS = 8; // as many as the player's push
constexpr int16_t GAME_DISC_DOOR_Y = 1200;
constexpr int16_t GAME_DISC_DOOR_HALF = 600;
constexpr int16_t GAME_DISC_DOOR_HEIGHT = 800;
constexpr int16_t GAME_DISC_DOOR_SECTION = 3;
// The door's vertex colours (0x80 a channel leaves the texel as it is): green stays, red and blue
// fall to a quarter, so that the door stands out of the floor, the fog and the player.
constexpr uint32_t GAME_DISC_DOOR_TINT = 0x3420FF20;
constexpr int16_t GAME_DISC_DOOR_LIST = 5; // the signal list of the face before the door
constexpr int16_t GAME_DISC_DOOR_SIGNAL_Y = 800;
// The trees of upright signal faces (crossings and the door's) have this index.
constexpr int16_t GAME_DISC_SIGNAL_TREE = -1;
constexpr int16_t GAME_DISC_DOOR_RISE = 800;
// under3: a pool beyond the far edge; the platform's ride between two points and back, in
// frames a leg, across the way ahead of the start and near it, so that a short walk meets it.
constexpr std::array<int16_t, 2> GAME_DISC_END_POOL_AT = {0, 2500};
constexpr std::array<int16_t, 3> GAME_DISC_PLATFORM_FROM = {-1000, -600, 0};
constexpr std::array<int16_t, 3> GAME_DISC_PLATFORM_TO = {1000, -600, 0};
constexpr int16_t GAME_DISC_PLATFORM_FRAMES = 90;
constexpr int16_t GAME_DISC_PLATFORM_HALF = 250;
constexpr int16_t GAME_DISC_PLATFORM_HEIGHT = 40;
constexpr uint32_t GAME_DISC_PLATFORM_COLOUR = 0x00808020;

// The portal pairs of under3's crossings onward (those of under1 - under2 - under3 are 1 and 2; the
// rooms beyond these take 5 on).
constexpr int32_t GAME_DISC_MODULES_PORTAL = 3;
constexpr int32_t GAME_DISC_BOSS_PORTAL = 4;
// The ids of the rooms that share their own with another room of the crossings onward, where they
// join them: the monster area, hunt1 and boss1 are all 11, burrow1 and boss2 12, crawl1 and under1 1.
constexpr int32_t GAME_DISC_JOINED_MONSTER_AREA_ID = 20, GAME_DISC_JOINED_HUNT_ID = 21;
constexpr int32_t GAME_DISC_JOINED_BURROW_ID = 22, GAME_DISC_JOINED_CRAWL_ID = 30;

// The rims of closed floors: walls out of a jump's reach and out of the camera's way (their trees
// are ones its rays pass).
constexpr int16_t GAME_DISC_RIM_HEIGHT = 1200;
// A rim round the square floor from -half to half each way, facing in, open where a portal of the
// unit lies beyond a side (a crossing's strip, which the rim flanks).
void GameDisc_CloseFloor(LevelDescription& unit, int16_t half);

// The monster: "brute" (monster_object.h, the smallest working monster) born in under3 from
// intro GAME_DISC_MONSTER_INTRO, in the far corner away from the platform's ride and the way
// back, with tags that give its wander and leash radii, its hunting unit and a revival after
// GAME_DISC_MONSTER_REVIVAL seconds; two planner markers near it.
constexpr const char* GAME_DISC_MONSTER = "brute";
constexpr int32_t GAME_DISC_MONSTER_UNIT = 3;
constexpr int32_t GAME_DISC_MONSTER_INTRO = 304;
constexpr std::array<int16_t, 3> GAME_DISC_MONSTER_AT = {1500, 1500, 0};
constexpr int16_t GAME_DISC_MONSTER_WANDER = 600;
constexpr int16_t GAME_DISC_MONSTER_LEASH = 1800;
constexpr int16_t GAME_DISC_MONSTER_REVIVAL = 10;
// Its blow and body: it swings from 150 short of its blow's range to 150 beyond it, where its attack
// sphere (placed by its row) meets the player's body, and its body is broad enough that the
// player's blade swung from anywhere there meets it.
constexpr int16_t GAME_DISC_MONSTER_BLOW_RANGE = 300;
constexpr uint16_t GAME_DISC_MONSTER_BODY = 130;
constexpr std::array<LevelPlannerMarker, 2> GAME_DISC_MONSTER_MARKERS = {{{1000, 1500, 0, 1}, {1500, 1000, 0, 2}}};

// under3 beside the start: a stone to lift (carried in the hands, a kind-1 object) to its right
// and a lever to work to its left, each within reach of a short walk, out of the ways ahead.
constexpr std::array<int16_t, 3> GAME_DISC_STONE_AT = {400, -1500, 0};
constexpr int32_t GAME_DISC_STONE_ID = 306;
constexpr int16_t GAME_DISC_STONE_HALF = 60;
constexpr uint32_t GAME_DISC_STONE_COLOUR = 0x00707070;
constexpr std::array<int16_t, 3> GAME_DISC_LEVER_AT = {-900, -1500, 0};
constexpr int32_t GAME_DISC_LEVER_ID = 307;
constexpr uint16_t GAME_DISC_LEVER_REACH = 600;
constexpr uint32_t GAME_DISC_LEVER_COLOUR = 0x002080C0;
// The lever's animations: at rest, pulled on, let go off, and the player's pull.
constexpr int32_t GAME_DISC_LEVER_REST = 0;
constexpr int32_t GAME_DISC_LEVER_ON = 1;
constexpr int32_t GAME_DISC_LEVER_OFF = 2;
constexpr int32_t GAME_DISC_LEVER_PULL = 3;

// The archive's files in the order they are added.
std::vector<GameDiscFile> GameDisc_ArchiveFiles(const GameDiscOptions& options);
// The argument file's text: the area, " -MAINMENU" when asked, a line end, zeros to a whole word.
std::vector<uint8_t> GameDisc_ArgumentFile(const GameDiscOptions& options);
LocaleTable GameDisc_Locale();
// The floor texture's texel (u, v), 0..63: a floor colour with GAME_DISC_TEXEL_BLENDS.
uint16_t GameDisc_FloorTexel(int32_t u, int32_t v);
// The two texture records of a quad's faces (u along its first edge, v along its second).
std::vector<std::array<uint32_t, 3>> GameDisc_FloorTextures();
// A unit of that name and id with the disc's fog, lights and floor texture, and nothing in it.
LevelDescription GameDisc_LitUnit(const std::string& name, int32_t id);
// The unit's light rows point toward their lights, as the lighting's dot product with a face's
// normal takes them: a white light from above and a dimmer one from above on the right (+x).
void GameDisc_LightFromAbove(LevelDescription& unit);
// under1 -(portal 1)- under2 -(portal 2)- under3, as the disc holds them.
std::vector<LevelDescription> GameDisc_AreaUnits();
// A unit of that name and id with the area's floor, textures, fog and lights and nothing else.
LevelDescription GameDisc_FloorUnit(const std::string& name, int32_t id);
// The area's own objects: the torch, the pushable block, the platform, the camera's path, the
// stone and the lever.
std::vector<ObjectDescription> GameDisc_AreaObjects();
// "talvor" with its body (whose sphere has id 8 with the monster), and the carry record of what
// it holds in the hands (kinds 1 to 3): no wind-up, the aim (GAME_DISC_PLAYER_AIM, looping) while the
// action button is held, the throw (GAME_DISC_PLAYER_THROW) when it is let go, which lets go of
// the object straight ahead at its GAME_DISC_PLAYER_THROW_FRAME.
constexpr uint8_t GAME_DISC_PLAYER_AIM = 141, GAME_DISC_PLAYER_THROW = 142;
constexpr uint8_t GAME_DISC_PLAYER_THROW_FRAME = 3;
constexpr int16_t GAME_DISC_PLAYER_THROW_SPEED = 100, GAME_DISC_PLAYER_THROW_LIFT = 40;
// Where the blade strikes, the standing combos (sets 0 to 4) and the running attack (set 10, the
// upper body's swing while the legs run on) are each one swing.
constexpr int32_t GAME_DISC_RUNNING_ATTACK_SET = 10;
// The animation of the player's plane-shift sequence.
constexpr uint8_t GAME_DISC_PLAYER_SHIFT_ANIMATION = 62;
ObjectDescription GameDisc_PlayerObject(const GameDiscOptions& options = {});
// Whether monsters or bosses fight the player on the disc: then the player's body sphere is the
// one their attacks strike and its health runs with the GAME_DISC_PLAYER_* rates and graces.
bool GameDisc_MonstersFight(const GameDiscOptions& options);
// Whether the disc's blade strikes what it meets: a combo of one swing in each of the player's
// attack sets and the blade, built at the player's hand, in the collision category
// GAME_DISC_MEETS_BLADE; with the bosses, the wall boss or the monster area, and in the module
// monsters' and the circling and plane-walking bosses' areas when the player has the blade from
// the start.
bool GameDisc_BladeStrikes(const GameDiscOptions& options);
// The objects that the disc holds for monsters, whether one is placed or not: the monster and the
// knife a villager carries.
std::vector<ObjectDescription> GameDisc_MonsterObjects();
// The monster's intro, its object's name and the markers added to a unit.
void GameDisc_PlaceMonster(LevelDescription& unit);
// The path of an object's file in the archive.
std::string GameDisc_ObjectPath(const std::string& name);
// The path of a unit's file in the archive, in the area its name gives up to its first digit
// ("under1" -> "\vael2\area\under\bin\under1.drm").
std::string GameDisc_UnitPath(const std::string& unit);

// The disc tools/make_game_disc writes for players: the area "under" with the brute in under3,
// the monster area with its hunter, the module monsters' areas, the hunt, burrow and possession
// rooms (hunter_burrow_area.h, possession_area.h), every boss arena, and the blade from the start
// in every unit; every floor closed, every unit lit from above, and the crossings onward from
// under3.
GameDiscOptions GameDisc_PlayerDisc();
// The units a game may start in on that disc (-area <name>), in the order a player meets them.
std::vector<std::string> GameDisc_PlayerDiscUnits();

DiscWriter GameDisc_Build(const GameDiscOptions& options = {});
// A program folder for runs of the real program: the disc as "game.bin", its cue sheet
// "game.cue" and settings that keep the log on the standard output, in a 640 x 480 window.
void GameDisc_WriteProgramFolder(const std::string& folder, const GameDiscOptions& options = {});
