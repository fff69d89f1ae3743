#include "tests/e2e/game_run.h"
#include "tests/support/text_pattern.h"

#include <gtest/gtest.h>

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
