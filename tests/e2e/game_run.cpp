/*
 * Runs the game in a temporary program folder and turns what it printed into values that tests can
 * check. GameFolder::Run settles the arguments, environment and display, then hands back the
 * finished process's output as text. The readers below work on that text afterwards: lines of one
 * bracketed channel are split into keys and values, and the typed readers build their structs from
 * those fields. They keep no state between calls and scan the text afresh, so they may be called
 * in whatever order suits a test. A line that is absent or has the wrong shape mostly shows as a
 * struct's default, such as frame -1, which a test must check before it trusts the other members.
 */
#include "tests/e2e/game_run.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>

std::string GameProgram()
{
    // An empty variable counts as unset, so clearing it brings back this build's program.
    const char* other = std::getenv("BRENMORIAT_RUN_PROGRAM");
    return other && *other ? other : BRENMORIAT_EXE;
}

GameFolder::GameFolder(const GameDiscOptions& options)
{
    // The members are set up before this body, in their declared order: the folder first, then the
    // program copied into it. The disc files join the copy here, so the order of the two members
    // in the struct matters.
    GameDisc_WriteProgramFolder(folder.path(), options);
}

ProcessResult GameFolder::Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                              const std::string& stopWhenOutputHas, int seconds, int32_t frameLimit) const
{
    arguments.insert(arguments.begin(), {"-cd", folder / "game.cue"});
    // emplace leaves a key that is already there, so a test can pass its own value for these
    // variables and it wins over the defaults.
    environment.emplace("SDL_AUDIODRIVER", "dummy");
    environment.emplace("BRENMORIAT_NOPAUSE", "1");
    environment.emplace("BRENMORIAT_STATETRACE", "10");
    // A session's runtime folder, as a desktop gives one: without it a display library that SDL
    // tries prints an error line of its own.
    if (!std::getenv("XDG_RUNTIME_DIR"))
        environment.emplace("XDG_RUNTIME_DIR", folder.path());
    // The game's and the movies' clocks step with the presented frames, so that what a run shows
    // at a frame does not depend on how busy the machine is.
    environment.emplace("BRENMORIAT_FIXEDSTEP", "1");
    // A display of the run's own: on a shared one, the windows of tests beside it take the
    // keyboard's focus (which lets go of the scripted keys) and cover the window's pixels.
    const VirtualDisplay display("1280x1024x24");
    // Plain assignment here, unlike the emplaces above: the run's own display replaces a DISPLAY
    // the test passed. With no name the variable is left alone. The display object must outlive
    // the run, so it stays a local until the return.
    if (!display.name().empty())
        environment["DISPLAY"] = display.name();
    // The frame limit is a text searched for in the output. The spaces around the number keep 3000
    // from matching 30000, and since state lines come every 10 frames, a limit that is no multiple
    // of 10 may not be printed at all.
    ProcessResult result = RunProgramUntil(
        program, arguments, environment, folder.path(),
        {stopWhenOutputHas, GAME_RUN_LIMIT_SECONDS, seconds, " frame " + std::to_string(frameLimit) + " "});
    KeepRunLog(result);
    return result;
}

void KeepRunLog(const ProcessResult& result)
{
    const char* folder = std::getenv("BRENMORIAT_RUN_LOGS");
    // Null when no test is running, for instance in set-up code outside a test; there is then no
    // name for the log and nothing is kept.
    const auto* test = ::testing::UnitTest::GetInstance()->current_test_info();
    if (!folder || !*folder || !test)
        return;
    std::string name = std::string(test->test_suite_name()) + "." + test->name();
    // Parameterised tests have slashes in their names, which would otherwise be read as folders in
    // the path.
    std::replace(name.begin(), name.end(), '/', '_');
    // Appended: a test that runs the program twice keeps both runs, in order.
    std::ofstream log(std::string(folder) + "/" + name + ".log", std::ios::app);
    log << result.out;
}

