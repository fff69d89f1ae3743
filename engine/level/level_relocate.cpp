// A level's own pointers moved with its block. The records a level holds are described once, as
// rows of the pointer fields of each record kind with what each field leads to; one walk follows
// them from the level record down, so that every pointer the layout holds moves and no record
// kind needs a walk of its own. The event list and the signal lists, whose pointers lie in code
// their own modules read, are moved by those modules. Nothing here touches the machine's state,
// so the level fuzz target moves every level it accepts.
#include "engine/core/memory_pool.h"
#include "engine/level/event_calls.h"
#include "engine/level/level.h"
#include "engine/level/stream_units.h"
#include "engine/level/terrain_signals.h"
#include "platform/console_ptr.h"

#include <algorithm>
#include <array>
#include <cstring>
#include <span>

namespace {

// The kinds of record a level's pointers lead to. Plain records hold no pointers of their own.
enum class Kind : uint8_t {
    Plain,
    Level,
    Terrain,
    Section,
    PointListHandle, // a section's pointer to its point list
    TerrainPoints,
    Tree,
    TextureAnimList, // the pointers after a texture animation list's count
    AnimGroup,
    AnimTableEntry, // one pointer of a group's table list
    Intro,
    IntroPath,
    Spline,
    PointList,
    SoundSource,
};

// Where a field's target takes its row count from.
enum class Rows : uint8_t {
    One,     // a single record
    Owner,   // the owner's s32 at countOffset
    Leading, // the target's first s32, the rows after it
};

struct Field {
    uint32_t offset; // of the pointer in its owner
    Kind target;
    Rows rows = Rows::One;
    uint32_t countOffset = 0; // Rows::Owner: the count's offset in the owner
};

constexpr Field Ptr(size_t offset, Kind target = Kind::Plain)
{
    return {uint32_t(offset), target};
}
constexpr Field Counted(size_t offset, Kind target, size_t countOffset)
{
    return {uint32_t(offset), target, Rows::Owner, uint32_t(countOffset)};
}
constexpr Field Listed(size_t offset, Kind target)
{
    return {uint32_t(offset), target, Rows::Leading};
}

// Each record kind's pointer fields, in the order of its layout. Signal lists and the event table
// are plain here: their contents move with their own modules, below.
constexpr Field LEVEL_FIELDS[] = {
    Ptr(offsetof(Level, terrain), Kind::Terrain),
    Ptr(offsetof(Level, positioned)),
    Ptr(offsetof(Level, linkedA)),
    Ptr(offsetof(Level, linkedB)),
    Ptr(offsetof(Level, materialPlayerLights)),
    Ptr(offsetof(Level, spectralPlayerLights)),
    Counted(offsetof(Level, pointLists), Kind::PointList, offsetof(Level, pointListCount)),
    Counted(offsetof(Level, animGroups), Kind::AnimGroup, offsetof(Level, animGroupCount)),
    Ptr(offsetof(Level, twoPoints)),
    Ptr(offsetof(Level, materialLights) + offsetof(LightTable, rows)),
    Ptr(offsetof(Level, animGroupNames)),
    Listed(offsetof(Level, textureAnims), Kind::TextureAnimList),
    Counted(offsetof(Level, intros), Kind::Intro, offsetof(Level, introCount)),
    Ptr(offsetof(Level, spectralLights) + offsetof(LightTable, rows)),
    Ptr(offsetof(Level, objectNames)),
    Ptr(offsetof(Level, name)),
    Ptr(offsetof(Level, materialExitSignals)),
    Ptr(offsetof(Level, spectralExitSignals)),
    Ptr(offsetof(Level, loadSignals)),
    Ptr(offsetof(Level, enterSignals)),
    Ptr(offsetof(Level, waterEntrySignals)),
    Ptr(offsetof(Level, waterExitSignals)),
    Ptr(offsetof(Level, firstSignalList)),
    Ptr(offsetof(Level, signalListEnd)),
    Ptr(offsetof(Level, eventTable)),
    Ptr(offsetof(Level, markers)),
    Counted(offsetof(Level, soundSources), Kind::SoundSource, offsetof(Level, soundSourceCount)),
    Ptr(offsetof(Level, musicCode)),
};
constexpr Field TERRAIN_FIELDS[] = {
    Counted(offsetof(Terrain, sections), Kind::Section, offsetof(Terrain, sectionCount)),
    Listed(offsetof(Terrain, textureAnims), Kind::TextureAnimList),
    Ptr(offsetof(Terrain, vertices)),
    Ptr(offsetof(Terrain, faces)),
    Ptr(offsetof(Terrain, normals)),
    Ptr(offsetof(Terrain, portals)), // a portal's attached row is the stream table's, outside
    Ptr(offsetof(Terrain, attributes)),
    Ptr(offsetof(Terrain, morphList)),
    Ptr(offsetof(Terrain, spectralColours)),
    Counted(offsetof(Terrain, bsps), Kind::Tree, offsetof(Terrain, bspCount)),
    Ptr(offsetof(Terrain, alternateNormals)),
    Ptr(offsetof(Terrain, signals)),
};
constexpr Field SECTION_FIELDS[] = {Ptr(offsetof(TerrainSection, pointList), Kind::PointListHandle)};
constexpr Field POINT_LIST_HANDLE_FIELDS[] = {Ptr(0, Kind::TerrainPoints)};
constexpr Field TERRAIN_POINTS_FIELDS[] = {Ptr(offsetof(TerrainPoints, points))};
// A tree's node and leaf records are moved after its row (MoveTreeRecords).
constexpr Field TREE_FIELDS[] = {Ptr(offsetof(BspTree, root)), Ptr(offsetof(BspTree, leaves)),
                                 Ptr(offsetof(BspTree, leavesEnd))};
constexpr Field POINTER_ENTRY_FIELDS[] = {Ptr(0)};
constexpr Field ANIM_GROUP_FIELDS[] = {
    Counted(offsetof(VertexAnimGroup, tables), Kind::AnimTableEntry, offsetof(VertexAnimGroup, tableCount)),
    Ptr(offsetof(VertexAnimGroup, current)),
    Ptr(offsetof(VertexAnimGroup, main)),
    Ptr(offsetof(VertexAnimGroup, followers)),
};
// An intro's instance is a pool block of the instance list, never inside the level.
constexpr Field INTRO_FIELDS[] = {Ptr(offsetof(Intro, data)), Ptr(offsetof(Intro, multiSpline), Kind::IntroPath)};
constexpr Field INTRO_PATH_FIELDS[] = {Ptr(LEVEL_PATH_POSITION, Kind::Spline), Ptr(LEVEL_PATH_ROTATION, Kind::Spline),
                                       Ptr(LEVEL_PATH_SCALE, Kind::Spline)};
constexpr Field SPLINE_FIELDS[] = {Ptr(LEVEL_SPLINE_KEYS)};
constexpr Field POINT_LIST_FIELDS[] = {Ptr(offsetof(LevelPointList, points))};
constexpr Field SOUND_SOURCE_FIELDS[] = {Ptr(LEVEL_SOUND_SOURCE_BLOCK)};

struct Layout {
    Kind kind;
    uint32_t size; // of one row
    std::span<const Field> fields;
};

// Indexed by Kind.
constexpr Layout LAYOUTS[] = {
    {Kind::Plain, 0, {}},
    {Kind::Level, sizeof(Level), LEVEL_FIELDS},
    {Kind::Terrain, sizeof(Terrain), TERRAIN_FIELDS},
    {Kind::Section, sizeof(TerrainSection), SECTION_FIELDS},
    {Kind::PointListHandle, sizeof(ConsolePtr<TerrainPoints>), POINT_LIST_HANDLE_FIELDS},
    {Kind::TerrainPoints, sizeof(TerrainPoints), TERRAIN_POINTS_FIELDS},
    {Kind::Tree, sizeof(BspTree), TREE_FIELDS},
    {Kind::TextureAnimList, sizeof(ConsolePtr<TextureAnim>), POINTER_ENTRY_FIELDS},
    {Kind::AnimGroup, sizeof(VertexAnimGroup), ANIM_GROUP_FIELDS},
    {Kind::AnimTableEntry, sizeof(ConsolePtr<VertexAnimTable>), POINTER_ENTRY_FIELDS},
    {Kind::Intro, sizeof(Intro), INTRO_FIELDS},
    {Kind::IntroPath, LEVEL_PATH_SIZE, INTRO_PATH_FIELDS},
    {Kind::Spline, LEVEL_SPLINE_SIZE, SPLINE_FIELDS},
    {Kind::PointList, sizeof(LevelPointList), POINT_LIST_FIELDS},
    {Kind::SoundSource, LEVEL_SOUND_SOURCE_SIZE, SOUND_SOURCE_FIELDS},
};

// Each layout sits at its kind's index, and its fields are whole words inside a row, in the
// order of the layout, with their counts inside the owner too: a field added to a record is put
// in its place in the rows above.
consteval bool LayoutsHold()
{
    for (size_t k = 0; k < std::size(LAYOUTS); ++k) {
        const Layout& layout = LAYOUTS[k];
        if (size_t(layout.kind) != k)
            return false;
        uint32_t next = 0;
        for (const Field& field : layout.fields) {
            if (field.offset < next || field.offset % 4 != 0 || field.offset + 4 > layout.size)
                return false;
            if (field.rows == Rows::Owner && (field.countOffset % 4 != 0 || field.countOffset + 4 > layout.size))
                return false;
            next = field.offset + 4;
        }
    }
    return true;
}
static_assert(LayoutsHold());
static_assert(offsetof(Level, materialLights) + offsetof(LightTable, rows) == 104 &&
              offsetof(Level, spectralLights) + offsetof(LightTable, rows) == 136);
static_assert(offsetof(Level, animGroups) == 84 && offsetof(Level, animGroupNames) == 112 &&
              offsetof(Level, spectralPlayerLights) == 36 && offsetof(Terrain, textureAnims) == 24);

constexpr uint32_t BSP_NODE_FRONT = 20, BSP_NODE_BACK = 24; // the children of a node record
constexpr uint32_t BSP_LEAF_FACES = 8;                      // the first face of a leaf record

// One move of a level: its old place and its new one, and the words already moved, one bit a
// word of the new block, so that a record that two pointers share (trees sharing their records,
// a list named by the level and its terrain) has its pointers moved once.
struct Move {
    uint32_t oldAddress;
    uint32_t newAddress;
    uint32_t size;
    int32_t distance;
};

constexpr uint32_t MOVED_WORDS = MEM_POOL_SIZE / 4; // a level is a pool block
std::array<uint32_t, MOVED_WORDS / 32> s_movedWords;

uint32_t ReadWord(uint32_t address)
{
    uint32_t word;
    std::memcpy(&word, HostPointerOf<void>(address), 4);
    return word;
}

bool Inside(const Move& move, uint32_t address, uint64_t bytes)
{
    return address >= move.newAddress && address - move.newAddress <= move.size &&
           bytes <= move.size - (address - move.newAddress);
}

// Moves the word at the address (in the new block) when it points into the old block and was not
// moved yet; gives its target in the new block, or 0 when the word leads elsewhere. A word moved
// before still gives its target: in a malformed level two records of different kinds can share the
// word, and each kind's pointers behind it are moved (the kinds lead only downward, so the walk
// ends).
uint32_t MoveWord(const Move& move, uint32_t address)
{
    const uint32_t word = ReadWord(address);
    const uint32_t index = (address - move.newAddress) / 4;
    const bool tracked = index < MOVED_WORDS;
    if (tracked && (s_movedWords[index / 32] >> (index % 32) & 1u))
        return word;
    if (word < move.oldAddress || word - move.oldAddress > move.size)
        return 0;
    if (tracked)
        s_movedWords[index / 32] |= 1u << (index % 32);
    const uint32_t moved = word + uint32_t(move.distance);
    std::memcpy(HostPointerOf<void>(address), &moved, 4);
    return moved;
}

// A tree's records point at each other and at the terrain's faces: a node's children at +20
// and +24, a leaf's faces at +8. A tree whose bounds are out of order has no records to move.
void MoveTreeRecords(const Move& move, const BspTree& tree)
{
    const uint32_t root = tree.root.address, leaves = tree.leaves.address, end = tree.leavesEnd.address;
    if (!root || leaves < root || end < leaves || !Inside(move, root, uint64_t(end) - root))
        return;
    for (uint32_t node = root; leaves - node >= BSP_NODE_SIZE; node += BSP_NODE_SIZE)
        for (uint32_t field : {BSP_NODE_FRONT, BSP_NODE_BACK})
            MoveWord(move, node + field);
    for (uint32_t leaf = leaves; end - leaf >= BSP_LEAF_SIZE; leaf += BSP_LEAF_SIZE)
        MoveWord(move, leaf + BSP_LEAF_FACES);
}

void Walk(const Move& move, Kind kind, uint32_t address, int32_t count);

void WalkField(const Move& move, uint32_t owner, const Field& field)
{
    const uint32_t target = MoveWord(move, owner + field.offset);
    if (!target || field.target == Kind::Plain)
        return;
    switch (field.rows) {
    case Rows::One:
        Walk(move, field.target, target, 1);
        return;
    case Rows::Owner:
        Walk(move, field.target, target, int32_t(ReadWord(owner + field.countOffset)));
        return;
    case Rows::Leading:
        if (Inside(move, target, 4))
            Walk(move, field.target, target + 4, int32_t(ReadWord(target)));
        return;
    }
}

// Moves the pointers of count rows of the kind at the address (in the new block); rows that do not
// lie whole inside the block are not read.
void Walk(const Move& move, Kind kind, uint32_t address, int32_t count)
{
    const Layout& layout = LAYOUTS[size_t(kind)];
    if (count <= 0 || layout.fields.empty() || address % 4 != 0 ||
        !Inside(move, address, uint64_t(uint32_t(count)) * layout.size))
        return;
    for (int32_t row = 0; row < count; ++row) {
        const uint32_t at = address + uint32_t(row) * layout.size;
        for (const Field& field : layout.fields)
            WalkField(move, at, field);
        if (kind == Kind::Tree)
            MoveTreeRecords(move, *HostPointerOf<BspTree>(at));
    }
}

} // namespace

void Stream_RelocateLevelPointers(Level* level, uint32_t oldAddress, uint32_t size, int32_t distance)
{
    const Move move{oldAddress, ConsoleAddressOf(level), size, distance};
    std::memset(s_movedWords.data(), 0, std::min<size_t>(size / 4 / 32 + 1, s_movedWords.size()) * 4);
    Walk(move, Kind::Level, move.newAddress, 1);
    Event_RelocateList(reinterpret_cast<EventList*>(level->eventTable.get()), static_cast<uint32_t>(distance));
    for (uint32_t list = level->firstSignalList.address; list && list < level->signalListEnd.address;)
        list = Signal_RelocateList(HostPointerOf<uint8_t>(list), distance);
}
