#include "tests/e2e/game_run.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <sstream>

GameFolder::GameFolder(const GameDiscOptions& options)
{
    GameDisc_WriteProgramFolder(folder.path(), options);
}

ProcessResult GameFolder::Run(std::vector<std::string> arguments, std::map<std::string, std::string> environment,
                              const std::string& stopWhenOutputHas, int seconds) const
{
    arguments.insert(arguments.begin(), {"-cd", folder / "game.cue"});
    environment.emplace("SDL_AUDIODRIVER", "dummy");
    environment.emplace("BRENMORIAT_NOPAUSE", "1");
    environment.emplace("BRENMORIAT_STATETRACE", "10");
    // A display of the run's own: on a shared one, the windows of tests beside it take the
    // keyboard's focus (which lets go of the scripted keys) and cover the window's pixels.
    const VirtualDisplay display("1280x1024x24");
    if (!display.name().empty())
        environment["DISPLAY"] = display.name();
    return RunProgramUntil(program, arguments, environment, folder.path(), {stopWhenOutputHas, seconds});
}

void GameFolder::SetWindow(int32_t width, int32_t height) const
{
    WriteTextFile(folder / "brenmoriat.ini", "Logging=0\nDisplay=Windowed\nResolution=" + std::to_string(width) + "x" +
                                                 std::to_string(height) + "\n");
}

void ExpectInOrder(const std::string& text, const std::vector<std::string>& parts)
{
    size_t at = 0;
    for (const std::string& part : parts) {
        const size_t found = text.find(part, at);
        ASSERT_NE(found, std::string::npos) << "'" << part << "' after offset " << at << " in:\n" << text;
        at = found + part.size();
    }
}

void ExpectClosedCleanly(const ProcessResult& r, const GameFolder& game)
{
    EXPECT_EQ(r.exitCode, 0) << r.out << r.err;
    EXPECT_NE(r.err.find("[brenmoriat] exit() called\n"), std::string::npos) << r.err;
    EXPECT_NE(ReadTextFile(game.folder / "Brenmoriat.log").find("---- LOG CLOSED ----\n"), std::string::npos);
}

std::string StateTrace(const std::string& out)
{
    std::istringstream lines(out);
    std::string trace, line;
    const TextPattern time("^\\[state\\] t [0-9]+ ");
    while (std::getline(lines, line))
        if (line.rfind("[state] ", 0) == 0)
            trace += time.Replace(line, "[state] ") + "\n";
    return trace;
}

bool NearColour(uint32_t a, uint32_t b)
{
    for (int shift = 0; shift < 24; shift += 8)
        if (std::abs(static_cast<int>(a >> shift & 0xFF) - static_cast<int>(b >> shift & 0xFF)) > 8)
            return false;
    return true;
}

ViewLine ViewAt(const std::string& out, int32_t frame)
{
    ViewLine view;
    std::vector<std::string> match;
    const TextPattern line("\\[view\\] frame " + std::to_string(frame) +
                           " camera (-?[0-9]+),(-?[0-9]+),(-?[0-9]+) matrix ((?:-?[0-9]+ ){9})t (-?[0-9]+),(-?[0-9]+),"
                           "(-?[0-9]+) health (-?[0-9]+) units([ 0-9]*)\n");
    if (!line.Search(out, &match))
        return view;
    view.frame = frame;
    for (int i = 0; i < 3; ++i) {
        view.camera[i] = std::stoi(match[1 + i]);
        view.translation[i] = std::stoi(match[5 + i]);
    }
    std::istringstream numbers(match[4]);
    for (auto& row : view.matrix)
        for (int32_t& value : row)
            numbers >> value;
    view.health = std::stoi(match[8]);
    std::istringstream units(match[9]);
    for (int32_t unit; units >> unit;)
        view.units.push_back(unit);
    return view;
}

StateLine StateAt(const std::string& out, int32_t frame)
{
    StateLine state;
    std::vector<std::string> match;
    const TextPattern line("\\[state\\] t [0-9]+ frame " + std::to_string(frame) +
                           " .* player (-?[0-9]+),(-?[0-9]+),(-?[0-9]+) unit (-?[0-9]+)\n");
    if (!line.Search(out, &match))
        return state;
    for (int i = 0; i < 3; ++i)
        state.player[i] = std::stoi(match[1 + i]);
    state.unit = std::stoi(match[4]);
    return state;
}

