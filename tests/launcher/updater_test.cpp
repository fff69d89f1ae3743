// The updater against a loopback HTTPS server with a certificate of the test's own: a release
// signed with the test's key is found, downloaded through a redirect, installed and the launcher
// started again, each replaced file keeping its mode; a bad signature, an older build offered under
// a newer tag, a redirect to plain http, a stalled, trickling, endless or oversized download are
// refused and nothing is replaced; the button's check runs off the main thread and Cancel ends it.
#include "launcher/gui.h"
#include "launcher/release_signature.h"
#include "launcher/updater.h"
#include "common/files.h"
#include "tests/support/https_server.h"
#include "tests/support/packed_archive.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <sys/stat.h>
#include <thread>

namespace {

// The release answer served here links to ASSET, which redirects to DOWNLOAD, where the archive's
// bytes are. The signature is fetched from ASSET with .sig added, not from the redirect's target.
const std::string LATEST = "/repos/tester/brenmoriat/releases/latest";
const std::string ASSET = "/dl/brenmoriat_1.0_linux64.zip";
const std::string DOWNLOAD = "/files/release.zip";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

// Each test gets its own key pair, server and pretend installation. The program folder is what the
// updater may change; scratch holds the server's files, the packed release and a temporary folder.
// SetUp leaves everything ready for a successful update from the running version to 1.0, and a
// test then alters the one route or setting it is about.
class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_TRUE(Release_MakeKeyPair(&publicKey, &secretKey));
        Port_OverrideProgramFolder(program.path().c_str());
        Gui_UseDisplay(false);
        Gui_ResetHeadless();
        WriteTextFile(program / "launcher", "old launcher");
        // The old launcher is executable while its archive entry below says 0644, so the mode
        // after an install tells which of the two was used.
        chmod((program / "launcher").c_str(), 0755);
        std::filesystem::create_directories(program / "data");
        WriteTextFile(program / "data/maps.txt", "old maps");
        const std::string temporary = scratch / "tmp";
        std::filesystem::create_directories(temporary);
        // Made where files carry no Unix modes: the launcher is not marked executable.
        PackedArchive_Write(scratch / "release.zip", PACKED_ZIP,
                            {{"launcher", Bytes("#!/bin/sh\necho restarted > restarted.txt\n"), PACKED_FILE, "", 0644},
                             {"data/maps.txt", Bytes("new maps")},
                             {"data/tool", Bytes("new tool"), PACKED_FILE, "", 0755}});
        release = Bytes(ReadTextFile(scratch / "release.zip"));
        settings = Update_DefaultSettings();
        std::snprintf(settings.releasesApi, sizeof(settings.releasesApi), "%s", server.Url("").c_str());
        std::snprintf(settings.owner, sizeof(settings.owner), "tester");
        // The server's certificate is the test's own, so a connection succeeds only if the updater
        // is told to accept it.
        std::snprintf(settings.caFile, sizeof(settings.caFile), "%s", server.CertificateFile().c_str());
        std::copy(publicKey.begin(), publicKey.end(), settings.publicKey.begin());
        // Short limits let the refusals fail within seconds. Tests that need a slow answer to last
        // raise them again.
        settings.connectSeconds = 5;
        settings.lowSpeedBytes = 1;
        settings.lowSpeedSeconds = 1;
        // The debug build is listed first, so taking the first link in the answer would choose the
        // wrong archive.
        const std::string answer = "{\"tag_name\": \"v1.0\", \"assets\": [{\"browser_download_url\": \"" +
                                   server.Url("/dl/brenmoriat_1.0_linux64_debug.zip") +
                                   "\"}, {\"browser_download_url\": \"" + server.Url(ASSET) + "\"}]}";
        server.Route({LATEST, 200, "", Bytes(answer)});
        server.Route({ASSET, 302, server.Url(DOWNLOAD)});
        server.Route({DOWNLOAD, 200, "", release});
        // Signed for version 1.0, which has to agree with the tag v1.0 once its v is dropped.
        server.Route({ASSET + ".sig", 200, "", Sign(release)});
    }
    void TearDown() override
    {
        // The program folder and the display mode are shared by the whole process, so they are put
        // back for the tests that follow.
        Port_OverrideProgramFolder(nullptr);
        Gui_ResetHeadless();
        Gui_UseDisplay(true);
    }

    // The version is signed together with the bytes, so a signature for the same archive under
    // another version does not verify.
    std::vector<uint8_t> Sign(const std::vector<uint8_t>& bytes, const char* version = "1.0") const
    {
        return Release_Sign(secretKey, version, bytes);
    }

    // Unchanged contents alone could hide a replacement that was undone. The missing launcher.old
    // shows that the launcher was not moved aside either.
    bool NothingReplaced() const
    {
        return ReadTextFile(program / "launcher") == "old launcher" &&
               ReadTextFile(program / "data/maps.txt") == "old maps" && !FileExists(program / "launcher.old");
    }

    TempFolder program;
    TempFolder scratch;
    // Built from scratch's path, so it has to be declared after scratch: members are constructed
    // in the order of their declaration.
    HttpsServer server{scratch.path()};
    ReleasePublicKey publicKey{};
    ReleaseSecretKey secretKey{};
    std::vector<uint8_t> release;
    UpdateSettings settings{};
};

