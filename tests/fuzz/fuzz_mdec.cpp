#include "platform/mdec.h"

#include <cstring>
#include <vector>

// Movie frames from the disc: the bitstream step and the decoder must stay inside their
// buffers whatever the header claims. Odd first bytes feed the input straight to the decoder
// as a code buffer.
extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size < 1)
        return 0;
    std::vector<uint32_t> codes;
    if (data[0] & 1) {
        codes.resize((size - 1) / 4 + 1);
        std::memcpy(codes.data(), data + 1, (size - 1) / 4 * 4);
    } else {
        codes.resize(1 + (data[0] >> 1) * 64);
        const std::vector<uint8_t> frame(data + 1, data + size);
        Mdec_DecodeBitstream(frame, codes);
    }
    Mdec_Reset();
    const int32_t bytes = Mdec_DecodeBlocks(codes);
    std::vector<uint8_t> out(bytes + 64);
    Mdec_ReadOutput(out.data(), static_cast<int32_t>(out.size() / 4));
    return 0;
}