std::vector<int32_t> StateFrames(const std::string& out)
{
    std::vector<int32_t> frames;
    for (const std::vector<std::string>& line : TextPattern("\\[state\\] t [0-9]+ frame ([0-9]+) ").SearchAll(out))
        frames.push_back(std::stoi(line[1]));
    return frames;
}

MovingLine MovingAt(const std::string& out, int32_t frame)
{
    MovingLine moving;
    std::vector<std::string> match;
    const TextPattern line("\\[moving\\] frame " + std::to_string(frame) +
                           " sections([ 0-9.:,-]*) paths([ 0-9:,-]*)\n");
    if (!line.Search(out, &match))
        return moving;
    moving.frame = frame;
    std::istringstream sections(match[1]), paths(match[2]);
    char dot, colon, comma1, comma2;
    for (MovingLine::Section s{};
         sections >> s.unit >> dot >> s.id >> colon >> s.origin[0] >> comma1 >> s.origin[1] >> comma2 >> s.origin[2];)
        moving.sections.push_back(s);
    for (MovingLine::Path p{};
         paths >> p.id >> colon >> p.position[0] >> comma1 >> p.position[1] >> comma2 >> p.position[2];)
        moving.paths.push_back(p);
    return moving;
}

const MovingLine::Section* MovingLine::FindSection(int32_t unit, int32_t id) const
{
    const auto found =
        std::find_if(sections.begin(), sections.end(), [&](const Section& s) { return s.unit == unit && s.id == id; });
    return found == sections.end() ? nullptr : &*found;
}

const MovingLine::Path* MovingLine::FindPath(int32_t id) const
{
    const auto found = std::find_if(paths.begin(), paths.end(), [&](const Path& p) { return p.id == id; });
    return found == paths.end() ? nullptr : &*found;
}

uint32_t WindowColour(uint16_t colour)
{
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
    for (int row = 0; row < 3; ++row)
        v[row] = (view.matrix[row][0] * x + view.matrix[row][1] * y + view.matrix[row][2] * z) / 4096.0 +
                 view.translation[row];
    if (v[2] < 100)
        return std::nullopt;
    const double sx = SCREEN_X + PROJECTION * v[0] / v[2], sy = SCREEN_Y + PROJECTION * v[1] / v[2];
    return std::pair{sx * AREA_WINDOW_W / 512, sy * AREA_WINDOW_H / 240};
}

std::optional<std::pair<int32_t, int32_t>> Project(const ViewLine& view, double x, double y, double z)
{
    const auto at = ProjectExactly(view, x, y, z);
    if (!at)
        return std::nullopt;
    return std::pair{int32_t(at->first), int32_t(at->second)};
}

ViewLine ViewOfCapture(const std::string& out, int32_t frameNumber)
{
    const size_t captured = out.find("[brenmoriat] captured frame " + std::to_string(frameNumber) + "\n");
    if (captured == std::string::npos)
        return {};
    const std::string viewLine = "[view] frame ";
    std::vector<std::pair<size_t, int32_t>> views;
    for (size_t at = out.find(viewLine); at != std::string::npos; at = out.find(viewLine, at + 1))
        views.push_back({at, std::stoi(out.substr(at + viewLine.size(), 12))});
    const auto after = std::find_if(views.begin(), views.end(), [&](const auto& v) { return v.first > captured; });
    if (after == views.begin() || after == views.end())
        return {};
    const ViewLine before = ViewAt(out, std::prev(after)->second), next = ViewAt(out, after->second);
    const auto same = [](const ViewLine& a, const ViewLine& b) {
        return std::equal(&a.matrix[0][0], &a.matrix[0][0] + 9, &b.matrix[0][0]) &&
               std::equal(a.translation, a.translation + 3, b.translation);
    };
    return same(before, next) ? before : ViewLine{};
}

PlayerLine PlayerAt(const std::string& out, int32_t frame)
{
    PlayerLine player;
    std::vector<std::string> match;
    const TextPattern line("\\[player\\] frame " + std::to_string(frame) +
                           " mode ([0-9a-f]+)(?: watch -?[0-9]+ (-?[0-9]+),(-?[0-9]+),(-?[0-9]+))?\n");
    if (!line.Search(out, &match))
        return player;
    player.frame = frame;
    player.mode = uint32_t(std::stoul(match[1], nullptr, 16));
    player.hasWatch = !match[2].empty();
    for (int i = 0; player.hasWatch && i < 3; ++i)
        player.watch[i] = std::stoi(match[2 + i]);
    return player;
}
