/*
 * Builds a CD-ROM XA disc image in memory from a tree of files and folders, and encodes single
 * data, audio and movie sectors. The Add methods of DiscWriter grow a tree of Node objects under
 * root_; nothing has a sector number until Find or Build makes a Layout, which places the folders
 * first and the files after them. Build then writes the descriptors, path tables, folder records
 * and file sectors from that one Layout, passing each through Disc_EncodeSector. The functions at
 * the end patch, convert and save finished images. Names and payloads that do not fit throw
 * std::runtime_error.
 */
#include "tests/support/disc_writer.h"

#include "common/byte_order.h"
#include "platform/cradle/cd_search.h"

#include <algorithm>
#include <cstring>
#include <fstream>
#include <span>
#include <stdexcept>

namespace {

constexpr int FIRST_VOLUME_DESCRIPTOR = 16;
constexpr int PATH_TABLE_L = 18; // 19 its copy, 20 the big-endian table, 21 its copy
constexpr int PATH_TABLE_M = 20;
// The XA field that ends a folder record. RecordLength counts it and PutRecord finds it by
// stepping back from the record's end, so both follow this size.
constexpr int SYSTEM_USE_SIZE = 14;
constexpr uint8_t FLAG_DIRECTORY = 0x02;
constexpr uint16_t ATTRIBUTES_FILE = 0x0D55;
constexpr uint16_t ATTRIBUTES_STREAM = 0x3D55;
constexpr uint16_t ATTRIBUTES_FOLDER = 0x8D55;
// The first byte counts years from 1900 (1900 + 124). Being fixed, the date lets the same tree
// build the same bytes each time.
constexpr std::array<uint8_t, 7> RECORDING_DATE = {124, 1, 1, 0, 0, 0, 0}; // 2024-01-01
constexpr uint8_t SUBMODE_LAST = DISC_SUBMODE_END_OF_FILE | DISC_SUBMODE_END_OF_RECORD | DISC_SUBMODE_DATA;

void PutLittle16(uint8_t* at, uint16_t value)
{
    ByteOrder_WriteLe16(std::span<uint8_t>(at, 2), 0, value);
}

void PutBig16(uint8_t* at, uint16_t value)
{
    at[0] = value >> 8;
    at[1] = value & 0xFF;
}

void PutLittle32(uint8_t* at, uint32_t value)
{
    ByteOrder_WriteLe32(std::span<uint8_t>(at, 4), 0, value);
}

void PutBig32(uint8_t* at, uint32_t value)
{
    // The highest byte goes first: i = 0 shifts by 24, so 0x12345678 is stored as 12 34 56 78.
    for (int i = 0; i < 4; ++i)
        at[i] = value >> (8 * (3 - i)) & 0xFF;
}

// ISO 9660 keeps most numbers in both byte orders, little-endian first.
void PutBoth16(uint8_t* at, uint16_t value)
{
    PutLittle16(at, value);
    PutBig16(at + 2, value);
}

void PutBoth32(uint8_t* at, uint32_t value)
{
    PutLittle32(at, value);
    PutBig32(at + 4, value);
}

// Fills the field with spaces first, so a short text is padded and an empty one leaves it blank. A
// text longer than the field is cut, and no terminating zero is written.
void PutPadded(uint8_t* at, size_t width, std::string_view text)
{
    std::memset(at, ' ', width);
    std::memcpy(at, text.data(), std::min(width, text.size()));
}

// The size of a folder record: 33 fixed bytes, the identifier, a pad byte when its length is even,
// and the XA field. The pad keeps the total even: 1 character gives 33 + 1 + 14 = 48, 8 give 33 +
// 8 + 1 + 14 = 56. The length is stored in one byte, so 207 characters (254 bytes) is the longest
// identifier that fits.
int RecordLength(size_t identifierLength)
{
    const size_t length = 33 + identifierLength + (identifierLength % 2 == 0 ? 1 : 0) + SYSTEM_USE_SIZE;
    if (identifierLength == 0 || length > 255)
        throw std::runtime_error("identifier does not fit a directory record");
    return static_cast<int>(length);
}

// Splits at backslashes and drops empty parts, so a leading, doubled or trailing backslash makes
// no difference. Names are kept exactly as given, with no change of case and nothing appended.
std::vector<std::string> SplitPath(const std::string& path)
{
    std::vector<std::string> parts;
    size_t at = path.empty() || path[0] != '\\' ? 0 : 1;
    while (at <= path.size()) {
        const size_t end = std::min(path.find('\\', at), path.size());
        if (end > at) {
            // Called only for its exception: a name that cannot be recorded is refused when it is
            // added, not later in Build.
            RecordLength(end - at);
            parts.push_back(path.substr(at, end - at));
        }
        at = end + 1;
    }
    if (parts.empty())
        throw std::runtime_error("disc path without a name: '" + path + "'");
    return parts;
}

// Cuts the bytes into Form 1 sectors, rounding up: 5000 bytes give 2048, 2048 and 904. Empty input
// still gets one sector, so sectors.back() exists and the file has an extent of its own. A short
// payload is left short here; Disc_EncodeSector zero-fills the rest.
std::vector<DiscSector> DataSectors(std::span<const uint8_t> bytes)
{
    std::vector<DiscSector> sectors(
        std::max<size_t>(1, (bytes.size() + DISC_FORM1_DATA_SIZE - 1) / DISC_FORM1_DATA_SIZE));
    for (size_t i = 0; i < sectors.size(); ++i) {
        const size_t at = i * DISC_FORM1_DATA_SIZE;
        const size_t count = std::min<size_t>(DISC_FORM1_DATA_SIZE, bytes.size() - std::min(at, bytes.size()));
        sectors[i].payload.assign(bytes.begin() + at, bytes.begin() + at + count);
    }
    sectors.back().submode = SUBMODE_LAST;
    return sectors;
}

} // namespace