std::string ManaCheatAt(int32_t frame)
{
    // Offsets from the starting frame, with the key and how long it is held. C goes down at 10 for
    // 50 frames, so it spans the presses from 14 to 34 and is let go before the second Escape at
    // 65. For frame 100 the text begins "100:Escape:2,110:C:50,114:R:2".
    static const std::pair<int32_t, const char*> KEYS[] = {{0, "Escape:2"}, {10, "C:50"}, {14, "R:2"},
                                                           {18, "Up:2"},    {22, "R:2"},  {26, "Up:2"},
                                                           {30, "R:2"},     {34, "Up:2"}, {65, "Escape:2"}};
    std::string keys;
    for (const auto& [after, key] : KEYS)
        keys += (keys.empty() ? "" : ",") + std::to_string(frame + after) + ":" + key;
    return keys;
}

std::string FrameList(const std::vector<int32_t>& frames)
{
    std::string list;
    for (const int32_t frame : frames)
        list += (list.empty() ? "" : ",") + std::to_string(frame);
    return list;
}

void GameFolder::SetWindow(int32_t width, int32_t height) const
{
    WriteTextFile(folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=" + std::to_string(width) + "x" +
                                                 std::to_string(height) + "\n");
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    // The search resumes past the end of the last match, so parts cannot overlap, and a part
    // listed twice must stand in the text twice.
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        // A failed ASSERT returns from this function alone; the calling test goes on unless it
        // checks for the failure itself.
        ASSERT_NE(found, std::string::npos) << "'" << part << "' after offset " << at << " in:\n" << text;
        at = found + part.size();
    }
}

void ExpectClosedCleanly(const ProcessResult& r, const GameFolder& game)
{
    // Three separate signs are wanted, since one may hold without the others: the exit code, the
    // exit trace on standard error, and the closing line in the log file inside the game's folder.
    // The folder must therefore still exist when this is called.
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
    EXPECT_NE(ReadTextFile(game.folder / "Brenmoriat.log").find("---- LOG CLOSED ----\n"), std::string::npos);
}

size_t CountOf(const std::string& text, const std::string& part)
{
    size_t count = 0;
    // The search moves on by one character, so overlapping matches count: "aa" stands twice in
    // "aaa".
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1))
        ++count;
    return count;
}

std::string StateTrace(const std::string& out)
{
    std::istringstream lines(out);
    std::string trace, line;
    // The time differs from run to run while the rest can be compared, so "[state] t 1234 frame
    // 10" becomes "[state] frame 10". Lines of other channels are dropped.
    const TextPattern time("^\\[state\\] t [0-9]+ ");
    while (std::getline(lines, line))
        if (line.rfind("[state] ", 0) == 0)
            trace += time.Replace(line, "[state] ") + "\n";
    return trace;
}

bool NearColour(uint32_t a, uint32_t b)
{
    // Channels are compared one by one, so a large difference in one is not hidden by the other
    // two. The 8 allowed is one step of a five-bit channel as WindowColour widens it.
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
            return false;
    return true;
}

namespace {

bool IsTraceKey(const std::string& word)
{
    // A hex word with a digit in it fails the letters test already. The second test is for one
    // such as "deadbeef", which is made of letters alone and would otherwise start a new key and
    // cut the value short.
    const bool letters = std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'z'; });
    const bool hexWord =
        word.size() == 8 && std::all_of(word.begin(), word.end(), [](char c) { return c >= 'a' && c <= 'f'; });
    return !word.empty() && letters && !hexWord;
}

TraceFields ParseTraceLine(const std::string& line)
{
    TraceFields fields;
    std::istringstream words(line.substr(line.find(']') + 1));
    std::string key;
    for (std::string word; words >> word;) {
        if (IsTraceKey(word)) {
            key = word;
            // Creates the entry even when no value follows, so that Has is true for a bare key.
            fields.values[key];
        } else if (!key.empty()) {
            // Words are joined by single spaces, and a key that comes twice in a line gathers both
            // values. Words before the first key are dropped.
            std::string& value = fields.values[key];
            value += (value.empty() ? "" : " ") + word;
        }
    }
    return fields;
}

