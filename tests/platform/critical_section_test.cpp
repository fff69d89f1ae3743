// The critical section between two threads: nesting, the plain calls inside a nested hold, and
// exclusion.
#include "platform/critical_section.h"

#include <gtest/gtest.h>

#include <SDL.h>

#include <thread>

namespace {

// Whether another thread could take the section now (it never waits).
bool OtherThreadCanEnter()
{
    bool entered = false;
    std::thread other([&] {
        entered = SDL_TryLockMutex(g_CritSection.mutex) == 0;
        if (entered)
            SDL_UnlockMutex(g_CritSection.mutex);
    });
    other.join();
    return entered;
}

struct CritSectionTest : ::testing::Test {
    void SetUp() override { CritSection_Create(); }
};

TEST_F(CritSectionTest, NestedHoldsCountAndThePlainPairDoesNot)
{
    Irq_LockNested();
    Irq_LockNested();
    Irq_UnlockNested();
    EXPECT_TRUE(CritSection_IsHeldByCaller());
    EXPECT_FALSE(OtherThreadCanEnter());
    Irq_UnlockNested();
    EXPECT_FALSE(CritSection_IsHeldByCaller());
    EXPECT_TRUE(OtherThreadCanEnter());

    // The owner's second plain enter does nothing, so one leave releases.
    EXPECT_EQ(Irq_Lock(), 1);
    EXPECT_EQ(Irq_Lock(), 1);
    Irq_Unlock();
    EXPECT_FALSE(CritSection_IsHeldByCaller());
    EXPECT_TRUE(OtherThreadCanEnter());
}

TEST_F(CritSectionTest, PlainCallsInsideANestedHoldKeepIt)
{
    // Engine code called from an interrupt pass or a CD callback leaves the pass's hold alone.
    Irq_LockNested();
    Irq_Lock();
    Irq_Unlock();
    EXPECT_TRUE(CritSection_IsHeldByCaller());
    EXPECT_FALSE(OtherThreadCanEnter());
    Irq_UnlockNested();
    EXPECT_TRUE(OtherThreadCanEnter());

    // A nested hold inside a plain one took nothing, so leaving it keeps the plain hold.
    Irq_Lock();
    Irq_LockNested();
    Irq_UnlockNested();
    EXPECT_TRUE(CritSection_IsHeldByCaller());
    EXPECT_FALSE(OtherThreadCanEnter());
    Irq_Unlock();
    EXPECT_TRUE(OtherThreadCanEnter());
}

TEST_F(CritSectionTest, TwoThreadsExcludeEachOther)
{
    constexpr int ROUNDS = 20000;
    int shared = 0; // deliberately not atomic: only the section protects it
    auto plain = [&] {
        for (int i = 0; i < ROUNDS; ++i) {
            Irq_Lock();
            Irq_Lock();
            shared = shared + 1;
            Irq_Unlock();
        }
    };
    auto nested = [&] {
        for (int i = 0; i < ROUNDS; ++i) {
            Irq_LockNested();
            Irq_Lock();
            shared = shared + 1;
            Irq_Unlock();
            shared = shared + 1;
            Irq_UnlockNested();
        }
    };
    std::thread main(plain);
    std::thread irq(nested);
    main.join();
    irq.join();
    EXPECT_EQ(shared, 3 * ROUNDS);
}

} // namespace
