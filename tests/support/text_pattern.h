// Regular expressions (ECMAScript syntax) over the text that programs under test print, compiled
// here once so that test files need not instantiate <regex>, whose templates take most of a test
// file's compile time.
//
// Example:
//   std::vector<std::string> groups;
//   if (TextPattern("frames: ([0-9]+)\n").Search(out, &groups))
//       frames = std::stoi(groups[1]);
#pragma once

#include <memory>
#include <string>
#include <vector>

class TextPattern {
public:
    explicit TextPattern(const std::string& pattern);
    ~TextPattern();
    TextPattern(const TextPattern&) = delete;
    TextPattern& operator=(const TextPattern&) = delete;

    // Found anywhere in the text; groups (0 the whole match) of the first match when asked.
    bool Search(const std::string& text, std::vector<std::string>* groups = nullptr) const;
    // The whole text matches.
    bool Match(const std::string& text, std::vector<std::string>* groups = nullptr) const;
    // The groups of every match, in order.
    std::vector<std::vector<std::string>> SearchAll(const std::string& text) const;
    // Every match replaced by the text given ($1 and the like name groups).
    std::string Replace(const std::string& text, const std::string& with) const;

private:
    struct Compiled;
    std::unique_ptr<Compiled> compiled_;
};
