// Writes a test disc from a folder: every file becomes a data file of the disc's ISO 9660 file
// system under its own name with ";1" added (a name that already holds ';' keeps its own
// version), every folder a folder. Names are taken as they are: the game looks them up with
// case, so name them as the disc should have them ("BIGFILE.DAT"). Next to the image goes a cue
// sheet of the same name.
//
//   make_disc <folder> <image.bin>
#include "tests/support/disc_writer.h"
#include "tests/support/test_files.h"

#include <cstdio>
#include <exception>
#include <filesystem>

namespace fs = std::filesystem;

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: make_disc <folder> <image.bin>\n");
        return 2;
    }
    try {
        const fs::path folder = argv[1];
        DiscWriter disc;
        int files = 0;
        for (const fs::directory_entry& entry : fs::recursive_directory_iterator(folder)) {
            std::string path = "\\" + fs::relative(entry.path(), folder).generic_string();
            for (char& c : path)
                c = c == '/' ? '\\' : c;
            if (entry.is_directory()) {
                disc.AddFolder(path);
            } else if (entry.is_regular_file()) {
                if (path.find(';') == std::string::npos)
                    path += ";1";
                disc.AddFile(path, ReadTextFile(entry.path().string()));
                ++files;
            }
        }
        const fs::path image = argv[2];
        const std::vector<uint8_t> bytes = disc.Build();
        Disc_WriteFile(image.string(), bytes);
        fs::path cue = image;
        cue.replace_extension(".cue");
        Disc_WriteCueSheet(cue.string(), image.filename().string());
        std::printf("[make_disc] %s: %d files, %zu sectors; %s\n", image.string().c_str(), files,
                    bytes.size() / DISC_SECTOR_SIZE, cue.string().c_str());
        return 0;
    } catch (const std::exception& error) {
        std::fprintf(stderr, "[make_disc] %s\n", error.what());
        return 1;
    }
}
