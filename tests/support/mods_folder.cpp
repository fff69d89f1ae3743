/*
 * Writes mod folders and extracted areas to disk for tests. AreaIndexWriter only gathers index
 * lines and files in memory, in the order of the calls, until Write puts them on disk. Mod files
 * and area files both go through ModsFolder_WriteFile, which turns archive paths into real ones.
 */
#include "tests/support/mods_folder.h"

#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/test_files.h"

#include <algorithm>
#include <filesystem>

void ModsFolder_WriteFile(const std::string& root, const std::string& archivePath, const std::vector<uint8_t>& bytes)
{
    std::string relative = archivePath;
    std::replace(relative.begin(), relative.end(), '\\', '/');
    // Joined as text, so the archive path must bring its own leading backslash: "\vael2\a.tim"
    // under "mods/Retex" becomes "mods/Retex/vael2/a.tim". The path operator / would take the
    // leading slash as a root and drop the folder.
    const std::filesystem::path path = root + relative;
    std::filesystem::create_directories(path.parent_path());
    Disc_WriteFile(path.string(), bytes);
}

void ModsFolder_WriteMod(const std::string& program, const std::string& folder, const std::string& iniText,
                         const std::vector<ModsFolderFile>& files)
{
    const std::string root = program + "/mods/" + folder;
    std::filesystem::create_directories(root);
    WriteTextFile(root + "/mod.ini", iniText);
    for (const ModsFolderFile& file : files)
        ModsFolder_WriteFile(root, file.path, file.bytes);
}

std::string ModsFolder_UnitsText(const std::vector<std::pair<std::string, std::string>>& pairs)
{
    std::string text;
    for (const auto& [newUnit, sourceUnit] : pairs)
        text += newUnit + " = " + sourceUnit + "\n";
    return text;
}

void AreaIndexWriter::Unit(const std::string& name, int start)
{
    text_ += "unit " + name + (start < 0 ? "" : " " + std::to_string(start)) + "\r\n";
}

void AreaIndexWriter::File(const std::string& archivePath, const std::vector<uint8_t>& bytes, bool isObject)
{
    std::vector<uint8_t> padded = bytes;
    // The checksum covers the bytes padded with zeros to a multiple of four, while the line and
    // the stored file keep the real size: 5 bytes are summed as 8 but listed as 5.
    padded.resize((bytes.size() + 3) / 4 * 4, 0);
    text_ += std::string(isObject ? "object " : "file ") + archivePath + " " + std::to_string(bytes.size()) + " " +
             std::to_string(Archive_Checksum(padded)) + "\r\n";
    files_.push_back({archivePath, bytes});
}

void AreaIndexWriter::Line(const std::string& text)
{
    text_ += text + "\r\n";
}

void AreaIndexWriter::Format(int format)
{
    // Adds two lines at the current position, so call it first if they are to head the index.
    text_ += "version 4\r\nformat " + std::to_string(format) + "\r\n";
}

std::string AreaIndexWriter::AreasFolder(const std::string& program, const std::string& date)
{
    return program + "/proto/" + date + "/areas";
}

void AreaIndexWriter::Write(const std::string& program, const std::string& date) const
{
    const std::string areas = AreasFolder(program, date);
    std::filesystem::create_directories(areas);
    for (const ModsFolderFile& file : files_)
        ModsFolder_WriteFile(areas, file.path, file.bytes);
    WriteTextFile(areas + "/index.txt", text_);
}
