// The module over real files with a null host: per file open, the module's
// whole document sequence over the host's descriptor HostIo (pread, position
// in user space, its calls counted), close. Nothing is emitted anywhere, so what is left is the module's
// own work and the system calls of its reads: the figure to set beside the
// lower bound. The file type comes from the name's extension, as the host
// knows it before it calls the filter.
//
//   bench_nullhost [--count] [--props] [--memory] [--repeat N] [--time]
//                  [-j N] [--files-from FILE|-] PATH...
//   --count   per file: host IO calls by kind, bytes read, heap blocks
//   --props   count the properties emitted (a host that only counts tags)
//   --memory  read each file into memory first and walk it there
//   --repeat  run the whole list N times
//   --time    print the wall time per document
//   -j N      N threads, each taking the next file of the list (files only)
#include <fcntl.h>
#include <unistd.h>

#include <algorithm>
#include <atomic>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <sstream>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "counting_io.h"
#include "file_io.h"
#include "file_list.h"
#include "platform/process_heap_control.h"
#include <riffmeta/riffmeta.h>

namespace {

using riffmeta::bench::CountingMemoryIo;
using riffmeta::host::FileHostIo;
using riffmeta::host::HostIoCounts;

struct DocumentCounts {
    uint64_t properties = 0;
    uint64_t blocksPerDocument = 0; // heap blocks taken from alloc to free
    uint64_t blocksInWalk = 0;      // of those, taken during the section call
    VwStatus openStatus = 0;
};

void CountTag(uint32_t tagCode, uint32_t, const void*, void* user1, void*)
{
    if (tagCode == SO_TAG_PROPERTY) ++static_cast<DocumentCounts*>(user1)->properties;
}

int16_t FileIdOf(std::string_view path)
{
    if (path.size() >= 4) {
        std::string ext(path.substr(path.size() - 4));
        for (char& c : ext) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (ext == ".avi") return VW_FILE_ID_AVI;
    }
    return VW_FILE_ID_WAVE;
}

// One document through the host's calling sequence. Not inlined, so that
// callgrind can count its instructions alone (--toggle-collect).
// The heap's counters are read only when asked: shared between threads, they
// would cost the timed runs a cache line that every thread writes.
__attribute__((noinline)) DocumentCounts RunNullHostDocument(HostIo* io, int16_t fileId, bool countProps,
                                                             bool countHeap)
{
    DocumentCounts counts;
    uint64_t blocksBefore = countHeap ? ProcessHeapGetCounts().allocations : 0;
    FilterProc* proc = VwAllocProc();
    if (proc == nullptr) return counts;
    BufStream* stream = nullptr;
    VwLocalUp(io, &stream, proc);
    if (countProps) {
        VwSetSoRtn(SO_ROUTINE_TAG_BEGIN, reinterpret_cast<SoRoutine>(CountTag), proc);
        VwSetUser(&counts, nullptr, proc);
    }
    if (stream != nullptr) {
        FileInfo info{};
        counts.openStatus = VwStreamOpen(stream, fileId, nullptr, &info, proc);
        uint64_t walkBefore = countHeap ? ProcessHeapGetCounts().allocations : 0;
        VwStreamSection(nullptr, proc);
        if (countHeap) counts.blocksInWalk = ProcessHeapGetCounts().allocations - walkBefore;
        VwStreamRead(nullptr, proc);
        VwStreamClose(nullptr, proc);
        HostIo* back = nullptr;
        VwLocalDown(stream, &back);
    }
    VwFreeProc(proc);
    if (countHeap) counts.blocksPerDocument = ProcessHeapGetCounts().allocations - blocksBefore;
    return counts;
}

void PrintCounts(const std::string& path, const HostIoCounts& io, const DocumentCounts& doc, bool withProps)
{
    std::printf("%s", path.c_str());
    for (size_t k = 0; k < io.calls.size(); ++k)
        if (io.calls[k] != 0) std::printf(" %s=%llu", HostIoCounts::kNames[k].data(), (unsigned long long)io.calls[k]);
    std::printf(" calls=%llu bytes=%llu heapBlocks=%llu walkBlocks=%llu", (unsigned long long)io.Total(),
                (unsigned long long)io.bytesRead, (unsigned long long)doc.blocksPerDocument,
                (unsigned long long)doc.blocksInWalk);
    if (withProps) std::printf(" properties=%llu", (unsigned long long)doc.properties);
    std::printf("\n");
}

bool ReadWhole(const std::string& path, std::string* bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    in.seekg(0, std::ios::end);
    auto size = static_cast<int64_t>(in.tellg());
    if (size < 0 || size > (int64_t{64} << 20)) return false; // walked in memory: keep it small
    in.seekg(0);
    bytes->resize(static_cast<size_t>(size));
    return static_cast<bool>(in.read(bytes->data(), size));
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    bool count = false, props = false, memory = false, timed = false;
    long repeat = 1;
    unsigned threads = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--count")
            count = true;
        else if (arg == "--props")
            props = true;
        else if (arg == "--memory")
            memory = true;
        else if (arg == "--time")
            timed = true;
        else if (arg == "--repeat" && i + 1 < argc)
            repeat = std::atol(argv[++i]);
        else if (arg == "-j" && i + 1 < argc)
            threads = static_cast<unsigned>(std::max(1L, std::atol(argv[++i])));
        else if (arg == "--files-from" && i + 1 < argc) {
            if (!riffmeta::bench::AppendList(argv[++i], &paths)) return 2;
        } else
            paths.emplace_back(arg);
    }