TEST_F(Updater, ASignedReleaseIsInstalledAndTheLauncherStartedAgain)
{
    // Sends the updater's temporary files into a folder of the test's own, so that it can be
    // checked for leftovers.
    ScopedEnv tmp("TMPDIR", (scratch / "tmp").c_str());
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    ASSERT_EQ(info.state, 1);
    EXPECT_STREQ(info.tag, "1.0");
    EXPECT_EQ(std::string(info.url), server.Url(ASSET)); // not the debug build
    ASSERT_EQ(Update_Install(nullptr, settings, info), 1);
    EXPECT_EQ(ReadTextFile(program / "data/maps.txt"), "new maps");
    // A replaced file stays beside the new one with .old added to its full name.
    EXPECT_EQ(ReadTextFile(program / "data/maps.txt.old"), "old maps");
    EXPECT_EQ(ReadTextFile(program / "launcher.old"), "old launcher");
    // The replaced files keep their modes; a new file takes its entry's.
    const auto mode = [&](const char* name) {
        struct stat info {};
        stat((program / name).c_str(), &info);
        return info.st_mode & 0777;
    };
    // The launcher keeps 0755 from the old file although its entry says 0644. The tool did not
    // exist before, so its 0755 can come only from the archive.
    EXPECT_EQ(mode("launcher"), 0755u);
    EXPECT_EQ(mode("data/maps.txt"), 0644u);
    EXPECT_EQ(mode("data/tool"), 0755u);
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp")); // the private folder is gone
    // The installed launcher is a script that writes restarted.txt into its working folder. It
    // runs as a process of its own, so the test has to wait for the file, which also proves that
    // it was started in the program folder.
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FileExists(program / "restarted.txt") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(FileExists(program / "restarted.txt"));
    EXPECT_TRUE(Gui_HeadlessMessages().empty());

    Update_DeleteOldFiles();
    EXPECT_FALSE(FileExists(program / "launcher.old"));
}

