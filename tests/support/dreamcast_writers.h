// The Dreamcast edition's model data for tests: VQ textures as TEXTURES.VQ holds them and the
// texture records of its models. The model files themselves are object files (ObjectWriter) and
// the disc is MovieWriter_GdiDisc's.
//
// A VQ texture is 256 x 256 texels in 18432 bytes: a codebook of 256 entries of four 16-bit
// ARGB1555 texels (top left, top right, bottom left, bottom right of a 2 x 2 block), then one
// codebook index per block, the blocks in twiddled order (bit k of the block column at bit 2k of
// the position, bit k of the block row at bit 2k + 1).
//
// Example:
//   DcCodebook book{};
//   book[7] = {0xFC00, 0xFC00, 0x83E0, 0x83E0};
//   const auto vq = DcWriter_VqTexture(book, [](int column, int row) { return column == 3 ? 7 : 0; });
//   const auto record = DcWriter_TextureRecord({0.5f, 0.25f, 1.0f, 0.0f, 0.0f, 0.75f}, 12);
#pragma once

#include <array>
#include <cstdint>
#include <functional>
#include <vector>

constexpr uint32_t DC_WRITER_VQ_SIZE = 18432;
constexpr uint32_t DC_WRITER_BLOCKS = 128; // a side

using DcCodebook = std::array<std::array<uint16_t, 4>, 256>;

// The index of block (column, row) is index(column, row).
std::vector<uint8_t> DcWriter_VqTexture(const DcCodebook& codebook, const std::function<uint8_t(int, int)>& index);
// The byte position of block (column, row)'s index in a VQ texture.
uint32_t DcWriter_IndexPosition(int column, int row);
// A model's texture record: the six coordinates (u, v of the three corners) as the upper 16 bits
// of their single-precision form, and the texture id in the u16 at byte 12.
std::array<uint8_t, 16> DcWriter_TextureRecord(const std::array<float, 6>& coordinates, uint16_t textureId);
