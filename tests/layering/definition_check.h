// The check of one home per code: reads the engine-side files of a tree (engine/, world/,
// render/, characters/, extras/, game/) and reports every constant of a kind that has a home
// defined outside it, and every value its home names twice. The kinds: query codes (QUERY_*,
// and *_QUERY_*), the status and type bits (STATUS_*, TYPE_*), all homed in
// engine/level/query_ids.h; the player's mode bits (MODE_*, PLAYER_MODE_*) in
// characters/player/player_modes.h; memory types (*MEM_TYPE*, *MEMORY_TYPE*) in
// engine/core/memory_pool.h. A definition is a const or constexpr constant or a #define; in a
// home, enumerators count too. Only a value written as a number counts as a value, so masks
// built from named bits are no second name.
#pragma once

#include <filesystem>
#include <string>
#include <vector>

enum DefinitionFaultKind {
    DEFINITION_OUTSIDE_HOME,  // the name defined in a file other than its kind's home
    DEFINITION_NAMED_TWICE, // a second name for a value its home already names
};

struct DefinitionFault {
    DefinitionFaultKind kind;
    std::string file; // relative to the root
    std::string name; // for a value named twice: the second name

    bool operator==(const DefinitionFault&) const = default;
};

// Every fault of the tree at root, files in path order; in a file its statements first, then its
// #defines, then its enumerators.
std::vector<DefinitionFault> Definitions_Check(const std::filesystem::path& root);

// The faults as lines for a test's message.
std::string Definitions_Describe(const std::vector<DefinitionFault>& faults);
