// A model from an object file: the input is the object's block from its start, the model's
// record at offset 0, its pointers addresses from BASE. A model the check takes is then read as
// the vertex and polygon passes read it: every vertex of every segment's run, each polygon's
// vertices, normals and texture record.
#include "common/byte_order.h"
#include "engine/level/model.h"
#include "render/model_format.h"
#include "render/model_normals.h"

#include <cstddef>
#include <vector>

namespace {

constexpr uint32_t BASE = 0x80010000;

volatile int32_t g_sink; // keeps the reads

uint32_t Word(const std::vector<uint8_t>& block, uint64_t offset)
{
    return ByteOrder_ReadLe32(block, offset).value();
}

uint16_t Half(const std::vector<uint8_t>& block, uint64_t offset)
{
    return ByteOrder_ReadLe16(block, offset).value();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const std::vector<uint8_t> block(data, data + size);
    if (Model_Check(block, BASE, BASE))
        return 0;
    const int32_t vertexCount = int32_t(Word(block, offsetof(Model, vertexCount)));
    const uint64_t vertices = uint64_t(Word(block, offsetof(Model, vertices))) - BASE;
    std::vector<bool> placed(size_t(vertexCount), false);
    const int32_t segmentCount = int32_t(Word(block, offsetof(Model, segmentCount)));
    const uint64_t segments = uint64_t(Word(block, offsetof(Model, segments))) - BASE;
    int32_t sum = 0;
    for (int32_t s = 0; s < segmentCount; ++s) {
        const uint64_t row = segments + 24 * uint64_t(s);
        const int32_t first = Half(block, row + 8);
        const int32_t last = int16_t(Half(block, row + 10));
        for (int32_t v = first; v <= last; ++v) {
            placed.at(size_t(v)) = true;
            sum += g_ModelNormalTable.at(Half(block, vertices + 8 * uint64_t(v) + 6)).x;
        }
    }
    const int32_t polygonCount = int32_t(Word(block, offsetof(Model, faceCount)));
    const uint64_t polygons = uint64_t(Word(block, offsetof(Model, faces))) - BASE;
    for (int32_t p = 0; p < polygonCount; ++p) {
        const uint64_t row = polygons + 12 * uint64_t(p);
        const uint32_t word1 = Word(block, row + 4);
        if ((word1 >> 24) & FACE_HIDDEN)
            continue;
        const uint32_t word0 = Word(block, row);
        for (uint32_t v : {word0 & 0xFFFF, word0 >> 16, word1 & 0xFFFF})
            if (!placed.at(v))
                __builtin_trap(); // a screen entry the vertex pass never wrote
        sum += g_ModelNormalTable.at((word1 >> 16) & 0xFF).y;
        const uint32_t word2 = Word(block, row + 8);
        if (((word1 >> 24) & FACE_TEXTURED) || int32_t(word2) <= 0)
            sum += int32_t(Word(block, uint64_t(word2) - BASE + 12));
    }
    g_sink = sum;
    return 0;
}
