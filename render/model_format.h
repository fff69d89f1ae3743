// The check of a model from an object file before anything draws it: every count, pointer and
// index that the vertex pass and the polygon passes follow. Free of console memory, so that the
// fuzz target can run it over any bytes.
#pragma once

#include <cstdint>
#include <span>

// The model whose record lies at modelAddress, in a block of bytes that starts at the console
// address base: null when drawing may follow it, else what is wrong.
const char* Model_Check(std::span<const uint8_t> block, uint32_t base, uint32_t modelAddress);