    std::vector<std::string> contents;
    if (memory) {
        contents.resize(paths.size());
        for (size_t i = 0; i < paths.size(); ++i)
            if (!ReadWhole(paths[i], &contents[i])) {
                std::fprintf(stderr, "cannot read %s into memory (missing, or over 64 MiB)\n", paths[i].c_str());
                return 1;
            }
    }

    int failures = 0;
    uint64_t documents = 0;
    auto start = std::chrono::steady_clock::now();
    if (threads > 1 && !memory && !count) {
        // Threads share nothing but the list: each takes the next file.
        size_t total = paths.size() * static_cast<size_t>(repeat);
        std::atomic<size_t> next{0};
        std::atomic<int> failed{0};
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&] {
                for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < total;) {
                    const std::string& path = paths[i % paths.size()];
                    int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                    if (fd < 0) {
                        failed.fetch_add(1);
                        continue;
                    }
                    FileHostIo io(fd);
                    if (RunNullHostDocument(io.io(), FileIdOf(path), props, false).openStatus != VW_OK)
                        failed.fetch_add(1);
                    ::close(fd);
                }
            });
        for (std::thread& t : pool) t.join();
        failures = failed.load();
        documents = total;
        repeat = 0;
    }
    for (long r = 0; r < repeat; ++r) {
        for (size_t i = 0; i < paths.size(); ++i) {
            const std::string& path = paths[i];
            int16_t fileId = FileIdOf(path);
            if (memory) {
                CountingMemoryIo io(contents[i]);
                DocumentCounts doc = RunNullHostDocument(io.io(), fileId, props, count);
                if (count) PrintCounts(path, io.counts, doc, props);
            } else {
                int fd = ::open(path.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    std::perror(path.c_str());
                    ++failures;
                    continue;
                }
                FileHostIo io(fd);
                DocumentCounts doc = RunNullHostDocument(io.io(), fileId, props, count);
                ::close(fd);
                if (count) PrintCounts(path, io.counts, doc, props);
                if (doc.openStatus != VW_OK) ++failures;
            }
            ++documents;
        }
    }
    auto elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (timed)
        std::fprintf(stderr, "documents %llu seconds %.6f ns_per_document %.0f\n", (unsigned long long)documents,
                     elapsed, documents ? elapsed * 1e9 / double(documents) : 0.0);
    return failures == 0 ? 0 : 1;
}
