// RunInputs: the batches, the sources of paths (the given inputs with their
// lists, and directory walks) and the writer that drains them through a
// WorkerPool in input order. A given path is not examined here: the worker
// that opens it finds out whether it is a directory, and its batch stops
// there so that the walk's files take its place in the output.
#include "run.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstring>
#include <deque>
#include <memory>
#include <new>
#include <optional>
#include <utility>

#include "readable.h"
#include "uring_feeder.h"
#include "walk.h"

namespace riffmeta::host {
namespace {

// One path of a batch. A `failure` is one found before the document could
// be read (a directory that could not be walked): the worker does not open
// the path and renders the failure in its place.
struct BatchItem {
    std::string path;
    std::optional<Error> failure;
    // A directory here is walked in its place, unless its list names what is
    // inside it (ListNamesInside).
    bool walk = true;
};

// Where a path of the batch named a directory that the writer is to walk:
// the batch's output before the directory's files ends at these offsets.
struct DirectoryStop {
    std::string path;
    size_t outOffset = 0;
    size_t errOffset = 0;
};

// A batch of paths that one worker reads in order, rendering each result as
// it goes. The worker fills the second half; Clear() makes it reusable. On
// cache lines of its own: the worker writes its strings' ends at every
// append, and the batches beside it are other workers'.
struct alignas(64) Batch final : PoolJob {
    // Where the paths came from. Given (on a command line or in a list): one
    // that names a directory becomes a DirectoryStop instead of a result.
    // Walked (found in a directory): a missing file is one that vanished
    // while the directory was walked.
    enum class Source { Given, Walked };

    std::vector<BatchItem> items;
    Source source = Source::Given;
    // A location whose kind spreads over the workers (a URL: each costs round
    // trips) ends its batch.
    bool hasUrl = false;
    const RunSettings* settings = nullptr;
    const Render* render = nullptr;

    std::string out;                  // the rendered results, in item order
    std::string err;                  // the error lines, in item order
    RunCounts counts;                 // results rendered (stops not counted), failed, skipped
    std::vector<DirectoryStop> stops; // in item order

    void Clear()
    {
        items.clear();
        hasUrl = false;
        out.clear(); // keeps the capacity of the strings
        err.clear();
        counts = {};
        stops.clear();
    }

    void Run(Reader& reader) override
    {
        UringFeeder* feeder = settings->ioUring ? ThreadFeeder() : nullptr;
        for (size_t at = 0; at < items.size(); ++at) {
            BatchItem& item = items[at];
            if (feeder != nullptr && at % kUringBatch == 0) Prefetch(*feeder, at);
            FileResult result;
            if (item.failure) {
                result.path = item.path;
                result.Fail(std::move(*item.failure));
            } else {
                DocumentSource* opened = feeder != nullptr ? feeder->Source(at % kUringBatch) : nullptr;
                result = opened != nullptr ? reader.Read(*opened, item.path, settings->read)
                                           : reader.Read(item.path, settings->read);
                if (source == Source::Given && result.errorKind == ErrorKind::kDirectory) {
                    if (item.walk) {
                        stops.push_back({item.path, out.size(), err.size()});
                    } else {
                        ++counts.skipped;
                        if (settings->listSkipped)
                            err += "riffmeta: " + Printable(result.path) +
                                   ": skipped: a directory whose files the list names is not walked\n";
                    }
                    continue;
                }
                if (source == Source::Walked && IsFormKind(result.errorKind)) {
                    ++counts.skipped;
                    if (settings->listSkipped)
                        err += "riffmeta: " + Printable(result.path) + ": skipped: " + result.error + "\n";
                    continue;
                }
                if (source == Source::Walked && result.errorNumber == ENOENT)
                    result.error = std::string("vanished while the directory was walked: ") + std::strerror(ENOENT);
            }
            ++counts.files;
            if (!result.ok()) ++counts.failed;
            const size_t outAt = out.size();
            const size_t errAt = err.size();
            try {
                (*render)(std::move(result), out, err);
            } catch (const std::bad_alloc&) {
                // Its rendering exhausted the heap: what it wrote goes, and
                // the file fails in its place, not the run.
                out.resize(outAt);
                err.resize(errAt);
                if (result.ok()) ++counts.failed;
                (*render)(OutOfMemoryResult(result), out, err);
            }
        }
        if (feeder != nullptr) feeder->Release();
    }

private:
    // This thread's ring, made at its first batch; null where none is allowed.
    static UringFeeder* ThreadFeeder()
    {
        thread_local bool tried = false;
        thread_local std::unique_ptr<UringFeeder> feeder;
        if (!tried) {
            tried = true;
            feeder = UringFeeder::Create();
        }
        return feeder.get();
    }

