// The layering check: reads the include lines of every source file of a tree and reports what
// breaks the layer order or the engine boundary. A folder includes only itself and the folders
// before it in the order (common, platform, engine/core, engine/files, engine/sound,
// engine/level, world, render, characters/player, characters/monsters, game/events, extras,
// game/front_end, game/main), and the launcher only itself and common/; common/ includes no
// host library. Engine-side files (engine/, world/, render/, characters/, extras/, game/) may include
// from platform only platform/api/ and platform/console_ptr.h, and no SDL or GL header; platform
// files include no engine-side header; and the platform modules (a .h and its .cpp counted as
// one) include each other in no circle.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum LayeringFaultKind {
    LAYERING_ENGINE_INCLUDES_PLATFORM, // also an SDL or GL header
    LAYERING_PLATFORM_INCLUDES_ENGINE,
    LAYERING_PLATFORM_CIRCLE,
    LAYERING_INCLUDES_LATER_FOLDER, // up or sideways against the order
    LAYERING_COMMON_INCLUDES_HOST,
};

struct LayeringFault {
    LayeringFaultKind kind;
    std::string file;   // the including file, relative to the root; for a circle its first module
    std::string detail; // the included path; for a circle its modules, sorted, joined by " "

    bool operator==(const LayeringFault&) const = default;
};

// Every fault of the tree at root, files in path order.
std::vector<LayeringFault> Layering_Check(const std::filesystem::path& root);

// The faults as lines for a test's message.
std::string Layering_Describe(const std::vector<LayeringFault>& faults);
