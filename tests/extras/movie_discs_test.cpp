// Where the other editions' movies are looked for: the movies folder's loose files and images in
// their order, the Dreamcast .gdi's tracks and its messages, and the sequel's intro loose or in
// a PlayStation 2 image.
#include "common/gdi_disc.h"
#include "common/gm2_intro_search.h"
#include "common/movie_files.h"
#include "tests/support/movie_writers.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <filesystem>

namespace {

// Points the program folder at a temporary directory, lays out loose files and disc images there,
// and checks which of them the movie, .gdi and intro searches pick. SetUp redirects the searches
// before each fixture test and TearDown undoes it, so the layouts built under movies, dreamcast
// and gm2 stay apart from the real program folder. Within a test the steps build on each other:
// files are added or removed between lookups, so each expectation depends on what earlier lines
// left on disk.
class MovieDiscs : public ::testing::Test {
protected:
    TempFolder folder;
    void SetUp() override { Port_OverrideProgramFolder(folder.path().c_str()); }
    void TearDown() override { Port_OverrideProgramFolder(nullptr); }
    void Image(const std::string& name, const std::string& text)
    {
        // The image holds one file whose text names its source, so the bytes loaded later tell
        // which image won. The form follows the extension: 0 for .iso, 24 for other names.
        DiscWriter disc;
        disc.AddFile("\\INTRO.RPL;1", std::string_view(text));
        Disc_WriteFile(folder / ("movies/" + name), Disc_ImageInForm(disc.Build(), name.ends_with(".iso") ? 0 : 24));
    }
    std::string Loaded(const char* name)
    {
        // A movie that is not found gives an empty string, the same as one with no bytes.
        const std::vector<uint8_t> bytes = Movie_LoadFile(name);
        return std::string(bytes.begin(), bytes.end());
    }
};

TEST_F(MovieDiscs, TheLooseFileComesFirstThenIsoImagesThenTheOthers)
{
    std::filesystem::create_directories(folder / "movies");
    // a.bin sorts before z.iso, so a search by name alone would return "from bin"; getting "from
    // iso" shows that the kind of image decides first.
    Image("a.bin", "from bin");
    Image("z.iso", "from iso");
    EXPECT_EQ(Loaded("intro.rpl"), "from iso");
    Disc_WriteFile(folder / "movies/intro.rpl", {});
    EXPECT_EQ(Loaded("intro.rpl"), "from iso"); // an empty loose file is passed over
    Disc_WriteFile(folder / "movies/intro.rpl", {'l', 'o', 'o', 's', 'e'});
    EXPECT_EQ(Loaded("intro.rpl"), "loose");
    EXPECT_EQ(Loaded("other.rpl"), "");
    // A copy of the disc spells its names in capitals.
    std::filesystem::remove(folder / "movies/intro.rpl");
    // The lower-case file is removed first, so only the capital spelling is left to match the
    // lower-case request.
    Disc_WriteFile(folder / "movies/INTRO.RPL", {'u', 'p'});
    EXPECT_EQ(Loaded("intro.rpl"), "up");
    char path[PORT_PATH_SIZE];
    ASSERT_EQ(Movie_FindLooseFile("intro.rpl", path, sizeof(path)), 1);
    // The path carries the spelling found on disk, not the one asked for.
    EXPECT_EQ(std::string(path), folder / "movies/INTRO.RPL");
}

TEST(MovieNames, AreCutFromTheEnginePath)
{
    char name[MOVIE_NAME_SIZE];
    // Both kinds of slash, the extension and the ;1 version are dropped; the flag picks capitals
    // when true and small letters when false.
    EXPECT_EQ(Movie_NameFromPath("\\/VaelInt.STR;1", true, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "VAELINT");
    EXPECT_EQ(Movie_NameFromPath("\\CHRONO1;1", false, name, sizeof(name)), 1);
    EXPECT_STREQ(name, "chrono1");
    // An overlong name is cut, not refused: 40 characters come back as 31 and the call still
    // returns 1.
    EXPECT_EQ(Movie_NameFromPath(std::string(40, 'x').c_str(), false, name, sizeof(name)), 1);
    EXPECT_EQ(std::string(name).size(), 31u);
    // Nothing is left once the extension is cut, so there is no name to return.
    EXPECT_EQ(Movie_NameFromPath("\\.STR", true, name, sizeof(name)), 0);
}

TEST_F(MovieDiscs, TheGdiListsItsTracksAndTheDiscReadsItsFiles)
{
    std::filesystem::create_directories(folder / "dreamcast");
    char path[PORT_PATH_SIZE], message[GDI_MESSAGE_SIZE];
    EXPECT_EQ(Gdi_FindDisc(path, sizeof(path), message, sizeof(message)), 0);
    EXPECT_EQ(std::string(message), "No .gdi file in " + (folder / "dreamcast") + ".");
    for (const bool raw : {true, false}) {
        MovieWriter_GdiDisc(folder / "dreamcast", {{"INTRO.SFD", MovieBytes(5000, 0x42)}}, raw);
        ASSERT_EQ(Gdi_FindDisc(path, sizeof(path), message, sizeof(message)), 1) << message;
        std::array<GdiTrack, GDI_MAX_TRACKS> tracks;
        ASSERT_EQ(Gdi_Parse(path, tracks.data(), GDI_MAX_TRACKS, false), 3);
        // Checked before the next parse, which reuses the same array.
        EXPECT_EQ(std::string(tracks[1].path), folder / "dreamcast/track 02.raw"); // a quoted name keeps its space
        EXPECT_EQ(Gdi_Parse(path, tracks.data(), GDI_MAX_TRACKS, true), 2);
        GdiDisc* disc = Gdi_Open(path);
        ASSERT_NE(disc, nullptr) << raw;
        EXPECT_EQ(disc->entries.size(), 1u);
        uint32_t start = 0, size = 0;
        ASSERT_EQ(Gdi_FindFile(disc, "intro.sfd", &start, &size), 1);
        EXPECT_EQ(size, 5000u);
        uint8_t bytes[3000];
        // Bytes 2000 to 4999 touch three 2048-byte sectors and end on the file's last byte, so
        // bytes[2999] proves the whole span was joined correctly.
        EXPECT_EQ(Gdi_ReadAt(disc, start, 2000, 3000, bytes), 1); // across a sector boundary
        EXPECT_EQ(bytes[2999], 0x42);
        EXPECT_EQ(Gdi_ReadAt(disc, 30000, 0, 16, bytes), 0); // no track holds it
        Gdi_Close(disc);
    }
    // The .gdi still lists this track, so the search fails with the missing path in its message.
    std::filesystem::remove(folder / "dreamcast/track 02.raw");
    EXPECT_EQ(Gdi_FindDisc(path, sizeof(path), message, sizeof(message)), 0);
    EXPECT_EQ(std::string(message), "The track file " + (folder / "dreamcast/track 02.raw") + " is missing.");
}

TEST_F(MovieDiscs, TheIntroIsFoundLooseFirstThenInAnImage)
{
    char path[PORT_PATH_SIZE], message[PSS_MESSAGE_SIZE];
    int64_t offset = -1, size = -1;
    EXPECT_EQ(Pss_FindIntro(path, sizeof(path), &offset, &size, message, sizeof(message)), 0);
    EXPECT_STREQ(message, "There is no gm2 folder next to the game.");
    std::filesystem::create_directories(folder / "gm2");
    EXPECT_EQ(Mods_Gm2IntroCheck(message, sizeof(message)), 0);
    // Only this part of the message is matched, so the wording around it may change.
    EXPECT_NE(std::string(message).find((folder / "gm2") + "\n\nthen choose Yes again.\n\n(The gm2 folder has neither"),
              std::string::npos)
        << message;
    const MovieBytes image = MovieWriter_Ps2Image(MovieBytes(3000, 7));
    Disc_WriteFile(folder / "gm2/disc.iso", image);
    ASSERT_EQ(Pss_FindIntro(path, sizeof(path), &offset, &size, message, sizeof(message)), 1);
    EXPECT_EQ(std::string(path), folder / "gm2/disc.iso");
    EXPECT_EQ(size, 3000);
    // The offset counts bytes from the image's start and falls on a 2048-byte sector; the next
    // check finds the intro's first byte there.
    EXPECT_EQ(offset % 2048, 0);
    EXPECT_EQ(image[static_cast<size_t>(offset)], 7);
    // disc.iso stays in place, so the loose file has to win over it. Its offset is 0 and its size
    // the whole file.
    Disc_WriteFile(folder / "gm2/gm1intro.pss", MovieBytes(10, 1));
    ASSERT_EQ(Pss_FindIntro(path, sizeof(path), &offset, &size, message, sizeof(message)), 1);
    EXPECT_EQ(std::string(path), folder / "gm2/gm1intro.pss");
    EXPECT_EQ(offset, 0);
    EXPECT_EQ(size, 10);
    EXPECT_EQ(Mods_Gm2IntroCheck(message, sizeof(message)), 1);
}

} // namespace
