// The machine's own scaling, for reading the -j rows: N threads each do the
// same fixed work at once, and the time one thread takes is set against
// that of one thread alone. Two kinds of work: arithmetic that stays in the
// core, and 4 KiB copies from a buffer far larger than the caches, as a
// read from the page cache is. Where a thread of N takes longer than one
// alone, no program of N threads can reach N times one thread's speed.
//
//   bench_cores [--rounds N] [--max-threads N]
//
// One line a thread count (1, 2, 4, 8, then the cores this process may use,
// up to --max-threads): the median of the rounds, per thread, each work.
#include <sched.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string_view>
#include <thread>
#include <vector>

namespace {

using Clock = std::chrono::steady_clock;

volatile uint64_t kept = 0;

double Milliseconds(Clock::time_point since)
{
    return std::chrono::duration<double, std::milli>(Clock::now() - since).count();
}

// A chain of dependent multiplies: no memory, one core's speed alone.
uint64_t Arithmetic()
{
    uint64_t x = 1;
    for (uint32_t i = 0; i < 20'000'000; ++i) {
        x = x * 6364136223846793005ull + 1442695040888963407ull;
        x ^= x >> 17;
    }
    return x;
}

constexpr size_t kSourceBytes = size_t{64} << 20; // per thread, past any cache
constexpr size_t kPage = 4096;

// 4 KiB copies from scattered pages of `source`, as many page-cache reads do.
uint64_t Copies(const unsigned char* source)
{
    alignas(64) unsigned char page[kPage];
    uint64_t sum = 0;
    size_t at = 0;
    for (uint32_t i = 0; i < 60'000; ++i) {
        std::memcpy(page, source + at, kPage);
        sum += page[i % kPage];
        at = (at + kPage * 97) % kSourceBytes;
    }
    return sum;
}

// The per-thread milliseconds of `threads` threads doing `work` at once.
template <typename Work>
double PerThread(unsigned threads, Work work)
{
    std::vector<double> took(threads);
    std::vector<uint64_t> sink(threads);
    std::vector<std::thread> pool;
    for (unsigned t = 0; t < threads; ++t)
        pool.emplace_back([&, t] {
            Clock::time_point start = Clock::now();
            sink[t] = work(t);
            took[t] = Milliseconds(start);
        });
    for (std::thread& thread : pool) thread.join();
    uint64_t all = 0;
    for (uint64_t s : sink) all ^= s;
    kept = all; // the work's results are used: none of it is optimised away
    double sum = 0;
    for (double ms : took) sum += ms;
    return sum / threads;
}

double Median(std::vector<double> values)
{
    std::sort(values.begin(), values.end());
    return values[values.size() / 2];
}

} // namespace

int main(int argc, char** argv)
{
    int rounds = 5;
    unsigned maxThreads = 0;
    for (int i = 1; i < argc; ++i) {
        std::string_view arg = argv[i];
        if (arg == "--rounds" && i + 1 < argc) {
            rounds = std::max(1, std::atoi(argv[++i]));
        } else if (arg == "--max-threads" && i + 1 < argc) {
            maxThreads = static_cast<unsigned>(std::max(1, std::atoi(argv[++i])));
        } else {
            std::fprintf(stderr, "usage: bench_cores [--rounds N] [--max-threads N]\n");
            return 2;
        }
    }
    cpu_set_t set;
    CPU_ZERO(&set);
    unsigned cores = sched_getaffinity(0, sizeof set, &set) == 0 ? static_cast<unsigned>(CPU_COUNT(&set)) : 1;
    if (maxThreads == 0) maxThreads = cores;
    std::vector<unsigned> counts;
    for (unsigned n : {1u, 2u, 4u, 8u, cores})
        if (n <= maxThreads && (counts.empty() || n > counts.back())) counts.push_back(n);

    std::vector<std::vector<unsigned char>> sources(counts.back(), std::vector<unsigned char>(kSourceBytes, 1));
    std::printf("threads  arithmetic ms  slower  copies ms  slower  (per thread, median of %d)\n", rounds);
    double alone[2] = {0, 0};
    for (unsigned n : counts) {
        std::vector<double> arithmetic, copies;
        for (int r = 0; r < rounds; ++r) {
            arithmetic.push_back(PerThread(n, [](unsigned) { return Arithmetic(); }));
            copies.push_back(PerThread(n, [&](unsigned t) { return Copies(sources[t].data()); }));
        }
        double a = Median(arithmetic), c = Median(copies);
        if (n == 1) alone[0] = a, alone[1] = c;
        std::printf("%7u  %13.2f  %5.2fx  %9.2f  %5.2fx\n", n, a, a / alone[0], c, c / alone[1]);
    }
    return 0;
}
