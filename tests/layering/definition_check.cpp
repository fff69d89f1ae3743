/*
 * Finds named constants in the .h and .cpp files of the engine-side folders and reports those that
 * break the rule of their kind in CODE_KINDS. Definitions_Check collects the paths, then turns
 * each file's text into name and value pairs through WithoutComments and DefinitionsOf, and tries
 * each name on the kinds in table order. Outside the kind's home the name alone is a fault; inside
 * it, a number that kind has already named is one. Everything is matched as text and nothing is
 * preprocessed or evaluated. Files under tests/, the fixture tree among them, are passed over when
 * the whole source tree is read.
 */
#include "tests/layering/definition_check.h"
#include "tests/support/text_pattern.h"

#include <algorithm>
#include <array>
#include <fstream>
#include <map>
#include <memory>
#include <sstream>

namespace {

const std::array<std::string, 6> ENGINE_SIDE_FOLDERS = {"engine", "world", "render", "characters", "extras", "game"};

// The home is compared as text with a path relative to the root, so it has to be written with '/'
// and in the same letter case.
struct CodeKind {
    const char* what;
    const char* home;
    const char* namePattern;
};

// The order matters when a name fits two kinds, because the check stops at the first match:
// TYPE_MEM_TYPE_X would count as a type bit. The last pattern has no anchors and finds its words
// anywhere in a name, as in BLADE_MEMORY_TYPE.
const std::array<CodeKind, 5> CODE_KINDS = {{
    {"query code", "engine/level/query_ids.h", "^([A-Z0-9]+_)*QUERY_[A-Z0-9_]+$"},
    {"status bit", "engine/level/query_ids.h", "^STATUS_[A-Z0-9_]+$"},
    {"type bit", "engine/level/query_ids.h", "^TYPE_[A-Z0-9_]+$"},
    {"mode bit", "characters/player/player_modes.h", "^(PLAYER_)?MODE_[A-Z0-9_]+$"},
    {"memory type", "engine/core/memory_pool.h", "(MEM_TYPE|MEMORY_TYPE)"},
}};

struct Definition {
    std::string name;
    std::string value; // the number as written, lower-case; empty when it is an expression
};

// A file that can't be opened gives an empty text, and so no definitions.
std::string ReadText(const std::filesystem::path& path)
{
    std::ifstream in(path);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// Comments go, so that a name in one is no definition.
std::string WithoutComments(const std::string& text)
{
    static const TextPattern LINE_COMMENT("//[^\n]*");
    static const TextPattern BLOCK_COMMENT(R"(/\*[^*]*\*+([^/*][^*]*\*+)*/)");
    // A block comment leaves a space, so that the words on either side of it don't join. A line
    // comment goes without its newline, which still has to end a #define.
    return LINE_COMMENT.Replace(BLOCK_COMMENT.Replace(text, " "), "");
}

// Gives the number in decimal, so that different spellings compare equal: 0xC and 12 both become
// "12". Anything but a single literal with an optional u, such as STATUS_DEAD | STATUS_DYING,
// gives "".
std::string NumberOf(std::string value)
{
    static const TextPattern NUMBER(R"(^\s*(0[xX][0-9a-fA-F]+|[0-9]+)[uU]?\s*$)");
    std::vector<std::string> groups;
    if (!NUMBER.Match(value, &groups))
        return "";
    std::transform(groups[1].begin(), groups[1].end(), groups[1].begin(), [](char c) { return char(std::tolower(c)); });
    // Base 0 takes the base from the prefix, so a leading 0 means octal and 010 becomes "8". A
    // literal too large for unsigned long long makes stoull throw.
    return std::to_string(std::stoull(groups[1], nullptr, 0));
}

// The constants a file defines: each name of a const or constexpr statement (several names to a
// statement, on any number of lines), each #define, and, when asked, each enumerator.
std::vector<Definition> DefinitionsOf(const std::string& text, bool withEnumerators)
{
    // Captures from the first name to the semicolon, across lines. The (?!=) keeps a comparison
    // with == from passing as an initializer.
    static const TextPattern STATEMENT(R"(\b(?:constexpr|const)\s+(?:[A-Za-z_][\w:]*\s+)+([A-Z][A-Z0-9_]*\s*=(?!=)[^;]*);)");
    static const TextPattern ITEM(R"((?:^|,)\s*([A-Z][A-Z0-9_]*)\s*=(?!=)\s*([^,]*))");
    static const TextPattern DEFINE(R"(#\s*define\s+([A-Z][A-Z0-9_]*)[ \t]*([^\n]*))");
    static const TextPattern ENUMERATOR(R"((?:[{,]|^)\s*([A-Z][A-Z0-9_]*)\s*=\s*([^,}\n]*))");
    const std::string code = WithoutComments(text);
    std::vector<Definition> found;
    // The captured list is split at its commas: QUERY_STATUS = 0, QUERY_TYPE = 1 gives two
    // definitions, with the values "0" and "1".
    for (const auto& statement : STATEMENT.SearchAll(code)) {
        for (const auto& item : ITEM.SearchAll(statement[1]))
            found.push_back({item[1], NumberOf(item[2])});
    }
    for (const auto& define : DEFINE.SearchAll(code))
        found.push_back({define[1], NumberOf(define[2])});
    if (withEnumerators) {
        // [^{;] stops at a semicolon, so a forward-declared enum doesn't reach for the braces of
        // later code. In the body only names with a written = are taken.
        static const TextPattern ENUM_BODY(R"(\benum\b[^{;]*\{([^}]*)\})");
        for (const auto& body : ENUM_BODY.SearchAll(code)) {
            for (const auto& item : ENUMERATOR.SearchAll(body[1]))
                found.push_back({item[1], NumberOf(item[2])});
        }
    }
    return found;
}

bool IsEngineSide(const std::string& path)
{
    const std::string top = path.substr(0, path.find('/'));
    return std::find(ENGINE_SIDE_FOLDERS.begin(), ENGINE_SIDE_FOLDERS.end(), top) != ENGINE_SIDE_FOLDERS.end();
}

} // namespace

std::vector<DefinitionFault> Definitions_Check(const std::filesystem::path& root)
{
    std::vector<std::string> paths;
    for (const auto& entry : std::filesystem::recursive_directory_iterator(root)) {
        const std::string extension = entry.path().extension().string();
        const std::string path = std::filesystem::relative(entry.path(), root).generic_string();
        if (entry.is_regular_file() && (extension == ".h" || extension == ".cpp") && IsEngineSide(path))
            paths.push_back(path);
    }
    // The directory iterator promises no order; the sort gives the path order that the tests
    // compare exactly.
    std::sort(paths.begin(), paths.end());
    // Compiled once for all files; names[k] belongs to CODE_KINDS[k].
    std::vector<std::unique_ptr<TextPattern>> names;
    for (const CodeKind& kind : CODE_KINDS)
        names.push_back(std::make_unique<TextPattern>(kind.namePattern));
    std::vector<DefinitionFault> faults;
    for (const std::string& path : paths) {
        const bool isHome = std::any_of(CODE_KINDS.begin(), CODE_KINDS.end(),
                                        [&](const CodeKind& kind) { return path == kind.home; });
        // Each kind's values as its home names them: value -> the first name.
        std::vector<std::map<std::string, std::string>> named(CODE_KINDS.size());
        // The order of DefinitionsOf decides which name is the second: a #define that repeats a
        // const's number is the one reported, even if it stands higher in the file.
        for (const Definition& definition : DefinitionsOf(ReadText(root / path), isHome)) {
            for (size_t k = 0; k < CODE_KINDS.size(); ++k) {
                if (!names[k]->Search(definition.name))
                    continue;
                // In the home, emplace fails if the kind already has the number, and it keeps the
                // first name, so a third name is reported too. In the fixture QUERY_HEAD_MATRIX
                // takes "12" and QUERY_SEGMENT_MATRIX, written 0xC, fails on it. An expression has
                // an empty value and is never compared.
                if (path != CODE_KINDS[k].home) {
                    faults.push_back({DEFINITION_OUTSIDE_HOME, path, definition.name});
                } else if (!definition.value.empty() &&
                           !named[k].emplace(definition.value, definition.name).second) {
                    faults.push_back({DEFINITION_NAMED_TWICE, path, definition.name});
                }
                break;
            }
        }
    }
    return faults;
}

std::string Definitions_Describe(const std::vector<DefinitionFault>& faults)
{
    std::string text;
    for (const DefinitionFault& fault : faults) {
        text += fault.kind == DEFINITION_OUTSIDE_HOME ? "defined outside its home: " : "a second name for a value: ";
        text += fault.file + ": " + fault.name + "\n";
    }
    return text;
}
