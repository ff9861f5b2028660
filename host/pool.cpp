// The worker pool: a queue of paths in, a sequence-ordered map of results out.
#include "pool.h"

#include <sched.h>

#include <algorithm>

namespace riffmeta::host {

unsigned DefaultWorkerCount()
{
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0) {
        int count = CPU_COUNT(&set);
        if (count > 0) return static_cast<unsigned>(count);
    }
    return std::max(1u, std::thread::hardware_concurrency());
}

ReaderPool::ReaderPool(const Module& module, unsigned workers, ReadOptions options, Sink sink, size_t window)
    : module_(module), options_(options), sink_(std::move(sink))
{
    workers = std::max(1u, workers);
    window_ = window != 0 ? window : size_t{workers} * 8;
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

ReaderPool::~ReaderPool() { Finish(); }

void ReaderPool::Work()
{
    Reader reader(module_); // this worker's FilterProc, for all its files
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        jobAvailable_.wait(lock, [this] { return closing_ || !jobs_.empty(); });
        if (jobs_.empty()) return; // closing, and nothing left
        Job job = std::move(jobs_.front());
        jobs_.pop_front();
        lock.unlock();
        FileResult result = reader.Read(job.path, options_);
        lock.lock();
        done_.emplace(job.sequence, std::move(result));
        resultReady_.notify_all();
    }
}

void ReaderPool::DeliverReady(std::unique_lock<std::mutex>& lock, bool waitForOne)
{
    if (waitForOne) resultReady_.wait(lock, [this] { return done_.count(delivered_) != 0; });
    for (auto next = done_.find(delivered_); next != done_.end(); next = done_.find(delivered_)) {
        FileResult result = std::move(next->second);
        done_.erase(next);
        ++delivered_;
        // The sink writes output; workers go on meanwhile.
        lock.unlock();
        sink_(std::move(result));
        lock.lock();
    }
}

void ReaderPool::Enqueue(FileResult&& ready, std::string path, bool isReady)
{
    std::unique_lock<std::mutex> lock(lock_);
    while (submitted_ - delivered_ >= window_) DeliverReady(lock, true);
    uint64_t sequence = submitted_++;
    if (isReady) {
        done_.emplace(sequence, std::move(ready));
    } else {
        jobs_.push_back(Job{sequence, std::move(path)});
        jobAvailable_.notify_one();
    }
    DeliverReady(lock, false);
}

void ReaderPool::Submit(std::string path) { Enqueue(FileResult{}, std::move(path), false); }

void ReaderPool::SubmitFailed(std::string path, std::string reason)
{
    FileResult result;
    result.path = std::move(path);
    result.error = std::move(reason);
    Enqueue(std::move(result), {}, true);
}

void ReaderPool::Finish()
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        while (delivered_ < submitted_) DeliverReady(lock, true);
        closing_ = true;
    }
    jobAvailable_.notify_all();
    for (std::thread& thread : threads_)
        if (thread.joinable()) thread.join();
    threads_.clear();
}

} // namespace riffmeta::host
