// The physical limit of a header-only reader: per file open, pread of the
// 4 KiB windows that hold the chunk headers it must see (the start, and the
// chunk after each chunk that the start window does not hold, the data chunk
// above all) and the lists it must read whole, then close. No fstat: the
// form size says where the walk ends.
//
//   bench_lower_bound [--stats] [--time] [--fstat] [--repeat N] [-j N] [--files-from FILE|-] PATH...
//   --fstat  one fstat per file too: the file's length, which the module's
//            interface asks of its host at open
//   -j N     N threads, each taking the next file of the list
#include <fcntl.h>
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "file_list.h"

namespace {

constexpr uint32_t kWindowBytes = 4096;

struct Window {
    uint64_t start = 0;
    uint64_t length = 0;
    bool Holds(uint64_t from, uint64_t bytes) const { return from >= start && from + bytes <= start + length; }
};

struct Stats {
    uint64_t files = 0, preads = 0, bytes = 0, riffForms = 0;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

class Reader {
public:
    Reader(int fd, Stats* stats) : fd_(fd), stats_(stats) {}

    // The bytes [at, at + count) if a window holds them, reading one at `at`
    // when none does; null at the end of the file.
    const uint8_t* Bytes(uint64_t at, uint64_t count)
    {
        for (size_t i = 0; i < used_; ++i)
            if (windows_[i].Holds(at, count)) return buffers_[i] + (at - windows_[i].start);
        if (used_ == kMaxWindows) used_ = 1; // keep the start window, reuse the rest
        size_t slot = used_++;
        ssize_t got = ::pread(fd_, buffers_[slot], kWindowBytes, static_cast<off_t>(at));
        ++stats_->preads;
        if (got <= 0) {
            windows_[slot] = {};
            return nullptr;
        }
        stats_->bytes += static_cast<uint64_t>(got);
        windows_[slot] = {at, static_cast<uint64_t>(got)};
        return windows_[slot].Holds(at, count) ? buffers_[slot] : nullptr;
    }

    // Makes the windows hold [from, to), as a reader of the list must.
    void Cover(uint64_t from, uint64_t to)
    {
        for (uint64_t at = from; at < to;) {
            bool held = false;
            for (size_t i = 0; i < used_ && !held; ++i)
                if (windows_[i].Holds(at, 1)) {
                    at = windows_[i].start + windows_[i].length;
                    held = true;
                }
            if (!held && Bytes(at, 1) == nullptr) return;
        }
    }

private:
    static constexpr size_t kMaxWindows = 8;
    int fd_;
    Stats* stats_;
    size_t used_ = 0;
    Window windows_[kMaxWindows];
    uint8_t buffers_[kMaxWindows][kWindowBytes];
};

bool ListIsRead(const uint8_t* type)
{
    return std::memcmp(type, "INFO", 4) == 0 || std::memcmp(type, "exif", 4) == 0 || std::memcmp(type, "hdrl", 4) == 0;
}

void ReadFile(const char* path, bool withFstat, Stats* stats)
{
    int fd = ::open(path, O_RDONLY | O_CLOEXEC);
    if (fd < 0) {
        std::perror(path);
        return;
    }
    ++stats->files;
    if (withFstat) {
        struct stat status {};
        if (::fstat(fd, &status) != 0) std::perror(path);
    }
    Reader reader(fd, stats);
    const uint8_t* head = reader.Bytes(0, 12);
    if (head != nullptr && std::memcmp(head, "RIFF", 4) == 0) {
        ++stats->riffForms;
        uint64_t formEnd = 8 + uint64_t{Le32(head + 4)};
        for (uint64_t at = 12; at + 8 <= formEnd;) {
            const uint8_t* header = reader.Bytes(at, 12);
            if (header == nullptr) header = reader.Bytes(at, 8);
            if (header == nullptr) break;
            uint32_t size = Le32(header + 4);
            uint64_t end = at + 8 + size + (size & 1);
            if (std::memcmp(header, "LIST", 4) == 0 && size >= 4 && ListIsRead(header + 8))
                reader.Cover(at, std::min(end, formEnd));
            at = end;
        }
    }
    ::close(fd);
}

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    bool printStats = false, timed = false, withFstat = false;
    long repeat = 1;
    unsigned threads = 1;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--stats") {
            printStats = true;
        } else if (arg == "--time") {
            timed = true;
        } else if (arg == "--fstat") {
            withFstat = true;
        } else if (arg == "-j" && i + 1 < argc) {
            threads = static_cast<unsigned>(std::max(1L, std::atol(argv[++i])));
        } else if (arg == "--repeat" && i + 1 < argc) {
            repeat = std::atol(argv[++i]);
        } else if (arg == "--files-from" && i + 1 < argc) {
            if (!riffmeta::bench::AppendList(argv[++i], &paths)) return 2;
        } else {
            paths.emplace_back(arg);
        }
    }
    Stats stats;
    auto start = std::chrono::steady_clock::now();
    size_t total = paths.size() * static_cast<size_t>(repeat);
    std::atomic<size_t> next{0};
    std::vector<Stats> perThread(threads);
    auto work = [&](Stats* mine) {
        for (size_t i; (i = next.fetch_add(1, std::memory_order_relaxed)) < total;)
            ReadFile(paths[i % paths.size()].c_str(), withFstat, mine);
    };
    if (threads == 1) {
        work(&perThread[0]);
    } else {
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t) pool.emplace_back(work, &perThread[t]);
        for (std::thread& t : pool) t.join();
    }
    for (const Stats& s : perThread) {
        stats.files += s.files;
        stats.preads += s.preads;
        stats.bytes += s.bytes;
        stats.riffForms += s.riffForms;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (timed)
        std::fprintf(stderr, "documents %llu seconds %.6f ns_per_document %.0f\n", (unsigned long long)stats.files,
                     elapsed, stats.files ? elapsed * 1e9 / double(stats.files) : 0.0);
    if (printStats)
        std::printf("files=%llu riff=%llu preads=%llu bytes=%llu\n", (unsigned long long)stats.files,
                    (unsigned long long)stats.riffForms, (unsigned long long)stats.preads,
                    (unsigned long long)stats.bytes);
    return stats.files == paths.size() * static_cast<uint64_t>(repeat) ? 0 : 1;
}
