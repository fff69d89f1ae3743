// The test writers' little-endian 16- and 32-bit fields, over the one byte-order header. A field
// outside the buffer is a fault of the writer, not of the data it makes: it throws.
#pragma once

#include "common/byte_order.h"

#include <cstdint>
#include <span>
#include <stdexcept>
#include <vector>

// Any byte buffer: a vector, an array or a record's bytes.
inline void Put16(std::span<uint8_t> bytes, size_t offset, uint16_t value)
{
    if (!ByteOrder_WriteLe16(bytes, offset, value))
        throw std::out_of_range("test writer: a 16-bit field outside its buffer");
}

inline void Put32(std::span<uint8_t> bytes, size_t offset, uint32_t value)
{
    if (!ByteOrder_WriteLe32(bytes, offset, value))
        throw std::out_of_range("test writer: a 32-bit field outside its buffer");
}

// For writers that build a record as they go: the buffer grows to hold the field.
inline void PutGrow16(std::vector<uint8_t>& bytes, size_t offset, uint16_t value)
{
    if (bytes.size() < offset + 2)
        bytes.resize(offset + 2);
    Put16(bytes, offset, value);
}

inline void PutGrow32(std::vector<uint8_t>& bytes, size_t offset, uint32_t value)
{
    if (bytes.size() < offset + 4)
        bytes.resize(offset + 4);
    Put32(bytes, offset, value);
}
