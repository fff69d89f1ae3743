/*
 * Walks a model in the order record, vertices, segments, polygons, and stops at the first fault
 * with a phrase that names it. The order matters: an array is placed by Block::Rows before its
 * rows are read, and the polygon loop relies on the number of vertices that the segment loop found
 * to be owned. Addresses become offsets into the given bytes and are never followed as pointers.
 */
#include "render/model_format.h"

#include "common/byte_order.h"
#include "engine/level/model.h"
#include "render/model_normals.h"

#include <cstddef>
#include <optional>

namespace {

constexpr uint32_t POLYGON_SIZE = sizeof(ModelFace);
constexpr uint32_t VERTEX_SIZE = sizeof(ModelVertex);
constexpr uint32_t SEGMENT_SIZE = sizeof(ModelSegment);
constexpr uint32_t TEXTURE_SIZE = sizeof(PolygonTexture);

struct Block {
    std::span<const uint8_t> bytes;
    uint32_t base;

    // The offset of count rows of size bytes at a word-aligned address, when they all lie inside.
    std::optional<uint32_t> Rows(uint32_t address, int32_t count, uint32_t size) const
    {
        // address is tested against base before the subtraction, which would otherwise wrap. Base
        // 1000, address 1040 and 3 rows of 12 give offset 40 and end 76; the sum is made in 64
        // bits because count * size can pass 32.
        if (count < 0 || address % 4 != 0 || address < base)
            return std::nullopt;
        const uint64_t offset = address - base;
        if (offset + uint64_t(count) * size > bytes.size())
            return std::nullopt;
        return uint32_t(offset);
    }
    // A read past the end gives 0 instead of failing, so Rows must have accepted the place first.
    uint32_t Word(uint32_t offset) const { return ByteOrder_ReadLe32(bytes, offset).value_or(0); }
    uint16_t Half(uint32_t offset) const { return ByteOrder_ReadLe16(bytes, offset).value_or(0); }
};

} // namespace

const char* Model_Check(std::span<const uint8_t> bytes, uint32_t base, uint32_t modelAddress)
{
    const Block block{bytes, base};
    const auto model = block.Rows(modelAddress, 1, sizeof(Model));
    if (!model)
        return "its record lies outside its object";
    const int32_t vertexCount = int32_t(block.Word(*model + offsetof(Model, vertexCount)));
    if (vertexCount < 0 || vertexCount > MODEL_MAX_VERTICES)
        return "its vertex count is negative or above 528";
    const auto vertices = block.Rows(block.Word(*model + offsetof(Model, vertices)), vertexCount, VERTEX_SIZE);
    // An empty array may have any pointer, since nothing reads through it.
    if (vertexCount > 0 && !vertices)
        return "its vertices lie outside its object";
    for (int32_t v = 0; v < vertexCount; ++v)
        if (block.Half(*vertices + uint32_t(v) * VERTEX_SIZE + offsetof(ModelVertex, normal)) >= MODEL_NORMAL_COUNT)
            return "a vertex's normal is not in the normal table";

    // The segments own consecutive runs of vertices from vertex 0: the vertex pass writes its
    // buffers in that order, so only the vertices of those runs have screen positions.
    const int32_t segmentCount = int32_t(block.Word(*model + offsetof(Model, segmentCount)));
    const auto segments = block.Rows(block.Word(*model + offsetof(Model, segments)), segmentCount, SEGMENT_SIZE);
    if (segmentCount < 0 || (segmentCount > 0 && !segments))
        return "its segments lie outside its object";
    // Vertices 0 to covered - 1 have an owner. Runs 0 to 9 and 10 to 14 leave 15; a second run
    // starting at 12 is refused. An empty segment (last below first) is skipped wherever it
    // points.
    int32_t covered = 0;
    for (int32_t s = 0; s < segmentCount; ++s) {
        const uint32_t row = *segments + uint32_t(s) * SEGMENT_SIZE;
        // The segment pass reads the parent's matrix from the model's set: -1 is none.
        const int32_t parent = int16_t(block.Half(row + offsetof(ModelSegment, parent)));
        if (parent < -1 || parent >= segmentCount)
            return "a segment's parent is not a segment of the model";
        const int32_t first = block.Half(row + offsetof(ModelSegment, firstVertex));
        const int32_t last = int16_t(block.Half(row + offsetof(ModelSegment, lastVertex)));
        if (last < first)
            continue;
        if (first != covered)
            return "a segment's vertices do not follow the segment before it";
        if (last >= vertexCount)
            return "a segment's vertices run past the model's";
        covered = last + 1;
    }

    const int32_t polygonCount = int32_t(block.Word(*model + offsetof(Model, faceCount)));
    const auto polygons = block.Rows(block.Word(*model + offsetof(Model, faces)), polygonCount, POLYGON_SIZE);
    if (polygonCount < 0 || (polygonCount > 0 && !polygons))
        return "its polygons lie outside its object";
    for (int32_t p = 0; p < polygonCount; ++p) {
        const uint32_t row = *polygons + uint32_t(p) * POLYGON_SIZE;
        const uint32_t word1 = block.Word(row + 4);
        const uint8_t flags = uint8_t(word1 >> 24);
        if (flags & FACE_HIDDEN)
            continue; // never read past its flags
        const uint32_t word0 = block.Word(row);
        // Tested against covered and not vertexCount: vertices after the last run may exist, but
        // no segment places them.
        if ((word0 & 0xFFFF) >= uint32_t(covered) || (word0 >> 16) >= uint32_t(covered) ||
            (word1 & 0xFFFF) >= uint32_t(covered))
            return "a polygon's vertex is not one the segments place";
        if (((word1 >> 16) & 0xFF) >= uint32_t(MODEL_NORMAL_COUNT))
            return "a polygon's normal is not in the normal table";
        const uint32_t word2 = block.Word(row + 8);
        // With the textured flag this word must be the address of a texture record. Without it a
        // positive value passes unchecked, while zero or a value with the top bit set is still
        // tested as an address.
        if (((flags & FACE_TEXTURED) || int32_t(word2) <= 0) && !block.Rows(word2, 1, TEXTURE_SIZE))
            return "a polygon's texture record lies outside its object";
    }
    return nullptr;
}
