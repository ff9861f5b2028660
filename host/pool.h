// Many files on several threads: a pool of workers, each with its own Reader
// (one FilterProc reused across that worker's files), delivering the results
// in the order the paths were submitted, whatever the scheduling.
#ifndef RIFFMETA_HOST_POOL_H
#define RIFFMETA_HOST_POOL_H

#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <map>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader.h"

namespace riffmeta::host {

class ReaderPool {
public:
    // Receives each result, in submission order, on the thread that called
    // Submit or Finish.
    using Sink = std::function<void(FileResult&&)>;

    // `workers` threads (at least 1). At most `window` paths are in flight
    // (submitted but not yet delivered); Submit waits and delivers when the
    // window is full, so memory stays bounded on endless input.
    ReaderPool(const Module& module, unsigned workers, ReadOptions options, Sink sink, size_t window = 0);
    ~ReaderPool(); // Finish()
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    void Submit(std::string path);
    // A path that failed before it could be read (a directory that could
    // not be walked): its result takes its place in the order.
    void SubmitFailed(std::string path, std::string reason);
    // Waits for every submitted path and delivers the remaining results.
    void Finish();

private:
    struct Job {
        uint64_t sequence;
        std::string path;
    };
    void Work();
    void Enqueue(FileResult&& ready, std::string path, bool isReady);
    void DeliverReady(std::unique_lock<std::mutex>& lock, bool waitForOne);

    const Module& module_;
    ReadOptions options_;
    Sink sink_;
    size_t window_;

    std::mutex lock_;
    std::condition_variable jobAvailable_;
    std::condition_variable resultReady_;
    std::deque<Job> jobs_;
    std::map<uint64_t, FileResult> done_;
    uint64_t submitted_ = 0;
    uint64_t delivered_ = 0;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

// The default number of workers: the cores this process may run on.
unsigned DefaultWorkerCount();

} // namespace riffmeta::host

#endif
