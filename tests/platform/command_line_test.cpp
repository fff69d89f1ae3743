/*
 * Checks how command-line words are looked up, stored and reported. Port_OptionValueIn searches a
 * vector handed to it, while Port_HasOption, Port_OptionValue and Port_ReportUnknownOptions work
 * on the list that Port_SetArguments stores and Port_AppendParameters extends. That list outlives
 * a test, so a test sets it anew before reading it. Reports are compared word for word through
 * captured stderr.
 */
#include "platform/command_line.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Owns the strings of an argument vector for the length of a test.
struct Arguments {
    // The pointers in vector lead into these strings, so words must not grow or change once vector
    // is filled, and a copied Arguments would still point into its source.
    std::vector<std::string> words;
    std::vector<char*> vector;
    explicit Arguments(std::vector<std::string> w) : words(std::move(w))
    {
        // Pointers are taken only after the strings have reached their final place in words; a
        // short string may hold its characters inside the object itself.
        for (auto& word : words)
            vector.push_back(word.data());
        // Ends the vector as main's argv ends; count() leaves this entry out because it counts
        // words.
        vector.push_back(nullptr);
    }
    int count() const { return static_cast<int>(words.size()); }
};

std::vector<std::string> CurrentList()
{
    std::vector<std::string> list;
    for (int i = 0; i < Port_ArgumentCount(); ++i)
        list.emplace_back(Port_ArgumentVector()[i]);
    // EXPECT and not ASSERT, because a fatal assertion can only stand in a function returning
    // void.
    EXPECT_EQ(Port_ArgumentVector()[Port_ArgumentCount()], nullptr);
    return list;
}

TEST(CommandLine, OptionValueSkipsTheLastArgumentAndIgnoresCase)
{
    Arguments a({"brenmoriat", "-CD", "disc.cue", "-area", "under1", "-ini"});
    EXPECT_STREQ(Port_OptionValueIn(a.count(), a.vector.data(), "-cd"), "disc.cue");
    EXPECT_STREQ(Port_OptionValueIn(a.count(), a.vector.data(), "-AREA"), "under1");
    // "-ini" is the last word, so nothing can follow it as a value.
    EXPECT_EQ(Port_OptionValueIn(a.count(), a.vector.data(), "-ini"), nullptr);
    // The program name is never an option.
    Arguments b({"-cd", "x", "y"});
    // "-cd" has "x" after it here, so only its place at index 0 can make the result null.
    EXPECT_EQ(Port_OptionValueIn(b.count(), b.vector.data(), "-cd"), nullptr);

    Port_SetArguments(a.count(), a.vector.data());
    // A flag needs no value, so the last word counts here although the value look-up gave null for
    // it.
    EXPECT_EQ(Port_HasOption("-ini"), 1);
    EXPECT_EQ(Port_HasOption("-Log"), 0);
    EXPECT_EQ(Port_HasOption("brenmoriat"), 0);
}

