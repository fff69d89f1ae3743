/*
 * Writes a synthetic level as the bytes of a unit file. The LevelWriter_Add functions append faces
 * to a description and close each shape with a BSP tree over the faces just added, so faces must
 * be added before their tree. LevelWriter_Build then fills byte tables from the description, adds
 * them to a DrmWriter as records and links the records with pointers. Cross references such as a
 * face's attribute are byte offsets worked out before the tables they lead into are written, so
 * both places must keep the same order and sizes.
 */
#include "tests/support/level_writer.h"
#include "tests/support/put_words.h"

#include "common/byte_order.h"
#include "tests/support/drm_writer.h"
#include "tests/support/script_assembler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <stdexcept>
#include <span>
#include <tuple>

namespace {

// No end zero is written: the field must be zeroed already, and callers that need a terminator
// pass one byte less than its size, such as 15 for 16.
void PutText(std::vector<uint8_t>& bytes, uint32_t offset, const std::string& text, size_t size)
{
    std::memcpy(bytes.data() + offset, text.data(), std::min(text.size(), size));
}

constexpr uint32_t TERRAIN_SIZE = 84, NODE_SIZE = 44, LEAF_SIZE = 48, TREE_SIZE = 36, FACE_SIZE = 12,
                   ATTRIBUTE_SIZE = 12, NORMAL_SIZE = 6;
// A child index with this value makes LevelWriter_Build point the child at the level's record,
// outside the tree's own nodes and leaves. Other negative indices leave the pointer zero.
constexpr int32_t CHILD_OUTSIDE = -2;

// The stored words of an entry: a kind-18 entry's text fills its last four of six.
std::vector<uint32_t> EntryWords(const LevelSignalEntry& entry)
{
    // The text starts at the third word and is filled up with zeros to 16 bytes; a longer text is
    // cut. Arguments past the sixth are dropped for an entry with text.
    std::vector<uint32_t> words = entry.arguments;
    if (!entry.text.empty()) {
        words.resize(6, 0);
        char text[16] = {};
        std::memcpy(text, entry.text.data(), std::min<size_t>(entry.text.size(), 16));
        std::memcpy(&words[2], text, 16);
    }
    return words;
}

// Eight bytes of header, the end entry's code, then a code and its words for each entry: one entry
// with one argument makes 20. LevelWriter_Build finds the faces' list offsets with this, so it
// must match the bytes written there later.
uint32_t ListSize(const LevelSignalList& list)
{
    uint32_t size = 8 + 4;
    for (const LevelSignalEntry& entry : list.entries)
        size += 4 + 4 * uint32_t(EntryWords(entry).size());
    return size;
}

// The corner's signed distance from the node's plane, positive on the side its normal points to.
// With the normal (0, 0, 4096) and distance 100, a corner at height 300 gives 200.
int32_t Distance(const LevelDescription& description, int32_t face, int32_t corner, const LevelBspNode& node)
{
    const LevelFaceEntry& entry = description.faces[size_t(face)];
    return ((entry.x[corner] * node.normal[0] + entry.y[corner] * node.normal[1] + entry.z[corner] * node.normal[2]) >>
            12) -
           node.distance;
}

// The faces under record r of the tree (guarded against hostile trees that revisit records).
void SubtreeFaces(const LevelDescription& description, const LevelBspTree& tree, int32_t r, std::vector<int32_t>& faces,
                  int32_t depth)
{
    if (r < 0 || depth > 64)
        return;
    const int32_t nodes = int32_t(tree.nodes.size());
    // Records are numbered nodes first, then leaves: in a tree of 3 nodes, record 3 is leaf 0.
    // LevelWriter_Build turns the same numbers into pointers.
    if (r < nodes) {
        SubtreeFaces(description, tree, tree.nodes[size_t(r)].front, faces, depth + 1);
        SubtreeFaces(description, tree, tree.nodes[size_t(r)].back, faces, depth + 1);
    } else if (size_t(r - nodes) < tree.leaves.size()) {
        const LevelBspLeaf& leaf = tree.leaves[size_t(r - nodes)];
        for (int32_t f = 0; f < leaf.faceCount; ++f)
            faces.push_back(leaf.firstFace + f);
    }
}

// The farthest corner under a child, measured from its parent's plane: the highest distance or the
// lowest. A child without faces gives 0, and the result is held to 16 bits.
int16_t Limit(const LevelDescription& description, const LevelBspTree& tree, const LevelBspNode& node, int32_t child,
              bool highest)
{
    std::vector<int32_t> faces;
    SubtreeFaces(description, tree, child, faces, 0);
    int32_t limit = highest ? -32768 : 32767;
    // A hostile leaf may run past the faces: its limits span the faces that exist.
    std::erase_if(faces, [&](int32_t face) { return face < 0 || size_t(face) >= description.faces.size(); });
    for (const int32_t face : faces)
        for (int32_t corner = 0; corner < 3; ++corner)
            limit = highest ? std::max(limit, Distance(description, face, corner, node))
                            : std::min(limit, Distance(description, face, corner, node));
    return faces.empty() ? 0 : int16_t(std::clamp(limit, -32768, 32767));
}

// The bounding sphere of faces, over their box: its centre and half its diagonal, rounded up;
// nothing without faces.
void PutSphere(std::vector<uint8_t>& bytes, uint32_t at, const LevelDescription& description,
               const std::vector<int32_t>& faces)
{
    if (faces.empty())
        return;
    // The box starts inside out, so the first corner sets both ends on each axis.
    int32_t low[3] = {32767, 32767, 32767}, high[3] = {-32768, -32768, -32768};
    for (int32_t f : faces) {
        if (f < 0 || size_t(f) >= description.faces.size())
            continue; // a hostile run past the faces: its sphere spans the faces that exist
        const LevelFaceEntry& face = description.faces[size_t(f)];
        for (int v = 0; v < 3; ++v) {
            const int32_t c[3] = {face.x[v], face.y[v], face.z[v]};
            for (int i = 0; i < 3; ++i) {
                low[i] = std::min(low[i], c[i]);
                high[i] = std::max(high[i], c[i]);
            }
        }
    }
    double squared = 0;
    for (int i = 0; i < 3; ++i) {
        Put16(bytes, at + 2 * uint32_t(i), int16_t((low[i] + high[i]) / 2));
        // The 1 added to each half makes up for the rounding of the centre. A flat square from 0
        // to 200 has the centre (100, 100, 0) and halves 101, 101 and 1, which give a radius of
        // 143.
        const double half = (high[i] - low[i]) / 2.0 + 1;
        squared += half * half;
    }
    Put16(bytes, at + 6, int16_t(std::min(32767.0, std::ceil(std::sqrt(squared)))));
}

// One tree's nodes and leaves as stored (pointers added by the caller).
std::vector<uint8_t> TreeRecords(const LevelDescription& description, const LevelBspTree& tree)
{
    // A tree without nodes or leaves still gets four bytes, so that its row has a record to point
    // at.
    std::vector<uint8_t> bytes(std::max<size_t>(NODE_SIZE * tree.nodes.size() + LEAF_SIZE * tree.leaves.size(), 4));
    for (size_t n = 0; n < tree.nodes.size(); ++n) {
        const LevelBspNode& node = tree.nodes[n];
        const uint32_t at = NODE_SIZE * uint32_t(n);
        for (int i = 0; i < 3; ++i)
            Put16(bytes, at + 8 + 2 * i, node.normal[i]);
        // The byte at +14 tells the records apart: 0x01 for a node, 0x02 for a leaf with faces and
        // 0x00 for an empty leaf.
        bytes[at + 14] = 0x01;
        Put32(bytes, at + 16, uint32_t(node.distance));
        int16_t limits[4] = {node.limits[0], node.limits[1], node.limits[2], node.limits[3]};
        if (node.computeLimits) {
            // The back child's highest corner and the front child's lowest tell how far each side
            // reaches towards the other across the plane. Both numbers are stored twice, as the
            // first and second pair.
            limits[0] = limits[2] = Limit(description, tree, node, node.back, true);
            limits[1] = limits[3] = Limit(description, tree, node, node.front, false);
        }
        for (int i = 0; i < 4; ++i)
            Put16(bytes, at + 36 + 2 * i, limits[i]);
        std::vector<int32_t> faces;
        // The walk starts at the node itself, so its sphere covers the faces of both children.
        SubtreeFaces(description, tree, int32_t(n), faces, 0);
        PutSphere(bytes, at, description, faces);
    }
    for (size_t l = 0; l < tree.leaves.size(); ++l) {
        const LevelBspLeaf& leaf = tree.leaves[l];
        const uint32_t at = uint32_t(NODE_SIZE * tree.nodes.size() + LEAF_SIZE * l);
        Put16(bytes, at + 12, leaf.faceCount);
        std::vector<int32_t> faces;
        for (int32_t f = 0; f < leaf.faceCount; ++f)
            faces.push_back(leaf.firstFace + f);
        PutSphere(bytes, at, description, faces);
        bytes[at + 14] = leaf.faceCount > 0 ? 0x02 : 0x00;
        int16_t min[3] = {leaf.min[0], leaf.min[1], leaf.min[2]};
        int16_t max[3] = {leaf.max[0], leaf.max[1], leaf.max[2]};
        // A computed box reads the faces with at(), so a leaf that runs past the faces throws
        // here. A test that wants such a leaf must turn computeBox off and give the box itself.
        if (leaf.computeBox && leaf.faceCount > 0) {
            for (int i = 0; i < 3; ++i) {
                min[i] = 32767;
                max[i] = -32768;
            }
            for (int32_t f = leaf.firstFace; f < leaf.firstFace + leaf.faceCount; ++f) {
                const LevelFaceEntry& face = description.faces.at(size_t(f));
                for (int v = 0; v < 3; ++v) {
                    const int16_t c[3] = {face.x[v], face.y[v], face.z[v]};
                    for (int i = 0; i < 3; ++i) {
                        min[i] = std::min(min[i], c[i]);
                        max[i] = std::max(max[i], c[i]);
                    }
                }
            }
        }
        for (int i = 0; i < 3; ++i) {
            Put16(bytes, at + 16 + 2 * i, min[i]);
            Put16(bytes, at + 22 + 2 * i, max[i]);
        }
    }
    return bytes;
}

// A normal of 4096 along the corners' cross product.
std::array<uint16_t, 3> UnitNormal(const std::array<std::array<int16_t, 3>, 3>& c)
{
    // The order of the corners decides the side: (0,0,0), (1,0,0), (1,1,0) gives (0, 0, 4096), and
    // the reverse order gives the opposite. The corners must not lie on one line, since the length
    // would be zero.
    const double u[3] = {double(c[1][0] - c[0][0]), double(c[1][1] - c[0][1]), double(c[1][2] - c[0][2])};
    const double v[3] = {double(c[2][0] - c[0][0]), double(c[2][1] - c[0][1]), double(c[2][2] - c[0][2])};
    const double n[3] = {u[1] * v[2] - u[2] * v[1], u[2] * v[0] - u[0] * v[2], u[0] * v[1] - u[1] * v[0]};
    const double length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
    return {uint16_t(int16_t(std::lround(n[0] * 4096 / length))), uint16_t(int16_t(std::lround(n[1] * 4096 / length))),
            uint16_t(int16_t(std::lround(n[2] * 4096 / length)))};
}

// The list {count, pointers} and each record {rectangles, current sources 0, frame count,
// period, frames}, at the owner's field.
void AddTextureAnims(DrmWriter& drm, int owner, uint32_t field, const std::vector<LevelTextureAnim>& anims)
{
    if (anims.empty())
        return;
    // The list is added with empty pointer slots before its records, because each slot is filled
    // through the list's record number once its animation has one.
    std::vector<uint8_t> list(4 + 4 * anims.size());
    Put32(list, 0, uint32_t(anims.size()));
    const int listRecord = drm.AddRecord(list);
    for (size_t a = 0; a < anims.size(); ++a) {
        const LevelTextureAnim& anim = anims[a];
        // A fixed part of 32 bytes, then two words for each frame.
        std::vector<uint8_t> bytes(32 + 8 * anim.frames.size());
        const uint32_t words[4] = {anim.destinationA, anim.sizeA, anim.destinationB, anim.sizeB};
        for (uint32_t w = 0; w < 4; ++w)
            Put32(bytes, 4 * w, words[w]);
        Put32(bytes, 24, uint32_t(anim.frames.size()));
        Put32(bytes, 28, uint32_t(anim.period));
        for (size_t f = 0; f < anim.frames.size(); ++f) {
            Put32(bytes, uint32_t(32 + 8 * f), anim.frames[f][0]);
            Put32(bytes, uint32_t(36 + 8 * f), anim.frames[f][1]);
        }
        drm.AddPointer(listRecord, uint32_t(4 + 4 * a), drm.AddRecord(bytes));
    }
    drm.AddPointer(owner, field, listRecord);
}

// The 60-byte rows at level +80 (count at +76), their 12-byte names at +112, each group's tables
// (its current table the selected one) and its lists.
void AddAnimGroups(DrmWriter& drm, int levelRecord, const std::vector<LevelAnimGroup>& groups)
{
    if (groups.empty())
        return;
    constexpr uint32_t ROW = 60;
    std::vector<uint8_t> rows(ROW * groups.size());
    std::vector<uint8_t> names(12 * groups.size());
    // The pointers wait here because the rows become a record only after the last group is
    // written, and a pointer needs the record number of the row table that holds it.
    std::vector<std::tuple<size_t, uint32_t, int>> pointers; // group, row field, record
    for (size_t g = 0; g < groups.size(); ++g) {
        const LevelAnimGroup& group = groups[g];
        const uint32_t at = ROW * uint32_t(g);
        // Flag 0x8 without 0x4 selects the wider layout: three 16-bit values for a table entry
        // instead of three signed bytes, and five values for a main entry instead of two.
        const bool motion = (group.flags & 0x4) == 0 && (group.flags & 0x8) != 0;
        Put16(rows, at, int16_t(group.flags));
        Put16(rows, at + 2, group.treeRow);
        Put16(rows, at + 4, group.materialTable);
        Put16(rows, at + 6, group.spectralTable);
        Put16(rows, at + 8, group.selectedTable);
        Put32(rows, at + 12, uint32_t(group.frame));
        for (uint32_t k = 0; k < 4; ++k)
            Put16(rows, at + 16 + 2 * k, group.sphere[k]);
        Put32(rows, at + 28, uint32_t(group.tables.size()));
        Put32(rows, at + 40, uint32_t(group.main.size()));
        Put32(rows, at + 48, uint32_t(group.followers.size()));
        PutText(names, uint32_t(12 * g), group.name, 11);
        if (!group.tables.empty()) {
            const int tableList = drm.AddRecord(std::vector<uint8_t>(4 * group.tables.size()));
            const uint32_t size = motion ? 6 : 3;
            for (size_t t = 0; t < group.tables.size(); ++t) {
                const auto& entries = group.tables[t];
                std::vector<uint8_t> table(4 + size * entries.size());
                Put32(table, 0, uint32_t(entries.size()));
                for (size_t e = 0; e < entries.size(); ++e)
                    for (uint32_t k = 0; k < 3; ++k) {
                        const uint32_t offset = 4 + size * uint32_t(e);
                        if (motion)
                            Put16(table, offset + 2 * k, entries[e][k]);
                        else
                            table[offset + k] = uint8_t(int8_t(entries[e][k]));
                    }
                const int tableRecord = drm.AddRecord(table);
                drm.AddPointer(tableList, uint32_t(4 * t), tableRecord);
                // A selected index that matches no table leaves the current table's pointer at +36
                // zero.
                if (int16_t(t) == group.selectedTable)
                    pointers.emplace_back(g, 36u, tableRecord);
            }
            pointers.emplace_back(g, 32u, tableList);
        }
        const uint32_t mainSize = motion ? 10 : 4;
        if (!group.main.empty()) {
            std::vector<uint8_t> main(mainSize * group.main.size());
            // A main entry with too few values is filled up with zeros, and values beyond the
            // layout's size are left out.
            for (size_t e = 0; e < group.main.size(); ++e)
                for (size_t k = 0; k < group.main[e].size() && k < mainSize / 2; ++k)
                    Put16(main, uint32_t(mainSize * e + 2 * k), group.main[e][k]);
            pointers.emplace_back(g, 44u, drm.AddRecord(main));
        }
        if (!group.followers.empty()) {
            std::vector<uint8_t> followers(8 * group.followers.size());
            for (size_t e = 0; e < group.followers.size(); ++e)
                for (uint32_t k = 0; k < 4; ++k)
                    Put16(followers, uint32_t(8 * e + 2 * k), group.followers[e][k]);
            pointers.emplace_back(g, 52u, drm.AddRecord(followers));
        }
    }
    const int rowRecord = drm.AddRecord(rows);
    for (const auto& [g, field, record] : pointers)
        drm.AddPointer(rowRecord, ROW * uint32_t(g) + field, record);
    // The row table goes at +84, after the count that LevelWriter_Build writes at +80. The names
    // are a table of their own and go by the same group index.
    drm.AddPointer(levelRecord, 84, rowRecord);
    drm.AddPointer(levelRecord, 112, drm.AddRecord(names));
}

} // namespace