template <typename Each> void EachTraceLine(const std::string& out, const std::string& channel, Each each)
{
    // The closing bracket and space belong to the match, so a channel whose name merely begins the
    // same is not taken. The callback returns false to end the scan early.
    const std::string head = "[" + channel + "] ";
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);)
        if (line.rfind(head, 0) == 0 && !each(line))
            return;
}

} // namespace

int64_t TraceFields::Number(const std::string& key, int base) const
{
    const auto found = values.find(key);
    if (found == values.end() || found->second.empty())
        return 0;
    // Reads the leading number and ignores what follows it, so "12,30" gives 12. A value that does
    // not begin with a number in this base throws, which fails the test.
    return std::stoll(found->second, nullptr, base);
}

std::vector<int32_t> TraceFields::Numbers(const std::string& key) const
{
    std::vector<int32_t> numbers;
    const auto found = values.find(key);
    if (found == values.end())
        return numbers;
    // Works on a copy with the separators turned to spaces: "1,2:3.4" gives 1, 2, 3, 4. A decimal
    // fraction would thus come out as two numbers. Reading ends at the first word that is not a
    // number.
    std::string text = found->second;
    std::replace_if(
        text.begin(), text.end(), [](char c) { return c == ',' || c == ':' || c == '.'; }, ' ');
    std::istringstream words(text);
    for (int32_t n; words >> n;)
        numbers.push_back(n);
    return numbers;
}

std::optional<TraceFields> TraceAt(const std::string& out, const std::string& channel, int32_t frame)
{
    std::optional<TraceFields> found;
    const std::string mark = " frame " + std::to_string(frame) + " ";
    EachTraceLine(out, channel, [&](const std::string& line) {
        // A cheap text search first, so that few lines need parsing. The parsed frame then
        // decides, as the same text could stand elsewhere in the line.
        if (line.find(mark) == std::string::npos)
            return true;
        TraceFields fields = ParseTraceLine(line);
        if (fields.Number("frame") != frame)
            return true;
        found = std::move(fields);
        return false;
    });
    return found;
}

std::vector<TraceFields> TraceLines(const std::string& out, const std::string& channel)
{
    std::vector<TraceFields> all;
    EachTraceLine(out, channel, [&](const std::string& line) {
        all.push_back(ParseTraceLine(line));
        return true;
    });
    return all;
}

ViewLine ViewAt(const std::string& out, int32_t frame)
{
    ViewLine view;
    const std::optional<TraceFields> line = TraceAt(out, "view", frame);
    if (!line)
        return view;
    const std::vector<int32_t> camera = line->Numbers("camera"), matrix = line->Numbers("matrix"),
                               t = line->Numbers("t");
    // All the parts must have their full size before the first member is written, so a caller gets
    // either a whole view or the default with frame -1, not a half-filled one.
    if (camera.size() != 3 || matrix.size() != 9 || t.size() != 3 || !line->Has("health"))
        return view;
    view.frame = frame;
    for (int i = 0; i < 3; ++i) {
        view.camera[i] = camera[size_t(i)];
        view.translation[i] = t[size_t(i)];
        for (int j = 0; j < 3; ++j)
            view.matrix[i][j] = matrix[size_t(i * 3 + j)];
    }
    view.health = int32_t(line->Number("health"));
    view.units = line->Numbers("units");
    return view;
}

int32_t HealthLostBeyondDrain(const std::string& out, int32_t from, int32_t to)
{
    // The rate is negated to make the drain a positive allowance. With a rate of -5, ten frames
    // allow 50, so a fall from 9000 to 6950 gives 2000. A frame without a view line reads as
    // health 0, so both frames should be ones the trace printed.
    return ViewAt(out, from).health - ViewAt(out, to).health - (to - from) * -GAME_DISC_PLAYER_MATERIAL_RATE;
}