    // Opens the local files among the kUringBatch items from `first`.
    void Prefetch(UringFeeder& feeder, size_t first)
    {
        std::vector<const std::string*> paths;
        for (size_t i = first; i < std::min(items.size(), first + kUringBatch); ++i) {
            const BatchItem& item = items[i];
            bool local = !item.failure && LocationKindOf(item.path).localFile;
            paths.push_back(local ? &item.path : nullptr);
        }
        feeder.Prefetch(paths);
    }
};

// A source of paths for batches.
class PathSource {
public:
    virtual ~PathSource() = default;
    // Adds up to `limit` items to `batch`; returns false once the source has
    // no more. Waits for input only when `mayWait` and the batch is empty;
    // otherwise it sets `drained` and returns when the next line is not ready.
    virtual bool Fill(Batch& batch, size_t limit, bool mayWait, bool& drained) = 0;
};

// The entries of a list, read in large blocks from a descriptor: lines, or
// entries ended by another separator.
class LineReader {
public:
    LineReader(int fd, bool owned, char separator) : fd_(fd), owned_(owned), separator_(separator), buffer_(kBlockBytes)
    {
        struct stat status {};
        // Only a pipe or a terminal can keep a reader waiting for its next line.
        canWait_ = ::fstat(fd_, &status) == 0 && !S_ISREG(status.st_mode);
    }
    ~LineReader()
    {
        if (owned_) ::close(fd_);
    }
    LineReader(const LineReader&) = delete;
    LineReader& operator=(const LineReader&) = delete;

    enum class Status { Line, End, NotReady, Failed };
    // The next entry, without its separator, into `line`. NotReady only when
    // `!mayWait` and nothing is ready to be read.
    Status Next(std::string& line, bool mayWait)
    {
        for (;;) {
            if (begin_ == end_) begin_ = end_ = 0; // the block is used up
            if (begin_ < end_) {
                const char* start = buffer_.data() + begin_;
                size_t available = end_ - begin_;
                auto newline = static_cast<const char*>(std::memchr(start, separator_, available));
                if (newline != nullptr) {
                    size_t length = static_cast<size_t>(newline - start);
                    line.assign(partial_);
                    line.append(start, length);
                    partial_.clear();
                    begin_ += length + 1;
                    // A CRLF line end (a list written on Windows): the CR
                    // is not part of the name. Only one, and only before LF.
                    if (separator_ == '\n' && !line.empty() && line.back() == '\r') line.pop_back();
                    return Status::Line;
                }
                partial_.append(start, available); // a line that continues in the next block
                begin_ = end_ = 0;
            }
            if (atEnd_) {
                if (partial_.empty()) return Status::End;
                line.swap(partial_); // the last line had no newline
                partial_.clear();
                return Status::Line;
            }
            if (!mayWait && canWait_ && !Ready()) return Status::NotReady;
            ssize_t got = ::read(fd_, buffer_.data(), buffer_.size());
            if (got < 0) {
                if (errno == EINTR) continue;
                if (errno == EAGAIN) { // standard input left non-blocking by whoever started us
                    pollfd wait{fd_, POLLIN, 0};
                    ::poll(&wait, 1, -1);
                    continue;
                }
                error_ = errno;
                return Status::Failed;
            }
            if (got == 0) {
                atEnd_ = true;
            } else {
                end_ = static_cast<size_t>(got);
            }
        }
    }

    int error() const { return error_; }

private:
    static constexpr size_t kBlockBytes = 64 * 1024;

    bool Ready() const
    {
        pollfd check{fd_, POLLIN, 0};
        return ::poll(&check, 1, 0) > 0; // data, or the writer's end closed
    }

    int fd_;
    bool owned_;
    char separator_;
    bool canWait_ = false;
    bool atEnd_ = false;
    int error_ = 0;
    std::vector<char> buffer_;
    size_t begin_ = 0;
    size_t end_ = 0;
    std::string partial_;
};

// Whether `entry` names something inside the directory `folder`, by their
// text alone: "d/x" or "d//x" is inside "d" and "d/", everything absolute
// inside "/".
bool Inside(std::string_view entry, std::string_view folder)
{
    while (folder.size() > 1 && folder.back() == '/') folder.remove_suffix(1);
    size_t prefix = folder == "/" ? 1 : folder.size() + 1;
    if (entry.size() <= prefix || entry.compare(0, folder.size(), folder) != 0 || entry[prefix - 1] != '/')
        return false;
    return entry.find_first_not_of('/', prefix) != std::string_view::npos;
}

// The paths of the command line, with each list's lines in its place.
//
// A directory in a list is walked in its place, unless the entry just before
// or just after it lies inside it: then the list names the directory's files
// itself, as find writes its tree (the directory first, or last with
// -depth), and a walk would report them twice. So each entry waits for the
// next one; where the list's writer holds that back, only a directory keeps
// waiting, and a file goes on to be read.
class GivenSource final : public PathSource {
public:
    GivenSource(const std::vector<RunInput>& inputs, char separator) : inputs_(inputs), separator_(separator) {}