// Adds one triangle and returns its index, through which a caller can still set the fields this
// does not take, such as the attribute. Its normal comes from the order of the corners, and faces
// with the same or the opposite direction can share a row of the normal table.
int32_t LevelWriter_AddFace(LevelDescription& description, const std::array<std::array<int16_t, 3>, 3>& corners,
                            uint8_t flags)
{
    LevelFaceEntry face;
    for (int v = 0; v < 3; ++v) {
        face.x[v] = corners[size_t(v)][0];
        face.y[v] = corners[size_t(v)][1];
        face.z[v] = corners[size_t(v)][2];
    }
    face.flags = flags;
    std::array<uint16_t, 3> n = UnitNormal(corners);
    int32_t sign = 1;
    // The table holds x as 0..4096: a normal with negative x is stored negated.
    if (int16_t(n[0]) < 0) {
        // A face towards -x has the normal (-4096, 0, 0). It is stored as (4096, 0, 0), and if
        // that is row 1 the face holds -1, the sign telling a reader to turn the row back.
        n = {uint16_t(-int16_t(n[0])), uint16_t(-int16_t(n[1])), uint16_t(-int16_t(n[2]))};
        sign = -1;
    }
    if (description.normals.empty())
        description.normals.push_back({0, 0, 0}); // row 0 cannot be negated
    // The search starts after row 0, which is kept for nothing but its place.
    auto row = std::find(description.normals.begin() + 1, description.normals.end(), n);
    if (row == description.normals.end()) {
        description.normals.push_back(n);
        row = description.normals.end() - 1;
    }
    face.normal = int16_t(sign * int32_t(row - description.normals.begin()));
    description.faces.push_back(face);
    return int32_t(description.faces.size()) - 1;
}

