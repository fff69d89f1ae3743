// The home of the memory types: an enumerator names a value twice.
#pragma once

#include <cstdint>

enum MemType : uint8_t {
    MEM_TYPE_OBJECT = 1,
    MEM_TYPE_LEVEL = 2,
    MEM_TYPE_AREA = 2,
};
