/*
 * Builds the test sprite object in two halves that must agree: a description whose single model
 * repeats one texture record, and the texture that record maps. Both take their size from
 * PARTICLE_OBJECT_TEXELS, so the record's corners follow the texture when it changes.
 */
#include "tests/support/particle_object.h"

#include "engine/level/objects.h"
#include "tests/support/texture_image_writer.h"

#include <array>
#include <cmath>
#include <cstring>

namespace {

// A record over the whole disc: corners (0, 0), (15, 0) and (0, 15), no palette (direct colour),
// the fourth word a semi-transparent mid grey.
std::array<uint8_t, 16> Record()
{
    constexpr uint32_t last = PARTICLE_OBJECT_TEXELS - 1;
    // With last = 15 the second word is 0x0128000F, the page above u = 15, and the third is
    // 0x0F00, v = 15 above u = 0.
    const uint32_t words[4] = {0, last | uint32_t(PARTICLE_OBJECT_PAGE) << 16, last << 8, 0x02808080};
    std::array<uint8_t, 16> bytes{};
    std::memcpy(bytes.data(), words, sizeof(words));
    return bytes;
}

} // namespace

ObjectDescription ParticleObject_Description()
{
    ObjectDescription description;
    description.name = "particle";
    description.flags = OBJECT_RESIDENT;
    description.flags2 = OBJECT2_NO_SELF_ANIMATION;
    ObjectModelEntry model;
    model.textureRecords.assign(PARTICLE_OBJECT_RECORDS, Record());
    description.models = {model};
    description.textureWidth = PARTICLE_OBJECT_TEXELS;
    description.textureHeight = PARTICLE_OBJECT_TEXELS;
    return description;
}

uint16_t ParticleObject_Texel(int32_t u, int32_t v)
{
    const double half = PARTICLE_OBJECT_TEXELS / 2.0;
    // The added 0.5 measures from the texel's middle, which keeps the glow symmetric: texels 7 and
    // 8 are equally far from the centre. Texel (7, 7) has r of about 0.088 and grey 26; the corner
    // (0, 0) has r of about 1.33 and gives 0.
    const double r = std::hypot(u + 0.5 - half, v + 0.5 - half) / half;
    if (r >= 1.0)
        return 0;
    const auto grey = uint16_t(std::lround(31 * (1.0 - r) * (1.0 - r)));
    // The top bit keeps a dim texel inside the disc distinct from the 0 outside: (0, 7) rounds to
    // grey 0 but is stored as 0x8000.
    return uint16_t(0x8000 | grey | grey << 5 | grey << 10);
}

std::vector<uint8_t> ParticleObject_Texture()
{
    std::vector<uint16_t> texels;
    for (int32_t v = 0; v < PARTICLE_OBJECT_TEXELS; ++v)
        for (int32_t u = 0; u < PARTICLE_OBJECT_TEXELS; ++u)
            texels.push_back(ParticleObject_Texel(u, v));
    return TextureImage_Write(PARTICLE_OBJECT_TEXELS, PARTICLE_OBJECT_TEXELS, texels);
}