TEST_F(Updater, DownloadsThatCannotBeTrustedAreRefused)
{
    // Made with the right key but over other bytes, so only the comparison with the downloaded
    // archive can reject it.
    const std::vector<uint8_t> forged = Sign(Bytes("another archive"));
    const std::vector<uint8_t> older = Sign(release, "0.50"); // an older build's own signature
    // Each row changes one thing in an otherwise good update and names the message it must lead
    // to. For the oversized row, a limit of 100 bytes is surely too small: the central directory
    // of a ZIP file takes at least 46 bytes an entry, 138 for these three.
    const struct {
        const char* what;
        std::function<void(HttpsServer&, UpdateSettings&)> change;
        const char* message;
    } refusals[] = {
        {"bad signature",
         [&](HttpsServer& s, UpdateSettings&) {
             s.Route({ASSET + ".sig", 200, "", forged});
         },
         "The update is not signed with Brenmoriat's release key, so it was not installed."},
        {"older build under a newer tag",
         [&](HttpsServer& s, UpdateSettings&) {
             s.Route({ASSET + ".sig", 200, "", older});
         },
         "The update is not signed with Brenmoriat's release key, so it was not installed."},
        {"trickling below the least speed",
         [&](HttpsServer& s, UpdateSettings& u) {
             s.Route({DOWNLOAD, 200, "", release, 0, 100});
             // The route's pace of 100 lies below this minimum of 1024. With the fixture's minimum
             // of 1 it would count as fast enough.
             u.lowSpeedBytes = 1024;
         },
         "Could not download the update."},
        {"past its deadline",
         [&](HttpsServer& s, UpdateSettings& u) {
             s.Route({DOWNLOAD, 200, "", release, 0, 20});
             // A pace of 20 stays above the fixture's minimum of 1, so the speed limit does not
             // act and only the deadline for the whole download can end it.
             u.downloadSeconds = 2;
         },
         "Could not download the update."},
        {"redirect to http",
         [](HttpsServer& s, UpdateSettings&) {
             s.Route({ASSET, 302, s.PlainUrl(DOWNLOAD)});
         },
         "Could not download the update."},
        {"stalled",
         [&](HttpsServer& s, UpdateSettings&) {
             s.Route({DOWNLOAD, 200, "", release, 4000});
         },
         "Could not download the update."},
        {"oversized", [](HttpsServer&, UpdateSettings& u) { u.maxDownloadBytes = 100; },
         "Could not download the update."},
        {"unknown certificate", [](HttpsServer&, UpdateSettings& u) { u.caFile[0] = '\0'; },
         "Could not download the update."},
    };
    // One check serves all the rows, since they concern only what happens after a release has been
    // found.
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    ASSERT_EQ(info.state, 1);
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
        // Settings are copied and the three routes set back on each pass, before the row's change
        // is applied. Otherwise the forged signature of the first row would also make the later
        // ones fail, for the wrong reason.
        UpdateSettings changed = settings;
        server.Route({DOWNLOAD, 200, "", release});
        server.Route({ASSET, 302, server.Url(DOWNLOAD)});
        server.Route({ASSET + ".sig", 200, "", Sign(release)});
        refusal.change(server, changed);
        Gui_ResetHeadless();
        EXPECT_EQ(Update_Install(nullptr, changed, info), 0);
        ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
        EXPECT_EQ(Gui_HeadlessMessages()[0], refusal.message);
        EXPECT_TRUE(NothingReplaced());
    }
}

// The info is filled in by hand because Update_Check would not offer these versions. The signature
// is valid for each version, so the refusal can come only from the installer's own comparison with
// the running 0.99p. The three are equal, lower by the missing letter, and lower because 5 is less
// than 99.
TEST_F(Updater, AVersionNotNewerThanTheRunningOneIsNeverInstalled)
{
    for (const char* version : {"0.99p", "0.99", "0.5"}) {
        SCOPED_TRACE(version);
        server.Route({ASSET + ".sig", 200, "", Sign(release, version)});
        LauncherUpdateInfo info;
        std::snprintf(info.tag, sizeof(info.tag), "%s", version);
        std::snprintf(info.url, sizeof(info.url), "%s", server.Url(ASSET).c_str());
        info.state = 1;
        Gui_ResetHeadless();
        EXPECT_EQ(Update_Install(nullptr, settings, info), 0);
        ASSERT_EQ(Gui_HeadlessMessages().size(), 1u);
        EXPECT_EQ(Gui_HeadlessMessages()[0], "Brenmoriat " + std::string(version) +
                                                 " is not newer than this version (0.99p), so it was not installed.");
        EXPECT_TRUE(NothingReplaced());
    }
}

