#pragma once
// Little-endian (and a few big-endian) words in byte buffers, as the console's files and records store them. Every read
// and write checks its offset against the buffer: data from a disc, a mod or a card decides the
// offsets, so a word that does not lie wholly inside the buffer gives no value (reads) or leaves
// the buffer as it was (writes). Also the BCD bytes of CD positions and the 16-bit halves of words.
#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>

// True when `count` bytes from `offset` lie inside a buffer of `size` bytes (no wrap-around).
constexpr bool ByteOrder_Fits(size_t size, size_t offset, size_t count)
{
    return offset <= size && count <= size - offset;
}

constexpr std::optional<uint16_t> ByteOrder_ReadLe16(std::span<const uint8_t> bytes, size_t offset)
{
    if (!ByteOrder_Fits(bytes.size(), offset, 2))
        return std::nullopt;
    return static_cast<uint16_t>(bytes[offset] | bytes[offset + 1] << 8);
}

constexpr std::optional<uint32_t> ByteOrder_ReadLe32(std::span<const uint8_t> bytes, size_t offset)
{
    if (!ByteOrder_Fits(bytes.size(), offset, 4))
        return std::nullopt;
    return static_cast<uint32_t>(bytes[offset]) | static_cast<uint32_t>(bytes[offset + 1]) << 8 |
           static_cast<uint32_t>(bytes[offset + 2]) << 16 | static_cast<uint32_t>(bytes[offset + 3]) << 24;
}

// Big-endian words, as MPEG streams and ADX sound store them.
constexpr std::optional<uint16_t> ByteOrder_ReadBe16(std::span<const uint8_t> bytes, size_t offset)
{
    if (!ByteOrder_Fits(bytes.size(), offset, 2))
        return std::nullopt;
    return static_cast<uint16_t>(bytes[offset] << 8 | bytes[offset + 1]);
}

constexpr std::optional<uint32_t> ByteOrder_ReadBe32(std::span<const uint8_t> bytes, size_t offset)
{
    if (!ByteOrder_Fits(bytes.size(), offset, 4))
        return std::nullopt;
    return static_cast<uint32_t>(bytes[offset]) << 24 | static_cast<uint32_t>(bytes[offset + 1]) << 16 |
           static_cast<uint32_t>(bytes[offset + 2]) << 8 | static_cast<uint32_t>(bytes[offset + 3]);
}

constexpr bool ByteOrder_WriteLe16(std::span<uint8_t> bytes, size_t offset, uint16_t value)
{
    if (!ByteOrder_Fits(bytes.size(), offset, 2))
        return false;
    bytes[offset] = static_cast<uint8_t>(value);
    bytes[offset + 1] = static_cast<uint8_t>(value >> 8);
    return true;
}

constexpr bool ByteOrder_WriteLe32(std::span<uint8_t> bytes, size_t offset, uint32_t value)
{
    if (!ByteOrder_Fits(bytes.size(), offset, 4))
        return false;
    for (size_t i = 0; i < 4; ++i)
        bytes[offset + i] = static_cast<uint8_t>(value >> (8 * i));
    return true;
}

// CD positions count minutes, seconds and frames in two decimal digits a byte (0..99).
constexpr uint8_t ByteOrder_ToBcd(uint32_t value)
{
    return static_cast<uint8_t>((value / 10 % 10) << 4 | value % 10);
}

constexpr uint32_t ByteOrder_FromBcd(uint8_t bcd)
{
    return (bcd >> 4) * 10u + (bcd & 0x0Fu);
}

constexpr uint16_t ByteOrder_Low16(uint32_t word)
{
    return static_cast<uint16_t>(word);
}

constexpr uint16_t ByteOrder_High16(uint32_t word)
{
    return static_cast<uint16_t>(word >> 16);
}

constexpr uint32_t ByteOrder_Join16(uint16_t low, uint16_t high)
{
    return static_cast<uint32_t>(high) << 16 | low;
}
