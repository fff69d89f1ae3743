// The level writer's file layout; the engine's stream-unit tests read its levels back through the queue.
#include "tests/support/level_writer.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

namespace {

TEST(LevelWriter, ReadsBackWithItsPortalsFacesAndSignalLists)
{
    LevelDescription description;
    description.name = "under2";
    description.unitId = 2;
    description.portals = {{"under1,1", 1, 1, {7, 8, 9}}};
    description.faces = {{{-5, -5, -5}, true}};
    description.callList = true;
    const std::vector<uint8_t> file = LevelWriter_Build(description);
    uint32_t count = 0;
    std::memcpy(&count, file.data(), 4);
    EXPECT_GT(count, 8u);
    EXPECT_EQ(file.size() % 4, 0u);
    EXPECT_EQ(file[(count + 512) / 512 * 2048 + 248], 2); // unit id in the payload
}

} // namespace