    bool Fill(Batch& batch, size_t limit, bool mayWait, bool& drained) override
    {
        while (batch.items.size() < limit && !batch.hasUrl) {
            if (list_) {
                // A held file must not wait for the next line; a held directory may.
                bool wait = mayWait && batch.items.empty() && (!held_ || heldDirectory_);
                LineReader::Status status = list_->Next(line_, wait);
                switch (status) {
                case LineReader::Status::Line:
                    // "-" in a list is the file of that name: standard input is
                    // given on the command line only.
                    if (line_ == "-") line_ = "./-";
                    if (!line_.empty()) Take(batch, line_);
                    continue;
                case LineReader::Status::NotReady:
                    if (held_ && !heldDirectory_) {
                        heldDirectory_ = IsDirectory(previous_);
                        if (!heldDirectory_) Release(batch);
                    }
                    drained = true;
                    return true;
                case LineReader::Status::Failed:
                    if (held_) Release(batch);
                    batch.items.push_back(
                        {listName_, ErrnoError("cannot read the list of files", list_->error(), ErrorKind::kIo)});
                    break;
                case LineReader::Status::End:
                    if (held_) Release(batch);
                    break;
                }
                list_.reset();
                previous_.clear();
                continue;
            }
            if (next_ == inputs_.size()) return false;
            const RunInput& input = inputs_[next_++];
            if (!input.isList) {
                Add(batch, input.value, true);
                continue;
            }
            if (input.value == "-") {
                list_ = std::make_unique<LineReader>(STDIN_FILENO, false, separator_);
            } else {
                int fd = ::open(input.value.c_str(), O_RDONLY | O_CLOEXEC);
                if (fd < 0) {
                    batch.items.push_back(
                        {input.value, ErrnoError("cannot read the list of files", errno, ErrorKind::kIo)});
                    continue;
                }
                list_ = std::make_unique<LineReader>(fd, true, separator_);
            }
            listName_ = input.value;
        }
        return true;
    }

private:
    static void Add(Batch& batch, const std::string& location, bool walk)
    {
        batch.items.push_back({location, {}, walk});
        if (LocationKindOf(location).spreadsOverWorkers) batch.hasUrl = true;
    }

    // The list's next entry: the one held before it goes to the batch, now
    // that what follows it is known, and this one is held in its turn.
    void Take(Batch& batch, const std::string& entry)
    {
        bool walk = true;
        if (held_) {
            heldWalk_ = heldWalk_ && !Inside(entry, previous_);
            Release(batch);
            walk = !Inside(previous_, entry);
        } else if (!previous_.empty()) {
            walk = !Inside(previous_, entry); // the one before went without waiting
        }
        previous_ = entry;
        held_ = true;
        heldWalk_ = walk;
        heldDirectory_ = false;
    }

    void Release(Batch& batch)
    {
        Add(batch, previous_, heldWalk_);
        held_ = false;
    }

    static bool IsDirectory(const std::string& location)
    {
        struct stat status {};
        return LocationKindOf(location).localFile && ::stat(location.c_str(), &status) == 0 &&
               S_ISDIR(status.st_mode);
    }

    const std::vector<RunInput>& inputs_;
    char separator_;
    size_t next_ = 0;
    std::unique_ptr<LineReader> list_;
    std::string listName_;
    std::string line_;
    std::string previous_; // the list's last entry
    bool held_ = false;    // previous_ waits for the entry after it
    bool heldWalk_ = true;
    bool heldDirectory_ = false; // known to be one, so it may wait
};

// The documents under one directory or bucket prefix (its row's walk), as
// batches. A bucket's objects end their batches as URLs do.
class WalkSource final : public PathSource {
public:
    WalkSource(const std::string& root, bool follow, const SourceSettings& settings)
        : walk_(WalkOf(root, follow, settings))
    {}

