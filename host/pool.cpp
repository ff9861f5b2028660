// The worker pool: a queue of jobs in, a flag per job out. Workers take the
// lock once per job, never per document or per property.
#include "pool.h"

#include <sched.h>
#if defined(__linux__)
#include <sys/prctl.h>
#endif

#include <algorithm>
#include <system_error>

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

// ---- WorkerPool --------------------------------------------------------------

WorkerPool::WorkerPool(const Module& module, unsigned workers, WorkerStart start) : module_(module), start_(start)
{
    if (workers <= 1) {
        inlineReader_ = std::make_unique<Reader>(module_);
        return;
    }
    StartThreads(workers);
    if (threads_.empty()) inlineReader_ = std::make_unique<Reader>(module_);
}

void WorkerPool::Grow(unsigned workers)
{
    if (workers == 0 || workers <= threads_.size()) return;
    StartThreads(workers);
    // The jobs run inline have all finished: from now on threads run them.
    if (!threads_.empty()) inlineReader_.reset();
}

void WorkerPool::StartThreads(unsigned workers)
{
    threads_.reserve(workers);
    // A thread the system refuses (its stack would pass an address-space
    // limit, or no thread is left) is no failure of any file: the jobs run
    // on the threads that did start, or on the caller's when none did.
    while (threads_.size() < workers) {
        try {
            threads_.emplace_back([this] { Work(); });
        } catch (const std::system_error&) {
            break;
        }
    }
}

WorkerPool::~WorkerPool()
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        closing_ = true;
    }
    jobQueued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void WorkerPool::Work()
{
#if defined(__linux__)
    // Before anything this thread opens, so that all of it lands in its own
    // table. A refusal (a sandbox that forbids unshare) costs only speed.
    if (start_.ownDescriptorTable) (void)::unshare(CLONE_FILES);
    // Setting the keep-capabilities flag to the value it has commits a copy
    // of the thread's credentials that is its alone and changes nothing else.
    if (start_.ownCredentials) {
        int keep = ::prctl(PR_GET_KEEPCAPS, 0, 0, 0, 0);
        if (keep >= 0) (void)::prctl(PR_SET_KEEPCAPS, keep, 0, 0, 0);
    }
#endif
    Reader reader(module_); // this worker's FilterProc, for all its documents
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        jobQueued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return; // closing, and nothing left
        PoolJob* job = queue_.front();
        queue_.pop_front();
        lock.unlock();
        job->Run(reader);
        lock.lock();
        job->done_.store(true, std::memory_order_release);
        if (awaited_ == job) jobDone_.notify_one();
    }
}

void WorkerPool::Submit(PoolJob& job)
{
    job.done_.store(false, std::memory_order_relaxed); // published by the lock below
    if (inlineReader_) {
        job.Run(*inlineReader_);
        job.done_.store(true, std::memory_order_relaxed);
        return;
    }
    {
        std::unique_lock<std::mutex> lock(lock_);
        queue_.push_back(&job);
    }
    jobQueued_.notify_one();
}

void WorkerPool::Wait(const PoolJob& job)
{
    if (inlineReader_ || job.done_.load(std::memory_order_acquire)) return;
    std::unique_lock<std::mutex> lock(lock_);
    awaited_ = &job;
    jobDone_.wait(lock, [&] { return job.done_.load(std::memory_order_relaxed); });
    awaited_ = nullptr;
}

bool WorkerPool::Done(const PoolJob& job) { return inlineReader_ || job.done_.load(std::memory_order_acquire); }

// ---- ReaderPool --------------------------------------------------------------

// One location a job, so that results leave as soon as they are ready.
struct ReaderPool::Job final : PoolJob {
    std::string location;
    std::optional<Error> failure; // failed before it could be read
    const ReadOptions* options = nullptr;
    FileResult result;

    void Run(Reader& reader) override
    {
        if (failure) {
            result.path = std::move(location);
            result.Fail(std::move(*failure));
            return;
        }
        result = reader.Read(location, *options);
    }
};

ReaderPool::ReaderPool(const Module& module, unsigned workers, ReadOptions options, Sink sink, size_t window)
    : options_(options), sink_(std::move(sink)), window_(window != 0 ? window : size_t{std::max(1u, workers)} * 8),
      pool_(module, workers)
{}

ReaderPool::~ReaderPool() { Finish(); }

void ReaderPool::Deliver(bool waitForOne)
{
    while (!inFlight_.empty()) {
        Job& head = *inFlight_.front();
        if (waitForOne) {
            pool_.Wait(head);
            waitForOne = false;
        } else if (!pool_.Done(head)) {
            return;
        }
        std::unique_ptr<Job> job = std::move(inFlight_.front());
        inFlight_.pop_front();
        sink_(std::move(job->result));
    }
}

void ReaderPool::Enqueue(std::unique_ptr<Job> job)
{
    while (inFlight_.size() >= window_) Deliver(true);
    job->options = &options_;
    Job& queued = *job;
    inFlight_.push_back(std::move(job));
    pool_.Submit(queued);
    Deliver(false);
}

void ReaderPool::Submit(std::string location)
{
    auto job = std::make_unique<Job>();
    job->location = std::move(location);
    Enqueue(std::move(job));
}

void ReaderPool::SubmitFailed(std::string location, Error failure)
{
    auto job = std::make_unique<Job>();
    job->location = std::move(location);
    job->failure = std::move(failure);
    Enqueue(std::move(job));
}

void ReaderPool::Finish()
{
    while (!inFlight_.empty()) Deliver(true);
}

} // namespace riffmeta::host
