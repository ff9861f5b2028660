// The physical limit of a header-only reader: per file open, pread of the
// 4 KiB windows that hold the chunk headers it must see (the start, and the
// chunk after each chunk that the start window does not hold, the data chunk
// above all) and the lists it must read whole, then close. No fstat: the
// form size says where the walk ends.
//
//   bench_lower_bound [--stats] [--time] [--fstat] [--repeat N] [-j N] [--own-fd-table]
//                     [--own-creds] [--files-from FILE|-] PATH...
//   --fstat  one fstat per file too: the file's length, which the module's
//            interface asks of its host at open
//   -j N     N threads, each taking the next 16 files of the list
//   --own-fd-table  (Linux) each of the -j threads unshares its descriptor
//            table first, so that its opens and closes do not contend for
//            the lock of the one table that a process's threads share
//   --own-creds  (Linux) each of the -j threads takes a copy of its
//            credentials first, so that the reference every open takes on
//            them and every close drops is not on a line all threads write
//   --uring N  (where built with liburing) files in batches of N through
//            io_uring: the batch's opens in one submission, its first
//            windows (and length queries) in a second, its closes in a
//            third; windows past the first are plain preads, as a host's
//            later Reads would be. The limit of an io_uring feeder.
//   --length fd|fstat  with --uring and --fstat, how the length is asked:
//            fd (default) a statx of the descriptor in the second
//            submission, fstat one plain fstat call per file
//   --direct  with --uring: opens into the ring's own file slots (no
//            descriptor in the process's table, no closes), each first
//            window linked to its open in one submission, later windows
//            through the ring; with --fstat the length by a statx call on
//            the path
//   --taskrun, --coop  with --uring: the ring set up with SINGLE_ISSUER and
//            DEFER_TASKRUN, or with COOP_TASKRUN
#include <fcntl.h>
#if defined(__GLIBC__)
#include <malloc.h>
#endif
#include <sched.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif
#include <unistd.h>

#include <sys/stat.h>

#include <algorithm>
#include <atomic>
#include <cerrno>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <latch>
#include <memory>
#include <string>
#include <string_view>
#include <thread>
#include <vector>

#include "file_list.h"

#if RIFFMETA_BENCH_URING
#include <liburing.h>
#endif

namespace {

constexpr uint32_t kWindowBytes = 4096;
constexpr uint64_t kLaterRead = ~uint64_t{0};

// How the io_uring batches of regular descriptors learn each file's length:
// a statx of the descriptor through the ring (which hands it to a worker
// thread), or an fstat call. A direct descriptor has no number to fstat: its
// length is a statx call by path.
enum class Length { Fd, Fstat };
struct UringMode {
    bool direct = false;
    Length length = Length::Fd;
    unsigned setupFlags = 0;
};

struct Window {
    uint64_t start = 0;
    uint64_t length = 0;
    bool Holds(uint64_t from, uint64_t bytes) const { return from >= start && from + bytes <= start + length; }
};

// One per thread, each on cache lines of its own: counts that share a line
// with another thread's would make the bound pay for the sharing.
struct alignas(64) Stats {
    uint64_t files = 0, preads = 0, bytes = 0, riffForms = 0;
};

uint32_t Le32(const uint8_t* p) { return p[0] | p[1] << 8 | p[2] << 16 | uint32_t(p[3]) << 24; }

class Reader {
public:
    Reader(int fd, Stats* stats) : fd_(fd), stats_(stats) {}
    void Reset(int fd)
    {
        fd_ = fd;
        used_ = 0;
    }
#if RIFFMETA_BENCH_URING
    // Later windows through `ring` from its registered file `slot`: a
    // descriptor opened directly into the ring has no number for pread.
    void ResetFixed(io_uring* ring, int slot)
    {
        ring_ = ring;
        fd_ = slot;
        used_ = 0;
    }
#endif

    // The first window, read elsewhere into FirstWindow() (one io_uring
    // read of a batch), `got` bytes or an error.
    uint8_t* FirstWindow() { return buffers_[0]; }
    void Seed(ssize_t got)
    {
        ++stats_->preads;
        used_ = 1;
        windows_[0] = got > 0 ? Window{0, static_cast<uint64_t>(got)} : Window{};
        if (got > 0) stats_->bytes += static_cast<uint64_t>(got);
    }

