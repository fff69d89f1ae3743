/*
 * Looks up the latest release, compares its tag with the running version and, on the player's yes,
 * downloads the archive, checks its signature, unpacks it and moves its files over the program
 * folder. A detached thread makes the start-up check and leaves its answer in s_updater under the
 * lock; the Update button reuses that answer when it found a newer release and asks again
 * otherwise. The button's work runs on a worker behind a modal progress window, and the worker is
 * joined before its outcome is used. Transfers go through Update_FetchUrl, which bounds their size
 * and time.
 */
#include "launcher/updater.h"

#include "launcher/archive_unpack.h"
#include "launcher/dialog_frame.h"
#include "launcher/launcher.h"
#include "common/files.h"

#include <curl/curl.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <cerrno>
#include <chrono>
#include <condition_variable>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fcntl.h>
#include <functional>
#include <mutex>
#include <optional>
#include <string>
#include <strings.h>
#include <sys/stat.h>
#include <system_error>
#include <thread>
#include <unistd.h>

namespace {

constexpr const char* USER_AGENT = "Brenmoriat-Launcher/0.99p";
constexpr const char* ACCEPT_HEADER = "Accept: application/vnd.github+json";
// An asset is taken when its URL ends in this, in any letter case, and does not contain
// DEBUG_MARK: a name ending in _debug_linux64.zip is passed over.
constexpr const char* ASSET_SUFFIX = "_linux64.zip";
constexpr const char* DEBUG_MARK = "_debug";
constexpr const char* SIGNATURE_SUFFIX = ".sig";
constexpr const char* SETTINGS_FILE = "update.ini";
constexpr const char* LAUNCHER_PROGRAM = "launcher";
constexpr const char* DEFAULT_API = "https://api.github.com";
constexpr const char* DEFAULT_OWNER = "brenmoriat";
// The release key's public half, from launcher/release_key.txt; a PublicKey line in update.ini
// replaces it.
constexpr const char* RELEASE_KEY = BRENMORIAT_RELEASE_KEY;
constexpr int32_t CONNECT_SECONDS = 15;
// Works with LOW_SPEED_SECONDS: a transfer that stays under 1024 bytes a second for 30 seconds is
// ended.
constexpr int32_t LOW_SPEED_BYTES = 1024;
constexpr int32_t LOW_SPEED_SECONDS = 30;
constexpr int32_t ANSWER_SECONDS = 60;
constexpr int32_t DOWNLOAD_SECONDS = 1800;
constexpr int32_t PROGRESS_POST_MS = 250;
constexpr int32_t PROGRESS_WIDTH = 360;
constexpr int32_t PROGRESS_HEIGHT = 84;
// 4 MiB here and 512 MiB below. The shift is done in 32 bits before the value is widened, so 4096u
// << 20 would wrap to 0.
constexpr uint64_t MAX_ANSWER_BYTES = 4u << 20;
constexpr uint64_t MAX_DOWNLOAD_BYTES = 512u << 20;
constexpr long MAX_REDIRECTS = 5;
constexpr long HTTP_OK = 200;
constexpr int32_t OLD_FILES_DELAY_MS = 3000;
// Holds the key, its two quotes and the terminator, so a key may have at most 61 characters.
constexpr int JSON_PATTERN_SIZE = 64;
constexpr int JSON_VALUE_SIZE = 1024;
constexpr int SETTINGS_LINE_SIZE = 640;
constexpr int TEXT_SIZE = 1200; // a message with a folder path

// Shared by the start-up check and the button's work. The lock covers running as well as result
// and done; cancel is atomic because the main thread sets it while the worker reads it without the
// lock.
struct UpdaterState {
    std::mutex lock; // guards result and done, which the check thread writes
    std::condition_variable checked;
    LauncherUpdateInfo result;
    bool done = false;
    // Raised before the thread starts and lowered when its result is stored, so a wait begun right
    // after the start cannot miss the check.
    int32_t running = 0; // check threads that have not stored their result yet
    bool overridden = false;
    UpdateSettings override{};
    std::once_flag curlStarted;
    std::atomic<bool> cancel{false}; // set by Cancel, read by the transfer under way
    GuiWindow progress;              // the button's progress window (main thread)
    int32_t progressResult = 0;      // 1 the work ended, -1 cancelled
    std::atomic<int64_t> lastPostMs{0};
};
UpdaterState s_updater;
// The cancel flag of the button's work on the thread that does it; null on other threads (the
// start-up check), whose transfers Cancel does not touch.
thread_local const std::atomic<bool>* t_cancel = nullptr;

struct CurlCloser {
    void operator()(CURL* curl) const { curl_easy_cleanup(curl); }
};
struct HeaderListCloser {
    void operator()(curl_slist* list) const { curl_slist_free_all(list); }
};

// What OnBody is given for one transfer. The body belongs to the caller of Update_FetchUrl.
struct Download {
    std::vector<uint8_t>* body;
    uint64_t maxBytes;
    bool tooLarge = false;
};

int64_t NowMs()
{
    return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

// libcurl's progress: a nonzero answer ends the transfer. The progress window, when open, shows
// the bytes received a few times a second.
int OnProgress(void*, curl_off_t total, curl_off_t received, curl_off_t, curl_off_t)
{
    // Only RunWithProgress sets t_cancel, so on the start-up check's thread this neither ends the
    // transfer nor posts to the progress window.
    if (!t_cancel)
        return 0;
    if (*t_cancel)
        return 1;
    const int64_t now = NowMs();
    if (received > 0 && now - s_updater.lastPostMs >= PROGRESS_POST_MS) {
        s_updater.lastPostMs = now;
        char text[96];
        // The total is 0 while the length is unknown; then only the received amount is shown. With
        // 1048576 bytes to the MB, 157286400 bytes read as 150.0 MB.
        if (total > 0)
            std::snprintf(text, sizeof(text), "Downloading: %.1f of %.1f MB", double(received) / 1048576.0,
                          double(total) / 1048576.0);
        else
            std::snprintf(text, sizeof(text), "Downloading: %.1f MB", double(received) / 1048576.0);
        Gui_PostText(&s_updater.progress, UPDATE_ID_STATUS, text);
    }
    return 0;
}

size_t OnBody(char* data, size_t size, size_t count, void* user)
{
    auto* download = static_cast<Download*>(user);
    const size_t bytes = size * count;
    // Checked before the bytes are appended, so the body does not grow past maxBytes; exactly
    // maxBytes is still accepted. Answering fewer bytes than were offered makes curl fail the
    // transfer with a write error.
    if (download->body->size() + bytes > download->maxBytes) {
        download->tooLarge = true;
        return 0; // ends the transfer
    }
    download->body->insert(download->body->end(), data, data + bytes);
    return bytes;
}

bool StartsWithHttps(const char* url)
{
    return strncasecmp(url, "https://", 8) == 0;
}

bool EndsWithIgnoringCase(const char* text, const char* end)
{
    const size_t length = std::strlen(text), endLength = std::strlen(end);
    // The length test comes first, since a text shorter than the ending would put the pointer
    // before the text's start.
    return length >= endLength && strcasecmp(text + length - endLength, end) == 0;
}

void CopySetting(char* field, const char* value)
{
    // A value too long is cut and still terminated. The field must be an array of
    // UPDATE_SETTING_SIZE, as only a pointer arrives here.
    std::snprintf(field, UPDATE_SETTING_SIZE, "%s", value);
}

void LauncherFolder(char* buffer, int size)
{
    Port_ProgramFolder(buffer, size);
}

void DeleteOldFilesIn(const std::string& folder)
{
    for (const std::string& name : FileSearch_List(folder.c_str(), "*.old"))
        unlink((folder + "/" + name).c_str());
}

// A copy of the file at source as a new file at target, its mode kept.
bool CopyFile(const std::string& source, const std::string& target)
{
    // O_NOFOLLOW makes a symbolic link fail here, and the test below lets only a regular file
    // through.
    const int in = open(source.c_str(), O_RDONLY | O_NOFOLLOW | O_CLOEXEC);
    if (in < 0)
        return false;
    struct stat info;
    const int out =
        fstat(in, &info) == 0 && S_ISREG(info.st_mode)
            ? open(target.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, info.st_mode & 0777)
            : -1;
    bool copied = out >= 0;
    char block[65536];
    // A read of 0 bytes is the end of the file and leaves copied true; a read error or a short
    // write makes it false and ends the loop.
    for (ssize_t got; copied && (got = read(in, block, sizeof(block))) != 0;)
        copied = got > 0 && write(out, block, static_cast<size_t>(got)) == got;
    close(in);
    // close can report a write error that came late, so its answer counts too.
    if (out >= 0 && close(out) != 0)
        copied = false;
    if (!copied && out >= 0)
        unlink(target.c_str());
    return copied;
}

// Moves source over target: a rename, or across file systems a copy that replaces it.
bool MoveFile(const std::string& source, const std::string& target)
{
    if (rename(source.c_str(), target.c_str()) == 0)
        return true;
    // EXDEV means the two paths lie on different file systems, as a temporary folder and the
    // program folder may. For other errors the target stays as it was.
    if (errno != EXDEV)
        return false;
    // The copy is made beside the target, in the same folder, so the last rename swaps it in as
    // one step: target is either the old file or the whole new one.
    const std::string fresh = target + ".new";
    // A leftover of an interrupted copy would make CopyFile fail, as it creates its target with
    // O_EXCL.
    unlink(fresh.c_str());
    if (!CopyFile(source, fresh))
        return false;
    if (rename(fresh.c_str(), target.c_str()) != 0) {
        unlink(fresh.c_str());
        return false;
    }
    unlink(source.c_str());
    return true;
}

// A private folder for the download in the user's temporary folder.
std::optional<std::string> MakeTemporaryFolder()
{
    const char* base = std::getenv("TMPDIR");
    std::string pattern = std::string(base && base[0] ? base : "/tmp") + "/brenmoriat-update-XXXXXX";
    // mkdtemp writes the chosen name over the X characters and creates the folder with mode 0700,
    // so the pattern is now the real path.
    if (!mkdtemp(pattern.data()))
        return std::nullopt;
    return pattern;
}

bool WritePrivateFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, 0600);
    if (fd < 0)
        return false;
    size_t done = 0;
    // write may take only part of the bytes, so the loop goes on from where it stopped. An error
    // leaves done short, which the return value reports.
    while (done < bytes.size()) {
        const ssize_t wrote = write(fd, bytes.data() + done, bytes.size() - done);
        if (wrote <= 0)
            break;
        done += static_cast<size_t>(wrote);
    }
    return close(fd) == 0 && done == bytes.size();
}

