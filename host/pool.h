// Many documents on several threads. A WorkerPool's workers each own a
// Reader (one FilterProc reused across that worker's documents) and run the
// jobs given to them; what a job does with its reader is the job's own
// business. A ReaderPool, built on it, delivers whole results in the order
// the locations were submitted.
#ifndef RIFFMETA_HOST_POOL_H
#define RIFFMETA_HOST_POOL_H

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <deque>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "reader.h"

namespace riffmeta::host {

// Work for one worker, run with its reader.
class PoolJob {
public:
    virtual ~PoolJob() = default;
    virtual void Run(Reader& reader) = 0;

private:
    friend class WorkerPool;
    // Set under the pool's lock; read without it by a submitter that only
    // looks, so that a finished job costs it no lock.
    std::atomic<bool> done_{false};
};

// How the pool's threads start.
struct WorkerStart {
    // Linux: each thread gives itself its own copy of the descriptor table,
    // so that the opens and closes of many workers do not queue on the lock
    // of the one table the process's threads share. Only for a program whose
    // jobs open and close their own descriptors and pass none to other
    // threads (the tool); a descriptor another thread opens later is not in
    // the copy. Where the copy cannot be made, the thread shares the table.
    bool ownDescriptorTable = false;
    // Linux: each thread gives itself its own copy of the credentials, equal
    // in every id and capability. Every open takes a reference on the
    // opener's credentials and every close drops it: with the one set that
    // the threads share, that count is a cache line all the workers write.
    bool ownCredentials = false;
};

class WorkerPool {
public:
    // `workers` threads, each with a Reader of its own (fewer when the system
    // refuses more); with 1 (or 0), or when it refuses every one, there is
    // none and Submit runs the job on the calling thread before it returns.
    WorkerPool(const Module& module, unsigned workers, WorkerStart start = {});
    ~WorkerPool(); // waits for the jobs in flight, then ends the workers
    WorkerPool(const WorkerPool&) = delete;
    WorkerPool& operator=(const WorkerPool&) = delete;

    // Queues `job`, which must stay alive and untouched until Wait(job) has
    // returned. Jobs are taken in submission order.
    void Submit(PoolJob& job);
    // Returns once `job` has run.
    void Wait(const PoolJob& job);
    // Whether `job` has run, without waiting.
    bool Done(const PoolJob& job);
    // Raises the number of threads to `workers` (never lowers it; fewer when
    // the system refuses more), so a pool made with none can start its first
    // at 1; called on the thread that submits, like Submit.
    void Grow(unsigned workers);
    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

private:
    // Starts threads until there are `workers`, or until the system refuses one.
    void StartThreads(unsigned workers);
    void Work();

    const Module& module_;
    WorkerStart start_;
    std::unique_ptr<Reader> inlineReader_; // without workers

    std::mutex lock_;
    std::condition_variable jobQueued_;
    std::condition_variable jobDone_;
    // The job the submitter sleeps on, if any: only its end wakes it, not
    // the end of every other job in flight.
    const PoolJob* awaited_ = nullptr;
    std::deque<PoolJob*> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

class ReaderPool {
public:
    // Receives each result, in submission order, on the thread that called
    // Submit or Finish.
    using Sink = std::function<void(FileResult&&)>;

    // `workers` threads (with 1, the documents are read on the calling
    // thread). At most `window` locations are in flight (submitted but not
    // yet delivered); Submit waits and delivers when the window is full, so
    // memory stays bounded on endless input.
    ReaderPool(const Module& module, unsigned workers, ReadOptions options, Sink sink, size_t window = 0);
    ~ReaderPool(); // Finish()
    ReaderPool(const ReaderPool&) = delete;
    ReaderPool& operator=(const ReaderPool&) = delete;

    void Submit(std::string location);
    // A location that failed before it could be read (a directory that
    // could not be walked): its result takes its place in the order.
    void SubmitFailed(std::string location, Error failure);
    // Waits for every submitted location and delivers the remaining results.
    void Finish();

private:
    struct Job;
    void Enqueue(std::unique_ptr<Job> job);
    void Deliver(bool waitForOne);

    ReadOptions options_;
    Sink sink_;
    size_t window_;
    WorkerPool pool_;
    std::deque<std::unique_ptr<Job>> inFlight_;
};

// The default number of workers: the cores this process may run on.
unsigned DefaultWorkerCount();

} // namespace riffmeta::host

#endif
