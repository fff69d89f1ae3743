// The home of the query codes and of the status and type bits: one code is named twice.
#pragma once

#include <cstdint>

constexpr uint32_t QUERY_STATUS = 0, QUERY_TYPE = 1;
constexpr uint32_t QUERY_HEAD_MATRIX = 12;
constexpr uint32_t QUERY_SEGMENT_MATRIX = 0xC; // the head matrix again
constexpr uint32_t STATUS_DEAD = 0x40000000;
constexpr uint32_t STATUS_DYING = 0x4000000;
constexpr uint32_t STATUS_GONE = STATUS_DEAD | STATUS_DYING; // a mask of named bits
constexpr uint32_t TYPE_PLAYER = 0x1;
constexpr uint32_t TYPE_CLINGS = 0x4; // the same number as a query code: another kind