// The service answers slowly: the button's check waits under the progress window while the
// main thread goes on handling events, and Cancel ends it at once without a word.
TEST_F(Updater, TheButtonsCheckRunsOffTheMainThreadAndCancelEndsIt)
{
    server.Route({LATEST, 200, "", Bytes("{\"tag_name\": \"v1.0\"}"), 20000});
    // Keeps the low speed limit from ending the silent request before Cancel does.
    settings.lowSpeedSeconds = 30;
    // The button's function takes no settings, so the test's reach it this way. They are withdrawn
    // at the end because they belong to this fixture.
    Update_OverrideSettings(&settings);
    GuiWindow owner;
    Gui_OpenWindow(&owner, nullptr, "owner", 100, 100, 0, 0);
    int steps = 0;
    bool progressShown = false;
    // Called once for each turn of the main thread's event loop. The tenth call, after about 200
    // ms, clicks Cancel, so the count can reach ten only if the check is not blocking that thread.
    Gui_SetHeadlessScript([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        if (++steps == 10) {
            GuiWindow* progress = Update_ProgressWindow();
            progressShown = progress != nullptr;
            if (progress)
                Gui_UserClick(progress, UPDATE_ID_CANCEL);
        }
        return steps < 1000; // a bound: 20 s
    });
    const auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(Update_OnButton(&owner), 0);
    const auto took = std::chrono::steady_clock::now() - start;
    EXPECT_TRUE(progressShown);
    EXPECT_EQ(steps, 10) << "the main thread ran until Cancel, and the dialog ended there";
    // Far less than the delay of the server's answer, so Cancel did not wait for the request to
    // finish.
    EXPECT_LT(took, std::chrono::seconds(8));
    EXPECT_TRUE(Gui_HeadlessMessages().empty());
    EXPECT_EQ(Update_ProgressWindow(), nullptr);
    Gui_DestroyWindow(&owner);
    Update_OverrideSettings(nullptr);
}

// The release tool: a fresh key pair, then a folder packed and signed; the updater that trusts
// the pair's public half installs it.
TEST_F(Updater, AReleaseMadeAndSignedByTheReleaseToolIsInstalled)
{
    ScopedEnv tmp("TMPDIR", (scratch / "tmp").c_str());
    const std::string tool = BRENMORIAT_MAKE_RELEASE;
    const std::string made = scratch / "made";
    std::filesystem::create_directories(made + "/files/data");
    WriteTextFile(made + "/files/launcher", "#!/bin/sh\necho restarted > restarted.txt\n");
    chmod((made + "/files/launcher").c_str(), 0755);
    WriteTextFile(made + "/files/data/maps.txt", "tool maps");
    // The tool runs through the shell, hence the quotes around its path and each path argument.
    // Zero means it ran and reported success.
    const auto run = [&](const std::string& arguments) {
        return std::system(("\"" + tool + "\" " + arguments + " > /dev/null").c_str());
    };
    ASSERT_EQ(run("keys '" + made + "/secret.key' '" + made + "/public.txt'"), 0);
    EXPECT_NE(run("keys '" + made + "/secret.key' '" + made + "/other.txt'"), 0) << "a key is never overwritten";
    struct stat secret {};
    ASSERT_EQ(stat((made + "/secret.key").c_str(), &secret), 0);
    // The mask covers the group's and others' bits: the secret key may be open to its owner alone.
    EXPECT_EQ(secret.st_mode & 0077, 0u);
    ASSERT_EQ(run("pack '" + made + "/files' 1.0 '" + made + "/secret.key' '" + made + "'"), 0);
    std::string publicHex = ReadTextFile(made + "/public.txt");
    // Removes the line break at the end of the key's text. If the text is empty, the search result
    // plus one wraps to 0, everything is erased and the parse below fails the test.
    publicHex.erase(publicHex.find_last_not_of("\r\n") + 1);
    // Replaces the fixture's public key, so from here on a signature made with the fixture's
    // secret key would be refused.
    ASSERT_TRUE(Release_ParsePublicKey(publicHex.c_str(), &settings.publicKey));
    server.Route({DOWNLOAD, 200, "", Bytes(ReadTextFile(made + "/brenmoriat_1.0_linux64.zip"))});
    server.Route({ASSET + ".sig", 200, "", Bytes(ReadTextFile(made + "/brenmoriat_1.0_linux64.zip.sig"))});
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    ASSERT_EQ(info.state, 1);
    ASSERT_EQ(Update_Install(nullptr, settings, info), 1) << ::testing::PrintToString(Gui_HeadlessMessages());
    EXPECT_EQ(ReadTextFile(program / "data/maps.txt"), "tool maps");
    const auto until = std::chrono::steady_clock::now() + std::chrono::seconds(20);
    while (!FileExists(program / "restarted.txt") && std::chrono::steady_clock::now() < until)
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    EXPECT_TRUE(FileExists(program / "restarted.txt"));
}