void ShowUpdate(GuiWindow* window, GuiMessageKind kind, const char* format, const char* a = "", const char* b = "")
{
    char text[TEXT_SIZE];
    std::snprintf(text, sizeof(text), format, a, b);
    Gui_MessageBox(window, text, "Update", kind);
}

} // namespace

UpdateSettings Update_DefaultSettings()
{
    UpdateSettings settings{};
    CopySetting(settings.releasesApi, DEFAULT_API);
    CopySetting(settings.owner, DEFAULT_OWNER);
    Release_ParsePublicKey(RELEASE_KEY, &settings.publicKey);
    settings.connectSeconds = CONNECT_SECONDS;
    settings.lowSpeedBytes = LOW_SPEED_BYTES;
    settings.lowSpeedSeconds = LOW_SPEED_SECONDS;
    settings.answerSeconds = ANSWER_SECONDS;
    settings.downloadSeconds = DOWNLOAD_SECONDS;
    settings.maxAnswerBytes = MAX_ANSWER_BYTES;
    settings.maxDownloadBytes = MAX_DOWNLOAD_BYTES;
    return settings;
}

UpdateSettings Update_ReadSettings()
{
    // An override replaces the defaults and the file as a whole; update.ini is not read then.
    if (s_updater.overridden)
        return s_updater.override;
    UpdateSettings settings = Update_DefaultSettings();
    char path[PORT_PATH_SIZE];
    Port_ProgramFilePath(path, sizeof(path), SETTINGS_FILE);
    HostFile file = FileSearch_OpenRegular(path, "r");
    char line[SETTINGS_LINE_SIZE];
    FileSearchLine read;
    while (file && (read = FileSearch_ReadLine(file.get(), line, sizeof(line))) != FILE_LINE_END) {
        char key[32] = "", value[UPDATE_SETTING_SIZE] = "";
        // For "Owner = someone" the key ends at the blank or the =, and the value at the next
        // blank. The widths leave room for the terminator: 31 for key[32], while 511 needs
        // UPDATE_SETTING_SIZE to be at least 512. A line without a value gives fewer than two
        // fields and keeps the earlier setting.
        if (read != FILE_LINE_READ || std::sscanf(line, " %31[^= \t] = %511s", key, value) != 2)
            continue;
        if (strcasecmp(key, "ReleasesApi") == 0)
            CopySetting(settings.releasesApi, value);
        else if (strcasecmp(key, "Owner") == 0)
            CopySetting(settings.owner, value);
        else if (strcasecmp(key, "CaFile") == 0)
            CopySetting(settings.caFile, value);
        else if (strcasecmp(key, "PublicKey") == 0) {
            // A failed parse leaves the key untouched, so the one set before stays in force.
            if (!Release_ParsePublicKey(value, &settings.publicKey))
                std::fprintf(stderr, "[brenmoriat] launcher: %s: PublicKey is not 64 hex digits, ignored\n", path);
        }
    }
    return settings;
}

