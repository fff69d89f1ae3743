/*
 * Checks which folders may include which, from the include lines alone. ReadTree gathers the
 * quoted and angled includes of each source file, sorted by path; Layering_Check then holds each
 * file to the layer order and the platform boundary, and gathers the includes between platform
 * modules as a graph. Circles searches that graph once all files have been read, so its faults
 * come last. Files in folders such as tests/ are read too but have no layer and no side, so their
 * includes raise no fault. That keeps the fixture tree's deliberate faults out of a check of the
 * whole source tree.
 */
#include "tests/layering/include_check.h"
#include "tests/support/text_pattern.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <functional>
#include <map>
#include <set>

namespace {

const std::array<std::string, 6> ENGINE_SIDE_FOLDERS = {"engine", "world", "render", "characters", "extras", "game"};

// The layers, bottom first: a folder includes only itself and the folders before it. The three
// platform folders count as one here; the boundary rules below order them.
const std::array<std::string, 15> LAYER_ORDER = {
    "common",        "platform", "engine/core",      "engine/files",      "engine/sound",
    "engine/level",  "world",    "render",           "characters/player", "characters/monsters",
    "game/events", "extras",   "game/front_end", "game/main",       "launcher",
};
// The launcher stands beside the game: below it only common/.
constexpr int32_t LAUNCHER_LAYER = 14;
// Like LAUNCHER_LAYER a position in LAYER_ORDER, so both have to follow when a folder is put in
// before them.
constexpr int32_t COMMON_LAYER = 0;

// Includes are kept as written and not resolved against the including file's folder, so the rules
// below see a folder only in a path spelled from the root.
struct SourceFile {
    std::string path; // relative, with '/'
    std::vector<std::string> quoted;
    std::vector<std::string> angled;
};

std::string TopFolder(const std::string& path)
{
    return path.substr(0, path.find('/'));
}

bool IsEngineSide(const std::string& path)
{
    return std::find(ENGINE_SIDE_FOLDERS.begin(), ENGINE_SIDE_FOLDERS.end(), TopFolder(path)) !=
           ENGINE_SIDE_FOLDERS.end();
}

bool IsPlatform(const std::string& path)
{
    return TopFolder(path) == "platform";
}

// Tests prefixes, so "SDL" covers both SDL.h and SDL2/SDL.h. Only angled includes are passed here.
bool IsHostHeader(const std::string& angled)
{
    return angled.starts_with("SDL") || angled.starts_with("epoxy/") || angled.starts_with("GL/") ||
           angled.starts_with("GLES") || angled.starts_with("gtk/") || angled.starts_with("gdk/") ||
           angled.starts_with("glib");
}

bool IsBoundaryHeader(const std::string& quoted)
{
    return quoted.starts_with("platform/api/") || quoted == "platform/console_ptr.h";
}

// The place of the path's folder in the order, -1 for a folder outside it (tests, tools, bench).
int32_t LayerOf(const std::string& path)
{
    // The added "/" makes the folder name match whole: engine/core doesn't claim
    // engine/core_tools/a.h. A file directly in engine/ matches no entry and gets -1.
    for (int32_t layer = 0; layer < int32_t(LAYER_ORDER.size()); ++layer) {
        if (path.starts_with(LAYER_ORDER[layer] + "/"))
            return layer;
    }
    return -1;
}

// Both layers must be valid places, not -1. The player (8) including the monsters (9) is refused,
// the reverse is allowed. The launcher is last, so without its own case it could include
// everything.
bool MayInclude(int32_t layer, int32_t includedLayer)
{
    if (layer == LAUNCHER_LAYER)
        return includedLayer == LAUNCHER_LAYER || includedLayer == COMMON_LAYER;
    return includedLayer <= layer;
}

// Cuts the extension, so platform/ring_a.h and platform/ring_a.cpp both become platform/ring_a,
// and a circle that closes through a .cpp is found.
std::string ModuleOf(const std::string& path)
{
    return path.substr(0, path.rfind('.'));
}

std::vector<SourceFile> ReadTree(const std::filesystem::path& root)
{
    static const TextPattern INCLUDE(R"(^\s*#\s*include\s*([<"])([^>"]+)[>"])");
    std::vector<SourceFile> files;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        if (!entry.is_regular_file() || (extension != ".h" && extension != ".cpp"))
            continue;
        SourceFile file{std::filesystem::relative(entry.path(), root).generic_string(), {}, {}};
        std::ifstream in(entry.path());
        std::string line;
        std::vector<std::string> match;
        // Each line is matched by itself and no condition is evaluated, so an include in an
        // inactive #if branch counts too. One behind // doesn't, as the # must come first on its
        // line.
        while (std::getline(in, line)) {
            if (INCLUDE.Search(line, &match))
                (match[1] == "\"" ? file.quoted : file.angled).push_back(match[2]);
        }
        files.push_back(std::move(file));
    }
    std::sort(files.begin(), files.end(), [](const SourceFile& a, const SourceFile& b) { return a.path < b.path; });
    return files;
}