// One entry of the tree, a folder unless AddSectors makes it a file. A parent owns its children,
// and Layout refers to nodes by address, so a Layout is valid only while the tree stays unchanged.
struct DiscWriter::Node {
    bool isFolder = true;
    std::map<std::string, std::unique_ptr<Node>> children; // byte-wise order, as ISO 9660 sorts
    std::vector<DiscSector> sectors;                       // a file's sectors
    uint32_t size = 0;                                     // a file's recorded size
    uint16_t attributes = ATTRIBUTES_FILE;
};

namespace {

using Node = DiscWriter::Node;

struct Placement {
    int32_t extent = 0;
    int32_t sectorCount = 0;
    int number = 0; // folders: path-table number, from 1
    const Node* parent = nullptr;
};

// Sector numbers of every folder and file: the root at 22, the other folders in path-table
// order after it, then the files in tree order.
struct Layout {
    std::vector<const Node*> folders; // path-table order
    std::map<const Node*, Placement> place;
    int32_t totalSectors = 0;

    // Counts the sectors a folder's records take. A record may not cross a sector boundary, so one
    // that does not fit starts the next sector. Only name lengths matter, which is why this can
    // run before any extent is known. The FolderSectors function that writes the records must
    // break at the same points, or it would run past the sectors counted here.
    static int FolderSectors(const Node& folder)
    {
        int sectors = 1, used = 0;
        auto add = [&](int length) {
            if (used + length > DISC_FORM1_DATA_SIZE) {
                ++sectors;
                used = 0;
            }
            used += length;
        };
        // The folder's entries for itself and for its parent, each with a one-byte identifier.
        add(RecordLength(1));
        add(RecordLength(1));
        for (const auto& [name, child] : folder.children)
            add(RecordLength(name.size()));
        return sectors;
    }

    int32_t first = 0; // the image's first sector number

    Layout(const Node& root, int32_t firstSector) : first(firstSector)
    {
        // The root is number 1 and its own parent, as its parent record and path-table entry need.
        // The extent and sector count of each folder are filled in below.
        place[&root] = {first + DISC_ROOT_SECTOR, 0, 1, &root};
        folders.push_back(&root);
        // Goes breadth first, with folders serving as the queue. It grows inside the loop, so it
        // is walked by index; iterators would be invalidated by push_back. With A, B and A\C the
        // numbers are root 1, A 2, B 3, C 4, so a parent comes before its children.
        for (size_t i = 0; i < folders.size(); ++i)
            for (const auto& [name, child] : folders[i]->children)
                if (child->isFolder) {
                    place[child.get()] = {0, 0, static_cast<int>(folders.size()) + 1, folders[i]};
                    folders.push_back(child.get());
                }
        int32_t next = first + DISC_ROOT_SECTOR;
        for (const Node* folder : folders) {
            Placement& p = place[folder];
            p.extent = next;
            p.sectorCount = FolderSectors(*folder);
            next += p.sectorCount;
        }
        PlaceFiles(root, next);
        totalSectors = next - first;
    }

