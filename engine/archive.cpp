/*
 * Turns paths and area names into the keys that the archive's directory rows and its top table
 * store.
 */
#include "engine/archive.h"

#include "extras/earlier_image.h"

#include <cstdio>

uint32_t Bigfile_HashPath(const char* path)
{
    return Earlier_HashPath(path, true);
}

// Digits build a separate decimal number; letters, either case, add the step from the previous
// letter, every second step times 32. "ab1" gives 32 from the letters plus 1, so 33, as does
// "AB1".
int16_t Bigfile_HashName(const char* name)
{
    int32_t a = 0, v = 0, previous = 0, toggle = 0;
    for (const unsigned char* b = reinterpret_cast<const unsigned char*>(name); *b; ++b) {
        if (*b >= '0' && *b <= '9') {
            v = v * 10 + (*b - '0');
            continue;
        }
        const int32_t d = *b >= 'A' && *b <= 'Z' ? *b - 65 : *b - 97;
        a = a * 4 + (toggle ? (d - previous) * 32 : d - previous);
        previous = d;
        toggle = 1 - toggle;
    }
    return static_cast<int16_t>(a + v);
}

void Bigfile_Open(const char*)
{
    static bool said = false;
    if (!said)
        std::printf("[brenmoriat] Bigfile_Open: not built yet\n");
    said = true;
}

BigfileEntry* Bigfile_FindEntry(uint32_t)
{
    static bool said = false;
    if (!said)
        std::printf("[brenmoriat] Bigfile_FindEntry: not built yet\n");
    said = true;
    return nullptr;
}

// Will advance the archive reader's transfer.
void Bigfile_Step()
{
}
