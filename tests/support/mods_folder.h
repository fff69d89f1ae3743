// What players and the launcher leave next to the game for the mods store, for every test that
// needs it: mod folders with their mod.ini, loose files, units.txt, and extracted prototype
// areas with their index (proto/<date>/areas/index.txt, lines as the launcher writes them:
// "unit NAME START", "file PATH SIZE CHECKSUM", "object PATH SIZE CHECKSUM", "version 4",
// "format N", each ended by CR LF).
//
// Example:
//   ModsFolder_WriteMod(program, "Retex", "name=Retextured\n", {{"\\vael2\\a.tim", bytes}});
//   AreaIndexWriter index;
//   index.Unit("under12", 1);
//   index.File("\\vael2\\area\\under\\bin\\under12.drm", level);
//   index.Write(program, "1999-04-14");
#pragma once

#include <cstdint>
#include <string>
#include <utility>
#include <vector>

// A file by its archive path ("\vael2\...") and its bytes.
struct ModsFolderFile {
    std::string path;
    std::vector<uint8_t> bytes;
};

// root + the archive path with '/' for its backslashes; folders are made.
void ModsFolder_WriteFile(const std::string& root, const std::string& archivePath, const std::vector<uint8_t>& bytes);
// <program>/mods/<folder>/mod.ini with iniText, and the files.
void ModsFolder_WriteMod(const std::string& program, const std::string& folder, const std::string& iniText,
                         const std::vector<ModsFolderFile>& files);
// units.txt text: one "NEW = SOURCE" line a pair.
std::string ModsFolder_UnitsText(const std::vector<std::pair<std::string, std::string>>& pairs);

class AreaIndexWriter {
public:
    // START -1 leaves the number out.
    void Unit(const std::string& name, int start = -1);
    // An extracted file (kind "file", or "object" for one the released disc may lack), its line
    // giving its size and checksum.
    void File(const std::string& archivePath, const std::vector<uint8_t>& bytes, bool isObject = false);
    // A line as given, for readers of odd indexes.
    void Line(const std::string& text);
    void Format(int format);
    // Writes the files under <program>/proto/<date>/areas and the index last.
    void Write(const std::string& program, const std::string& date) const;
    // <program>/proto/<date>/areas.
    static std::string AreasFolder(const std::string& program, const std::string& date);

private:
    std::string text_;
    std::vector<ModsFolderFile> files_;
};
