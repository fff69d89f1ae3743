/*
 * Builds the root bit by bit from the largest power of four within n, subtracting as it goes: 10
 * gives 3.
 */
#include "tests/support/bitwise_root.h"

uint64_t BitwiseRoot(uint64_t n)
{
    uint64_t root = 0;
    uint64_t bit = uint64_t{1} << 62;
    // For n = 0 the bit shifts out to 0, so the next loop is skipped.
    while (bit > n)
        bit >>= 2;
    while (bit != 0) {
        if (n >= root + bit) {
            n -= root + bit;
            root = (root >> 1) + bit;
        } else {
            root >>= 1;
        }
        bit >>= 2;
    }
    return root;
}