// Takes a copy, so the caller's settings need not outlive the call; null returns to update.ini.
void Update_OverrideSettings(const UpdateSettings* settings)
{
    s_updater.overridden = settings != nullptr;
    if (settings)
        s_updater.override = *settings;
}

// True only for a complete answer with status 200 that fits in maxBytes. On false the body is
// empty, so a caller cannot take part of an answer for the whole. Blocks the calling thread until
// the transfer ends.
bool Update_FetchUrl(const UpdateSettings& settings, const char* url, uint64_t maxBytes, int32_t totalSeconds,
                     std::vector<uint8_t>* body)
{
    body->clear();
    if (!StartsWithHttps(url))
        return false;
    // The start-up check and the button's worker can get here at the same time, while curl's
    // global setup must come once, before a handle is made.
    std::call_once(s_updater.curlStarted, [] { curl_global_init(CURL_GLOBAL_DEFAULT); });
    std::unique_ptr<CURL, CurlCloser> curl(curl_easy_init());
    std::unique_ptr<curl_slist, HeaderListCloser> headers(curl_slist_append(nullptr, ACCEPT_HEADER));
    if (!curl || !headers)
        return false;
    Download download{body, maxBytes};
    CURL* c = curl.get();
    curl_easy_setopt(c, CURLOPT_URL, url);
    curl_easy_setopt(c, CURLOPT_PROTOCOLS_STR, "https");
    // The test above covers the first URL; the redirect setting below holds the later ones to
    // https too.
    curl_easy_setopt(c, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(c, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(c, CURLOPT_MAXREDIRS, MAX_REDIRECTS);
    // Checks the certificate's chain; the 2 below also requires that it names the host asked.
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(c, CURLOPT_SSL_VERIFYHOST, 2L);
    if (settings.caFile[0])
        curl_easy_setopt(c, CURLOPT_CAINFO, settings.caFile);
    curl_easy_setopt(c, CURLOPT_USERAGENT, USER_AGENT);
    curl_easy_setopt(c, CURLOPT_HTTPHEADER, headers.get());
    // Keeps curl from using signals for its timeouts, which do not suit a program with several
    // threads.
    curl_easy_setopt(c, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(c, CURLOPT_CONNECTTIMEOUT, static_cast<long>(settings.connectSeconds));
    // A server that trickles a few bytes a second is given up, and every transfer has an end.
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_LIMIT, static_cast<long>(settings.lowSpeedBytes));
    curl_easy_setopt(c, CURLOPT_LOW_SPEED_TIME, static_cast<long>(settings.lowSpeedSeconds));
    curl_easy_setopt(c, CURLOPT_TIMEOUT, static_cast<long>(totalSeconds));
    // curl calls OnProgress only with NOPROGRESS off; otherwise Cancel could not end a transfer.
    curl_easy_setopt(c, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(c, CURLOPT_XFERINFOFUNCTION, OnProgress);
    // curl can apply this to a length announced in advance; OnBody counts the bytes that arrive,
    // which covers an answer without a length.
    curl_easy_setopt(c, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(maxBytes));
    curl_easy_setopt(c, CURLOPT_WRITEFUNCTION, OnBody);
    curl_easy_setopt(c, CURLOPT_WRITEDATA, &download);
    const CURLcode result = curl_easy_perform(c);
    long status = 0;
    curl_easy_getinfo(c, CURLINFO_RESPONSE_CODE, &status);
    // curl reports success for an answer such as 404 too, so the status is tested as well.
    if (result != CURLE_OK || status != HTTP_OK || download.tooLarge) {
        if (result != CURLE_OK)
            std::fprintf(stderr, "[brenmoriat] launcher: %s: %s\n", url, curl_easy_strerror(result));
        body->clear();
        return false;
    }
    return true;
}

// Finds the first quoted key and copies what stands between the next two quotes: "tag_name":
// "v1.2" gives v1.2. The key must therefore have a string value. Returns the place just past the
// closing quote, from where the next search can start, or null with out unchanged. A value that
// does not fit is cut.
const char* Json_FindString(const char* text, const char* key, char* out, int size)
{
    char pattern[JSON_PATTERN_SIZE];
    // snprintf returns the length it needed, so a key too long for the pattern is refused instead
    // of searched for in part.
    if (std::snprintf(pattern, sizeof(pattern), "\"%s\"", key) >= static_cast<int>(sizeof(pattern)))
        return nullptr;
    const char* match = std::strstr(text, pattern);
    if (!match)
        return nullptr;
    const char* open = std::strchr(match + std::strlen(pattern), '"');
    const char* close = open ? std::strchr(open + 1, '"') : nullptr;
    if (!close)
        return nullptr;
    const int length = static_cast<int>(std::min<ptrdiff_t>(close - open - 1, JSON_VALUE_SIZE - 1));
    std::snprintf(out, size, "%.*s", length, open + 1);
    return close + 1;
}

// Returns -1, 0 or 1 as a is lower than, equal to or higher than b. Runs of digits compare as
// numbers, other characters by their code: 0.99 is below 0.100, since 99 is less than 100, and
// 1.02 equals 1.2.
int Update_CompareVersions(const char* a, const char* b)
{
    for (;;) {
        if (!*a && !*b)
            return 0;
        if (std::isdigit(static_cast<unsigned char>(*a)) && std::isdigit(static_cast<unsigned char>(*b))) {
            char* endA = nullptr;
            char* endB = nullptr;
            const unsigned long long numberA = std::strtoull(a, &endA, 10);
            const unsigned long long numberB = std::strtoull(b, &endB, 10);
            if (numberA != numberB)
                return numberA < numberB ? -1 : 1;
            a = endA;
            b = endB;
            continue;
        }
        // When one text has ended, its terminator is compared here and is lower than any
        // character, so 0.99 comes before 0.99p.
        if (*a != *b)
            return static_cast<unsigned char>(*a) < static_cast<unsigned char>(*b) ? -1 : 1;
        ++a;
        ++b;
    }
}

// Blocks until the answer is in or the transfer has failed. An early return leaves the state at
// its default; only the last line sets it to 1 or 0.
void Update_Check(const UpdateSettings& settings, LauncherUpdateInfo* info)
{
    *info = LauncherUpdateInfo{};
    if (!settings.releasesApi[0])
        return;
    const std::string request =
        std::string(settings.releasesApi) + "/repos/" + settings.owner + "/brenmoriat/releases/latest";
    std::vector<uint8_t> body;
    if (!Update_FetchUrl(settings, request.c_str(), settings.maxAnswerBytes, settings.answerSeconds, &body))
        return;
    // The body comes without a terminator, which the string searches below need.
    body.push_back(0);
    const char* text = reinterpret_cast<const char*>(body.data());
    char tag[UPDATE_TAG_SIZE];
    if (!Json_FindString(text, "tag_name", tag, sizeof(tag)))
        return;
    // v1.2 becomes 1.2. This form is compared and later given to Release_Verify, so the archive
    // must be signed under 1.2, without the v.
    std::snprintf(info->tag, sizeof(info->tag), "%s", tag[0] == 'v' ? tag + 1 : tag);
    char url[UPDATE_URL_SIZE];
    // Each search goes on from the end of the last value found, so the assets are tried in the
    // answer's order and the first that fits is taken.
    for (const char* at = text; (at = Json_FindString(at, "browser_download_url", url, sizeof(url)));) {
        if (EndsWithIgnoringCase(url, ASSET_SUFFIX) && !std::strstr(url, DEBUG_MARK) && StartsWithHttps(url)) {
            std::snprintf(info->url, sizeof(info->url), "%s", url);
            break;
        }
    }
    // A newer release without a fitting archive counts as nothing new, as there is nothing to
    // download.
    info->state = info->url[0] && Update_CompareVersions(info->tag, LAUNCHER_VERSION) > 0 ? 1 : 0;
}

void Update_DeleteOldFiles()
{
    char folder[PORT_PATH_SIZE];
    LauncherFolder(folder, sizeof(folder));
    DeleteOldFilesIn(folder);
}

void Update_StartCheckThread(GuiWindow* window)
{
    {
        std::lock_guard<std::mutex> lock(s_updater.lock);
        s_updater.done = false;
        ++s_updater.running;
    }
    const UpdateSettings settings = Update_ReadSettings();
    char folder[PORT_PATH_SIZE];
    LauncherFolder(folder, sizeof(folder));
    try {
        // The settings and the folder are captured by value, because the detached thread outlives
        // this call. The window is captured as a pointer and must last until the check is done.
        std::thread([window, settings, launcherFolder = std::string(folder)] {
            LauncherUpdateInfo info;
            Update_Check(settings, &info);
            // Posted before the check counts as done: whoever waits for it may then close the
            // window and the post queue, and this thread touches neither again.
            Gui_Post(window, UPDATE_MSG_CHECKED, info.state == 1 ? 1 : 0);
            {
                std::lock_guard<std::mutex> lock(s_updater.lock);
                s_updater.result = info;
                s_updater.done = true;
                --s_updater.running;
                s_updater.checked.notify_all();
            }
            // The check already counts as done, so Update_WaitForCheck does not wait for this
            // delay or the deletion.
            std::this_thread::sleep_for(std::chrono::milliseconds(OLD_FILES_DELAY_MS));
            DeleteOldFilesIn(launcherFolder);
        }).detach();
    } catch (const std::system_error&) {
        // Without the thread the button asks when pressed.
        std::lock_guard<std::mutex> lock(s_updater.lock);
        --s_updater.running;
    }
}

// 1 when no check is running, also when none was started; 0 when the time ran out first. With two
// checks under way it waits for both.
int Update_WaitForCheck(int32_t milliseconds)
{
    std::unique_lock<std::mutex> lock(s_updater.lock);
    return s_updater.checked.wait_for(lock, std::chrono::milliseconds(milliseconds),
                                      [] { return s_updater.running == 0; })
               ? 1
               : 0;
}

// Only sets a flag: OnProgress sees it at curl's next progress call, and InstallSteps between its
// steps.
void Update_Cancel()
{
    s_updater.cancel = true;
}

GuiWindow* Update_ProgressWindow()
{
    return s_updater.progress.open ? &s_updater.progress : nullptr;
}

namespace {

void OnProgressCommand(GuiWindow*, int32_t id, int32_t code)
{
    if (id == UPDATE_MSG_WORK_DONE) {
        s_updater.progressResult = 1;
    } else if (id == UPDATE_ID_CANCEL && code == GUI_NOTIFY_CLICKED) {
        Update_Cancel();
        s_updater.progressResult = -1;
    }
}

void OnProgressClose(GuiWindow*)
{
    Update_Cancel();
    s_updater.progressResult = -1;
}

// Runs work on a thread of its own under the progress window, whose Cancel (or closing it) ends
// the transfer under way; the window's loop keeps the launcher's windows alive meanwhile.
// Without an owner (tests) the work runs on this thread. False when it was cancelled.
bool RunWithProgress(GuiWindow* owner, const char* text, const std::function<void()>& work)
{
    // A flag still set from an earlier run would end the new transfer at once.
    s_updater.cancel = false;
    s_updater.progressResult = 0;
    const auto cancellable = [&work] {
        // t_cancel has a separate value on each thread, so it is set on the one that does the
        // work, not before the worker starts.
        t_cancel = &s_updater.cancel;
        work();
        t_cancel = nullptr;
    };
    if (!owner) {
        cancellable();
        return !s_updater.cancel;
    }
    GuiWindow* w = &s_updater.progress;
    const int32_t dpi = Gui_ScreenDpi();
    Dlg_CreateWindow(w, owner, "Update", PROGRESS_WIDTH, PROGRESS_HEIGHT, dpi);
    w->onCommand = OnProgressCommand;
    w->onClose = OnProgressClose;
    Dlg_CreateChild(w, GUI_LABEL, text, {GUI_WINDOW_AREA, 0, 0}, 328, 24, UPDATE_ID_STATUS, dpi,
                    GUI_STYLE_ELLIPSIZE | GUI_STYLE_FILL);
    Dlg_CreateChild(w, GUI_BUTTON, "Cancel", {GUI_WINDOW_AREA, 0, 1}, 80, 26, UPDATE_ID_CANCEL, dpi, GUI_STYLE_TRAIL);
    std::thread worker;
    try {
        worker = std::thread([&cancellable] {
            cancellable();
            Gui_Post(&s_updater.progress, UPDATE_MSG_WORK_DONE, 0);
        });
    } catch (const std::system_error&) {
        // Here the work blocks this thread, which could not serve the window's Cancel, so the
        // window goes first.
        Gui_DestroyWindow(w);
        cancellable();
        return !s_updater.cancel;
    }
    Dlg_RunModal(owner, w, &s_updater.progressResult, true);
    // Otherwise a worker still in a transfer would hold up join until the transfer ended by
    // itself.
    if (s_updater.progressResult != 1)
        Update_Cancel();
    // The worker uses this function's and its callers' locals by reference, so it must end before
    // they go.
    worker.join();
    // Cancel may be pressed just as the work ends, so both the result and the flag are asked.
    return s_updater.progressResult == 1 && !s_updater.cancel;
}

enum InstallOutcome {
    INSTALL_DONE,
    INSTALL_CANCELLED,
    INSTALL_NOT_DOWNLOADED,
    INSTALL_NOT_SIGNED,
    INSTALL_NOT_SAVED,
    INSTALL_NOT_UNPACKED,
    INSTALL_NOT_REPLACED, // with the name of the file that could not be replaced
    INSTALL_OUTCOME_COUNT
};
// What the player is told of each outcome; none for an install done or cancelled.
constexpr const char* INSTALL_MESSAGES[] = {
    nullptr,
    nullptr,
    "Could not download the update.",
    "The update is not signed with Brenmoriat's release key, so it was not installed.",
    "Could not save the update.",
    "Could not unpack the update.",
    "%s Close the game if it is running, and try again.",
};
// Catches an outcome added without a message. The order must be kept by hand, as the outcome is
// the index.
static_assert(std::size(INSTALL_MESSAGES) == INSTALL_OUTCOME_COUNT);

// Everything of an install but the messages and the restart, on the worker.
InstallOutcome InstallSteps(const UpdateSettings& settings, const LauncherUpdateInfo& info, char* replaced,
                            int replacedSize)
{
    // Archive and signature stay in memory until the signature is verified; nothing is written to
    // disk before that.
    std::vector<uint8_t> archive;
    std::vector<uint8_t> signature;
    const std::string signatureUrl = std::string(info.url) + SIGNATURE_SUFFIX;
    // A signature longer than UPDATE_SIGNATURE_SIZE fails its download; Release_Verify refuses one
    // that is too short.
    const bool fetched =
        Update_FetchUrl(settings, info.url, settings.maxDownloadBytes, settings.downloadSeconds, &archive) &&
        !archive.empty() &&
        Update_FetchUrl(settings, signatureUrl.c_str(), UPDATE_SIGNATURE_SIZE, settings.answerSeconds, &signature);
    // Asked before fetched, since a cancelled transfer also counts as not fetched and would be
    // reported as a failed download.
    if (s_updater.cancel)
        return INSTALL_CANCELLED;
    if (!fetched)
        return INSTALL_NOT_DOWNLOADED;
    // The version is signed with the archive: an older build offered under a newer tag fails here.
    if (!Release_Verify(settings.publicKey, info.tag, archive, signature))
        return INSTALL_NOT_SIGNED;
    const std::optional<std::string> temporary = MakeTemporaryFolder();
    const std::string zip = temporary ? *temporary + "/update.zip" : "";
    const std::string files = temporary ? *temporary + "/files" : "";
    // Once the temporary folder exists, each way out deletes it with what it holds.
    if (!temporary || !WritePrivateFile(zip, archive) || mkdir(files.c_str(), 0700) != 0) {
        if (temporary)
            Unpack_DeleteTree(temporary->c_str());
        return INSTALL_NOT_SAVED;
    }
    char message[UNPACK_MESSAGE_SIZE] = "";
    // The last value is four times the download limit: 2 GiB with the default 512 MiB.
    const UnpackRules rules{nullptr, 0, settings.maxDownloadBytes * 4};
    if (!Unpack_Archive(zip.c_str(), files.c_str(), rules, message, sizeof(message))) {
        std::fprintf(stderr, "[brenmoriat] launcher: %s\n", message);
        Unpack_DeleteTree(temporary->c_str());
        return INSTALL_NOT_UNPACKED;
    }
    // The last look at the flag. Once Update_ReplaceFiles begins, a Cancel does not stop it
    // between two files.
    if (s_updater.cancel) {
        Unpack_DeleteTree(temporary->c_str());
        return INSTALL_CANCELLED;
    }
    char folder[PORT_PATH_SIZE];
    LauncherFolder(folder, sizeof(folder));
    const int done = Update_ReplaceFiles(files.c_str(), folder, replaced, replacedSize);
    Unpack_DeleteTree(temporary->c_str());
    return done ? INSTALL_DONE : INSTALL_NOT_REPLACED;
}

} // namespace

int Update_OnButton(GuiWindow* window)
{
    LauncherUpdateInfo info;
    {
        // The result is copied under the lock, which is released before a window opens, so the
        // check thread is not held up by the player.
        std::lock_guard<std::mutex> lock(s_updater.lock);
        if (s_updater.done && s_updater.result.state == 1)
            info = s_updater.result;
    }
    const UpdateSettings settings = Update_ReadSettings();
    // Without a newer release in hand, because the check is unfinished, failed or found none, the
    // button asks again.
    if (info.state != 1 &&
        !RunWithProgress(window, "Looking for a newer release...", [&] { Update_Check(settings, &info); }))
        return 0;
    if (info.state < 0) {
        ShowUpdate(window, GUI_MESSAGE_ERROR, "Could not reach GitHub to look for updates.");
        return 0;
    }
    if (info.state == 0) {
        ShowUpdate(window, GUI_MESSAGE_INFO, "Brenmoriat %s is the latest version.", LAUNCHER_VERSION);
        return 0;
    }
    char question[TEXT_SIZE];
    std::snprintf(question, sizeof(question),
                  "Brenmoriat %s is out (this is %s). Download and install it now? The launcher restarts when done.",
                  info.tag, LAUNCHER_VERSION);
    if (Gui_MessageBox(window, question, "Update", GUI_MESSAGE_QUESTION) != 1)
        return 0;
    return Update_Install(window, settings, info);
}

// Returns 1 only when the new launcher was started. 0 covers a cancel, a failure and an install
// whose restart failed.
int Update_Install(GuiWindow* window, const UpdateSettings& settings, const LauncherUpdateInfo& info)
{
    if (Update_CompareVersions(info.tag, LAUNCHER_VERSION) <= 0) {
        ShowUpdate(window, GUI_MESSAGE_ERROR,
                   "Brenmoriat %s is not newer than this version (%s), so it was not installed.", info.tag,
                   LAUNCHER_VERSION);
        return 0;
    }
    char replaced[UPDATE_MESSAGE_SIZE] = "";
    InstallOutcome outcome = INSTALL_CANCELLED;
    // A Cancel after the files were replaced makes RunWithProgress answer false while outcome is
    // INSTALL_DONE. The restart then goes on, as the new files are already in place.
    if (!RunWithProgress(window, "Downloading the update...",
                         [&] { outcome = InstallSteps(settings, info, replaced, sizeof(replaced)); }) &&
        outcome != INSTALL_DONE)
        return 0;
    if (INSTALL_MESSAGES[outcome]) {
        ShowUpdate(window, GUI_MESSAGE_ERROR, INSTALL_MESSAGES[outcome], replaced);
        return 0;
    }
    if (outcome != INSTALL_DONE)
        return 0;
    if (Launcher_StartProgram(LAUNCHER_PROGRAM))
        return 1;
    char folder[PORT_PATH_SIZE];
    LauncherFolder(folder, sizeof(folder));
    ShowUpdate(window, GUI_MESSAGE_ERROR,
               "Brenmoriat %s is installed, but the launcher could not be started again. Start it yourself from "
               "%s.",
               info.tag, folder);
    return 0;
}

// Moves the tree at source over target, calling itself for each subfolder. A failed entry does not
// stop it: the rest is still moved, the answer becomes 0 and message names the entry that failed
// last. Files that only target has stay.
int Update_ReplaceFiles(const char* source, const char* target, char* message, int size)
{
    DIR* folder = opendir(source);
    if (!folder)
        return 0;
    int result = 1;
    while (const dirent* entry = readdir(folder)) {
        const std::string name = entry->d_name;
        if (name == "." || name == "..")
            continue;
        const std::string from = std::string(source) + "/" + name;
        const std::string to = std::string(target) + "/" + name;
        struct stat info;
        // lstat, not stat, so that a symbolic link is seen as a link; links and special files are
        // skipped below.
        if (lstat(from.c_str(), &info) != 0)
            continue;
        if (S_ISDIR(info.st_mode)) {
            // mkdir reports EEXIST for a file or a link of that name too, so the entry itself is
            // checked to be a real folder.
            struct stat existing;
            if ((mkdir(to.c_str(), 0755) != 0 && errno != EEXIST) || lstat(to.c_str(), &existing) != 0 ||
                !S_ISDIR(existing.st_mode)) {
                std::snprintf(message, size, "Could not replace %s.", name.c_str());
                result = 0;
                continue;
            }
            if (!Update_ReplaceFiles(from.c_str(), to.c_str(), message, size))
                result = 0;
            continue;
        }
        if (!S_ISREG(info.st_mode))
            continue;
        // The present file is renamed, not written over, as a running program keeps its file under
        // the new name. launcher becomes launcher.old and the new launcher takes its place.
        const std::string old = to + ".old";
        struct stat existing;
        const bool had = lstat(to.c_str(), &existing) == 0;
        if (had) {
            unlink(old.c_str());
            rename(to.c_str(), old.c_str());
        }
        if (!MoveFile(from, to)) {
            // Puts the earlier file back under its name when the new one could not take its place.
            if (had)
                rename(old.c_str(), to.c_str());
            std::snprintf(message, size, "Could not replace %s.", name.c_str());
            result = 0;
        } else if (had && S_ISREG(existing.st_mode)) {
            // A release zip may carry no Unix modes: the replaced file's mode is the one to keep.
            chmod(to.c_str(), existing.st_mode & 07777);
        }
    }
    closedir(folder);
    return result;
}