    // Gives each file the next free run of sectors, descending into subfolders in name order. The
    // running number is passed by reference so that it carries on across the whole tree.
    void PlaceFiles(const Node& folder, int32_t& next)
    {
        for (const auto& [name, child] : folder.children) {
            if (child->isFolder) {
                PlaceFiles(*child, next);
                continue;
            }
            place[child.get()] = {next, static_cast<int32_t>(child->sectors.size()), 0, &folder};
            next += static_cast<int32_t>(child->sectors.size());
        }
    }

    // A folder records its whole sectors, including the unused tail of each; a file records its
    // own size, which can be less than its sectors hold.
    uint32_t RecordedSize(const Node& node) const
    {
        return node.isFolder ? place.at(&node).sectorCount * DISC_FORM1_DATA_SIZE : node.size;
    }
};

// Writes one folder record at a place that must have RecordLength bytes free. The identifier is
// passed separately because the same folder appears under its name in its parent, as byte 0 in
// itself and as byte 1 in its subfolders.
void PutRecord(uint8_t* at, const Layout& layout, const Node& node, std::string_view identifier)
{
    const int length = RecordLength(identifier.size());
    // Clears the pad byte and the fields not set below, among them the first four bytes of the XA
    // field.
    std::memset(at, 0, length);
    at[0] = static_cast<uint8_t>(length);
    PutBoth32(at + 2, layout.place.at(&node).extent);
    PutBoth32(at + 10, layout.RecordedSize(node));
    std::memcpy(at + 18, RECORDING_DATE.data(), RECORDING_DATE.size());
    at[25] = node.isFolder ? FLAG_DIRECTORY : 0;
    PutBoth16(at + 28, 1);
    at[32] = static_cast<uint8_t>(identifier.size());
    std::memcpy(at + 33, identifier.data(), identifier.size());
    uint8_t* systemUse = at + length - SYSTEM_USE_SIZE;
    PutBig16(systemUse + 4, node.isFolder ? ATTRIBUTES_FOLDER : node.attributes);
    systemUse[6] = 'X';
    systemUse[7] = 'A';
    // The XA file number comes from the file's first sector; its other sectors are not looked at.
    systemUse[8] = node.isFolder || node.sectors.empty() ? 0 : node.sectors[0].file;
}

// Writes the records into the sector count Layout worked out, breaking to a new sector by the same
// test. Bytes after a sector's last record stay zero, and a zero length there marks the end of
// that sector's records.
std::vector<DiscSector> FolderSectors(const Layout& layout, const Node& folder)
{
    const Placement& p = layout.place.at(&folder);
    std::vector<std::vector<uint8_t>> data(p.sectorCount, std::vector<uint8_t>(DISC_FORM1_DATA_SIZE));
    size_t sector = 0, used = 0;
    auto add = [&](const Node& node, std::string_view identifier) {
        if (used + RecordLength(identifier.size()) > DISC_FORM1_DATA_SIZE) {
            ++sector;
            used = 0;
        }
        PutRecord(data[sector].data() + used, layout, node, identifier);
        used += RecordLength(identifier.size());
    };
    // The explicit length is needed: a plain "\0" literal would become an empty identifier, which
    // RecordLength rejects.
    add(folder, std::string_view("\0", 1));
    add(*p.parent, std::string_view("\1", 1));
    for (const auto& [name, child] : folder.children)
        add(*child, name);
    std::vector<DiscSector> sectors(p.sectorCount);
    for (int i = 0; i < p.sectorCount; ++i)
        sectors[i].payload = std::move(data[i]);
    sectors.back().submode = SUBMODE_LAST;
    return sectors;
}

// The path table, little-endian (L) or big-endian (M).
std::vector<uint8_t> PathTable(const Layout& layout, const std::map<const Node*, std::string>& names, bool bigEndian)
{
    std::vector<uint8_t> table;
    for (const Node* folder : layout.folders) {
        const Placement& p = layout.place.at(folder);
        const std::string name = p.number == 1 ? std::string("\0", 1) : names.at(folder);
        const size_t at = table.size();
        // An entry is 8 fixed bytes and the name, padded to an even length. The root's one-byte
        // name makes 10 bytes. resize zeroes the pad and the byte at offset 1.
        table.resize(at + 8 + name.size() + name.size() % 2);
        table[at] = static_cast<uint8_t>(name.size());
        (bigEndian ? PutBig32 : PutLittle32)(&table[at + 2], p.extent);
        (bigEndian ? PutBig16 : PutLittle16)(&table[at + 6], static_cast<uint16_t>(layout.place.at(p.parent).number));
        std::memcpy(&table[at + 8], name.data(), name.size());
    }
    if (table.size() > DISC_FORM1_DATA_SIZE)
        throw std::runtime_error("too many folders for one path-table sector");
    return table;
}

// Fills the descriptor at fixed offsets. Both path tables have the same length, so one size serves
// for both.
std::vector<uint8_t> PrimaryVolumeDescriptor(const Layout& layout, const Node& root, uint32_t pathTableSize)
{
    std::vector<uint8_t> d(DISC_FORM1_DATA_SIZE, 0);
    d[0] = 1;
    std::memcpy(&d[1], "CD001", 5);
    d[6] = 1;
    PutPadded(&d[8], 32, "PLAYSTATION");
    PutPadded(&d[40], 32, "BRENMORIAT_TEST");
    PutBoth32(&d[80], layout.totalSectors);
    PutBoth16(&d[120], 1);
    PutBoth16(&d[124], 1);
    PutBoth16(&d[128], DISC_FORM1_DATA_SIZE);
    PutBoth32(&d[132], pathTableSize);
    PutLittle32(&d[140], PATH_TABLE_L);
    PutLittle32(&d[144], PATH_TABLE_L + 1);
    PutBig32(&d[148], PATH_TABLE_M);
    PutBig32(&d[152], PATH_TABLE_M + 1);
    // The root's record here has no system-use field: it must be 34 bytes.
    d[156] = 34;
    // The root's record starts at 156, so these are the offsets PutRecord uses, moved by 156:
    // extent at 2, size at 10, date at 18, flags at 25, volume number at 28 and identifier length
    // at 32. Its one identifier byte, at 189, stays zero.
    PutBoth32(&d[158], layout.place.at(&root).extent);
    PutBoth32(&d[166], layout.RecordedSize(root));
    std::memcpy(&d[174], RECORDING_DATE.data(), RECORDING_DATE.size());
    d[181] = FLAG_DIRECTORY;
    PutBoth16(&d[184], 1);
    d[188] = 1;
    PutPadded(&d[190], 128, "");
    PutPadded(&d[318], 128, "");
    PutPadded(&d[446], 128, "");
    PutPadded(&d[574], 128, "PLAYSTATION");
    PutPadded(&d[702], 37 * 3, "");
    // Each date is 16 digits and a time-zone byte, which stays zero, hence the step of 17 from 813
    // to 830. The three dates of '0' digits count as not specified.
    std::memcpy(&d[813], "2024010100000000", 16);
    for (int stamp : {830, 847, 864})
        std::memset(&d[stamp], '0', 16);
    d[881] = 1;
    std::memcpy(&d[1024], "CD-XA001", 8);
    return d;
}

} // namespace

