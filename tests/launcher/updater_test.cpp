// The updater against a loopback HTTPS server with a certificate of the test's own: a release
// signed with the test's key is found, downloaded through a redirect, installed and the launcher
// started again; a bad signature, a redirect to plain http, a stalled and an oversized download
// are refused and nothing is replaced.
#include "launcher/gui.h"
#include "launcher/updater.h"
#include "common/files.h"
#include "tests/support/https_server.h"
#include "tests/support/packed_archive.h"
#include "tests/support/test_files.h"

#include <gtest/gtest.h>
#include <sodium.h>

#include <chrono>
#include <filesystem>
#include <functional>
#include <thread>

namespace {

const std::string LATEST = "/repos/tester/brenmoriat/releases/latest";
const std::string ASSET = "/dl/brenmoriat_1.0_linux64.zip";
const std::string DOWNLOAD = "/files/release.zip";

std::vector<uint8_t> Bytes(const std::string& text)
{
    return {text.begin(), text.end()};
}

class Updater : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_GE(sodium_init(), 0);
        crypto_sign_keypair(publicKey.data(), secretKey.data());
        Port_OverrideProgramFolder(program.path().c_str());
        Gui_UseDisplay(false);
        Gui_ResetHeadless();
        WriteTextFile(program / "launcher", "old launcher");
        std::filesystem::create_directories(program / "data");
        WriteTextFile(program / "data/maps.txt", "old maps");
        const std::string temporary = scratch / "tmp";
        std::filesystem::create_directories(temporary);
        PackedArchive_Write(scratch / "release.zip", PACKED_ZIP,
                            {{"launcher", Bytes("#!/bin/sh\necho restarted > restarted.txt\n"), PACKED_FILE, "", 0755},
                             {"data/maps.txt", Bytes("new maps")}});
        release = Bytes(ReadTextFile(scratch / "release.zip"));
        settings = Update_DefaultSettings();
        std::snprintf(settings.releasesApi, sizeof(settings.releasesApi), "%s", server.Url("").c_str());
        std::snprintf(settings.owner, sizeof(settings.owner), "tester");
        std::snprintf(settings.caFile, sizeof(settings.caFile), "%s", server.CertificateFile().c_str());
        std::copy(publicKey.begin(), publicKey.end(), settings.publicKey.begin());
        settings.connectSeconds = 5;
        settings.lowSpeedSeconds = 1;
        const std::string answer = "{\"tag_name\": \"v1.0\", \"assets\": [{\"browser_download_url\": \"" +
                                   server.Url("/dl/brenmoriat_1.0_linux64_debug.zip") +
                                   "\"}, {\"browser_download_url\": \"" + server.Url(ASSET) + "\"}]}";
        server.Route({LATEST, 200, "", Bytes(answer)});
        server.Route({ASSET, 302, server.Url(DOWNLOAD)});
        server.Route({DOWNLOAD, 200, "", release});
        server.Route({ASSET + ".sig", 200, "", Sign(release)});
    }
    void TearDown() override
    {
        Port_OverrideProgramFolder(nullptr);
        Gui_ResetHeadless();
        Gui_UseDisplay(true);
    }

    std::vector<uint8_t> Sign(const std::vector<uint8_t>& bytes) const
    {
        std::vector<uint8_t> signature(crypto_sign_BYTES);
        crypto_sign_detached(signature.data(), nullptr, bytes.data(), bytes.size(), secretKey.data());
        return signature;
    }

    bool NothingReplaced() const
    {
        return ReadTextFile(program / "launcher") == "old launcher" &&
               ReadTextFile(program / "data/maps.txt") == "old maps" && !FileExists(program / "launcher.old");
    }

    TempFolder program;
    TempFolder scratch;
    HttpsServer server{scratch.path()};
    std::array<uint8_t, crypto_sign_PUBLICKEYBYTES> publicKey{};
    std::array<uint8_t, crypto_sign_SECRETKEYBYTES> secretKey{};
    std::vector<uint8_t> release;
    UpdateSettings settings{};
};

TEST_F(Updater, ASignedReleaseIsInstalledAndTheLauncherStartedAgain)
{
    ScopedEnv tmp("TMPDIR", (scratch / "tmp").c_str());
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    ASSERT_EQ(info.state, 1);
    EXPECT_STREQ(info.tag, "1.0");
    EXPECT_EQ(std::string(info.url), server.Url(ASSET)); // not the debug build
    ASSERT_EQ(Update_Install(nullptr, settings, info), 1);
    EXPECT_EQ(ReadTextFile(program / "data/maps.txt"), "new maps");
    EXPECT_EQ(ReadTextFile(program / "data/maps.txt.old"), "old maps");
    EXPECT_EQ(ReadTextFile(program / "launcher.old"), "old launcher");
    EXPECT_TRUE(std::filesystem::is_empty(scratch / "tmp")); // the private folder is gone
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
    const std::vector<uint8_t> forged = Sign(Bytes("another archive"));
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
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    ASSERT_EQ(info.state, 1);
    for (const auto& refusal : refusals) {
        SCOPED_TRACE(refusal.what);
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
    server.Route({LATEST, 302, server.PlainUrl(LATEST)});
    LauncherUpdateInfo info;
    Update_Check(settings, &info);
    EXPECT_EQ(info.state, -1);
}

TEST(UpdaterVersions, DigitRunsCompareByValue)
{
    EXPECT_GT(Update_CompareVersions("0.100", "0.99p"), 0);
    EXPECT_GT(Update_CompareVersions("0.99q", "0.99p"), 0);
    EXPECT_LT(Update_CompareVersions("0.99", "0.99p"), 0);
    EXPECT_EQ(Update_CompareVersions("0.99p", "0.99p"), 0);
    char value[32];
    const char* text = "{\"a\": \"one\", \"a\":\"two\"}";
    const char* after = Json_FindString(text, "a", value, sizeof(value));
    ASSERT_NE(after, nullptr);
    EXPECT_STREQ(value, "one");
    ASSERT_NE(Json_FindString(after, "a", value, sizeof(value)), nullptr);
    EXPECT_STREQ(value, "two");
    EXPECT_EQ(Json_FindString(text, "b", value, sizeof(value)), nullptr);
}

} // namespace