std::vector<std::pair<int32_t, int32_t>> BlowsBeyondDrain(const std::string& out, int32_t from, int32_t to)
{
    std::vector<std::pair<int32_t, int32_t>> blows;
    const std::vector<TraceFields> views = TraceLines(out, "view");
    // Starts at the second line because a loss needs a line before it. That earlier line may lie
    // at or before the range's start; the later one decides. Blows between the same two view lines
    // come out as one entry with their sum.
    for (size_t i = 1; i < views.size(); ++i) {
        const int32_t before = int32_t(views[i - 1].Number("frame")), frame = int32_t(views[i].Number("frame"));
        if (frame <= from || frame > to)
            continue;
        const int32_t lost = HealthLostBeyondDrain(out, before, frame);
        if (lost > 1000)
            blows.push_back({frame, lost});
    }
    return blows;
}

int32_t FirstFrameAtHealth(const std::string& out, int32_t health, int32_t after)
{
    for (const TraceFields& view : TraceLines(out, "view")) {
        const int32_t frame = int32_t(view.Number("frame"));
        // Health is matched exactly and seen just at the traced frames, so a value that came and
        // went between two view lines is not found.
        if (frame > after && view.Number("health") == health)
            return frame;
    }
    return -1;
}

StateLine StateAt(const std::string& out, int32_t frame)
{
    StateLine state;
    const std::optional<TraceFields> line = TraceAt(out, "state", frame);
    if (!line)
        return state;
    const std::vector<int32_t> player = line->Numbers("player");
    // An incomplete line keeps unit -2, the same answer as no line.
    if (player.size() != 3 || !line->Has("unit"))
        return state;
    std::copy(player.begin(), player.end(), state.player);
    state.unit = int32_t(line->Number("unit"));
    return state;
}

std::vector<int32_t> StateFrames(const std::string& out)
{
    std::vector<int32_t> frames;
    for (const TraceFields& line : TraceLines(out, "state"))
        frames.push_back(int32_t(line.Number("frame")));
    return frames;
}

CrossingWalk WalkOverCrossing(const std::string& out, int32_t nearUnit, int32_t farUnit, int32_t floorZ)
{
    CrossingWalk walk;
    for (const int32_t frame : StateFrames(out)) {
        const StateLine state = StateAt(out, frame);
        // Skips lines without a player in a unit: the default -2 as well as a negative unit the
        // trace itself prints.
        if (state.unit < 0)
            continue;
        const std::string at = "frame " + std::to_string(frame) + ": ";
        if (state.unit != nearUnit && state.unit != farUnit)
            walk.faults.push_back(at + "in unit " + std::to_string(state.unit));
        // Must come before the next check, so that the frame of entry is not taken for a return.
        // With near unit 1 and far unit 2, the units 1, 1, 2, 1 set the entry at the third line
        // and a fault at the fourth. One line can add several faults.
        if (state.unit == farUnit && walk.entered < 0)
            walk.entered = frame;
        if (walk.entered >= 0 && state.unit != farUnit)
            walk.faults.push_back(at + "crossed back again");
        if (state.player[2] < floorZ)
            walk.faults.push_back(at + "off the floor, at height " + std::to_string(state.player[2]));
    }
    return walk;
}

MovingLine MovingAt(const std::string& out, int32_t frame)
{
    MovingLine moving;
    const std::optional<TraceFields> line = TraceAt(out, "moving", frame);
    if (!line)
        return moving;
    moving.frame = frame;
    const std::vector<int32_t> sections = line->Numbers("sections"), paths = line->Numbers("paths");
    // Sections are flat runs of five numbers and paths of four. The bound drops an incomplete
    // group at the end: 12 numbers give two sections.
    for (size_t i = 0; i + 5 <= sections.size(); i += 5)
        moving.sections.push_back({sections[i], sections[i + 1], {sections[i + 2], sections[i + 3], sections[i + 4]}});
    for (size_t i = 0; i + 4 <= paths.size(); i += 4)
        moving.paths.push_back({paths[i], {paths[i + 1], paths[i + 2], paths[i + 3]}});
    return moving;
}