// Lays out a raw sector: sync and header, the subheader twice, the data, then the EDC. The Form 2
// bit of the submode selects the data size, and with it the largest payload and the place of the
// EDC. For Form 1 the data ends at 24 + 2048 = 2072, where the EDC begins.
DiscRawSector Disc_EncodeSector(int32_t sector, const DiscSector& content)
{
    const bool form2 = content.submode & DISC_SUBMODE_FORM2;
    const size_t dataSize = form2 ? DISC_FORM2_DATA_SIZE : DISC_FORM1_DATA_SIZE;
    if (content.payload.size() > dataSize)
        throw std::runtime_error("sector payload too large");
    // Starting from zeros pads a short payload; the EDC below then covers that padding too.
    DiscRawSector raw{};
    Cd_WriteSectorHeader(raw.data(), sector);
    const uint8_t subheader[4] = {content.file, content.channel, content.submode, content.coding};
    std::memcpy(&raw[16], subheader, 4);
    std::memcpy(&raw[20], subheader, 4);
    std::memcpy(&raw[24], content.payload.data(), content.payload.size());
    // The EDC covers the subheaders and the data and follows them.
    PutLittle32(&raw[24 + dataSize], Disc_Edc(&raw[16], 8 + dataSize));
    return raw;
}

std::vector<uint8_t> Disc_EncodeSectors(const std::vector<DiscSector>& sectors, int32_t first)
{
    std::vector<uint8_t> bytes;
    bytes.reserve(sectors.size() * DISC_SECTOR_SIZE);
    for (size_t i = 0; i < sectors.size(); ++i) {
        const DiscRawSector raw = Disc_EncodeSector(first + static_cast<int32_t>(i), sectors[i]);
        bytes.insert(bytes.end(), raw.begin(), raw.end());
    }
    return bytes;
}

