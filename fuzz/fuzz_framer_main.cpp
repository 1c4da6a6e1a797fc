// The main link's framer over arbitrary receive buffers.
#include "framercheck.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t *data, std::size_t size)
{
    checkFraming(LinkKind::Main, fuzzBytes(data, size));
    return 0;
}