const MovingLine::Section* MovingLine::FindSection(int32_t unit, int32_t id) const
{
    const auto found =
        std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.unit == unit && s.id == id; });
    // The pointer leads into this object's own vector, so it is good while the MovingLine lives
    // unchanged. Calling this on a temporary MovingAt result leaves it dangling after that
    // statement.
    return found == sections.end() ? nullptr : &*found;
}

const MovingLine::Path* MovingLine::FindPath(int32_t id) const
{
    const auto found = std::find_if(paths.begin(), paths.end(), [&](const Path& p) { return p.id == id; });
    return found == paths.end() ? nullptr : &*found;
}

uint32_t WindowColour(uint16_t colour)
{
    // Five bits widen to eight by a shift with the low bits left 0, so full white is 0xF8F8F8 and
    // not 0xFFFFFF. Red moves from the low end to the high: 0x001F becomes 0xF80000. The top bit
    // is ignored.
    const auto channel = [&](int shift) { return static_cast<uint32_t>((colour >> shift & 31) << 3); };
    return channel(0) << 16 | channel(5) << 8 | channel(10);
}

uint32_t FogWindowColour()
{
    const uint32_t c = GAME_DISC_FOG_COLOUR; // 0x00BBGGRR
    return (c & 0xFF) << 16 | (c >> 8 & 0xFF) << 8 | (c >> 16 & 0xFF);
}

std::optional<std::pair<double, double>> ProjectExactly(const ViewLine& view, double x, double y, double z)
{
    double v[3];
    // The matrix is fixed point with 4096 for 1. The division is done in doubles, so fractions of
    // a pixel survive.
    for (int row = 0; row < 3; ++row)
        v[row] = (view.matrix[row][0] * x + view.matrix[row][1] * y + view.matrix[row][2] * z) / 4096.0 +
                 view.translation[row];
    // Also keeps the division below away from a depth of zero or less.
    if (v[2] < 100)
        return std::nullopt;
    // A point at (64, 0, 320) in view space lands at 256 + 64 = 320 across and 120 down on the 512
    // x 240 screen, which scales to (200, 120) in the 320 x 240 window.
    const double sx = SCREEN_X + PROJECTION * v[0] / v[2], sy = SCREEN_Y + PROJECTION * v[1] / v[2];
    return std::pair{sx * AREA_WINDOW_W / 512, sy * AREA_WINDOW_H / 240};
}

std::optional<std::pair<int32_t, int32_t>> Project(const ViewLine& view, double x, double y, double z)
{
    const auto at = ProjectExactly(view, x, y, z);
    if (!at)
        return std::nullopt;
    // The cast cuts toward zero, so a point up to a pixel left of or above the window also gives
    // 0.
    return std::pair{int32_t(at->first), int32_t(at->second)};
}

ViewLine ViewOfCapture(const std::string& out, int32_t frameNumber)
{
    // The newline is part of the search, so frame 12 does not match the line of frame 120.
    const size_t captured = out.find("[brenmoriat] captured frame " + std::to_string(frameNumber) + "\n");
    if (captured == std::string::npos)
        return {};
    const std::string viewLine = "[view] frame ";
    std::vector<std::pair<size_t, int32_t>> views;
    // Text offsets are kept with the frames, because the capture's place among the view lines
    // tells which two enclose it. Twelve characters hold the longest 32-bit number with its sign.
    for (size_t at = out.find(viewLine); at != std::string::npos; at = out.find(viewLine, at + 1))
        views.push_back({at, std::stoi(out.substr(at + viewLine.size(), 12))});
    const auto after = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.first > captured; });
    // A capture before the first view line or after the last has no line on one side, so the
    // camera cannot be shown to have stood still.
    if (after == views.begin() || after == views.end())
        return {};
    const ViewLine before = ViewAt(out, std::prev(after)->second), next = ViewAt(out, after->second);
    const auto same = [](const ViewLine& a, const ViewLine& b) {
        // The matrix and translation alone are compared, as they fix where points land on screen;
        // health and units may differ. The result is the earlier line, with its own frame number.
        return std::equal(&a.matrix[0][0], &a.matrix[0][0] + 9, &b.matrix[0][0]) &&
               std::equal(a.translation, a.translation + 3, b.translation);
    };
    return same(before, next) ? before : ViewLine{};
}