// A table-driven CRC, lowest bit first. It starts at zero and has no final inversion, so a run of
// zero bytes gives zero. The table is made on the first call and kept.
uint32_t Disc_Edc(const uint8_t* bytes, size_t count)
{
    static const std::array<uint32_t, 256> table = [] {
        std::array<uint32_t, 256> t{};
        for (uint32_t i = 0; i < 256; ++i) {
            uint32_t x = i;
            for (int j = 0; j < 8; ++j)
                x = (x >> 1) ^ (x & 1 ? 0xD8018001u : 0);
            t[i] = x;
        }
        return t;
    }();
    uint32_t edc = 0;
    for (size_t i = 0; i < count; ++i)
        edc = (edc >> 8) ^ table[(edc ^ bytes[i]) & 0xFF];
    return edc;
}

// The size of the audio data is not checked here; Disc_EncodeSector throws if it exceeds a Form 2
// sector.
DiscSector Disc_XaAudioSector(uint8_t file, uint8_t channel, uint8_t coding, std::span<const uint8_t> adpcm)
{
    return {file, channel, DISC_SUBMODE_REAL_TIME | DISC_SUBMODE_FORM2 | DISC_SUBMODE_AUDIO, coding,
            std::vector<uint8_t>(adpcm.begin(), adpcm.end())};
}

// Splits one movie frame over as many sectors as it needs, at least one even when it is empty.
// Each sector opens with a 32-byte header that repeats the frame number, total byte size and
// dimensions and gives the sector's index and the count, so every piece tells where it belongs.
std::vector<DiscSector> Disc_StrVideoFrame(uint32_t frame, std::span<const uint8_t> bytes, uint16_t width,
                                           uint16_t height, uint8_t file, uint8_t channel)
{
    const size_t count = std::max<size_t>(1, (bytes.size() + DISC_STR_PAYLOAD_SIZE - 1) / DISC_STR_PAYLOAD_SIZE);
    if (count > 64)
        throw std::runtime_error("a movie frame holds at most 64 sectors");
    std::vector<DiscSector> sectors(count);
    for (size_t i = 0; i < count; ++i) {
        DiscSector& s = sectors[i];
        s.file = file;
        s.channel = channel;
        s.submode = DISC_SUBMODE_REAL_TIME | DISC_SUBMODE_DATA;
        s.payload.assign(DISC_FORM1_DATA_SIZE, 0);
        uint8_t* header = s.payload.data();
        header[0] = 0x60;
        header[1] = 0x01;
        PutLittle16(header + 2, 0x8001);
        PutLittle16(header + 4, static_cast<uint16_t>(i));
        PutLittle16(header + 6, static_cast<uint16_t>(count));
        PutLittle32(header + 8, frame);
        PutLittle32(header + 12, static_cast<uint32_t>(bytes.size()));
        PutLittle16(header + 16, width);
        PutLittle16(header + 18, height);
        const size_t at = std::min(i * DISC_STR_PAYLOAD_SIZE, bytes.size());
        const size_t piece = std::min<size_t>(DISC_STR_PAYLOAD_SIZE, bytes.size() - at);
        // The last piece is usually shorter; the rest of its sector keeps the zeros assigned
        // above.
        std::memcpy(header + 32, bytes.data() + at, piece);
    }
    return sectors;
}

DiscWriter::DiscWriter() : root_(std::make_unique<Node>())
{
}
// Defined here, where Node is complete, since std::unique_ptr needs the full type to delete it. A
// writer that has been moved from has no root and must be assigned a new one before further use.
DiscWriter::~DiscWriter() = default;
DiscWriter::DiscWriter(DiscWriter&&) noexcept = default;
DiscWriter& DiscWriter::operator=(DiscWriter&&) noexcept = default;