// State 1 means an update can be offered, 0 that there is none, and -1 that the answer could not
// be used. The first row has the running version. In the second, 0.100 is newer and its link
// matches in spite of the capitals. In the third, 9.0 is newer but its link is plain http, so it
// is not offered. The last has no tag.
TEST_F(Updater, TheReleaseAnswerDecidesTheState)
{
    const struct {
        std::string answer;
        int32_t state;
    } answers[] = {
        {"{\"tag_name\":\"v0.99p\",\"browser_download_url\":\"" + server.Url(ASSET) + "\"}", 0},
        {"{\"tag_name\":\"0.100\",\"browser_download_url\":\"" + server.Url("/x_LINUX64.ZIP") + "\"}", 1},
        {"{\"tag_name\":\"9.0\",\"browser_download_url\":\"" + server.PlainUrl(ASSET) + "\"}", 0},
        {"{\"name\":\"no tag\"}", -1},
    };
    for (const auto& [answer, state] : answers) {
        server.Route({LATEST, 200, "", Bytes(answer)});
        LauncherUpdateInfo info;
        Update_Check(settings, &info);
        EXPECT_EQ(info.state, state) << answer;
    }
    // The query itself must stay on https too: a redirect to http gives -1, as a failed request,
    // not 0.
    server.Route({LATEST, 302, server.PlainUrl(LATEST)});
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    EXPECT_EQ(info.state, -1);
}

TEST(UpdaterVersions, DigitRunsCompareByValue)
{
    // The runs 100 and 99 compare as numbers, although as text 1 sorts before 9. When the numbers
    // are equal the letters decide, and a version that ends earlier is the lower one.
    EXPECT_GT(Update_CompareVersions("0.100", "0.99p"), 0);
    EXPECT_GT(Update_CompareVersions("0.99q", "0.99p"), 0);
    EXPECT_LT(Update_CompareVersions("0.99", "0.99p"), 0);
    EXPECT_EQ(Update_CompareVersions("0.99p", "0.99p"), 0);
    char value[32];
    const char* text = "{\"a\": \"one\", \"a\":\"two\"}";
    // The result points behind the value just found, so searching on from there reaches the next
    // entry with the same key. A key that does not occur gives null.
    const char* after = Json_FindString(text, "a", value, sizeof(value));
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(value, "one");
    ASSERT_NE(Json_FindString(after, "a", value, sizeof(value)), nullptr);
    EXPECT_STREQ(value, "two");
    EXPECT_EQ(Json_FindString(text, "b", value, sizeof(value)), nullptr);
}

} // namespace