    // The bytes [at, at + count) if a window holds them, reading one at `at`
    // when none does; null at the end of the file.
    const uint8_t* Bytes(uint64_t at, uint64_t count)
    {
        for (size_t i = 0; i < used_; ++i)
            if (windows_[i].Holds(at, count)) return buffers_[i] + (at - windows_[i].start);
        if (used_ == kMaxWindows) used_ = 1; // keep the start window, reuse the rest
        size_t slot = used_++;
        ssize_t got = ReadAt(buffers_[slot], at);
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
    ssize_t ReadAt(uint8_t* into, uint64_t at)
    {
#if RIFFMETA_BENCH_URING
        if (ring_ != nullptr) {
            io_uring_sqe* sqe = io_uring_get_sqe(ring_);
            io_uring_prep_read(sqe, fd_, into, kWindowBytes, at);
            sqe->flags |= IOSQE_FIXED_FILE;
            io_uring_sqe_set_data64(sqe, kLaterRead);
            io_uring_cqe* cqe = nullptr;
            if (io_uring_submit_and_wait(ring_, 1) < 0 || io_uring_wait_cqe(ring_, &cqe) != 0) return -1;
            int res = cqe->res;
            io_uring_cqe_seen(ring_, cqe);
            return res;
        }
#endif
        return ::pread(fd_, into, kWindowBytes, static_cast<off_t>(at));
    }

    static constexpr size_t kMaxWindows = 8;
#if RIFFMETA_BENCH_URING
    io_uring* ring_ = nullptr;
#endif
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

void Walk(Reader& reader, Stats* stats)
{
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
    Walk(reader, stats);
    ::close(fd);
}

#if RIFFMETA_BENCH_URING
// One batch of paths through the ring: three submissions for the batch, the
// rest of each walk in plain preads. False when the ring refuses an opcode.
// `readers` holds one reader a path, kept from batch to batch.
bool ReadBatchUring(io_uring* ring, const std::vector<const char*>& paths, bool withFstat, const UringMode& mode,
                    std::vector<std::unique_ptr<Reader>>& readers, Stats* stats)
{
    const size_t n = paths.size();
    int fds[1024];
    ssize_t got[1024] = {};
    struct statx lengths[1024];
    auto drain = [&](size_t expected, auto&& onResult) {
        if (io_uring_submit_and_wait(ring, static_cast<unsigned>(expected)) < 0) return false;
        for (size_t done = 0; done < expected; ++done) {
            io_uring_cqe* cqe = nullptr;
            if (io_uring_wait_cqe(ring, &cqe) != 0) return false;
            onResult(io_uring_cqe_get_data64(cqe), cqe->res);
            io_uring_cqe_seen(ring, cqe);
        }
        return true;
    };
    for (size_t i = 0; i < n; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(ring);
        io_uring_prep_openat(sqe, AT_FDCWD, paths[i], O_RDONLY | O_CLOEXEC, 0);
        io_uring_sqe_set_data64(sqe, i);
    }
    bool refused = false;
    if (!drain(n, [&](uint64_t i, int res) {
            if (res == -EINVAL || res == -EOPNOTSUPP) refused = true;
            fds[i] = res;
        }) || refused)
        return false;
    size_t queued = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fds[i] < 0) continue;
        readers[i]->Reset(fds[i]);
        io_uring_sqe* sqe = io_uring_get_sqe(ring);
        io_uring_prep_read(sqe, fds[i], readers[i]->FirstWindow(), kWindowBytes, 0);
        io_uring_sqe_set_data64(sqe, i);
        ++queued;
        if (withFstat && mode.length == Length::Fd) {
            sqe = io_uring_get_sqe(ring);
            io_uring_prep_statx(sqe, fds[i], "", AT_EMPTY_PATH, STATX_SIZE, &lengths[i]);
            io_uring_sqe_set_data64(sqe, uint64_t{1} << 63 | i);
            ++queued;
        }
    }
    if (!drain(queued, [&](uint64_t tag, int res) {
            if (!(tag >> 63)) got[tag] = res;
        }))
        return false;
    queued = 0;
    for (size_t i = 0; i < n; ++i) {
        if (fds[i] < 0) {
            std::fprintf(stderr, "%s: %s\n", paths[i], std::strerror(-fds[i]));
            continue;
        }
        ++stats->files;
        if (withFstat && mode.length == Length::Fstat) {
            struct stat status {};
            if (::fstat(fds[i], &status) != 0) std::perror(paths[i]);
        }
        readers[i]->Seed(got[i]);
        Walk(*readers[i], stats);
        io_uring_sqe* sqe = io_uring_get_sqe(ring);
        io_uring_prep_close(sqe, fds[i]);
        io_uring_sqe_set_data64(sqe, i);
        ++queued;
    }
    return drain(queued, [](uint64_t, int) {});
}

// Direct descriptors: each file opened into ring slot i, outside the
// process's descriptor table (the next batch's file there replaces it, so
// there are no closes), its first window read by a linked request in the
// same submission: one enter a batch. Later windows through the ring too.
bool ReadBatchDirect(io_uring* ring, const std::vector<const char*>& paths, bool withFstat,
                     std::vector<std::unique_ptr<Reader>>& readers, Stats* stats)
{
    const size_t n = paths.size();
    int opened[1024];
    ssize_t got[1024] = {};
    struct statx lengths[1024];
    for (size_t i = 0; i < n; ++i) {
        io_uring_sqe* sqe = io_uring_get_sqe(ring);
        io_uring_prep_openat_direct(sqe, AT_FDCWD, paths[i], O_RDONLY, 0, static_cast<unsigned>(i));
        sqe->flags |= IOSQE_IO_LINK;
        io_uring_sqe_set_data64(sqe, i << 1);
        sqe = io_uring_get_sqe(ring);
        io_uring_prep_read(sqe, static_cast<int>(i), readers[i]->FirstWindow(), kWindowBytes, 0);
        sqe->flags |= IOSQE_FIXED_FILE;
        io_uring_sqe_set_data64(sqe, i << 1 | 1);
    }
    const size_t expected = 2 * n;
    if (io_uring_submit_and_wait(ring, static_cast<unsigned>(expected)) < 0) return false;
    for (size_t done = 0; done < expected; ++done) {
        io_uring_cqe* cqe = nullptr;
        if (io_uring_wait_cqe(ring, &cqe) != 0) return false;
        uint64_t tag = io_uring_cqe_get_data64(cqe);
        if (tag & 1)
            got[tag >> 1] = cqe->res;
        else
            opened[tag >> 1] = cqe->res;
        io_uring_cqe_seen(ring, cqe);
    }
    for (size_t i = 0; i < n; ++i) {
        if (opened[i] == -EINVAL || opened[i] == -EOPNOTSUPP) return false;
        if (opened[i] < 0) {
            std::fprintf(stderr, "%s: %s\n", paths[i], std::strerror(-opened[i]));
            continue;
        }
        if (withFstat &&
            ::statx(AT_FDCWD, paths[i], AT_STATX_DONT_SYNC, STATX_SIZE, &lengths[i]) != 0)
            std::perror(paths[i]);
        ++stats->files;
        readers[i]->ResetFixed(ring, static_cast<int>(i));
        readers[i]->Seed(got[i]);
        Walk(*readers[i], stats);
    }
    return true;
}
#endif

} // namespace

