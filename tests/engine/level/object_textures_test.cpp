// An object's texture area through the whole load: its VRAM block, its texture words moved to the
// block, its .crm streamed into VRAM, and the block given back when the object leaves.
#include "engine/core/game_tracker.h"
#include "engine/files/load_queue.h"
#include "engine/level/object_tracker.h"
#include "engine/level/objects.h"
#include "platform/api/gpu.h"
#include "engine/level/model.h"
#include "render/vram.h"
#include "tests/support/archive_session.h"
#include "tests/support/archive_writer.h"
#include "tests/support/disc_writer.h"
#include "tests/support/instance_world.h"
#include "tests/support/object_writer.h"
#include "tests/support/texture_image_writer.h"

#include <gtest/gtest.h>

#include <memory>

namespace {

class ObjectTextures : public ::testing::Test {
protected:
    void SetUp() override { Vram_Init(); }
    void TearDown() override { Vram_Init(); }

    ArchiveWriter archive;
    DiscWriter disc;
    std::unique_ptr<ArchiveSession> session;
};

TEST_F(ObjectTextures, AnObjectsTexturesStreamIntoItsOwnBlock)
{
    constexpr uint16_t W = 64;
    constexpr uint16_t H = 32;
    ObjectDescription description;
    description.name = "aluka";
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    description.textureWidth = W;
    description.textureHeight = H;
    ObjectModelEntry model;
    // A 15-bit record authored for a block at (512, 0): page 8, corner (5, 6).
    model.textureRecords = {{5, 6, 0x20, 0, 7, 8, 0x08, 0x01, 9, 10, 0, 0, 0, 0, 0, 0}};
    description.models = {model};
    std::vector<uint16_t> pixels(size_t(W) * H);
    for (size_t i = 0; i < pixels.size(); ++i)
        pixels[i] = uint16_t(0x1000 + i);
    archive.AddFile("\\vael2\\object\\aluka\\aluka.drm", ObjectWriter_Build(description));
    archive.AddFile("\\vael2\\object\\aluka\\aluka.crm", TextureImage_Write(W, H, pixels));
    archive.WriteTo(disc);
    session = std::make_unique<ArchiveSession>(disc);
    InstanceWorld_Start(true);

    const int32_t index = Tracker_AddObject("aluka", Game_GetTracker());
    InstanceWorld_PumpLoads();
    TrackedObject* row = Tracker_Row(index);
    ASSERT_NE(row, nullptr);
    EXPECT_EQ(row->state, TRACKED_LOADED);
    const auto* block = static_cast<const VramNode*>(row->vramBlock.get());
    ASSERT_NE(block, nullptr);
    EXPECT_EQ(block->x, 512);
    EXPECT_EQ(block->y, 256);
    EXPECT_EQ(block->owner.get(), row);

    uint16_t word = 0;
    Gpu_StoreImage(&word, 512, 256, 1, 1);
    EXPECT_EQ(word, 0x1000);
    Gpu_StoreImage(&word, 512 + W - 1, 256 + H - 1, 1, 1);
    EXPECT_EQ(word, pixels.back());

    // The page moved to the lower band; the corners stay where they were in the block.
    const uint8_t* record = row->object->models[0]->textureFirst;
    EXPECT_EQ(record[0], 5);
    EXPECT_EQ(record[1], 6);
    EXPECT_EQ(record[6] | record[7] << 8, 0x118);
    EXPECT_EQ(record[2] | record[3] << 8, 0x20 | 256 << 6);

    Tracker_UnloadObject(row);
    EXPECT_EQ(Vram_UsedList(), nullptr);
    EXPECT_EQ(Vram_FreeList()->w, 512);
}

} // namespace
