/*
 * Unpacks a zip or 7z archive into an existing folder and undoes its moves when one of them fails.
 * Unpack_Archive makes two private folders inside the target: UnpackInto fills the first, testing
 * each entry's path, type, number and bytes, then MoveOut renames the top-level entries into place
 * and parks replaced files in the second. Entries are reached through folder descriptors, one name
 * at a time, without following links. Both private folders are deleted at the end, and leftovers
 * of an interrupted run at the start of the next call.
 */
#include "launcher/archive_unpack.h"

#include <archive.h>
#include <archive_entry.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <dirent.h>
#include <fnmatch.h>
#include <ftw.h>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace {

constexpr size_t READ_BLOCK = 65536;
constexpr mode_t FOLDER_MODE = 0755;

// Owns one file descriptor and closes it on destruction, which covers the many early returns
// below. A negative value means none; copying is barred because two owners would close the same
// number twice.
class Descriptor {
public:
    explicit Descriptor(int fd = -1) : fd_(fd) {}
    ~Descriptor()
    {
        if (fd_ >= 0)
            close(fd_);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    void Reset(int fd)
    {
        // The argument is already evaluated here, so a folder opened relative to the held
        // descriptor can replace it in one call.
        if (fd_ >= 0)
            close(fd_);
        fd_ = fd;
    }
    int Get() const { return fd_; }

private:
    int fd_;
};

struct ArchiveCloser {
    void operator()(archive* reader) const { archive_read_free(reader); }
};

// A null message or a size of 0 keeps the call silent. A format with a single %s may be used too,
// since printf ignores surplus arguments; long text is cut to fit.
void Say(char* message, int size, const char* format, const char* a, const char* b = "")
{
    if (message && size > 0)
        std::snprintf(message, size, format, a, b);
}

// The entry's path cut into its names; false for an empty or absolute path or a "..". Both slashes
// separate: a backslash is a separator where these archives were made. "./" and "." leave no
// names: the archive's own folder.
bool SplitEntryPath(const char* path, std::vector<std::string>* names)
{
    if (!path || path[0] == '\0' || path[0] == '/' || path[0] == '\\')
        return false;
    std::string name;
    // The terminator is handled as a separator so that the last name is stored too. For example
    // "a\b/./c" gives a, b, c, while "a/../b" stops at the second name and returns false, with "a"
    // already in the list.
    for (const char* c = path;; ++c) {
        if (*c == '/' || *c == '\\' || *c == '\0') {
            if (name == "..")
                return false;
            if (!name.empty() && name != ".")
                names->push_back(name);
            name.clear();
            if (*c == '\0')
                break;
            continue;
        }
        name += *c;
    }
    return true;
}

void SayCount(char* message, int size, const char* format, const char* a, long count)
{
    if (message && size > 0)
        std::snprintf(message, size, format, a, count);
}

// What an archive may write: a multiple of its size within the fixed bounds, and the rules' cap.
uint64_t ByteCap(const char* archivePath, const UnpackRules& rules)
{
    // An archive that cannot be examined counts as size 0 and so gets the lower bound,
    // UNPACK_MIN_BYTES.
    struct stat info {};
    const uint64_t size = stat(archivePath, &info) == 0 ? uint64_t(info.st_size) : 0;
    uint64_t cap = std::clamp(size * UNPACK_BYTES_PER_ARCHIVE_BYTE, UNPACK_MIN_BYTES, UNPACK_MAX_BYTES);
    // A maxBytes of 0 sets no further cap; any other value can only lower the result, even below
    // UNPACK_MIN_BYTES.
    if (rules.maxBytes)
        cap = std::min(cap, rules.maxBytes);
    return cap;
}

// The patterns are shell wildcards matched without regard to case: "*.TXT" also takes
// "readme.txt".
bool Excluded(const std::string& name, const UnpackRules& rules)
{
    for (int32_t i = 0; i < rules.excludeCount; ++i)
        if (fnmatch(rules.excludes[i], name.c_str(), FNM_CASEFOLD) == 0)
            return true;
    return false;
}

// The folder `name` inside parent, made when missing; -1 when it is not a real folder.
int OpenFolderIn(int parent, const std::string& name)
{
    if (mkdirat(parent, name.c_str(), FOLDER_MODE) != 0 && errno != EEXIST)
        return -1;
    // EEXIST passes the line above for whatever bears the name; O_DIRECTORY and O_NOFOLLOW then
    // make the open fail for a file or a link.
    return openat(parent, name.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC);
}

// The number of folders nftw may hold open at once, not a limit on depth: deeper trees are still
// walked, only more slowly.
constexpr int TREE_DEPTH = 16;

int RemoveEntry(const char* path, const struct stat*, int, struct FTW*)
{
    // The result is ignored and 0 returned, because a nonzero value would end the walk at the
    // first entry that cannot be removed.
    remove(path);
    return 0;
}

int UnpackInto(int root, const char* archivePath, const char* target, const UnpackRules& rules, char* message,
               int messageSize);

// The names are collected before the caller acts on them, so renaming or deleting does not disturb
// a running listing. An unreadable folder gives an empty list.
std::vector<std::string> EntryNames(int folderFd)
{
    std::vector<std::string> names;
    // closedir closes the descriptor it was given, so it gets a duplicate and the caller's stays
    // open. The two share one read position: a second listing of the same folderFd would begin
    // where the first ended.
    const int listed = dup(folderFd);
    DIR* folder = listed >= 0 ? fdopendir(listed) : nullptr;
    if (!folder) {
        if (listed >= 0)
            close(listed);
        return names;
    }
    while (const dirent* entry = readdir(folder))
        if (std::strcmp(entry->d_name, ".") != 0 && std::strcmp(entry->d_name, "..") != 0)
            names.emplace_back(entry->d_name);
    closedir(folder);
    return names;
}

bool IsRegularFileIn(int folderFd, const std::string& name)
{
    struct stat info {};
    return fstatat(folderFd, name.c_str(), &info, AT_SYMLINK_NOFOLLOW) == 0 && S_ISREG(info.st_mode);
}

// Moves every entry of the staging folder into target, all or none: a file of target with the
// same name is first set aside, and on any failure the entries moved go back to the staging
// folder and the set-aside files return.
bool MoveOut(int stagingFd, int asideFd, int targetFd)
{
    struct Moved {
        std::string name;
        bool setAside;
    };
    std::vector<Moved> moved;
    bool ok = true;
    for (const std::string& name : EntryNames(stagingFd)) {
        const char* n = name.c_str();
        bool setAside = false;
        if (faccessat(targetFd, n, F_OK, AT_SYMLINK_NOFOLLOW) == 0) {
            // Only a regular file may replace a regular file. If either side is a folder or a
            // link, the whole move fails rather than merging or replacing it.
            setAside = IsRegularFileIn(stagingFd, name) && IsRegularFileIn(targetFd, name) &&
                       renameat(targetFd, n, asideFd, n) == 0;
            if (!setAside) {
                ok = false;
                break;
            }
        }
        if (renameat(stagingFd, n, targetFd, n) != 0) {
            // This entry is not in the moved list yet, so the rollback below would miss its parked
            // file; it goes back here.
            if (setAside)
                renameat(asideFd, n, targetFd, n);
            ok = false;
            break;
        }
        moved.push_back({name, setAside});
    }
    if (ok)
        return true;
    // Each new entry must leave its name before the parked file can take it back, hence the order
    // of the two renames.
    for (auto m = moved.rbegin(); m != moved.rend(); ++m) {
        renameat(targetFd, m->name.c_str(), stagingFd, m->name.c_str());
        if (m->setAside)
            renameat(asideFd, m->name.c_str(), targetFd, m->name.c_str());
    }
    return false;
}

// The private folders an interrupted unpack left in target.
void RemoveStaleStaging(const char* target, int targetFd)
{
    for (const std::string& name : EntryNames(targetFd))
        if (name.compare(0, std::strlen(UNPACK_STAGING_PREFIX), UNPACK_STAGING_PREFIX) == 0)
            Unpack_DeleteTree((std::string(target) + "/" + name).c_str());
}

// A private folder inside target, or an empty path.
std::string MakeStaging(const char* target)
{
    // mkdtemp writes the chosen letters over the six X in the string's own buffer, so the same
    // string then holds the real path.
    std::string staging = std::string(target) + "/" + UNPACK_STAGING_PREFIX + "XXXXXX";
    return mkdtemp(staging.data()) ? staging : std::string();
}

} // namespace

