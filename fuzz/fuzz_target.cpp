// libFuzzer entry: the first byte chooses the setup, the rest is the file.
#include <cstddef>
#include <cstdint>

#include "harness.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    riffmeta::fuzz::RunFuzzInput(data, size);
    return 0;
}
