// Codes defined again outside their homes, in each form the check reads.
#include "engine/level/query_ids.h"

#include <cstdint>

namespace {

constexpr uint32_t QUERY_KIND = 1;
constexpr uint32_t CAMERA_QUERY_STATE = 10, LOOK_RANGE = 3000;
const uint32_t STATUS_STUNNED =
    0x20000000;
#define TYPE_HEAVY 0x8
constexpr uint32_t PLAYER_MODE_HELD = 0x2000000;
constexpr int32_t BLADE_MEMORY_TYPE = 30;
// constexpr uint32_t QUERY_IN_A_COMMENT = 5;
constexpr uint32_t HELD_MASK = TYPE_PLAYER | STATUS_DEAD; // uses names: no definition of them

} // namespace
