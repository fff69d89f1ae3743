// Running the real program on our synthetic game disc: a program folder holding the disc, its
// cue sheet and settings, and what the end-to-end tests read from a run.
#pragma once

#include "tests/support/game_disc.h"
#include "tests/support/test_files.h"

#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <utility>
#include <vector>

// The wall boss's fight won by play runs to frame 2260.
constexpr int32_t GAME_RUN_FRAME_LIMIT = 3000;

// The program the runs start: this build's, or the one BRENMORIAT_RUN_PROGRAM names (another
// build's, to compare the traces of two builds on the same tests).
std::string GameProgram();

// A program folder with the disc, its cue sheet and settings that keep the log on the standard
// output.
struct GameFolder {
    TempFolder folder;
    std::string program = CopyProgramInto(GameProgram(), folder.path());

    explicit GameFolder(const GameDiscOptions& options = {});

    // Runs the program on the disc (on an X display of its own, dummy audio, no pause, the fixed
    // step, a state line every 10 frames) until its output holds the text, then closes its window.
    // How long that takes follows the machine's speed, so the run's bounds are counted in frames:
    // it is stopped at GAME_RUN_FRAME_LIMIT, and when its output has not grown for the seconds (a
    // hang), and after GAME_RUN_LIMIT_SECONDS whatever it does. A soak names a later frame limit.
    ProcessResult Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                      const std::string& stopWhenOutputHas, int seconds = 120,
                      int32_t frameLimit = GAME_RUN_FRAME_LIMIT) const;
    // Settings for a window of that size, without the log file.
    void SetWindow(int32_t width, int32_t height) const;
};

// With BRENMORIAT_RUN_LOGS naming a folder, every run's standard output is appended to
// <folder>/<suite>.<test>.log, so that the traces of two builds can be compared line by line.
void KeepRunLog(const ProcessResult& result);

constexpr int GAME_RUN_LIMIT_SECONDS = 900;
// The area's runs, and every run whose picture is not read at the settings' 640 x 480, use the
// smallest window a player can set: software GL fills every pixel of it each frame, which is most
// of a run's time.
constexpr int32_t AREA_WINDOW_W = 320, AREA_WINDOW_H = 240;
// A run in the area starts slowly on a busy machine (its loads come before the first frame).
constexpr int AREA_RUN_SECONDS = 140;
// Paused at the frame, with L1 held, the cheat of the sixth mana level (triangle, up, three times
// over), then play again 65 frames on: mana for the glyphs.
std::string ManaCheatAt(int32_t frame);
constexpr uint32_t STUN_GLYPH_ABILITY = 0x100000; // glyph 3's bit
// Paused at frame 120, with L1 held, the cheat that gives the abilities up to the swim's, the wall
// crawl's among them (up, up, down, down, left, right, left, right, cross), then play again at 185.
constexpr const char* ABILITY_CHEAT = "120:Escape:2,130:C:50,134:Up:2,138:Up:2,142:Down:2,146:Down:2,150:Left:2,"
                                      "154:Right:2,158:Left:2,162:Right:2,166:Space:2,185:Escape:2";
// The player's mode word while it clings to a wall and crawls.
constexpr uint32_t MODE_WALL_CRAWL = 0x4000000;
// Straight into play in the area's first unit.
inline const std::vector<std::string> AREA_UNDER1 = {"-area", "under1", "-skipmenu", "-skiplogos"};

// A line of the state trace, "[channel] key value... key value...": a word of lower-case
// letters (other than an 8-digit hex word) starts a key, and the words up to the next key are
// its value.
struct TraceFields {
    std::map<std::string, std::string> values;
    bool Has(const std::string& key) const { return values.count(key) != 0; }
    // The value's first number (hex where the trace prints it so), 0 without the key.
    int64_t Number(const std::string& key, int base = 10) const;
    // Every number of the value, read across spaces, commas, colons and dots.
    std::vector<int32_t> Numbers(const std::string& key) const;
};
// The channel's line whose frame is that frame; none when there is no such line.
std::optional<TraceFields> TraceAt(const std::string& out, const std::string& channel, int32_t frame);
// Every line of the channel, in order.
std::vector<TraceFields> TraceLines(const std::string& out, const std::string& channel);