    bool Fill(Batch& batch, size_t limit, bool, bool&) override
    {
        while (batch.items.size() < limit && !batch.hasUrl) {
            std::string path;
            std::optional<Error> failure;
            if (!walk_->Next(path, failure)) return false;
            if (!failure && LocationKindOf(path).spreadsOverWorkers) batch.hasUrl = true;
            batch.items.push_back({std::move(path), std::move(failure)});
        }
        return true;
    }

private:
    std::unique_ptr<LocationWalk> walk_;
};

// Hands out batches and writes the finished ones in order.
class Pipeline {
public:
    Pipeline(const Module& module, const RunSettings& settings, Render render, const RunOutput& output)
        : settings_(settings), output_(output), render_(std::move(render)),
          // No thread yet: they start as the batches arrive (StartWorkers).
          pool_(module, 0, settings.workerStart),
          // Enough batches ahead that no worker waits while the head is written.
          window_(settings.workers <= 1 ? 1 : size_t{settings.workers} * 4)
    {}

    // Reads everything `source` gives and writes it, in order.
    void Drain(PathSource& source, Batch::Source kind)
    {
        std::deque<Batch*> inFlight;
        bool more = true;
        for (;;) {
            bool drained = false;
            while (more && !drained && inFlight.size() < window_) {
                Batch* batch = NewBatch(kind);
                more = source.Fill(*batch, std::max<size_t>(1, settings_.batchFiles), inFlight.empty(), drained);
                if (batch->items.empty()) {
                    Recycle(batch);
                    continue;
                }
                StartWorkers(*batch, inFlight.size() + 1, more);
                pool_.Submit(*batch);
                inFlight.push_back(batch);
            }
            if (inFlight.empty()) {
                if (!more) return;
                continue;
            }
            WriteHead(inFlight);
            if (drained) {
                // The input will keep us waiting: out with everything first.
                while (!inFlight.empty()) WriteHead(inFlight);
                output_.flush();
            }
        }
    }

private:
    // Threads only as the input needs them: one per batch known so far, up
    // to the run's count, so that one file costs no thread at all. A batch
    // that is the whole input (so far) runs on this thread; a URL's batch
    // brings the count up to the URL workers'.
    void StartWorkers(const Batch& batch, size_t batchesKnown, bool more)
    {
        unsigned wanted = settings_.workers <= 1 ? 0 : static_cast<unsigned>(std::min<size_t>(settings_.workers, batchesKnown));
        if (batch.hasUrl) wanted = std::max(wanted, settings_.urlWorkers);
        if (wanted <= pool_.workers()) return;
        if (pool_.workers() == 0 && batchesKnown == 1 && !more) return;
        pool_.Grow(wanted);
        if (pool_.workers() > settings_.workers) window_ = size_t{pool_.workers()} * 4;
        if (pool_.workers() == 0) window_ = 1; // the system refused every thread
    }

    Batch* NewBatch(Batch::Source kind)
    {
        Batch* batch;
        if (free_.empty()) {
            owned_.push_back(std::make_unique<Batch>());
            batch = owned_.back().get();
        } else {
            batch = free_.back();
            free_.pop_back();
        }
        batch->source = kind;
        batch->settings = &settings_;
        batch->render = &render_;
        return batch;
    }

    void Recycle(Batch* batch)
    {
        batch->Clear();
        free_.push_back(batch);
    }

    void WriteHead(std::deque<Batch*>& inFlight)
    {
        Batch* batch = inFlight.front();
        inFlight.pop_front();
        pool_.Wait(*batch);
        std::string_view out = batch->out;
        std::string_view err = batch->err;
        size_t outAt = 0;
        size_t errAt = 0;
        for (const DirectoryStop& stop : batch->stops) {
            output_.write(out.substr(outAt, stop.outOffset - outAt), err.substr(errAt, stop.errOffset - errAt), {});
            outAt = stop.outOffset;
            errAt = stop.errOffset;
            WalkSource walk(stop.path, settings_.followSymlinks, settings_.read);
            Drain(walk, Batch::Source::Walked);
        }
        output_.write(out.substr(outAt), err.substr(errAt), batch->counts);
        Recycle(batch);
    }

    const RunSettings& settings_;
    const RunOutput& output_;
    Render render_;
    std::vector<std::unique_ptr<Batch>> owned_; // outlives the pool's workers
    std::vector<Batch*> free_;
    WorkerPool pool_;
    size_t window_;
};

} // namespace

void RunInputs(const Module& module, const std::vector<RunInput>& inputs, const RunSettings& settings, Render render,
               const RunOutput& output)
{
    Pipeline pipeline(module, settings, std::move(render), output);
    GivenSource given(inputs, settings.listSeparator);
    pipeline.Drain(given, Batch::Source::Given);
}

} // namespace riffmeta::host
