// The string table: its strings by index, and the files it refuses.
#include "engine/core/locale.h"

#include "common/byte_order.h"
#include "tests/game/front_end/front_end_fixture.h"

#include <gtest/gtest.h>

namespace {

TEST(Locale, StringsByIndexAndADotOutsideTheTable)
{
    // The fixture's table holds the strings s0 to s59, so 59 is the last valid index and 60 the
    // first one outside. A negative index must give the dot too.
    FrontEndWorld world;
    EXPECT_EQ(Locale_GetLanguage(), 1);
    EXPECT_STREQ(Locale_GetString(0), "s0");
    EXPECT_STREQ(Locale_GetString(59), "s59");
    EXPECT_STREQ(Locale_GetString(60), ".");
    EXPECT_STREQ(Locale_GetString(-1), ".");
}

TEST(Locale, WithoutTheFileEveryStringIsADot)
{
    FrontEndWorld world(FrontEnd_Strings(), false);
    EXPECT_STREQ(Locale_GetString(0), ".");
}

// Loads the bytes as the disc's table; returns what was logged on the standard error.
std::string LoadTable(const std::vector<uint8_t>& bytes)
{
    ArchiveWriter archive;
    archive.AddFile("\\vael2\\game\\font.tim", FontPicture_Write());
    DiscWriter disc;
    archive.WriteTo(disc);
    disc.AddFile("\\LOCALS.TBL;1", bytes);
    ArchiveSession session(disc);
    // Strings from an earlier load must go first, or a refused table could still seem to answer
    // with them.
    Locale_Reset();
    // Capture starts once the disc is in place, so the returned text is what the load itself
    // printed.
    testing::internal::CaptureStderr();
    Locale_Load();
    return testing::internal::GetCapturedStderr();
}

TEST(Locale, AMalformedTableIsRefusedWithALine)
{
    LocaleTable table;
    table.strings = {"one", "two"};
    const std::vector<uint8_t> good = LocaleTable_Write(table);
    ASSERT_EQ(good.size() % 4, 0u);
    struct Case {
        const char* what;
        size_t offset;
        uint32_t value;
    };
    const Case cases[] = {
        {"count past the end", 12, 1000},
        {"string offset past the end", 16, uint32_t(good.size())},
        {"voice table past the end", 8, uint32_t(good.size() + 2)},
        {"odd voice table", 8, 25},
        {"last string without its end", good.size() - 4, 0x586F7774}, // "twoX"
    };
    for (const Case& c : cases) {
        // A fresh copy for each case, so that one word at a time is wrong.
        std::vector<uint8_t> bytes = good;
        ByteOrder_WriteLe32(bytes, c.offset, c.value);
        const std::string err = LoadTable(bytes);
        EXPECT_NE(err.find("[brenmoriat] LOCALS.TBL refused"), std::string::npos) << c.what << ": " << err;
        EXPECT_STREQ(Locale_GetString(0), ".") << c.what;
    }
    // Twelve bytes end just before the string count at offset 12.
    EXPECT_EQ(LoadTable(std::vector<uint8_t>(good.begin(), good.begin() + 12)).find("shorter than its header") !=
                  std::string::npos,
              true);
    // The unpatched bytes load silently, which pins the refusals above on the patched words and
    // shows that a refusal does not block the next load.
    EXPECT_EQ(LoadTable(good), "");
    EXPECT_STREQ(Locale_GetString(1), "two");
    Locale_Reset();
}

} // namespace