void Unpack_DeleteTree(const char* folder)
{
    // FTW_DEPTH visits the contents before their folder, which must be empty to be removed.
    // FTW_PHYS reports links as themselves, so a link is removed and its destination left alone.
    nftw(folder, RemoveEntry, TREE_DEPTH, FTW_DEPTH | FTW_PHYS);
}

int Unpack_Archive(const char* archivePath, const char* target, const UnpackRules& rules, char* message,
                   int messageSize)
{
    Descriptor targetFd(open(target, O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    if (targetFd.Get() < 0) {
        Say(message, messageSize, "%s is not a folder", target);
        return 0;
    }
    // Must come before MakeStaging: the new folders carry the same prefix and would be deleted
    // with the old ones.
    RemoveStaleStaging(target, targetFd.Get());
    // Unpacked first into a folder of its own, so that a refused archive leaves nothing usable;
    // the files it replaces wait in another until the move is done.
    const std::string staging = MakeStaging(target);
    const std::string aside = staging.empty() ? std::string() : MakeStaging(target);
    if (staging.empty() || aside.empty()) {
        if (!staging.empty())
            Unpack_DeleteTree(staging.c_str());
        Say(message, messageSize, "cannot write in %s", target);
        return 0;
    }
    Descriptor root(open(staging.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    Descriptor asideFd(open(aside.c_str(), O_RDONLY | O_DIRECTORY | O_NOFOLLOW | O_CLOEXEC));
    const int unpacked = root.Get() >= 0 && asideFd.Get() >= 0 &&
                         UnpackInto(root.Get(), archivePath, target, rules, message, messageSize);
    // Nothing in the target is replaced until the whole archive has been read without a refusal.
    const bool moved = unpacked && MoveOut(root.Get(), asideFd.Get(), targetFd.Get());
    if (unpacked && !moved)
        Say(message, messageSize, "cannot move the files of %s into %s", archivePath, target);
    Unpack_DeleteTree(staging.c_str());
    Unpack_DeleteTree(aside.c_str());
    return moved ? 1 : 0;
}

namespace {

// Returns 1 only when the end of the archive is reached. Any refusal returns 0 and leaves the
// partial files under rootFd for the caller to delete; target serves only the messages.
int UnpackInto(int rootFd, const char* archivePath, const char* target, const UnpackRules& rules, char* message,
               int messageSize)
{
    std::unique_ptr<archive, ArchiveCloser> reader(archive_read_new());
    if (!reader)
        return 0;
    archive_read_support_format_zip(reader.get());
    archive_read_support_format_7zip(reader.get());
    archive_read_support_filter_all(reader.get());
    if (archive_read_open_filename(reader.get(), archivePath, READ_BLOCK) != ARCHIVE_OK) {
        Say(message, messageSize, "%s: %s", archivePath, archive_error_string(reader.get()));
        return 0;
    }
    std::vector<uint8_t> block(READ_BLOCK);
    uint64_t written = 0;
    const uint64_t maxBytes = ByteCap(archivePath, rules);
    // Every header counts, also those of folders and excluded files, as continue still advances
    // the counter. An archive with exactly UNPACK_MAX_ENTRIES entries passes, because its end is
    // seen before the limit is tested.
    for (int32_t entries = 0;; ++entries) {
        archive_entry* entry = nullptr;
        const int next = archive_read_next_header(reader.get(), &entry);
        if (next == ARCHIVE_EOF)
            return 1;
        // ARCHIVE_WARN still delivers a usable entry, so only the graver results end the
        // unpacking.
        if (next != ARCHIVE_OK && next != ARCHIVE_WARN) {
            Say(message, messageSize, "%s: %s", archivePath, archive_error_string(reader.get()));
            return 0;
        }
        if (entries >= UNPACK_MAX_ENTRIES) {
            SayCount(message, messageSize, "%s holds more than %ld entries", archivePath, UNPACK_MAX_ENTRIES);
            return 0;
        }
        const char* path = archive_entry_pathname(entry);
        std::vector<std::string> names;
        const mode_t type = archive_entry_filetype(entry);
        const bool inside = SplitEntryPath(path, &names);
        if (inside && names.empty() && type == AE_IFDIR)
            continue; // "./": the archive's own folder
        if (!inside || names.empty()) {
            Say(message, messageSize, "%s holds a path outside its folder: %s", archivePath, path ? path : "");
            return 0;
        }
        if ((type != AE_IFREG && type != AE_IFDIR) || archive_entry_hardlink(entry) || archive_entry_symlink(entry)) {
            Say(message, messageSize, "%s holds a link or a special file: %s", archivePath, path);
            return 0;
        }
        // Only the last name is matched, and only for files. The skip comes before the folders are
        // made, so an excluded file creates none.
        if (type == AE_IFREG && Excluded(names.back(), rules))
            continue;
        Descriptor folder(dup(rootFd));
        // For the file "a/b/c.txt" the first two of three names are folders; for the folder entry
        // "a/b/" both names are.
        const size_t folders = type == AE_IFDIR ? names.size() : names.size() - 1;
        for (size_t n = 0; n < folders && folder.Get() >= 0; ++n)
            folder.Reset(OpenFolderIn(folder.Get(), names[n]));
        if (folder.Get() < 0) {
            Say(message, messageSize, "cannot make the folder of %s in %s", path, target);
            return 0;
        }
        if (type == AE_IFDIR)
            continue;
        const char* name = names.back().c_str();
        // An earlier entry with the same path gives way to the later one, and O_EXCL below needs
        // the name free. ENOENT is the usual case; a folder of that name cannot be unlinked this
        // way and refuses the archive.
        if (unlinkat(folder.Get(), name, 0) != 0 && errno != ENOENT) {
            Say(message, messageSize, "cannot replace %s in %s", path, target);
            return 0;
        }
        // Only the execute bits of the archive's mode matter: 0700 becomes 0755 and 0640 becomes
        // 0644, before the umask.
        const mode_t mode = (archive_entry_perm(entry) & 0111) ? 0755 : 0644;
        Descriptor file(openat(folder.Get(), name, O_WRONLY | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC, mode));
        if (file.Get() < 0) {
            Say(message, messageSize, "cannot write %s in %s", path, target);
            return 0;
        }
        for (;;) {
            const la_ssize_t got = archive_read_data(reader.get(), block.data(), block.size());
            if (got == 0)
                break;
            if (got < 0) {
                Say(message, messageSize, "%s: %s", archivePath, archive_error_string(reader.get()));
                return 0;
            }
            // The total runs over all entries and counts the bytes really unpacked, not the sizes
            // the archive declares. It is tested before the write, so the block that passes the
            // cap never reaches the disk.
            written += static_cast<uint64_t>(got);
            if (written > maxBytes) {
                SayCount(message, messageSize, "%s unpacks to more than %ld MB", archivePath, long(maxBytes >> 20));
                return 0;
            }
            // A short write counts as a failure as well, such as when the disk fills up midway.
            if (write(file.Get(), block.data(), static_cast<size_t>(got)) != got) {
                Say(message, messageSize, "cannot write %s in %s", path, target);
                return 0;
            }
        }
    }
}

} // namespace
