// The module's walk of a typical WAVE and a typical AVI file over an
// in-memory HostIo with a null host (no SO routine installed): documents per
// second of the whole host sequence, alloc to free, and of the walk alone.
#include <benchmark/benchmark.h>

#include <string>

#include "counting_io.h"
#include "riff_builder.h"
#include <riffmeta/riffmeta.h>

namespace {

using namespace riffmeta::test;
using riffmeta::bench::CountingMemoryIo;

Bytes Info()
{
    return List("INFO", Chunk("INAM", Z("Cedar Fjord No. 17")) + Chunk("IART", Z("Quiet Room Ensemble")) +
                            Chunk("ICMT", Z("Take 12, recorded near the Basalt ridge")) +
                            Chunk("ICRD", Z("2019-11-03")) + Chunk("IGNR", Z("Field Recording")) +
                            Chunk("ISFT", Z("Lavf59.27.100")));
}

// 2 channels at 44.1 kHz, 1 s of samples, INFO after the data.
const Bytes& TypicalWave()
{
    static const Bytes file = Riff("WAVE", Chunk("fmt ", Fmt(2, 44100)) + Chunk("data", Fill(176400)) + Info());
    return file;
}

// A video and an audio stream, each named; INFO after the header list, then
// 10 frames of 320x240 with their audio, and the index.
const Bytes& TypicalAvi()
{
    static const Bytes file = [] {
        Bytes movi;
        Bytes index;
        for (int i = 0; i < 10; ++i) {
            movi += Chunk("00db", Fill(320 * 240 * 3));
            movi += Chunk("01wb", Fill(7056));
            index += Bytes("00db") + Le32(0x10) + Le32(0) + Le32(320 * 240 * 3);
            index += Bytes("01wb") + Le32(0) + Le32(0) + Le32(7056);
        }
        Bytes hdrl =
            List("hdrl", Chunk("avih", Avih(320, 240)) +
                             List("strl", Chunk("strh", Strh("vids")) + Chunk("strf", StrfVideo(320, 240)) +
                                              Chunk("strn", Z("Camera 1 video"))) +
                             List("strl", Chunk("strh", Strh("auds")) + Chunk("strf", StrfAudio(2, 44100) + Le16(0)) +
                                              Chunk("strn", Z("Camera mic stereo"))));
        return Riff("AVI ", hdrl + Info() + List("movi", movi) + Chunk("idx1", index));
    }();
    return file;
}

void RunDocument(benchmark::State& state, const Bytes& file, int16_t fileId)
{
    uint64_t reads = 0;
    for (auto _ : state) {
        CountingMemoryIo io(file);
        FilterProc* proc = VwAllocProc();
        BufStream* stream = nullptr;
        VwLocalUp(io.io(), &stream, proc);
        FileInfo info{};
        VwStreamOpen(stream, fileId, nullptr, &info, proc);
        VwStreamSection(nullptr, proc);
        VwStreamRead(nullptr, proc);
        VwStreamClose(nullptr, proc);
        HostIo* back = nullptr;
        VwLocalDown(stream, &back);
        VwFreeProc(proc);
        reads += io.counts.Reads();
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    state.counters["reads/doc"] = benchmark::Counter(double(reads) / double(state.iterations()));
}

void BM_DocumentWave(benchmark::State& state) { RunDocument(state, TypicalWave(), VW_FILE_ID_WAVE); }
void BM_DocumentAvi(benchmark::State& state) { RunDocument(state, TypicalAvi(), VW_FILE_ID_AVI); }
BENCHMARK(BM_DocumentWave);
BENCHMARK(BM_DocumentAvi);

// The walk alone: block, reader and open made once; each iteration is the
// section call that walks the file, after the reopen that re-arms it.
void RunWalk(benchmark::State& state, const Bytes& file, int16_t fileId)
{
    CountingMemoryIo io(file);
    FilterProc* proc = VwAllocProc();
    BufStream* stream = nullptr;
    VwLocalUp(io.io(), &stream, proc);
    FileInfo info{};
    for (auto _ : state) {
        VwStreamOpen(stream, fileId, nullptr, &info, proc);
        VwStreamSection(nullptr, proc);
        VwStreamClose(nullptr, proc);
    }
    state.SetItemsProcessed(static_cast<int64_t>(state.iterations()));
    HostIo* back = nullptr;
    VwLocalDown(stream, &back);
    VwFreeProc(proc);
}

void BM_WalkWave(benchmark::State& state) { RunWalk(state, TypicalWave(), VW_FILE_ID_WAVE); }
void BM_WalkAvi(benchmark::State& state) { RunWalk(state, TypicalAvi(), VW_FILE_ID_AVI); }
BENCHMARK(BM_WalkWave);
BENCHMARK(BM_WalkAvi);

} // namespace

BENCHMARK_MAIN();
