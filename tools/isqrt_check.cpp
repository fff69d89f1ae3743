// Checks the engine's integer roots against the bit-by-bit method over every non-negative 32-bit
// input: Math_Isqrt(n) and Math_SqrtFixed(n) (the root of n x 4096). The unit tests cover a dense
// sample and the edges; this walks all 2^31 inputs, split over the given threads (2 by default),
// and prints an input where they differ.
//
//   isqrt_check [threads]
#include "engine/core/fixed_math.h"
#include "tests/support/bitwise_root.h"

#include <atomic>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <thread>
#include <vector>

namespace {

constexpr uint64_t INPUTS = uint64_t{1} << 31;

std::atomic<int64_t> s_firstMismatch{-1};

void CheckRange(uint64_t begin, uint64_t end)
{
    for (uint64_t n = begin; n < end; ++n) {
        const auto input = static_cast<int32_t>(n);
        if (uint64_t(Math_Isqrt(input)) != BitwiseRoot(n) || uint64_t(Math_SqrtFixed(input)) != BitwiseRoot(n << 12)) {
            int64_t expected = -1;
            s_firstMismatch.compare_exchange_strong(expected, int64_t(n));
            return;
        }
        if ((n & 0xFFFFF) == 0 && s_firstMismatch.load() >= 0)
            return;
    }
}

} // namespace

int main(int argc, char** argv)
{
    const int threads = argc > 1 ? std::atoi(argv[1]) : 2;
    if (threads < 1 || threads > 64) {
        std::fprintf(stderr, "isqrt_check: threads must be 1 to 64\n");
        return 2;
    }
    std::vector<std::thread> workers;
    const uint64_t share = INPUTS / uint64_t(threads);
    for (int i = 0; i < threads; ++i) {
        const uint64_t begin = share * uint64_t(i);
        const uint64_t end = i + 1 == threads ? INPUTS : begin + share;
        workers.emplace_back(CheckRange, begin, end);
    }
    for (std::thread& worker : workers)
        worker.join();
    const int64_t mismatch = s_firstMismatch.load();
    if (mismatch >= 0) {
        const auto n = static_cast<int32_t>(mismatch);
        std::printf("differs at %d: Math_Isqrt %d (bitwise %llu), Math_SqrtFixed %d (bitwise %llu)\n", n, Math_Isqrt(n),
                    static_cast<unsigned long long>(BitwiseRoot(uint64_t(mismatch))), Math_SqrtFixed(n),
                    static_cast<unsigned long long>(BitwiseRoot(uint64_t(mismatch) << 12)));
        return 1;
    }
    std::printf("Math_Isqrt and Math_SqrtFixed equal the bit-by-bit root for all %llu inputs\n",
                static_cast<unsigned long long>(INPUTS));
    return 0;
}