// A view line of the state trace: the camera, its world-to-screen matrix, the player's health
// and the loaded units.
struct ViewLine {
    int32_t frame = -1; // -1: no such line
    int32_t camera[3] = {};
    int32_t matrix[3][3] = {};
    int32_t translation[3] = {};
    int32_t health = 0;
    std::vector<int32_t> units;
};
// The view line of that state frame.
ViewLine ViewAt(const std::string& out, int32_t frame);
// The player's health lost from one frame's view line to a later one's beyond what a material
// body's slow drain can take on a disc where monsters fight (at most its rate a frame): a blow's
// worth where blows landed, 0 or less where none did.
int32_t HealthLostBeyondDrain(const std::string& out, int32_t from, int32_t to);
// The blows that landed between two frames: each loss beyond the drain of more than a little
// (1000) from one view line to the next whose frame lies in (from, to], as {that frame, the loss}.
std::vector<std::pair<int32_t, int32_t>> BlowsBeyondDrain(const std::string& out, int32_t from, int32_t to);
// The first frame after `after` whose view line reads that health (a body struck down, a death);
// -1 when none does.
int32_t FirstFrameAtHealth(const std::string& out, int32_t health, int32_t after = 0);
// The player's position and unit on the state line of that frame; unit -2 when there is none.
struct StateLine {
    int32_t player[3] = {};
    int32_t unit = -2;
};
StateLine StateAt(const std::string& out, int32_t frame);
// Every state frame of the run, in order.
std::vector<int32_t> StateFrames(const std::string& out);
// A walk over one crossing from the near unit into the far one, read from the state lines that
// have a player: the first frame in the far unit (-1 never), and each line where the walk stood
// in neither unit, came back once across, or stood below the floor's height, as "frame N: what".
struct CrossingWalk {
    int32_t entered = -1;
    std::vector<std::string> faults;
};
CrossingWalk WalkOverCrossing(const std::string& out, int32_t nearUnit, int32_t farUnit, int32_t floorZ);

// A summary line of the held-pointer check (BRENMORIAT_POINTERCHECK): the state frame it ran
// at, the current unit (0 or -1 before one is entered) and the pointers found in a freed block.
struct PointerCheck {
    int32_t frame, unit, bad;
};
// Every summary line of the run, in order.
std::vector<PointerCheck> PointerChecks(const std::string& out);

// A moving line of the state trace: the scripted sections of the loaded units (unit, id,
// origin) and the instances with paths (id, position).
struct MovingLine {
    int32_t frame = -1; // -1: no such line
    struct Section {
        int32_t unit, id, origin[3];
    };
    struct Path {
        int32_t id, position[3];
    };
    std::vector<Section> sections;
    std::vector<Path> paths;
    const Section* FindSection(int32_t unit, int32_t id) const;
    const Path* FindPath(int32_t id) const;
};
MovingLine MovingAt(const std::string& out, int32_t frame);
// The player line of that state frame: the player's mode word, its ability bits and, with BRENMORIAT_STATEWATCH,
// the watched instance's position and the animation of its first section.
struct PlayerLine {
    int32_t frame = -1; // -1: no such line
    uint32_t mode = 0;
    uint32_t abilities = 0;
    bool hasWatch = false;
    int32_t watch[3] = {};
    int32_t watchAnimation = -1; // of its first section
};
PlayerLine PlayerAt(const std::string& out, int32_t frame);
// A monster line of the state trace: one monster's id, kind (its type word), state, health,
// position, its target's id (0 none), its death mode and its facing (12-bit, 0 toward -y).
struct MonsterLine {
    int32_t frame = -1;
    int32_t id = 0;
    uint32_t kind = 0;
    int32_t state = -1, health = 0;
    int32_t position[3] = {};
    int32_t target = 0;
    int32_t death = 0;
    int32_t facing = 0;
};
// Every monster line of that state frame, in the trace's order.
std::vector<MonsterLine> MonstersAt(const std::string& out, int32_t frame);
// Every monster line of the run with this id, in order.
std::vector<MonsterLine> MonsterTrace(const std::string& out, int32_t id);
// The frames of the lines that begin a run of the state.
std::vector<int32_t> StartsOf(const std::vector<MonsterLine>& lines, int32_t state);

// Frame numbers as BRENMORIAT_SHOT_FRAMES takes them: "70,100,150".
std::string FrameList(const std::vector<int32_t>& frames);
// Each text is found after the one before it.
void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts);
// The program ended through its window's close: the exit trace, the layer's log closed.
void ExpectClosedCleanly(const ProcessResult& r, const GameFolder& game);
// The state lines of a run without their engine times.
std::string StateTrace(const std::string& out);
// How many times the part stands in the text.
size_t CountOf(const std::string& text, const std::string& part);
// Two captured colours 0xRRGGBB whose channels differ by 8 at most.
bool NearColour(uint32_t a, uint32_t b);

// The GTE's projection as the game sets it: the 512 x 240 screen's centre and the distance.
constexpr double SCREEN_X = 256, SCREEN_Y = 120, PROJECTION = 320;
// A 5:5:5 texel (red low) and the disc's fog colour as the window's 0xRRGGBB.
uint32_t WindowColour(uint16_t colour);
uint32_t FogWindowColour();
// Where a world point lies in an area window, through the camera's matrix and the GTE's
// perspective; none behind the near plane.
std::optional<std::pair<double, double>> ProjectExactly(const ViewLine& view, double x, double y, double z);
std::optional<std::pair<int32_t, int32_t>> Project(const ViewLine& view, double x, double y, double z);
// The view line of the frame captured as frameNumber: the state lines on both sides of the
// capture agree on the camera when it stood still (else frame -1).
ViewLine ViewOfCapture(const std::string& out, int32_t frameNumber);
