#include "tests/support/front_end_pictures.h"

#include "tests/support/tim_writer.h"

namespace {

constexpr std::array<uint16_t, 16> MakeColours()
{
    std::array<uint16_t, 16> colours{};
    for (int32_t i = 1; i < 16; ++i)
        colours[i] = static_cast<uint16_t>((15 + (i & 1) * 16) << 10 | (31 - 2 * i) << 5 | 2 * i);
    return colours;
}

} // namespace

const std::array<uint16_t, 16> FONT_PICTURE_COLOURS = MakeColours();
const std::array<FaceSize, 8> FACE_SIZES = {
    {{48, 48}, {48, 48}, {48, 48}, {48, 48}, {48, 48}, {64, 64}, {48, 48}, {48, 48}}};

uint8_t FontPicture_Index(int32_t u, int32_t v)
{
    return static_cast<uint8_t>(1 + (u + 7 * v) % 15);
}

std::vector<uint8_t> FontPicture_Write()
{
    std::vector<uint8_t> indices(FONT_PICTURE_WIDTH * FONT_PICTURE_HEIGHT);
    for (int32_t v = 0; v < FONT_PICTURE_HEIGHT; ++v) {
        for (int32_t u = 0; u < FONT_PICTURE_WIDTH; ++u)
            indices[v * FONT_PICTURE_WIDTH + u] = FontPicture_Index(u, v);
    }
    return Tim_Write4Bit(FONT_PICTURE_WIDTH, FONT_PICTURE_HEIGHT, FONT_PICTURE_COLOURS, indices);
}

std::vector<uint8_t> FacesFile_Write()
{
    std::vector<uint8_t> file;
    for (int32_t face = 0; face < 8; ++face) {
        const FaceSize size = FACE_SIZES[face];
        for (int32_t frame = 0; frame < 7; ++frame) {
            const std::vector<uint8_t> indices(size_t{size.width} * size.height,
                                               static_cast<uint8_t>(1 + (face + frame) % 15));
            const std::vector<uint8_t> tim = Tim_Write4Bit(size.width, size.height, FONT_PICTURE_COLOURS, indices);
            file.insert(file.end(), tim.begin(), tim.end());
        }
    }
    return file;
}

uint16_t ScreenPicture_Colour(int32_t x, int32_t y, uint16_t first, uint16_t second)
{
    return (x / 32 + y / 32) % 2 == 0 ? first : second;
}

std::vector<uint8_t> ScreenPicture_Write(uint16_t first, uint16_t second)
{
    std::vector<uint16_t> pixels(size_t{SCREEN_PICTURE_WIDTH} * SCREEN_PICTURE_HEIGHT);
    for (int32_t y = 0; y < SCREEN_PICTURE_HEIGHT; ++y) {
        for (int32_t x = 0; x < SCREEN_PICTURE_WIDTH; ++x)
            pixels[size_t(y) * SCREEN_PICTURE_WIDTH + x] = ScreenPicture_Colour(x, y, first, second);
    }
    return Tim_Write16Bit(SCREEN_PICTURE_WIDTH, SCREEN_PICTURE_HEIGHT, pixels);
}
