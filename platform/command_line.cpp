/*
 * Holds the one argument list in s_args and answers option look-ups from it, ignoring case.
 * Port_SetArguments has to come before Port_AppendParameters, which copies the current list, adds
 * its words and then points the list at its own array. Look-ups made between the two see the
 * command line alone. Index 0, by convention the program's name, is skipped by the look-ups and
 * the report.
 */
#include "platform/command_line.h"

#include "common/settings.h"

#include <cstdio>
#include <iterator>
#include <cstring>
#include <strings.h>

namespace {

struct ArgumentList {
    int count;
    // Points at the caller's array until the append, then at extended.
    char** vector;
    // The extended list: 63 arguments and the terminating null, and the words of Parameters
    // cut in place in a buffer of their own.
    char* extended[PORT_MAX_ARGUMENTS + 1];
    char words[SETTINGS_PARAMETERS_SIZE];
};
ArgumentList s_args;

// The options the program reads, and whether each takes the argument after it.
struct KnownOption {
    const char* name;
    bool takesValue;
};
// A name missing here is reported as unknown, and is accepted as a value when it follows a valued
// option.
constexpr KnownOption KNOWN_OPTIONS[] = {
    {"-ini", true},        {"-log", false},       {"-cd", true},           {"-area", true},
    {"-skipmenu", false},  {"-skiplogos", false}, {"-material", false},    {"-skipcutscene", false},
    {"-debugmenu", false}, {"-nodiscord", false}, {"-earlierareas", true}, {"-abilities", true},
    {"-swim", false},      {"-uncut", false},     {"-vramlog", false},     {"-memcard1", true},
    {"-memcard2", true},
};

const KnownOption* FindOption(const char* argument)
{
    for (const KnownOption& option : KNOWN_OPTIONS)
        if (strcasecmp(argument, option.name) == 0)
            return &option;
    return nullptr;
}

} // namespace

void Port_SetArguments(int count, char** vector)
{
    s_args.count = count;
    s_args.vector = vector;
}

void Port_AppendParameters(const char* parameters)
{
    ArgumentList& a = s_args;
    int count = 0;
    // The command line goes in first, so it wins over the settings: with "-area 3" here and "-area
    // 5" in parameters, the look-up gives 3.
    for (; count < a.count && count < PORT_MAX_ARGUMENTS; ++count)
        a.extended[count] = a.vector[count];

    std::strncpy(a.words, parameters, sizeof(a.words) - 1);
    a.words[sizeof(a.words) - 1] = '\0';
    char* p = a.words;
    while (*p && count < PORT_MAX_ARGUMENTS) {
        while (*p == ' ' || *p == '\t')
            ++p;
        // Trailing blanks end here; without this test they would add an empty word.
        if (!*p)
            break;
        char* word = p;
        // A quote counts at the start of a word: "a b" in quotes is one word, while a"b c" splits
        // at the blank.
        if (*p == '"') {
            word = ++p;
            while (*p && *p != '"')
                ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t')
                ++p;
        }
        // Cuts the word at its blank or closing quote; at the terminator p stays put, which ends
        // the loop.
        if (*p)
            *p++ = '\0';
        a.extended[count++] = word;
    }
    a.extended[count] = nullptr;
    a.count = count;
    a.vector = a.extended;
}

int Port_ArgumentCount()
{
    return s_args.count;
}

char** Port_ArgumentVector()
{
    return s_args.vector;
}

const char* Port_OptionValueIn(int count, char* const* vector, const char* name)
{
    // The first match decides, even without a value: "-area -log -area 3" gives null.
    for (int i = 1; i < count - 1; ++i)
        if (strcasecmp(vector[i], name) == 0)
            return FindOption(vector[i + 1]) ? nullptr : vector[i + 1];
    return nullptr;
}

const char* Port_OptionValue(const char* name)
{
    return Port_OptionValueIn(s_args.count, s_args.vector, name);
}

int Port_HasOption(const char* name)
{
    for (int i = 1; i < s_args.count; ++i)
        if (strcasecmp(s_args.vector[i], name) == 0)
            return 1;
    return 0;
}

int Port_ReportUnknownOptions()
{
    int unknown = 0;
    // The look-ups take an option's first value; a later one would be dropped without a word.
    bool given[std::size(KNOWN_OPTIONS)] = {};
    for (int i = 1; i < s_args.count; ++i) {
        const char* argument = s_args.vector[i];
        const KnownOption* option = FindOption(argument);
        if (!option) {
            std::fprintf(stderr, "[brenmoriat] unknown option '%s', ignored\n", argument);
            ++unknown;
        } else if (option->takesValue && (i + 1 >= s_args.count || FindOption(s_args.vector[i + 1]))) {
            std::fprintf(stderr, "[brenmoriat] the option %s needs a value after it, ignored\n", argument);
            ++unknown;
        } else if (option->takesValue) {
            // The option's offset in the table is its index in given.
            bool& seen = given[option - KNOWN_OPTIONS];
            if (seen) {
                std::fprintf(stderr,
                             "[brenmoriat] the option %s is given again ('%s'), ignored: the first one counts\n",
                             option->name, s_args.vector[i + 1]);
                ++unknown;
            }
            seen = true;
            // Steps over the value, which would otherwise be reported as an unknown option.
            ++i;
        }
    }
    return unknown;
}
