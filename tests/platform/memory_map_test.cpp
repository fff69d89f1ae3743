/*
 * Checks that the console memory regions sit at fixed 32-bit addresses and take reads and writes
 * there, that mapping them a second time ends the process with a message naming the region, and
 * that port data is handed out upwards in 16-byte steps until it is full. The exit tests run in
 * child processes, so what they allocate leaves this process unchanged.
 */
#include "platform/memory_map.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

TEST(MemoryMap, RegionsAreAtTheirConsoleAddresses)
{
    Test_MapConsoleMemory();
    EXPECT_EQ(g_ScratchpadBase, SCRATCHPAD_ADDRESS);
    for (const uint32_t address : {SCRATCHPAD_ADDRESS, MAIN_RAM_ADDRESS, MAIN_RAM_ADDRESS + MAIN_RAM_SIZE - 4,
                                   PORT_DATA_ADDRESS + PORT_DATA_SIZE - 4}) {
        auto* word = reinterpret_cast<volatile uint32_t*>(static_cast<uintptr_t>(address));
        *word = address;
        EXPECT_EQ(*word, address);
    }
}

TEST(MemoryMap, MappingTwiceFailsWithTheRegionsName)
{
    Test_MapConsoleMemory();
    EXPECT_EXIT(MemMap_MapConsoleMemory(), testing::ExitedWithCode(1),
                "cannot map the PSX scratchpad at 0x1F800000 \\(error 17\\)");
}

TEST(MemoryMap, PortDataIsHandedOutInSixteenByteSteps)
{
    // The allocator never frees, so the cases run in order in one process.
    EXPECT_EXIT(
        {
            bool ok = MemMap_AllocPortData(1) == 0x80400000 && MemMap_AllocPortData(1) == 0x80400010 &&
                      MemMap_AllocPortData(0x200000 - 0x20) == 0x80400020 && MemMap_AllocPortData(1) == 0 &&
                      MemMap_AllocPortData(0xFFFFFFFF) == 0;
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
    // A new child starts with nothing allocated, so one request can take all 0x200000 bytes and
    // the next single byte gets 0.
    EXPECT_EXIT(
        {
            bool ok = MemMap_AllocPortData(0x200000) == 0x80400000 && MemMap_AllocPortData(1) == 0;
            std::exit(ok ? 0 : 2);
        },
        testing::ExitedWithCode(0), "");
}

} // namespace