// Creates each missing folder along the path and keeps those already there, so repeating a call
// changes nothing. If a part turns out to be a file it throws, and folders created before that
// part remain.
void DiscWriter::AddFolder(const std::string& path)
{
    Node* folder = root_.get();
    for (const std::string& part : SplitPath(path)) {
        std::unique_ptr<Node>& child = folder->children[part];
        if (!child)
            child = std::make_unique<Node>();
        if (!child->isFolder)
            throw std::runtime_error("'" + part + "' of '" + path + "' is a file");
        folder = child.get();
    }
}

// Adds a file from ready-made sectors, creating its parent folders. A file already at the path is
// replaced; a folder there is an error.
void DiscWriter::AddSectors(const std::string& path, std::vector<DiscSector> sectors)
{
    auto node = std::make_unique<Node>();
    node->isFolder = false;
    // Counts 2048 bytes for each sector, whatever its form, so the recorded size divided by 2048
    // gives the sector count.
    node->size = static_cast<uint32_t>(sectors.size() * DISC_FORM1_DATA_SIZE);
    node->attributes = ATTRIBUTES_STREAM;
    node->sectors = std::move(sectors);

    std::vector<std::string> parts = SplitPath(path);
    const std::string name = parts.back();
    parts.pop_back();
    std::string folderPath;
    for (const std::string& part : parts)
        folderPath += "\\" + part;
    Node* folder = root_.get();
    if (!folderPath.empty()) {
        AddFolder(folderPath);
        for (const std::string& part : parts)
            folder = folder->children.at(part).get();
    }
    std::unique_ptr<Node>& slot = folder->children[name];
    if (slot && slot->isFolder)
        throw std::runtime_error("'" + path + "' is a folder");
    slot = std::move(node);
}

// Stores the bytes through AddSectors, then corrects what that call assumed of a stream. For 5000
// bytes it records 3 * 2048 = 6144, which is replaced by 5000 below.
void DiscWriter::AddFile(const std::string& path, std::span<const uint8_t> bytes)
{
    AddSectors(path, DataSectors(bytes));
    Node* node = root_.get();
    for (const std::string& part : SplitPath(path))
        node = node->children.at(part).get();
    node->size = static_cast<uint32_t>(bytes.size());
    node->attributes = ATTRIBUTES_FILE;
}

void DiscWriter::AddFile(const std::string& path, std::string_view bytes)
{
    AddFile(path, std::span(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size()));
}

// Tells where a file or folder would lie if the image were built now; a path not in the tree gives
// an empty DiscFileInfo. The layout is worked out anew on each call, and a later Add can move the
// extents, so ask after the tree is complete.
DiscFileInfo DiscWriter::Find(const std::string& path) const
{
    const Node* node = root_.get();
    for (const std::string& part : SplitPath(path)) {
        const auto child = node->children.find(part);
        if (child == node->children.end())
            return {};
        node = child->second.get();
    }
    const Layout layout(*root_, firstSector_);
    return {layout.place.at(node).extent, layout.RecordedSize(*node)};
}