// "-area -skipmenu" names no area: the option after it is no value, and the valued option is
// reported as one without its value. A value that is no option of ours stands, dash or not.
TEST(CommandLine, AValuedOptionFollowedByAnotherOptionHasNoValue)
{
    Arguments a({"brenmoriat", "-area", "-SkipMenu", "-cd", "-disc.cue", "-log"});
    EXPECT_EQ(Port_OptionValueIn(a.count(), a.vector.data(), "-area"), nullptr);
    EXPECT_STREQ(Port_OptionValueIn(a.count(), a.vector.data(), "-cd"), "-disc.cue");
    Port_SetArguments(a.count(), a.vector.data());
    testing::internal::CaptureStderr();
    // Only -area is counted: "-disc.cue" is taken as the value of -cd and not reported as an
    // unknown option.
    EXPECT_EQ(Port_ReportUnknownOptions(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[brenmoriat] the option -area needs a value after it, ignored\n");
    EXPECT_EQ(Port_HasOption("-skipmenu"), 1);
}

// A valued option given twice (on the command line, or again in Parameters) keeps its first
// value; the second is named, not dropped without a word. A flag given twice means what it did.
TEST(CommandLine, AValuedOptionGivenAgainIsNamed)
{
    // The last two rows expect silence: -memcard1 and -memcard2 are different options, and -log is
    // a flag. Where first is null, EXPECT_STREQ passes only if the look-up gives null too.
    const struct {
        std::vector<std::string> words;
        const char* first; // the value the look-up gives
        const char* name;
        std::string err;
    } cases[] = {
        {{"brenmoriat", "-area", "under1", "-area", "under2"},
         "under1",
         "-area",
         "[brenmoriat] the option -area is given again ('under2'), ignored: the first one counts\n"},
        {{"brenmoriat", "-cd", "a.cue", "-skipmenu", "-CD", "b.cue"},
         "a.cue",
         "-cd",
         "[brenmoriat] the option -cd is given again ('b.cue'), ignored: the first one counts\n"},
        {{"brenmoriat", "-memcard1", "a.mcd", "-memcard2", "b.mcd"}, "a.mcd", "-memcard1", ""},
        {{"brenmoriat", "-log", "-swim", "-log"}, nullptr, "-area", ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.words[1]);
        Arguments a(c.words);
        Port_SetArguments(a.count(), a.vector.data());
        testing::internal::CaptureStderr();
        EXPECT_EQ(Port_ReportUnknownOptions(), c.err.empty() ? 0 : 1);
        EXPECT_EQ(testing::internal::GetCapturedStderr(), c.err);
        EXPECT_STREQ(Port_OptionValue(c.name), c.first);
    }
    Arguments a({"brenmoriat", "-area", "under1"});
    Port_SetArguments(a.count(), a.vector.data());
    // Appended words come after those of the command line, so under1 stays the first value and
    // wins.
    Port_AppendParameters("-area under5 -skiplogos");
    testing::internal::CaptureStderr();
    EXPECT_EQ(Port_ReportUnknownOptions(), 1);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "[brenmoriat] the option -area is given again ('under5'), ignored: the first one counts\n");
    EXPECT_STREQ(Port_OptionValue("-area"), "under1");
}

TEST(CommandLine, ParametersAreSplitIntoWords)
{
    Arguments a({"brenmoriat", "-log"});
    Port_SetArguments(a.count(), a.vector.data());
    // The quotes are removed and the space between them kept; the tab separates words, and the
    // trailing spaces add no empty word.
    Port_AppendParameters("-cd \"C:/My Games/disc.cue\"\t-skiplogos  ");
    EXPECT_EQ(CurrentList(),
              (std::vector<std::string>{"brenmoriat", "-log", "-cd", "C:/My Games/disc.cue", "-skiplogos"}));
    EXPECT_STREQ(Port_OptionValue("-cd"), "C:/My Games/disc.cue");

    // Storing the arguments again drops the words appended above.
    Port_SetArguments(a.count(), a.vector.data());
    Port_AppendParameters("-area \"unclosed quote runs on");
    EXPECT_EQ(CurrentList(), (std::vector<std::string>{"brenmoriat", "-log", "-area", "unclosed quote runs on"}));
}

TEST(CommandLine, ParametersStopAtSixtyThreeArguments)
{
    struct Case {
        int programArguments;
        int appended;
    };
    // With 62 arguments there is room for "-one" but not "-two"; with 63 there is none; 70 are
    // themselves cut to PORT_MAX_ARGUMENTS.
    for (const Case c : {Case{62, 1}, Case{63, 0}, Case{70, 0}}) {
        std::vector<std::string> words{"brenmoriat"};
        while (static_cast<int>(words.size()) < c.programArguments)
            words.push_back("-a" + std::to_string(words.size()));
        Arguments a(words);
        Port_SetArguments(a.count(), a.vector.data());
        Port_AppendParameters("-one -two");
        const auto list = CurrentList();
        ASSERT_EQ(static_cast<int>(list.size()), std::min(c.programArguments, PORT_MAX_ARGUMENTS) + c.appended);
        if (c.appended) {
            EXPECT_EQ(list.back(), "-one");
        }
    }
}

} // namespace
