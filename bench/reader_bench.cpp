// BufGetByte over an in-memory HostIo: bytes per second through the reader,
// refills included, for the default buffer and a 16 KB one.
#include <benchmark/benchmark.h>

#include "input/buf_stream.h"
#include "memory_io.h"
#include <riffmeta/nuvex.h>

namespace {

void SetBufferKb(uint32_t kb)
{
    if (kb == 0)
        UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0);
    else
        UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &kb, sizeof kb);
}

void BM_BufGetByte(benchmark::State& state)
{
    SetBufferKb(static_cast<uint32_t>(state.range(0)));
    const size_t fileBytes = 1 << 20;
    riffmeta::test::MemoryIo io(std::string(fileBytes, 'x'));
    io.log.reserve(1 << 16);
    BufStream* stream = BufCreate(io.io());
    for (auto _ : state) {
        BufSeek(stream, 0, HOST_IO_SEEK_SET);
        uint32_t sum = 0;
        for (size_t i = 0; i < fileBytes; ++i) sum += static_cast<uint32_t>(BufGetByte(stream));
        benchmark::DoNotOptimize(sum);
        io.log.clear();
    }
    state.SetBytesProcessed(static_cast<int64_t>(state.iterations()) * fileBytes);
    BufDestroy(stream);
    SetBufferKb(0);
}
BENCHMARK(BM_BufGetByte)->Arg(0)->Arg(16)->ArgName("bufferKb");

} // namespace

BENCHMARK_MAIN();