// Lays the image out as 16 blank sectors, the primary descriptor at 16, its terminator at 17, the
// path tables at 18 to 21, and the tree from the root folder on. The tree itself is not changed,
// so more can be added and Build called again.
std::vector<uint8_t> DiscWriter::Build() const
{
    const Layout layout(*root_, firstSector_);
    // A node does not know its own name, which is only the key in its parent's map; PathTable
    // needs the way back.
    std::map<const Node*, std::string> names;
    for (const Node* folder : layout.folders)
        for (const auto& [name, child] : folder->children)
            names[child.get()] = name;

    std::vector<uint8_t> image(static_cast<size_t>(layout.totalSectors) * DISC_SECTOR_SIZE);
    auto put = [&](int32_t n, const DiscSector& content) {
        const DiscRawSector raw = Disc_EncodeSector(n, content);
        std::memcpy(&image[static_cast<size_t>(n) * DISC_SECTOR_SIZE], raw.data(), raw.size());
    };
    for (int32_t n = 0; n < FIRST_VOLUME_DESCRIPTOR; ++n)
        put(n, {});
    const std::vector<uint8_t> tableL = PathTable(layout, names, false);
    const std::vector<uint8_t> tableM = PathTable(layout, names, true);
    put(FIRST_VOLUME_DESCRIPTOR, {0, 0, DISC_SUBMODE_END_OF_RECORD | DISC_SUBMODE_DATA, 0,
                                  PrimaryVolumeDescriptor(layout, *root_, static_cast<uint32_t>(tableL.size()))});
    std::vector<uint8_t> terminator(DISC_FORM1_DATA_SIZE, 0);
    terminator[0] = 0xFF;
    std::memcpy(&terminator[1], "CD001", 5);
    terminator[6] = 1;
    put(FIRST_VOLUME_DESCRIPTOR + 1, {0, 0, SUBMODE_LAST, 0, terminator});
    for (int copy = 0; copy < 2; ++copy) {
        put(PATH_TABLE_L + copy, {0, 0, SUBMODE_LAST, 0, tableL});
        put(PATH_TABLE_M + copy, {0, 0, SUBMODE_LAST, 0, tableM});
    }
    // The map is ordered by address, not by sector, which does no harm because each node writes
    // only its own extent.
    for (const auto& [node, p] : layout.place) {
        const std::vector<DiscSector> sectors = node->isFolder ? FolderSectors(layout, *node) : node->sectors;
        // Extents count from the image's first sector number, while put counts from the start of
        // the image. With a first sector of 100 the root's extent is 122, and it is written at 122
        // - 100 = 22.
        for (size_t i = 0; i < sectors.size(); ++i)
            put(p.extent - layout.first + static_cast<int32_t>(i), sectors[i]);
    }
    return image;
}

void DiscWriter::WriteImage(const std::string& path) const
{
    Disc_WriteFile(path, Build());
}

void Disc_WriteCueSheet(const std::string& cuePath, const std::string& imageName)
{
    std::ofstream(cuePath, std::ios::binary)
        << "FILE \"" << imageName << "\" BINARY\n  TRACK 01 MODE2/2352\n    INDEX 01 00:00:00\n";
}

// Gives a pointer to the 2048 data bytes of a raw sector, for reading or changing in place. It
// lasts only until the vector reallocates, and a change made through it does not update the
// sector's EDC.
uint8_t* Disc_UserData(std::vector<uint8_t>& image, int32_t sector)
{
    const size_t at = static_cast<size_t>(sector) * DISC_SECTOR_SIZE + CD_USER_DATA_OFFSET;
    if (sector < 0 || at + DISC_FORM1_DATA_SIZE > image.size())
        throw std::runtime_error("sector outside the image");
    return &image[at];
}

// Converts a raw image to another sector form, told by where the user data starts: 24 is the form
// Build makes and returns a copy, 16 keeps full-size sectors without the subheader, and 0 keeps
// only the 2048 data bytes of each sector.
std::vector<uint8_t> Disc_ImageInForm(const std::vector<uint8_t>& image, int dataOffset)
{
    if (dataOffset == CD_USER_DATA_OFFSET)
        return image;
    if (dataOffset != 0 && dataOffset != 16)
        throw std::runtime_error("user data lies at 0, 16 or 24");
    const size_t sectors = image.size() / DISC_SECTOR_SIZE;
    const size_t sectorSize = dataOffset == 0 ? DISC_FORM1_DATA_SIZE : DISC_SECTOR_SIZE;
    std::vector<uint8_t> out(sectors * sectorSize);
    for (size_t n = 0; n < sectors; ++n) {
        uint8_t* sector = &out[n * sectorSize];
        if (dataOffset == 16) {
            std::memcpy(sector, &image[n * DISC_SECTOR_SIZE], 16); // sync and header
            // Byte 15 of the header is the mode; data directly after the header, at 16, is Mode 1.
            // Bytes after the data stay zero.
            sector[15] = 1;
        }
        std::memcpy(sector + dataOffset, &image[n * DISC_SECTOR_SIZE + CD_USER_DATA_OFFSET], DISC_FORM1_DATA_SIZE);
    }
    return out;
}

void Disc_WriteFile(const std::string& path, const std::vector<uint8_t>& bytes)
{
    std::ofstream file(path, std::ios::binary);
    file.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    // A failed open also leaves the stream in a failed state, so this one test covers both opening
    // and writing.
    if (!file)
        throw std::runtime_error("cannot write '" + path + "'");
}