// Tarjan's strongly connected components over the platform modules; every component of two
// or more modules is one circle.
std::vector<std::vector<std::string>> Circles(const std::map<std::string, std::set<std::string>>& edges)
{
    // index is the order of the first visit; low is the smallest index known to be reachable among
    // the modules still on the stack.
    std::map<std::string, int> index, low;
    std::set<std::string> onStack;
    std::vector<std::string> stack;
    std::vector<std::vector<std::string>> circles;
    int next = 0;
    std::function<void(const std::string&)> visit = [&](const std::string& module) {
        index[module] = low[module] = next++;
        stack.push_back(module);
        onStack.insert(module);
        // at() throws for a module without an entry, so each target in edges must also be a key.
        // Layering_Check sees to that.
        for (const std::string& target : edges.at(module)) {
            if (!index.contains(target)) {
                visit(target);
                // In the fixture ring_a gets index 3 and ring_b 4. ring_b includes ring_a, still
                // on the stack, so its low falls to 3 and it stays there; back in ring_a low
                // equals index, and both are popped as one circle.
                low[module] = std::min(low[module], low[target]);
            } else if (onStack.contains(target)) {
                // A target that has left the stack belongs to a finished component and must not
                // lower low, or a one-way include would look like part of a circle.
                low[module] = std::min(low[module], index[target]);
            }
        }
        if (low[module] != index[module])
            return;
        std::vector<std::string> component;
        std::string member;
        do {
            member = stack.back();
            stack.pop_back();
            onStack.erase(member);
            component.push_back(member);
        } while (member != module);
        // A module in no circle comes out as a component of one. Sorting the members, and the
        // circles below, makes the report independent of the visiting order.
        if (component.size() > 1) {
            std::sort(component.begin(), component.end());
            circles.push_back(component);
        }
    };
    for (const auto& [module, targets] : edges) {
        if (!index.contains(module))
            visit(module);
    }
    std::sort(circles.begin(), circles.end());
    return circles;
}

} // namespace

std::vector<LayeringFault> Layering_Check(const std::filesystem::path& root)
{
    const std::vector<SourceFile> files = ReadTree(root);
    std::vector<LayeringFault> faults;
    std::map<std::string, std::set<std::string>> edges;
    // Each platform module gets an entry before any edge is added, even if it includes nothing.
    // Circles needs the key, and the contains() test below relies on the full set.
    for (const SourceFile& file : files) {
        if (IsPlatform(file.path))
            edges[ModuleOf(file.path)];
    }
    for (const SourceFile& file : files) {
        // A platform file's include of the engine side is its own fault below.
        const int32_t layer = IsPlatform(file.path) ? -1 : LayerOf(file.path);
        for (const std::string& included : file.quoted) {
            const int32_t includedLayer = LayerOf(included);
            // Platform lies below the engine-side layers, so this test lets their includes of it
            // through and the boundary test further down decides. For common/ and the launcher it
            // is this test that refuses platform.
            if (layer >= 0 && includedLayer >= 0 && !MayInclude(layer, includedLayer))
                faults.push_back({LAYERING_INCLUDES_LATER_FOLDER, file.path, included});
        }
        if (layer == COMMON_LAYER) {
            for (const std::string& included : file.angled) {
                if (IsHostHeader(included))
                    faults.push_back({LAYERING_COMMON_INCLUDES_HOST, file.path, included});
            }
        }
        // This goes by the top folder, not the layer, so a file directly in engine/ is held to the
        // boundary although it has no place in the order.
        if (IsEngineSide(file.path)) {
            for (const std::string& included : file.quoted) {
                if (IsPlatform(included) && !IsBoundaryHeader(included))
                    faults.push_back({LAYERING_ENGINE_INCLUDES_PLATFORM, file.path, included});
            }
            for (const std::string& included : file.angled) {
                if (IsHostHeader(included))
                    faults.push_back({LAYERING_ENGINE_INCLUDES_PLATFORM, file.path, included});
            }
        } else if (IsPlatform(file.path)) {
            const std::string module = ModuleOf(file.path);
            for (const std::string& included : file.quoted) {
                if (IsEngineSide(included))
                    faults.push_back({LAYERING_PLATFORM_INCLUDES_ENGINE, file.path, included});
                const std::string target = ModuleOf(included);
                // A file including its own module's header is no edge, and a header with no file
                // in the tree adds none.
                if (target != module && edges.contains(target))
                    edges[module].insert(target);
            }
        }
    }
    // The members are sorted, so front() names the same module on each run: ring_a and ring_b give
    // the file "platform/ring_a" and the detail "platform/ring_a platform/ring_b".
    for (const std::vector<std::string>& circle : Circles(edges)) {
        std::string members;
        for (const std::string& member : circle)
            members += (members.empty() ? "" : " ") + member;
        faults.push_back({LAYERING_PLATFORM_CIRCLE, circle.front(), members});
    }
    return faults;
}

std::string Layering_Describe(const std::vector<LayeringFault>& faults)
{
    // Indexed by LayeringFaultKind, so the texts must stand in the enum's order and a new kind
    // needs its own here.
    static const char* const KIND_NAMES[] = {
        "engine-side file includes a platform or host header", "platform file includes an engine-side header",
        "platform modules include each other in a circle", "file includes a folder later in the layer order",
        "common file includes a host header"};
    std::string text;
    for (const LayeringFault& fault : faults)
        text += std::string(KIND_NAMES[fault.kind]) + ": " + fault.file + " -> " + fault.detail + "\n";
    return text;
}