int main(int argc, char** argv)
{
    std::vector<std::string> paths;
    bool printStats = false, timed = false, withFstat = false, ownFdTable = false, ownCreds = false;
    long repeat = 1;
    unsigned threads = 1;
    size_t uringBatch = 0;
#if RIFFMETA_BENCH_URING
    UringMode mode;
#endif
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--stats") {
            printStats = true;
        } else if (arg == "--time") {
            timed = true;
        } else if (arg == "--fstat") {
            withFstat = true;
        } else if (arg == "--own-fd-table") {
#if defined(__linux__)
            ownFdTable = true;
#else
            std::fprintf(stderr, "bench_lower_bound: --own-fd-table needs Linux\n");
            return 2;
#endif
        } else if (arg == "--own-creds") {
#if defined(__linux__)
            ownCreds = true;
#else
            std::fprintf(stderr, "bench_lower_bound: --own-creds needs Linux\n");
            return 2;
#endif
        } else if (arg == "-j" && i + 1 < argc) {
            threads = static_cast<unsigned>(std::max(1L, std::atol(argv[++i])));
        } else if (arg == "--uring" && i + 1 < argc) {
#if RIFFMETA_BENCH_URING
            uringBatch = static_cast<size_t>(std::clamp(std::atol(argv[++i]), 1L, 1024L));
#else
            std::fprintf(stderr, "bench_lower_bound: built without liburing\n");
            return 2;
#endif
#if RIFFMETA_BENCH_URING
        } else if (arg == "--direct") {
            mode.direct = true;
        } else if (arg == "--length" && i + 1 < argc) {
            std::string_view how = argv[++i];
            if (how != "fd" && how != "fstat") {
                std::fprintf(stderr, "bench_lower_bound: --length takes fd or fstat\n");
                return 2;
            }
            mode.length = how == "fd" ? Length::Fd : Length::Fstat;
        } else if (arg == "--taskrun") {
            mode.setupFlags |= IORING_SETUP_SINGLE_ISSUER | IORING_SETUP_DEFER_TASKRUN;
        } else if (arg == "--coop") {
            mode.setupFlags |= IORING_SETUP_COOP_TASKRUN;
#endif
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
    std::atomic<bool> failed{false};
    std::atomic<int> unshareError{0};
    std::atomic<int> credsError{0};
    auto work = [&](Stats* mine) {
#if defined(__linux__)
        // A copy of the table as it stands: the paths were read before the
        // threads started, so no descriptor is needed across them.
        if (ownFdTable && threads > 1 && ::unshare(CLONE_FILES) != 0) unshareError = errno;
        // The keep-capabilities flag set to the value it has: a copy of the
        // credentials that is this thread's alone, as the tool's workers take.
        if (ownCreds && threads > 1) {
            int keep = ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
            if (keep < 0 || ::prctl(PR_SET_KEEPCAPS, keep, 0, 0, 0) != 0) credsError = errno;
        }
#endif
        if (uringBatch == 0) {
            // Files are taken in runs, as the tool's workers take batches: one
            // shared counter bumped per file costs the threads more than it saves.
            constexpr size_t kRun = 16;
            for (size_t first; (first = next.fetch_add(kRun, std::memory_order_relaxed)) < total;)
                for (size_t i = first; i < std::min(total, first + kRun); ++i)
                    ReadFile(paths[i % paths.size()].c_str(), withFstat, mine);
            return;
        }
#if RIFFMETA_BENCH_URING
        io_uring ring;
        io_uring_params params{};
        params.flags = mode.setupFlags;
        if (io_uring_queue_init_params(static_cast<unsigned>(4 * uringBatch), &ring, &params) != 0 ||
            (mode.direct && io_uring_register_files_sparse(&ring, static_cast<unsigned>(uringBatch)) != 0)) {
            std::fprintf(stderr, "bench_lower_bound: io_uring refused\n");
            failed = true;
            return;
        }
        std::vector<const char*> batch;
        std::vector<std::unique_ptr<Reader>> readers;
        for (size_t i = 0; i < uringBatch; ++i) readers.push_back(std::make_unique<Reader>(-1, mine));
        for (size_t first; (first = next.fetch_add(uringBatch, std::memory_order_relaxed)) < total;) {
            batch.clear();
            for (size_t i = first; i < std::min(total, first + uringBatch); ++i)
                batch.push_back(paths[i % paths.size()].c_str());
            if (!(mode.direct ? ReadBatchDirect(&ring, batch, withFstat, readers, mine)
                              : ReadBatchUring(&ring, batch, withFstat, mode, readers, mine))) {
                std::fprintf(stderr, "bench_lower_bound: io_uring refused an operation\n");
                failed = true;
                break;
            }
        }
        io_uring_queue_exit(&ring);
#endif
    };
#if defined(__GLIBC__)
    // The threads allocate next to nothing, yet each would map a malloc arena
    // of its own at its end (to free its start record), all at once, each
    // mapping waiting on the others': one arena for all.
    if (threads > 1) mallopt(M_ARENA_MAX, 1);
#endif
    if (threads == 1) {
        work(&perThread[0]);
    } else {
        // Every thread waits, asleep, until all are made: a thread that starts
        // work at once may take the core of the thread still making the others
        // for a whole time slice (here 2-5 ms before the second one started).
        std::latch started(1);
        std::vector<std::thread> pool;
        for (unsigned t = 0; t < threads; ++t)
            pool.emplace_back([&, t] {
                started.wait();
                work(&perThread[t]);
            });
        started.count_down();
        for (std::thread& t : pool) t.join();
    }
    for (const Stats& s : perThread) {
        stats.files += s.files;
        stats.preads += s.preads;
        stats.bytes += s.bytes;
        stats.riffForms += s.riffForms;
    }
    double elapsed = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    // The measurement is not what was asked for: say so, and fail.
    if (credsError != 0) {
        std::fprintf(stderr, "bench_lower_bound: PR_SET_KEEPCAPS: %s\n", std::strerror(credsError));
        failed = true;
    }
    if (unshareError != 0) {
        std::fprintf(stderr, "bench_lower_bound: unshare(CLONE_FILES): %s\n", std::strerror(unshareError));
        failed = true;
    }
    if (timed)
        std::fprintf(stderr, "documents %llu seconds %.6f ns_per_document %.0f\n", (unsigned long long)stats.files,
                     elapsed, stats.files ? elapsed * 1e9 / double(stats.files) : 0.0);
    if (printStats)
        std::printf("files=%llu riff=%llu preads=%llu bytes=%llu\n", (unsigned long long)stats.files,
                    (unsigned long long)stats.riffForms, (unsigned long long)stats.preads,
                    (unsigned long long)stats.bytes);
    if (failed) return 1;
    return stats.files == paths.size() * static_cast<uint64_t>(repeat) ? 0 : 1;
}