namespace {

MonsterLine MonsterOf(const TraceFields& line)
{
    MonsterLine monster;
    // A key the line lacks gives 0 through Number, and so replaces the struct's own default, such
    // as -1 for the state.
    monster.frame = int32_t(line.Number("frame"));
    monster.id = int32_t(line.Number("id"));
    // The type word is printed in hex, unlike the other numbers here.
    monster.kind = uint32_t(line.Number("kind", 16));
    monster.state = int32_t(line.Number("state"));
    monster.health = int32_t(line.Number("health"));
    const std::vector<int32_t> at = line.Numbers("at");
    for (size_t i = 0; i < 3 && i < at.size(); ++i)
        monster.position[i] = at[i];
    monster.target = int32_t(line.Number("target"));
    monster.death = int32_t(line.Number("death"));
    monster.facing = int32_t(line.Number("facing"));
    return monster;
}

// The monster lines whose key has that value.
std::vector<MonsterLine> MonsterLinesWith(const std::string& out, const std::string& key, int64_t value)
{
    // The key is read as a decimal number, which suits frame and id but not the hex kind.
    std::vector<MonsterLine> monsters;
    for (const TraceFields& line : TraceLines(out, "monster"))
        if (line.Number(key) == value)
            monsters.push_back(MonsterOf(line));
    return monsters;
}

} // namespace

std::vector<MonsterLine> MonstersAt(const std::string& out, int32_t frame)
{
    return MonsterLinesWith(out, "frame", frame);
}

std::vector<MonsterLine> MonsterTrace(const std::string& out, int32_t id)
{
    return MonsterLinesWith(out, "id", id);
}

std::vector<int32_t> StartsOf(const std::vector<MonsterLine>& lines, int32_t state)
{
    std::vector<int32_t> starts;
    // Meant for one monster's lines, as MonsterTrace gives them; mixed monsters would break up the
    // runs. For states 1, 2, 2, 3, 2, asking for 2 gives the frames of the second and fifth lines.
    for (size_t i = 0; i < lines.size(); ++i)
        if (lines[i].state == state && (i == 0 || lines[i - 1].state != state))
            starts.push_back(lines[i].frame);
    return starts;
}

PlayerLine PlayerAt(const std::string& out, int32_t frame)
{
    PlayerLine player;
    const std::optional<TraceFields> line = TraceAt(out, "player", frame);
    if (!line || !line->Has("mode"))
        return player;
    player.frame = frame;
    player.mode = uint32_t(line->Number("mode", 16));
    player.abilities = uint32_t(line->Number("abilities", 16));
    const std::vector<int32_t> watch = line->Numbers("watch"); // the watched id, then its position
    // Four numbers mean an instance was watched and found in the line; otherwise the position
    // stays zero and the animation -1, and hasWatch tells that apart from a real position at the
    // origin.
    player.hasWatch = watch.size() == 4;
    for (int i = 0; player.hasWatch && i < 3; ++i)
        player.watch[i] = watch[size_t(1 + i)];
    if (player.hasWatch && line->Has("anim"))
        player.watchAnimation = int32_t(line->Number("anim"));
    return player;
}

std::vector<PointerCheck> PointerChecks(const std::string& out)
{
    std::vector<PointerCheck> checks;
    std::istringstream lines(out);
    for (std::string line; std::getline(lines, line);) {
        PointerCheck check{};
        int32_t held = 0;
        // The count of 4 demands that the whole pattern up to the last number matched, so other
        // output lines are passed over. The held count is read just to get past it.
        if (std::sscanf(line.c_str(), "[brenmoriat] held pointers: frame %d unit %d: %d held, %d bad", &check.frame,
                        &check.unit, &held, &check.bad) == 4)
            checks.push_back(check);
    }
    return checks;
}
