// Many files on several threads. A BatchPool's workers each own a Reader (one
// FilterProc reused across that worker's files) and read batches of paths,
// rendering each file's result into the batch as they go, so that the thread
// that submits only hands out batches and writes finished ones. A ReaderPool
// delivers whole results in the order the paths were submitted.
#ifndef RIFFMETA_HOST_POOL_H
#define RIFFMETA_HOST_POOL_H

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

// One path of a batch. A non-empty `error` is a failure found before the
// file could be read (a directory that could not be walked): the worker does
// not open the path and renders the failure in its place.
struct BatchItem {
    std::string path;
    std::string error;
};

// Where a path of the batch named a directory that the caller is to walk:
// the batch's output before the directory's files ends at these offsets.
struct DirectoryStop {
    std::string path;
    size_t outOffset = 0;
    size_t errOffset = 0;
};

// A batch of paths that one worker reads in order. The worker fills the
// second half; the caller may reuse a batch after Clear().
struct Batch {
    // Where the paths came from. Given (on a command line or in a list): one
    // that names a directory becomes a DirectoryStop instead of a result.
    // Walked (found in a directory): a missing file is one that vanished
    // while the directory was walked. Plain: every result as the Reader gives it.
    enum class Source { Plain, Given, Walked };

    std::vector<BatchItem> items;
    Source source = Source::Plain;

    std::string out;                  // the rendered results, in item order
    std::string err;                  // the error lines, in item order
    uint64_t files = 0;               // results rendered (stops not counted)
    uint64_t failed = 0;              // of those, the failures
    std::vector<DirectoryStop> stops; // in item order
    std::vector<FileResult> kept;     // what a Render chose to keep whole
    bool read = false;                // set by the pool, under its lock

    void Clear();
};

class BatchPool {
public:
    // Turns one file's result into text (or keeps it) on the worker's thread;
    // must be safe to call from several workers at once.
    using Render = std::function<void(FileResult&&, Batch&)>;

    // `workers` threads; with 1 (or 0) there is none and Submit reads the
    // batch on the calling thread before it returns.
    BatchPool(const Module& module, unsigned workers, ReadOptions options, Render render);
    ~BatchPool(); // waits for the batches in flight, then ends the workers
    BatchPool(const BatchPool&) = delete;
    BatchPool& operator=(const BatchPool&) = delete;

    // Queues `batch`, which must stay alive and untouched until Wait(batch)
    // has returned.
    void Submit(Batch& batch);
    // Returns once `batch` is read.
    void Wait(const Batch& batch);
    // Whether `batch` is read, without waiting.
    bool Done(const Batch& batch);
    unsigned workers() const { return static_cast<unsigned>(threads_.size()); }

private:
    void Work();
    void ReadBatch(Reader& reader, Batch& batch);

    const Module& module_;
    ReadOptions options_;
    Render render_;
    std::unique_ptr<Reader> inlineReader_; // without workers

    std::mutex lock_;
    std::condition_variable batchQueued_;
    std::condition_variable batchDone_;
    std::deque<Batch*> queue_;
    bool closing_ = false;
    std::vector<std::thread> threads_;
};

class ReaderPool {
public:
    // Receives each result, in submission order, on the thread that called
    // Submit or Finish.
    using Sink = std::function<void(FileResult&&)>;

    // `workers` threads (with 1, the files are read on the calling thread).
    // At most `window` paths are in flight (submitted but not yet delivered);
    // Submit waits and delivers when the window is full, so memory stays
    // bounded on endless input.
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
    void Enqueue(BatchItem item);
    void Deliver(bool waitForOne);

    Sink sink_;
    size_t window_;
    BatchPool pool_;
    std::deque<std::unique_ptr<Batch>> inFlight_;
};

// The default number of workers: the cores this process may run on.
unsigned DefaultWorkerCount();

} // namespace riffmeta::host

#endif
