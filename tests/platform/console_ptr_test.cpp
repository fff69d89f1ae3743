/*
 * Checks that pointers to mapped console RAM, static data and functions survive being stored as
 * 32-bit words and turned back into host pointers. The console memory has to be mapped first,
 * because the test writes through a console address directly. A host pointer above 4 GB does not
 * fit such a word, so debug builds must stop on it.
 */
#include "platform/console_ptr.h"

#include "platform/memory_map.h"

#include "tests/support/test_files.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>

namespace {

struct Record {
    ConsolePtr<int> target;
    uint32_t handler;
};
// Two 32-bit words: the pointer member may take no more room than a bare address, even on a 64-bit
// host.
static_assert(sizeof(Record) == 8);

int s_staticValue = 7;
int Twice(int x)
{
    return 2 * x;
}

TEST(ConsolePtr, ConsoleMemoryStaticDataAndCodeRoundTrip)
{
    Test_MapConsoleMemory();
    int* ram = HostPointerOf<int>(MAIN_RAM_ADDRESS + 0x100);
    *ram = 42;
    Record r{};
    r.target = ram;
    EXPECT_EQ(r.target.address, MAIN_RAM_ADDRESS + 0x100);
    EXPECT_EQ(*r.target, 42);
    r.target = &s_staticValue;
    EXPECT_EQ(*r.target.get(), 7);
    EXPECT_FALSE(ConsolePtr<int>());

    r.handler = FunctionWordOf(&Twice);
    EXPECT_EQ(FunctionFromWord<int(int)>(r.handler)(21), 42);
    EXPECT_EQ(ConsolePtr<int>::FromAddress(0x80000010).get(), reinterpret_cast<int*>(0x80000010));
}

TEST(ConsolePtrDeathTest, AHostHeapPointerIsRefusedInDebugBuilds)
{
#ifdef NDEBUG
    GTEST_SKIP() << "the check is compiled into debug builds only";
#else
    // Blocks beyond malloc's largest mmap threshold (32 MB) come from mmap, far above 4 GB on
    // x86_64, whatever the process allocated and freed before.
    auto block = std::make_unique<char[]>(1 << 26);
    ASSERT_GT(reinterpret_cast<uintptr_t>(block.get()), uintptr_t{UINT32_MAX});
    EXPECT_DEATH(ConsoleAddressOf(block.get()), "does not fit a 32-bit console word");
    int local = 0;
    EXPECT_DEATH(ConsolePtr<int>{&local}, "does not fit a 32-bit console word");
#endif
}

} // namespace