// Makes a tree of a single leaf that takes the faces from firstFace to the last one added so far.
// It belongs right after the shape's faces; called later, it would take in other shapes' faces as
// well.
void LevelWriter_AddLeafTree(LevelDescription& description, int32_t firstFace, int16_t index, uint16_t flags)
{
    LevelBspTree tree;
    tree.index = index;
    tree.flags = flags;
    tree.leaves.push_back({firstFace, int16_t(int32_t(description.faces.size()) - firstFace)});
    description.trees.push_back(tree);
}

// A square floor around the origin in a tree of its own. The tree's index is the number of trees
// before it, so it equals the row it gets in the tree table.
void LevelWriter_AddFloor(LevelDescription& description, int16_t z, int16_t half, uint8_t flags)
{
    const int32_t first = int32_t(description.faces.size());
    const int16_t h = half;
    LevelWriter_AddFace(description, {{{int16_t(-h), int16_t(-h), z}, {h, int16_t(-h), z}, {h, h, z}}}, flags);
    LevelWriter_AddFace(description, {{{int16_t(-h), int16_t(-h), z}, {h, h, z}, {int16_t(-h), h, z}}}, flags);
    LevelWriter_AddLeafTree(description, first, int16_t(description.trees.size()));
}

// A square wall across the x axis that faces -x, reaching from -half to half in both y and z.
// Reversing the order of the corners would make it face +x.
void LevelWriter_AddWall(LevelDescription& description, int16_t x, int16_t half)
{
    const int32_t first = int32_t(description.faces.size());
    const int16_t h = half, l = int16_t(-half);
    LevelWriter_AddFace(description, {{{x, l, l}, {x, l, h}, {x, h, h}}});
    LevelWriter_AddFace(description, {{{x, l, l}, {x, h, h}, {x, h, l}}});
    LevelWriter_AddLeafTree(description, first, int16_t(description.trees.size()));
}

// The floor climbs along y, from height 0 at -half to rise at +half. A half of 1000 with a rise of
// 500 gives a slope of 1 in 4.
void LevelWriter_AddRamp(LevelDescription& description, int16_t half, int16_t rise)
{
    const int32_t first = int32_t(description.faces.size());
    const int16_t h = half, l = int16_t(-half);
    LevelWriter_AddFace(description, {{{l, l, 0}, {h, l, 0}, {h, h, rise}}});
    LevelWriter_AddFace(description, {{{l, l, 0}, {h, h, rise}, {l, h, rise}}});
    LevelWriter_AddLeafTree(description, first, int16_t(description.trees.size()));
}

