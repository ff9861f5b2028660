// The worker pool: a queue of batches in, a flag per batch out. Workers take
// the lock once per batch, never per file or per property.
#include "pool.h"

#include <sched.h>

#include <algorithm>
#include <cerrno>
#include <cstring>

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

void Batch::Clear()
{
    items.clear();
    source = Source::Plain;
    out.clear();
    err.clear();
    files = 0;
    failed = 0;
    stops.clear();
    kept.clear();
    read = false;
}

// ---- BatchPool ---------------------------------------------------------------

BatchPool::BatchPool(const Module& module, unsigned workers, ReadOptions options, Render render)
    : module_(module), options_(options), render_(std::move(render))
{
    if (workers <= 1) {
        inlineReader_ = std::make_unique<Reader>(module_);
        return;
    }
    threads_.reserve(workers);
    for (unsigned i = 0; i < workers; ++i) threads_.emplace_back([this] { Work(); });
}

BatchPool::~BatchPool()
{
    {
        std::unique_lock<std::mutex> lock(lock_);
        closing_ = true;
    }
    batchQueued_.notify_all();
    for (std::thread& thread : threads_) thread.join();
}

void BatchPool::ReadBatch(Reader& reader, Batch& batch)
{
    for (const BatchItem& item : batch.items) {
        FileResult result;
        if (!item.error.empty()) {
            result.path = item.path;
            result.error = item.error;
        } else {
            result = reader.Read(item.path, options_);
            if (batch.source == Batch::Source::Given && result.isDirectory) {
                batch.stops.push_back({item.path, batch.out.size(), batch.err.size()});
                continue;
            }
            if (batch.source == Batch::Source::Walked && result.errorNumber == ENOENT)
                result.error = std::string("vanished while the directory was walked: ") + std::strerror(ENOENT);
        }
        ++batch.files;
        if (!result.ok()) ++batch.failed;
        render_(std::move(result), batch);
    }
}

void BatchPool::Work()
{
    Reader reader(module_); // this worker's FilterProc, for all its files
    std::unique_lock<std::mutex> lock(lock_);
    for (;;) {
        batchQueued_.wait(lock, [this] { return closing_ || !queue_.empty(); });
        if (queue_.empty()) return; // closing, and nothing left
        Batch* batch = queue_.front();
        queue_.pop_front();
        lock.unlock();
        ReadBatch(reader, *batch);
        lock.lock();
        batch->read = true;
        batchDone_.notify_all();
    }
}

void BatchPool::Submit(Batch& batch)
{
    batch.read = false;
    if (inlineReader_) {
        ReadBatch(*inlineReader_, batch);
        batch.read = true;
        return;
    }
    {
        std::unique_lock<std::mutex> lock(lock_);
        queue_.push_back(&batch);
    }
    batchQueued_.notify_one();
}

void BatchPool::Wait(const Batch& batch)
{
    if (inlineReader_) return;
    std::unique_lock<std::mutex> lock(lock_);
    batchDone_.wait(lock, [&] { return batch.read; });
}

bool BatchPool::Done(const Batch& batch)
{
    if (inlineReader_) return true;
    std::unique_lock<std::mutex> lock(lock_);
    return batch.read;
}

// ---- ReaderPool --------------------------------------------------------------

ReaderPool::ReaderPool(const Module& module, unsigned workers, ReadOptions options, Sink sink, size_t window)
    : sink_(std::move(sink)), window_(window != 0 ? window : size_t{std::max(1u, workers)} * 8),
      pool_(module, workers, options,
            [](FileResult&& result, Batch& batch) { batch.kept.push_back(std::move(result)); })
{}

ReaderPool::~ReaderPool() { Finish(); }

void ReaderPool::Deliver(bool waitForOne)
{
    while (!inFlight_.empty()) {
        Batch& head = *inFlight_.front();
        if (waitForOne) {
            pool_.Wait(head);
            waitForOne = false;
        } else if (!pool_.Done(head)) {
            return;
        }
        std::unique_ptr<Batch> batch = std::move(inFlight_.front());
        inFlight_.pop_front();
        for (FileResult& result : batch->kept) sink_(std::move(result));
    }
}

void ReaderPool::Enqueue(BatchItem item)
{
    while (inFlight_.size() >= window_) Deliver(true);
    // One path a batch: results leave as soon as they are ready.
    auto batch = std::make_unique<Batch>();
    batch->items.push_back(std::move(item));
    Batch& queued = *batch;
    inFlight_.push_back(std::move(batch));
    pool_.Submit(queued);
    Deliver(false);
}

void ReaderPool::Submit(std::string path) { Enqueue(BatchItem{std::move(path), {}}); }

void ReaderPool::SubmitFailed(std::string path, std::string reason)
{
    Enqueue(BatchItem{std::move(path), std::move(reason)});
}

void ReaderPool::Finish()
{
    while (!inFlight_.empty()) Deliver(true);
}

} // namespace riffmeta::host
