// Makes the release key pair, and packs and signs a release as the launcher's updater checks it.
//
//   make_release keys <secret key file> <public key file>
//       A new key pair: the secret half as 128 hex digits in a file only its owner may read (keep
//       it off the repository), the public half as 64 hex digits (copy it to
//       launcher/release_key.txt, which the build reads).
//   make_release pack <folder> <version> <secret key file> <output folder>
//       brenmoriat_<version>_linux64.zip holding the folder's files and folders (their modes
//       kept), and brenmoriat_<version>_linux64.zip.sig beside it: the signature of the version
//       and the archive. Upload both as the assets of the release tagged v<version>.
#include "launcher/release_signature.h"

#include <archive.h>
#include <archive_entry.h>
#include <sodium.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <fcntl.h>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <string>
#include <sys/stat.h>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

namespace {

constexpr const char* ASSET_SUFFIX = "_linux64.zip";

std::vector<uint8_t> ReadFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>()};
}

// Created with its mode from the start, so that a secret key is never readable by others.
bool WriteFile(const std::string& path, const void* bytes, size_t size, mode_t mode)
{
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC | O_NOFOLLOW | O_CLOEXEC, mode);
    if (fd < 0)
        return false;
    const bool written = write(fd, bytes, size) == static_cast<ssize_t>(size);
    return close(fd) == 0 && written;
}

std::string Hex(const uint8_t* bytes, size_t size)
{
    std::string hex(size * 2 + 1, '\0');
    sodium_bin2hex(hex.data(), hex.size(), bytes, size);
    hex.pop_back();
    return hex;
}

int MakeKeys(const std::string& secretPath, const std::string& publicPath)
{
    ReleasePublicKey publicKey;
    ReleaseSecretKey secretKey;
    if (fs::exists(secretPath)) {
        std::fprintf(stderr, "make_release: %s exists; a key is never overwritten\n", secretPath.c_str());
        return 1;
    }
    if (!Release_MakeKeyPair(&publicKey, &secretKey))
        return 1;
    const std::string secret = Hex(secretKey.data(), secretKey.size()) + "\n";
    const std::string open = Hex(publicKey.data(), publicKey.size()) + "\n";
    sodium_memzero(secretKey.data(), secretKey.size());
    if (!WriteFile(secretPath, secret.data(), secret.size(), 0600) ||
        !WriteFile(publicPath, open.data(), open.size(), 0644)) {
        std::fprintf(stderr, "make_release: cannot write the keys\n");
        return 1;
    }
    return 0;
}

bool ReadSecretKey(const std::string& path, ReleaseSecretKey* key)
{
    std::vector<uint8_t> text = ReadFile(path);
    while (!text.empty() && (text.back() == '\n' || text.back() == '\r'))
        text.pop_back();
    size_t length = 0;
    const bool read = sodium_hex2bin(key->data(), key->size(), reinterpret_cast<const char*>(text.data()), text.size(),
                                     nullptr, &length, nullptr) == 0 &&
                      length == key->size();
    sodium_memzero(text.data(), text.size());
    return read;
}

struct WriterCloser {
    void operator()(archive* writer) const { archive_write_free(writer); }
};

// The folder's entries in a name order, so that the same folder packs the same way.
bool Pack(const std::string& folder, const std::string& zipPath)
{
    std::unique_ptr<archive, WriterCloser> writer(archive_write_new());
    if (!writer || archive_write_set_format_zip(writer.get()) != ARCHIVE_OK ||
        archive_write_open_filename(writer.get(), zipPath.c_str()) != ARCHIVE_OK)
        return false;
    std::vector<fs::path> paths;
    for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder))
        paths.push_back(entry.path());
    std::sort(paths.begin(), paths.end());
    for (const fs::path& path : paths) {
        struct stat info {};
        if (lstat(path.c_str(), &info) != 0 || (!S_ISREG(info.st_mode) && !S_ISDIR(info.st_mode))) {
            std::fprintf(stderr, "make_release: %s is not a file or a folder\n", path.c_str());
            return false;
        }
        std::unique_ptr<archive_entry, decltype(&archive_entry_free)> entry(archive_entry_new(), archive_entry_free);
        const std::string name = fs::relative(path, folder).generic_string() + (S_ISDIR(info.st_mode) ? "/" : "");
        archive_entry_set_pathname(entry.get(), name.c_str());
        archive_entry_set_filetype(entry.get(), S_ISDIR(info.st_mode) ? AE_IFDIR : AE_IFREG);
        archive_entry_set_perm(entry.get(), info.st_mode & 0777);
        archive_entry_set_mtime(entry.get(), info.st_mtime, 0);
        const std::vector<uint8_t> bytes = S_ISREG(info.st_mode) ? ReadFile(path) : std::vector<uint8_t>();
        archive_entry_set_size(entry.get(), static_cast<la_int64_t>(bytes.size()));
        if (archive_write_header(writer.get(), entry.get()) != ARCHIVE_OK ||
            (!bytes.empty() &&
             archive_write_data(writer.get(), bytes.data(), bytes.size()) != static_cast<la_ssize_t>(bytes.size())))
            return false;
    }
    return archive_write_close(writer.get()) == ARCHIVE_OK;
}

int PackRelease(const std::string& folder, const std::string& version, const std::string& secretPath,
                const std::string& output)
{
    ReleaseSecretKey secretKey;
    if (version.empty() || version[0] == 'v' || version.find_first_of("/\\ \n") != std::string::npos) {
        std::fprintf(stderr, "make_release: give the version without its v, like 1.0\n");
        return 1;
    }
    if (!ReadSecretKey(secretPath, &secretKey)) {
        std::fprintf(stderr, "make_release: %s does not hold a secret key of 128 hex digits\n", secretPath.c_str());
        return 1;
    }
    const std::string zip = output + "/brenmoriat_" + version + ASSET_SUFFIX;
    if (!fs::is_directory(folder) || !Pack(folder, zip)) {
        std::fprintf(stderr, "make_release: cannot pack %s into %s\n", folder.c_str(), zip.c_str());
        return 1;
    }
    const std::vector<uint8_t> signature = Release_Sign(secretKey, version.c_str(), ReadFile(zip));
    sodium_memzero(secretKey.data(), secretKey.size());
    if (signature.empty() || !WriteFile(zip + ".sig", signature.data(), signature.size(), 0644)) {
        std::fprintf(stderr, "make_release: cannot sign %s\n", zip.c_str());
        return 1;
    }
    std::printf("%s\n%s.sig\n", zip.c_str(), zip.c_str());
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    if (argc == 4 && std::strcmp(argv[1], "keys") == 0)
        return MakeKeys(argv[2], argv[3]);
    if (argc == 6 && std::strcmp(argv[1], "pack") == 0)
        return PackRelease(argv[2], argv[3], argv[4], argv[5]);
    std::fprintf(stderr, "usage: make_release keys <secret key file> <public key file>\n"
                         "       make_release pack <folder> <version> <secret key file> <output folder>\n");
    return 2;
}
