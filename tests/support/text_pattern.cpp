/*
 * Holds one std::regex, compiled on construction and reused by each search, and hands matches back
 * as plain strings that do not depend on the searched text.
 */
#include "tests/support/text_pattern.h"

#include <regex>

struct TextPattern::Compiled {
    std::regex expression;
};

namespace {

// A group that took no part becomes an empty string, so the numbering holds: "(a)|(b)" on "b"
// gives "b", "", "b".
std::vector<std::string> Groups(const std::smatch& match)
{
    std::vector<std::string> groups;
    for (const auto& group : match)
        groups.push_back(group.str());
    return groups;
}

} // namespace

// A malformed pattern throws std::regex_error here, before any search.
TextPattern::TextPattern(const std::string& pattern) : compiled_(new Compiled{std::regex(pattern)})
{
}

// Defined where Compiled is complete, as unique_ptr needs that to delete it.
TextPattern::~TextPattern() = default;

bool TextPattern::Search(const std::string& text, std::vector<std::string>* groups) const
{
    std::smatch match;
    // Without a match the caller's groups keep their old contents.
    if (!std::regex_search(text, match, compiled_->expression))
        return false;
    if (groups)
        *groups = Groups(match);
    return true;
}

bool TextPattern::Match(const std::string& text, std::vector<std::string>* groups) const
{
    std::smatch match;
    if (!std::regex_match(text, match, compiled_->expression))
        return false;
    if (groups)
        *groups = Groups(match);
    return true;
}

std::vector<std::vector<std::string>> TextPattern::SearchAll(const std::string& text) const
{
    std::vector<std::vector<std::string>> all;
    for (auto it = std::sregex_iterator(text.begin(), text.end(), compiled_->expression); it != std::sregex_iterator();
         ++it)
        all.push_back(Groups(*it));
    return all;
}

std::string TextPattern::Replace(const std::string& text, const std::string& with) const
{
    return std::regex_replace(text, compiled_->expression, with);
}