// A closed cube around the origin whose six sides face inward, with its floor in one leaf and the
// ceiling and walls in another.
void LevelWriter_AddBoxRoom(LevelDescription& description, int16_t half)
{
    const int32_t first = int32_t(description.faces.size());
    const int16_t h = half, l = int16_t(-half);
    // Two triangles of a side, a-b-c and a-c-d, wound so that their normal points inward.
    const auto side = [&](std::array<int16_t, 3> a, std::array<int16_t, 3> b, std::array<int16_t, 3> c,
                          std::array<int16_t, 3> d) {
        LevelWriter_AddFace(description, {{a, b, c}});
        LevelWriter_AddFace(description, {{a, c, d}});
    };
    side({l, l, l}, {h, l, l}, {h, h, l}, {l, h, l}); // floor, facing +z
    side({l, l, h}, {l, h, h}, {h, h, h}, {h, l, h}); // ceiling, facing -z
    side({l, l, l}, {l, h, l}, {l, h, h}, {l, l, h}); // x = -h, facing +x
    side({h, l, l}, {h, l, h}, {h, h, h}, {h, h, l}); // x = +h, facing -x
    side({l, l, l}, {l, l, h}, {h, l, h}, {h, l, l}); // y = -h, facing +y
    side({l, h, l}, {h, h, l}, {h, h, h}, {l, h, h}); // y = +h, facing -y
    LevelBspTree tree;
    tree.index = int16_t(description.trees.size());
    // The plane lies in the floor itself. Record 0 is this node, record 1 the floor's leaf and
    // record 2 the leaf of the rest. The leaves count on the floor's two faces having been added
    // first and the other ten after them.
    tree.nodes.push_back({{0, 0, 4096}, l, 2, 1});
    tree.leaves.push_back({first, 2});
    tree.leaves.push_back({first + 2, 10});
    description.trees.push_back(tree);
}

namespace {

// Splits a grid of cells into a balanced tree with one leaf for each cell. Its faces must already
// stand in the description, two for each cell and row by row, because a leaf finds its faces by
// arithmetic alone. The tree and description are held by reference and must outlive it.
struct Grid {
    LevelDescription& description;
    LevelBspTree& tree;
    int32_t firstFace, columns, rows, cell, cells;
    int32_t leaves = 0;

    // The grid line at columns / 2 lies on x = 0. Four columns of 100 run from -200 to 200, and
    // five run from -200 to 300.
    int16_t X(int32_t column) const { return int16_t((column - columns / 2) * cell); }
    int16_t Y(int32_t row) const { return int16_t((row - rows / 2) * cell); }

    // The record of the cells [c0, c1) x [r0, r1): a node splitting the longer side, or a leaf.
    int32_t Build(int32_t c0, int32_t c1, int32_t r0, int32_t r1)
    {
        if (c1 - c0 == 1 && r1 - r0 == 1) {
            // In a grid four columns wide, the cell in column 1 of row 2 starts at firstFace + 2 *
            // (2 * 4 + 1), the 19th of the grid's faces.
            const int32_t face = firstFace + 2 * (r0 * columns + c0);
            tree.leaves.push_back({face, 2});
            // A tree that splits down to single cells has one node fewer than it has cells, so the
            // leaves' record numbers are known before all nodes exist. In a 2 by 2 grid the nodes
            // are 0 to 2 and the leaves 3 to 6.
            return (cells - 1) + leaves++;
        }
        // The node's place is taken before its children are built, which makes the root record 0.
        // It is filled through its index at the end, because the children grow the vector and a
        // reference into it could go stale.
        const int32_t record = int32_t(tree.nodes.size());
        tree.nodes.emplace_back();
        LevelBspNode node;
        int32_t front, back;
        // A square block is split by columns first. The lower half becomes the back child, as its
        // points lie at negative distances from the plane x = X(middle).
        if (c1 - c0 >= r1 - r0) {
            const int32_t middle = (c0 + c1) / 2;
            node.normal[0] = 4096;
            node.normal[2] = 0;
            node.distance = X(middle);
            back = Build(c0, middle, r0, r1);
            front = Build(middle, c1, r0, r1);
        } else {
            const int32_t middle = (r0 + r1) / 2;
            node.normal[1] = 4096;
            node.normal[2] = 0;
            node.distance = Y(middle);
            back = Build(c0, c1, r0, middle);
            front = Build(c0, c1, middle, r1);
        }
        node.front = front;
        node.back = back;
        tree.nodes[size_t(record)] = node;
        return record;
    }
};

} // namespace

// Adds a flat floor at height 0 and a tree over its cells, for tests that need more than one node.
// The faces go in row by row, two for each cell, as Grid::Build expects.
void LevelWriter_AddGridFloor(LevelDescription& description, int16_t columns, int16_t rows, int16_t cell)
{
    const int32_t first = int32_t(description.faces.size());
    LevelBspTree tree;
    tree.index = int16_t(description.trees.size());
    Grid grid{description, tree, first, columns, rows, cell, columns * rows};
    for (int32_t r = 0; r < rows; ++r)
        for (int32_t c = 0; c < columns; ++c) {
            const int16_t x0 = grid.X(c), x1 = grid.X(c + 1), y0 = grid.Y(r), y1 = grid.Y(r + 1);
            LevelWriter_AddFace(description, {{{x0, y0, 0}, {x1, y0, 0}, {x1, y1, 0}}});
            LevelWriter_AddFace(description, {{{x0, y0, 0}, {x1, y1, 0}, {x0, y1, 0}}});
        }
    // The returned record is not needed, since the root is record 0 and a tree's row points at the
    // start of its records. For a single cell that record is the leaf. The tree is stored only
    // after this call has filled it.
    grid.Build(0, columns, 0, rows);
    description.trees.push_back(tree);
}

// A water surface at height 0 over a bottom at -depth, both in one leaf. The pit has no side
// walls.
void LevelWriter_AddWaterPit(LevelDescription& description, int16_t half, int16_t depth)
{
    const int32_t first = int32_t(description.faces.size());
    const int16_t h = half, l = int16_t(-half), bottom = int16_t(-depth);
    LevelWriter_AddFace(description, {{{l, l, 0}, {h, l, 0}, {h, h, 0}}}, 0x08);
    LevelWriter_AddFace(description, {{{l, l, 0}, {h, h, 0}, {l, h, 0}}}, 0x08);
    LevelWriter_AddFace(description, {{{l, l, bottom}, {h, l, bottom}, {h, h, bottom}}});
    LevelWriter_AddFace(description, {{{l, l, bottom}, {h, h, bottom}, {l, h, bottom}}});
    LevelWriter_AddLeafTree(description, first, int16_t(description.trees.size()));
}

namespace {

// The tag list of an intro, ended by a tag of 0.
std::vector<uint8_t> IntroData(const std::vector<LevelIntroTag>& tags)
{
    std::vector<uint8_t> bytes;
    for (const LevelIntroTag& tag : tags) {
        // A tag takes its number and its word count in 16 bits each, then the words. One tag with
        // one word makes 8 bytes, and 12 with the end tag.
        const size_t at = bytes.size();
        bytes.resize(at + 4 + 4 * tag.words.size());
        Put16(bytes, at, uint16_t(tag.tag));
        Put16(bytes, at + 2, uint16_t(tag.words.size()));
        for (size_t w = 0; w < tag.words.size(); ++w)
            Put32(bytes, at + 4 + 4 * w, tag.words[w]);
    }
    bytes.resize(bytes.size() + 4, 0);
    return bytes;
}

} // namespace

