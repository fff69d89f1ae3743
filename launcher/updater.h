// The update of the system from the project's releases: a check at start on a thread of its own
// (the Update button then reads "Update!"), and on the button the release's archive downloaded
// over HTTPS only, its detached Ed25519 signature checked against the release key, unpacked into
// a private temporary folder, moved over the files next to the launcher (each replaced file kept
// as NAME.old until the next start), and the launcher started again. The button's check and
// downloads run on a thread of their own under a progress window with Cancel; a release's
// signature covers its version, and only a version newer than the running one is installed.
#pragma once

#include "launcher/gui.h"
#include "launcher/release_signature.h"

#include <array>
#include <cstdint>
#include <vector>

constexpr const char* LAUNCHER_VERSION = "0.99p";
constexpr int UPDATE_TAG_SIZE = 32;
constexpr int UPDATE_URL_SIZE = 512;
constexpr int UPDATE_SETTING_SIZE = 512;
constexpr int UPDATE_KEY_SIZE = RELEASE_PUBLIC_KEY_SIZE;
constexpr int UPDATE_SIGNATURE_SIZE = RELEASE_SIGNATURE_SIZE;
constexpr int UPDATE_MESSAGE_SIZE = 256;
// The main window's message from the check thread: code 1 when a newer release is out.
constexpr int32_t UPDATE_MSG_CHECKED = 0x8001;
// The progress window of the button's work: its text, its Cancel button, and the worker's end.
constexpr int32_t UPDATE_ID_STATUS = 1;
constexpr int32_t UPDATE_ID_CANCEL = 2;
constexpr int32_t UPDATE_MSG_WORK_DONE = 0x8002;

struct LauncherUpdateInfo {
    int32_t state = -1; // 1 a newer release, 0 none, -1 the service could not be asked
    char tag[UPDATE_TAG_SIZE] = "";
    char url[UPDATE_URL_SIZE] = "";
};

// Where releases are asked for and how far a download is trusted. From update.ini next to the
// launcher (keys ReleasesApi, Owner, PublicKey as 64 hex digits, CaFile); what it leaves out
// keeps the built-in value.
struct UpdateSettings {
    char releasesApi[UPDATE_SETTING_SIZE]; // https://host, no trailing slash; empty: never asked
    char owner[UPDATE_SETTING_SIZE];
    std::array<uint8_t, UPDATE_KEY_SIZE> publicKey;
    char caFile[UPDATE_SETTING_SIZE]; // certificates to trust; empty: the system's
    int32_t connectSeconds;
    int32_t lowSpeedBytes;   // a transfer slower than this many bytes a second...
    int32_t lowSpeedSeconds; // ...for this long is given up
    int32_t answerSeconds;   // every transfer of an answer or a signature ends by then
    int32_t downloadSeconds; // the archive's transfer ends by then
    uint64_t maxAnswerBytes;
    uint64_t maxDownloadBytes;
};

UpdateSettings Update_DefaultSettings();
// The defaults, then update.ini's values.
UpdateSettings Update_ReadSettings();
// For tests: settings that stand for update.ini's until null is given.
void Update_OverrideSettings(const UpdateSettings* settings);

// Deletes the *.old files an earlier update left in the launcher's folder.
void Update_DeleteOldFiles();
// Starts the check for a newer release; its answer turns the Update button into "Update!".
void Update_StartCheckThread(GuiWindow* window);
// For tests: waits (at most the given time) until every started check has stored its result; 1
// when none is left running.
int Update_WaitForCheck(int32_t milliseconds);
void Update_Check(const UpdateSettings& settings, LauncherUpdateInfo* info);
// 1 when an update was installed and the launcher started again (the caller then closes).
int Update_OnButton(GuiWindow* window);
int Update_Install(GuiWindow* window, const UpdateSettings& settings, const LauncherUpdateInfo& info);
// The whole answer of an https URL with status 200 (redirects only to https), at most maxBytes
// within totalSeconds; false when there is none or Update_Cancel was called meanwhile.
bool Update_FetchUrl(const UpdateSettings& settings, const char* url, uint64_t maxBytes, int32_t totalSeconds,
                     std::vector<uint8_t>* body);
// From the progress window (any thread): ends the transfer under way as soon as it can.
void Update_Cancel();
// The progress window of the button's work while it is open, else null (tests).
GuiWindow* Update_ProgressWindow();
// The value of the next "key" in the text; the position after it, or null.
const char* Json_FindString(const char* text, const char* key, char* out, int size);
// < 0, 0 or > 0 as a is older than, the same as or newer than b (digit runs compared by value).
int Update_CompareVersions(const char* a, const char* b);
// 1 when every file of source was moved into target (folders made), without following links. A
// file that replaces one keeps the replaced file's mode, so that programs stay executable.
int Update_ReplaceFiles(const char* source, const char* target, char* message, int size);