// Works in three stages: the plain values are written into byte tables, the main tables become
// records, and pointers and the optional tables are added to them. A table the description leaves
// empty mostly keeps a zero pointer. The description is read and not changed.
std::vector<uint8_t> LevelWriter_Build(const LevelDescription& description)
{
    DrmWriter drm;
    std::vector<uint8_t> level(252);
    std::vector<uint8_t> terrain(TERRAIN_SIZE);
    // There is at least one collision row even without trees, so that bspOffset has a place and
    // the rows of treeKinds follow it.
    const size_t collisionTrees = std::max<size_t>(description.trees.size(), 1);
    std::vector<uint8_t> bsp(TREE_SIZE * (collisionTrees + description.treeKinds.size()));
    const uint32_t nodeBytes = 44 * uint32_t(description.bspNodes);
    const uint32_t leafBytes = 48 * uint32_t(description.bspLeaves);
    // At least 8 bytes, since the root's three 16-bit values are written at its start even when
    // there are no pattern nodes or leaves.
    std::vector<uint8_t> root(std::max<uint32_t>(8, nodeBytes + leafBytes));
    std::vector<uint8_t> portals(4 + 92 * description.portals.size());
    // Each face has three vertices of its own, shared with no other face, so vertex v of face f is
    // simply number 3 * f + v.
    std::vector<uint8_t> vertices(12 * 3 * std::max<size_t>(description.faces.size(), 1));
    std::vector<uint8_t> faces(12 * std::max<size_t>(description.faces.size(), 1));
    std::vector<uint8_t> names(16 * description.objectNames.size() + 4);
    std::vector<uint8_t> intros(76 * std::max<size_t>(description.intros.size(), 1));
    std::vector<uint8_t> unitName(16);

    // With callList, two lists go first: the load list {kind 14 -> the second list, end} and
    // the second {id 2: kind 21, end}.
    std::vector<LevelSignalList> lists;
    if (description.firstList)
        lists.push_back(*description.firstList);
    // The lists that the indices of faces and fields skip.
    const size_t leading = (description.firstList ? 1 : 0) + (description.callList ? 2 : 0);
    if (description.callList) {
        lists.push_back({1, {{14, {0}, 1, ""}}});
        lists.push_back({2, {{21, {0}, -1, ""}}});
    }
    lists.insert(lists.end(), description.signalLists.begin(), description.signalLists.end());
    // The offsets are found before any list byte is written because the face table, filled
    // earlier, stores them.
    std::vector<uint32_t> listStarts;
    for (uint32_t at = 0; const LevelSignalList& list : lists) {
        listStarts.push_back(at);
        at += ListSize(list);
    }

    // Each fog pair is stored with the description's second value first. The material pair goes in
    // twice, here and at +164.
    Put16(level, 68, description.materialFog[1]);
    Put16(level, 70, description.materialFog[0]);
    Put32(level, 60, description.fogColour);
    Put32(level, 64, description.spectralFogColour);
    Put16(level, 72, description.spectralFog[1]);
    Put16(level, 74, description.spectralFog[0]);
    Put16(level, 164, description.materialFog[1]);
    Put16(level, 166, description.materialFog[0]);
    for (uint32_t k = 0; k < 4; ++k)
        Put16(level, 156 + 2 * k, description.textureArea[k]);
    Put32(level, 248, static_cast<uint32_t>(description.unitId));
    Put32(level, 56, static_cast<uint32_t>(description.waterLevel));
    // The override lets a test state a count that differs from the intros it gives; a negative one
    // means the real count.
    Put32(level, 120,
          static_cast<uint32_t>(description.introCountOverride >= 0 ? description.introCountOverride
                                                                    : int32_t(description.intros.size())));
    PutText(unitName, 0, description.name, 15);

    Put32(terrain, 16, static_cast<uint32_t>(3 * description.faces.size()));
    Put32(terrain, 20, static_cast<uint32_t>(description.faces.size()));
    // Recognisable filler for tests that compare the nodes and leaves without a described tree.
    // Word 1 of the first node is 1001 and word 0 of the second leaf is 4000, while words 2 and 3
    // stay zero.
    const auto patternWord = [](uint32_t base, uint32_t w) { return w == 2 || w == 3 ? 0 : base + w; };
    for (int32_t n = 0; n < description.bspNodes; ++n)
        for (uint32_t w = 0; w < 11; ++w)
            Put32(root, 44 * uint32_t(n) + 4 * w, patternWord(1000 * uint32_t(n + 1), w));
    for (int32_t l = 0; l < description.bspLeaves; ++l)
        for (uint32_t w = 0; w < 12; ++w)
            Put32(root, nodeBytes + 48 * uint32_t(l) + 4 * w, patternWord(2000 * uint32_t(l + 1), w));
    Put32(terrain, 68, uint32_t(collisionTrees + description.treeKinds.size()));
    for (size_t t = 0; t < description.treeKinds.size(); ++t)
        Put16(bsp, uint32_t(TREE_SIZE * (t + collisionTrees) + 26), description.treeKinds[t]);
    // Described trees take the first rows of the table, and the treeKinds rows come after them.
    for (size_t t = 0; t < description.trees.size(); ++t) {
        const LevelBspTree& tree = description.trees[t];
        for (int i = 0; i < 3; ++i)
            Put16(bsp, uint32_t(TREE_SIZE * t + 12 + 2 * i), tree.origin[i]);
        Put16(bsp, uint32_t(TREE_SIZE * t + 18), int16_t(tree.flags));
        Put16(bsp, uint32_t(TREE_SIZE * t + 26), tree.index);
    }
    for (int i = 0; i < 3; ++i) {
        if (description.trees.empty())
            Put16(bsp, 12 + 2 * i, description.bspOffset[i]);
        // These six bytes go over the first pattern words, so the root must be written after the
        // pattern.
        Put16(root, 2 * i, description.bspRoot[i]);
    }
    Put32(portals, 0, static_cast<uint32_t>(description.portals.size()));
    for (size_t p = 0; p < description.portals.size(); ++p) {
        const LevelPortalEntry& portal = description.portals[p];
        const uint32_t at = 4 + 92 * uint32_t(p);
        PutText(portals, at, portal.farSide, 16);
        Put32(portals, at + 16, static_cast<uint32_t>(portal.number));
        Put32(portals, at + 20, static_cast<uint32_t>(portal.farUnitId));
        for (int i = 0; i < 3; ++i)
            Put16(portals, at + 24 + 2 * i, portal.anchor[i]);
        if (portal.farSide == "warpgate")
            Put16(portals, at + 30, 1);
        // Two triangles of three 8-byte points from +44.
        const auto& c = portal.opening;
        // The opening's four corners become the triangles 0-1-2 and 0-2-3, so they must be given
        // in order around its edge.
        const std::array<std::array<int16_t, 3>, 6> points = {c[0], c[1], c[2], c[0], c[2], c[3]};
        for (size_t i = 0; i < points.size(); ++i)
            for (size_t axis = 0; axis < 3; ++axis)
                Put16(portals, uint32_t(at + 44 + 8 * i + 2 * axis), points[i][axis]);
    }
    // A face with both an attribute and a texture takes one record of both, placed after the
    // textures: real data keeps a face's texture and its flags in the same 12-byte record.
    std::vector<std::pair<int32_t, int32_t>> texturedAttributes;
    const auto texturedAttribute = [&](const LevelFaceEntry& face) {
        const std::pair<int32_t, int32_t> pair = {face.attribute, face.texture};
        auto at = std::find(texturedAttributes.begin(), texturedAttributes.end(), pair);
        if (at == texturedAttributes.end())
            at = texturedAttributes.insert(at, pair);
        // Equal pairs share a record. With one attribute and two textures the first pair is record
        // 3, and the attribute table below must be put together in the same order: attributes,
        // textures, pairs.
        return description.attributes.size() + description.textures.size() + size_t(at - texturedAttributes.begin());
    };
    for (size_t f = 0; f < description.faces.size(); ++f) {
        for (int v = 0; v < 3; ++v) {
            const uint32_t vertex = uint32_t(12 * (3 * f + v));
            Put16(vertices, vertex, description.faces[f].x[v]);
            Put16(vertices, vertex + 2, description.faces[f].y[v]);
            Put16(vertices, vertex + 4, description.faces[f].z[v]);
            Put16(faces, uint32_t(12 * f + 2 * v), static_cast<int16_t>(3 * f + v));
            Put32(vertices, vertex + 8, description.faces[f].colours[v]);
        }
        faces[FACE_SIZE * f + 7] = uint8_t(description.faces[f].depthBias);
        const LevelFaceEntry& face = description.faces[f];
        uint8_t flags = uint8_t(face.flags | (face.water ? 0x08 : 0));
        // A face with a signal list gets 0x80 added unless its flags already use one of the two
        // highest bits; those are then stored as given.
        if (face.signalList >= 0 && flags < 64)
            flags |= 0x80;
        faces[FACE_SIZE * f + 6] = flags;
        // An entry in normalIndices replaces the row that LevelWriter_AddFace found, so a test can
        // set a face's normal index directly.
        Put16(faces, uint32_t(FACE_SIZE * f + 8),
              f < description.normalIndices.size() ? description.normalIndices[f] : face.normal);
        // The field holds a byte offset, or 0xFFFF for nothing. A signal list comes first and
        // hides an attribute or texture of the same face. With one attribute, texture 1 lies at 12
        // * (1 + 1) = 24.
        uint16_t attribute = 0xFFFF;
        if (face.signalList >= 0)
            attribute = uint16_t(listStarts.at(size_t(face.signalList) + leading));
        else if (face.attribute >= 0 && face.texture >= 0)
            attribute = uint16_t(ATTRIBUTE_SIZE * uint32_t(texturedAttribute(face)));
        else if (face.attribute >= 0)
            attribute = uint16_t(ATTRIBUTE_SIZE * uint32_t(face.attribute));
        else if (face.texture >= 0)
            attribute = uint16_t(ATTRIBUTE_SIZE * uint32_t(description.attributes.size() + size_t(face.texture)));
        Put16(faces, uint32_t(FACE_SIZE * f + 10), int16_t(attribute));
    }
    // One colour for each vertex, in the two bytes after its position. There may be no more
    // colours than vertices, three to a face.
    for (size_t v = 0; v < description.materialColours.size(); ++v)
        Put16(vertices, uint32_t(12 * v + 6), int16_t(description.materialColours[v]));
    for (size_t n = 0; n < description.objectNames.size(); ++n)
        PutText(names, uint32_t(16 * n), description.objectNames[n], 15);
    // A byte of 0xFF where the next name would start ends the list.
    names[16 * description.objectNames.size()] = 0xFF;
    for (size_t i = 0; i < description.intros.size(); ++i) {
        PutText(intros, uint32_t(76 * i), description.intros[i], 15);
        // An intro without an id of its own gets its place counted from 1. The other intro vectors
        // may also be shorter than the list of names, and what they leave out stays zero.
        Put32(intros, uint32_t(76 * i + 20),
              uint32_t(i < description.introIds.size() ? description.introIds[i] : int32_t(i + 1)));
        for (int c = 0; c < 3; ++c) {
            if (i < description.introPositions.size())
                Put16(intros, uint32_t(76 * i + 32 + 2 * c), description.introPositions[i][c]);
            if (i < description.introShiftOffsets.size())
                Put16(intros, uint32_t(76 * i + 68 + 2 * c), description.introShiftOffsets[i][c]);
            if (i < description.introRotations.size())
                Put16(intros, uint32_t(76 * i + 24 + 2 * c), description.introRotations[i][c]);
        }
        if (i < description.introFlags.size())
            Put32(intros, uint32_t(76 * i + 44), description.introFlags[i]);
    }
    Put32(level, 204, description.levelFlags);
    Put32(level, 224, uint32_t(description.plannerMarkers.size()));

    Put32(terrain, 8, uint32_t(description.sections.size()));
    Put32(level, 232, uint32_t(description.soundSources.size()));

    for (uint32_t k = 0; k < 3; ++k)
        Put16(level, 40 + 2 * k, description.lightScale[k]);
    level[46] = description.fogFlags[0];
    level[47] = description.fogFlags[1];
    Put32(level, 100, uint32_t(description.materialLights.size()));
    Put32(level, 132, uint32_t(description.spectralLights.size()));
    Put32(level, 80, uint32_t(description.animGroups.size()));
    // The plain values of the main tables are complete at this point; what follows links the
    // records by number. The level's record is added first because the event offsets count from
    // its start.
    const int levelRecord = drm.AddRecord(level);
    const int terrainRecord = drm.AddRecord(terrain);
    const int bspRecord = drm.AddRecord(bsp);
    const int rootRecord = drm.AddRecord(root);
    const int portalRecord = drm.AddRecord(portals);
    const int vertexRecord = drm.AddRecord(vertices);
    const int faceRecord = drm.AddRecord(faces);
    const int nameRecord = drm.AddRecord(names);
    const int introRecord = drm.AddRecord(intros);
    const int unitNameRecord = drm.AddRecord(unitName);
    drm.AddPointer(levelRecord, 0, terrainRecord);
    drm.AddPointer(terrainRecord, 72, bspRecord);
    // All treeKinds rows share the root record, as they differ only in their kind.
    for (size_t t = 0; t < description.treeKinds.size(); ++t)
        drm.AddPointer(bspRecord, uint32_t(TREE_SIZE * (t + collisionTrees)), rootRecord);
    for (size_t t = 0; t < description.trees.size(); ++t) {
        const LevelBspTree& tree = description.trees[t];
        const int records = drm.AddRecord(TreeRecords(description, tree));
        const uint32_t row = uint32_t(TREE_SIZE * t);
        const uint32_t nodes = NODE_SIZE * uint32_t(tree.nodes.size());
        // A tree's row points at its first record, at its first leaf and just past its last leaf,
        // all within the one record made by TreeRecords.
        drm.AddPointer(bspRecord, row, records);
        drm.AddPointer(bspRecord, row + 4, records, nodes);
        drm.AddPointer(bspRecord, row + 8, records, nodes + LEAF_SIZE * uint32_t(tree.leaves.size()));
        // Turns a record number into its byte offset. With one node, record 2 is the second leaf,
        // at 44 + 48 = 92.
        const auto child = [&](int32_t r) {
            return r < int32_t(tree.nodes.size()) ? NODE_SIZE * uint32_t(r)
                                                  : nodes + LEAF_SIZE * uint32_t(r - int32_t(tree.nodes.size()));
        };
        for (size_t n = 0; n < tree.nodes.size(); ++n) {
            const LevelBspNode& node = tree.nodes[n];
            for (const auto& [field, r] : {std::pair{20u, node.front}, std::pair{24u, node.back}}) {
                if (r == CHILD_OUTSIDE)
                    drm.AddPointer(records, NODE_SIZE * uint32_t(n) + field, levelRecord);
                else if (r >= 0)
                    drm.AddPointer(records, NODE_SIZE * uint32_t(n) + field, records, child(r));
            }
        }
        // An empty leaf keeps a zero face pointer, so a firstFace given for it is ignored.
        for (size_t l = 0; l < tree.leaves.size(); ++l)
            if (tree.leaves[l].faceCount > 0)
                drm.AddPointer(records, nodes + LEAF_SIZE * uint32_t(l) + 8, faceRecord,
                               FACE_SIZE * uint32_t(tree.leaves[l].firstFace));
    }
    // Without described trees, the first row points at the root record, and at its pattern leaves
    // if there are any.
    if (description.trees.empty())
        drm.AddPointer(bspRecord, 0, rootRecord);
    if (description.trees.empty() && description.bspNodes + description.bspLeaves > 0) {
        drm.AddPointer(bspRecord, 4, rootRecord, nodeBytes);
        drm.AddPointer(bspRecord, 8, rootRecord, nodeBytes + leafBytes);
    }
    if (!description.morphs.empty()) {
        std::vector<uint8_t> morphs(14 * (description.morphs.size() + 1));
        for (size_t m = 0; m < description.morphs.size(); ++m) {
            const LevelMorphEntry& entry = description.morphs[m];
            const uint32_t at = uint32_t(14 * m);
            for (int c = 0; c < 3; ++c) {
                Put16(morphs, at + 2 * c, entry.offset[c]);
                // The entry also keeps the vertex's unmoved position, read back from the vertex
                // table, which must therefore be filled by now.
                Put16(morphs, at + 8 + 2 * c, int16_t(*ByteOrder_ReadLe16(vertices, 12 * entry.vertex + 2 * c)));
            }
            Put16(morphs, at + 6, int16_t(entry.vertex));
        }
        // The extra entry ends the list with 0x8000 in place of a vertex number.
        Put16(morphs, uint32_t(14 * description.morphs.size() + 6), int16_t(0x8000));
        drm.AddPointer(terrainRecord, 60, drm.AddRecord(morphs));
    }
    const auto addWords = [&](const std::vector<uint16_t>& words, uint32_t field) {
        if (words.empty())
            return;
        std::vector<uint8_t> bytes(2 * words.size());
        for (size_t w = 0; w < words.size(); ++w)
            Put16(bytes, uint32_t(2 * w), int16_t(words[w]));
        drm.AddPointer(terrainRecord, field, drm.AddRecord(bytes));
    };
    addWords(description.spectralColours, 64);
    std::vector<uint16_t> alternates(description.alternateNormals.begin(), description.alternateNormals.end());
    addWords(alternates, 76);
    // The normal table reaches every index the faces use.
    std::vector<std::array<uint16_t, 3>> normals = description.normals;
    // The sign of an index only turns the normal, so its size counts: an index of -5 needs at
    // least 6 rows. Rows that no normal was given for are filled with zeros.
    size_t rows = std::max<size_t>(normals.size(), 1);
    for (size_t f = 0; f < description.faces.size(); ++f)
        rows = std::max<size_t>(rows, size_t(std::abs(int32_t(description.faces[f].normal))) + 1);
    for (const int16_t index : description.normalIndices)
        rows = std::max<size_t>(rows, size_t(std::abs(int32_t(index))) + 1);
    for (const int16_t index : description.alternateNormals)
        rows = std::max<size_t>(rows, size_t(std::abs(int32_t(index))) + 1);
    normals.resize(rows, {0, 0, 0});
    std::vector<uint8_t> normalBytes(NORMAL_SIZE * rows);
    for (size_t r = 0; r < rows; ++r)
        for (uint32_t c = 0; c < 3; ++c)
            Put16(normalBytes, uint32_t(NORMAL_SIZE * r + 2 * c), int16_t(normals[r][c]));
    drm.AddPointer(terrainRecord, 36, drm.AddRecord(normalBytes));
    if (!description.attributes.empty() || !description.textures.empty()) {
        std::vector<std::array<uint32_t, 3>> records(description.attributes.size());
        // A plain attribute sits in the high half of the third word, so 0x200 is stored as
        // 0x02000000.
        for (size_t a = 0; a < description.attributes.size(); ++a)
            records[a][2] = uint32_t(description.attributes[a]) << 16;
        records.insert(records.end(), description.textures.begin(), description.textures.end());
        // The flags take the high half of the texture's last word, the half the drawing reads
        // as the cut-out mark and the collision as the attribute.
        for (const auto& [a, t] : texturedAttributes) {
            std::array<uint32_t, 3> record = description.textures.at(size_t(t));
            record[2] |= uint32_t(description.attributes.at(size_t(a))) << 16;
            records.push_back(record);
        }
        std::vector<uint8_t> attributes(ATTRIBUTE_SIZE * records.size());
        for (size_t r = 0; r < records.size(); ++r)
            for (uint32_t w = 0; w < 3; ++w)
                Put32(attributes, uint32_t(ATTRIBUTE_SIZE * r) + 4 * w, records[r][w]);
        drm.AddPointer(terrainRecord, 52, drm.AddRecord(attributes));
    }
    drm.AddPointer(terrainRecord, 48, portalRecord);
    drm.AddPointer(terrainRecord, 28, vertexRecord);
    drm.AddPointer(terrainRecord, 32, faceRecord);
    drm.AddPointer(levelRecord, 140, nameRecord);
    // If only the count is overridden, the pointer leads to the single blank intro that the table
    // holds at least.
    if (!description.intros.empty() || description.introCountOverride > 0)
        drm.AddPointer(levelRecord, 124, introRecord);
    drm.AddPointer(levelRecord, 152, unitNameRecord);
    if (!description.musicCode.empty()) {
        // Two characters at most, followed by zeros that end the text.
        std::vector<uint8_t> code(4, 0);
        PutText(code, 0, description.musicCode, 2);
        drm.AddPointer(levelRecord, 244, drm.AddRecord(code));
    }
    // Splines past the last intro are skipped, as there is no row to hang them on.
    for (size_t i = 0; i < description.introSplines.size() && i < description.intros.size(); ++i)
        if (description.introSplines[i])
            drm.AddPointer(introRecord, uint32_t(76 * i + 56),
                           SplineWriter_AddMultiSpline(drm, *description.introSplines[i]));
    for (size_t i = 0; i < description.introData.size() && i < description.intros.size(); ++i)
        if (!description.introData[i].empty())
            drm.AddPointer(introRecord, uint32_t(76 * i + 48), drm.AddRecord(IntroData(description.introData[i])));
    if (!description.plannerMarkers.empty()) {
        std::vector<uint8_t> markers(8 * description.plannerMarkers.size());
        for (size_t m = 0; m < description.plannerMarkers.size(); ++m) {
            const LevelPlannerMarker& marker = description.plannerMarkers[m];
            Put16(markers, 8 * m, uint16_t(marker.x));
            Put16(markers, 8 * m + 2, uint16_t(marker.y));
            Put16(markers, 8 * m + 4, uint16_t(marker.z));
            Put16(markers, 8 * m + 6, marker.flags);
        }
        drm.AddPointer(levelRecord, 228, drm.AddRecord(markers));
    }
    // The marker record is needed both here and by signal entries that name a marker, so such
    // entries need cameraMarkers to be given.
    const int markerRecord =
        description.cameraMarkers.empty() ? -1 : drm.AddRecord(SplineWriter_CameraMarkers(description.cameraMarkers));

    if (!description.sections.empty()) {
        std::vector<uint8_t> sections(76 * description.sections.size());
        for (size_t i = 0; i < description.sections.size(); ++i) {
            const LevelSectionEntry& section = description.sections[i];
            Put16(sections, uint32_t(76 * i + 2), section.id);
            Put32(sections, uint32_t(76 * i + 12), static_cast<uint32_t>(section.attachedId));
            Put16(sections, uint32_t(76 * i + 36), section.z);
        }
        drm.AddPointer(terrainRecord, 12, drm.AddRecord(sections));
    }
    if (!description.soundSources.empty()) {
        std::vector<uint8_t> sources(36 * description.soundSources.size());
        for (size_t i = 0; i < description.soundSources.size(); ++i) {
            Put32(sources, uint32_t(36 * i + 4), static_cast<uint32_t>(description.soundSources[i]));
            std::fill_n(sources.begin() + 36 * i + 8, 12, 0xFF);
            if (i < description.soundSourcePositions.size())
                for (uint32_t axis = 0; axis < 3; ++axis)
                    Put16(sources, uint32_t(36 * i + 20 + 2 * axis), description.soundSourcePositions[i][axis]);
            if (i < description.soundSourcePlanes.size()) {
                Put32(sources, uint32_t(36 * i + 28), static_cast<uint32_t>(description.soundSourcePlanes[i][0]));
                Put32(sources, uint32_t(36 * i + 32), static_cast<uint32_t>(description.soundSourcePlanes[i][1]));
            }
        }
        const int sourcesRecord = drm.AddRecord(sources);
        drm.AddPointer(levelRecord, 236, sourcesRecord);
        for (size_t i = 0; i < description.soundSourceBlocks.size() && i < description.soundSources.size(); ++i)
            if (!description.soundSourceBlocks[i].empty())
                drm.AddPointer(sourcesRecord, uint32_t(36 * i),
                               drm.AddRecord(SoundBlock_Write(description.soundSourceBlocks[i])));
    }
    if (!lists.empty()) {
        std::vector<uint8_t> bytes;
        std::vector<uint32_t> starts;
        std::vector<std::pair<uint32_t, int32_t>> calls;                // field offset, called list
        std::vector<std::pair<uint32_t, int32_t>> markers, introFields; // field offset, marker or intro
        // All lists go into one record, which lets an entry call another list through a pointer
        // inside the same record.
        for (const LevelSignalList& list : lists) {
            starts.push_back(uint32_t(bytes.size()));
            const uint32_t header = uint32_t(bytes.size());
            bytes.resize(bytes.size() + 8);
            Put32(bytes, header, uint32_t(list.entries.size()));
            Put16(bytes, header + 4, list.id);
            std::vector<LevelSignalEntry> entries = list.entries;
            // A blank entry ends the list. The count in the header leaves it out, while ListSize
            // allows for its 4 bytes.
            entries.push_back({});
            for (const LevelSignalEntry& entry : entries) {
                const std::vector<uint32_t> words = EntryWords(entry);
                const uint32_t at = uint32_t(bytes.size());
                bytes.resize(bytes.size() + 4 + 4 * words.size());
                Put32(bytes, at, entry.code);
                for (size_t w = 0; w < words.size(); ++w)
                    Put32(bytes, at + 4 + 4 * uint32_t(w), words[w]);
                // A call or marker pointer takes the place of the entry's first argument and an
                // intro pointer that of its second. The entry must therefore bring placeholder
                // arguments, such as the 0 in the lists made for callList.
                if (entry.calls >= 0)
                    calls.push_back({at + 4, entry.calls + (description.firstList ? 1 : 0)});
                if (entry.marker >= 0)
                    markers.push_back({at + 4, entry.marker});
                if (entry.intro >= 0)
                    introFields.push_back({at + 8, entry.intro});
            }
        }
        const int listRecord = drm.AddRecord(bytes);
        for (const auto& [field, list] : calls)
            drm.AddPointer(listRecord, field, listRecord, starts.at(size_t(list)));
        for (const auto& [field, marker] : markers)
            drm.AddPointer(listRecord, field, markerRecord, SPLINE_WRITER_MARKER_SIZE * uint32_t(marker));
        for (const auto& [field, intro] : introFields)
            drm.AddPointer(listRecord, field, introRecord, 76 * uint32_t(intro));
        const int32_t offset = int32_t(leading);
        const int32_t first = description.firstList ? 1 : 0;
        // With callList its own first list becomes the load list, whatever loadList says.
        // Otherwise a negative loadList leaves the level without one.
        const int32_t loadList =
            description.callList ? first : (description.loadList < 0 ? -1 : description.loadList + first);
        if (loadList >= 0)
            drm.AddPointer(levelRecord, 188, listRecord, starts.at(size_t(loadList)));
        const std::pair<int32_t, uint32_t> fields[] = {{description.waterEntryList, 196},
                                                       {description.materialExitList, 180},
                                                       {description.spectralExitList, 184}};
        for (const auto& [list, field] : fields)
            if (list >= 0)
                drm.AddPointer(levelRecord, field, listRecord, starts.at(size_t(list + offset)));
        // Both pointers lead to the start of the lists, from which the faces' list offsets count.
        // The one at +212 marks the end of the lists.
        drm.AddPointer(levelRecord, 208, listRecord, 0);
        drm.AddPointer(terrainRecord, 80, listRecord, 0);
        drm.AddPointer(levelRecord, 212, listRecord, uint32_t(bytes.size()));
    }
    // The event list comes last: its offsets count from the level's start, where it is placed.
    // A warp gate's unit holds the gate's state as the first variable of event 1, its first event.
    const std::string listing =
        (description.warpEventValue >= 0 ? "event 1\nvars " + std::to_string(description.warpEventValue) + " 0 0 0 0\n"
                                         : std::string()) +
        description.events;
    if (!listing.empty()) {
        // The assembler has to know where its bytes will lie before they are a record, so the
        // place is predicted from the size so far. The check after the record is added catches a
        // prediction that padding or an added record has upset.
        const uint32_t base = drm.PayloadSize();
        const AssembledEvents events = ScriptAssembler_Build(listing, base);
        const int eventRecord = drm.AddRecord(events.bytes);
        if (drm.RecordOffset(eventRecord) != base)
            throw std::runtime_error("level writer: the event list moved");
        drm.AddPointer(levelRecord, 220, eventRecord, events.listOffset);
    }
    // A light group takes 64 bytes, its nine light values from +0 and its nine colour values from
    // +32; the bytes between stay zero.
    auto lightRows = [](const std::vector<LevelLightGroup>& groups) {
        std::vector<uint8_t> bytes(64 * groups.size(), 0);
        for (size_t g = 0; g < groups.size(); ++g)
            for (uint32_t i = 0; i < 3; ++i)
                for (uint32_t j = 0; j < 3; ++j) {
                    Put16(bytes, uint32_t(64 * g) + 2 * (3 * i + j), groups[g].light[i][j]);
                    Put16(bytes, uint32_t(64 * g) + 32 + 2 * (3 * i + j), groups[g].colour[i][j]);
                }
        return bytes;
    };
    const std::pair<const std::vector<LevelLightGroup>*, uint32_t> tables[2] = {{&description.materialLights, 96},
                                                                                {&description.spectralLights, 128}};
    // Each number is the start of a small header whose count, at + 4, is already in the level's
    // record. The pointer to the rows belongs at + 8, so the material rows go to +104.
    for (const auto& [groups, at] : tables) {
        if (!groups->empty())
            drm.AddPointer(levelRecord, at + 8, drm.AddRecord(lightRows(*groups)));
    }
    const std::pair<const std::optional<LevelLightGroup>*, uint32_t> players[2] = {
        {&description.materialPlayerLights, 32}, {&description.spectralPlayerLights, 36}};
    // The player's lights are single groups without a count, and an unset one keeps a zero
    // pointer.
    for (const auto& [group, at] : players)
        if (*group)
            drm.AddPointer(levelRecord, at, drm.AddRecord(lightRows({**group})));
    AddTextureAnims(drm, levelRecord, 116, description.textureAnims);
    AddTextureAnims(drm, terrainRecord, 24, description.terrainTextureAnims);
    AddAnimGroups(drm, levelRecord, description.animGroups);
    return drm.Build();
}
