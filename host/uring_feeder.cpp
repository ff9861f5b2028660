// The io_uring feeder: per batch one submission of opens, one of first-block
// reads and one of closes. The checks between them (fstat: the type and the
// length) are plain calls: the ring would hand a statx to a worker thread,
// which costs more than the call itself on a warm cache. liburing is loaded
// at the first ring, so that a run without --io-uring does not pay for it:
// only its header's inline helpers are used, and the five routines below.
#include "uring_feeder.h"

#if RIFFMETA_HAVE_URING

#include <dlfcn.h>
#include <fcntl.h>
#include <liburing.h>
#include <sys/stat.h>
#include <unistd.h>

#include <array>
#include <cerrno>
#include <cstring>
#include <mutex>
#include <optional>

#include "file_io.h"
#include "file_source.h"
#include "system_library.h"

namespace riffmeta::host {
namespace {

constexpr const char* kUringLibrary = "liburing.so.2";

struct UringApi {
    decltype(&io_uring_queue_init) queueInit = nullptr;
    decltype(&io_uring_queue_exit) queueExit = nullptr;
    decltype(&io_uring_submit_and_wait) submitAndWait = nullptr;
    decltype(&io_uring_get_probe_ring) getProbeRing = nullptr;
    decltype(&io_uring_free_probe) freeProbe = nullptr;
};

template <class Fn>
bool Take(void* library, const char* name, Fn& routine)
{
    routine = reinterpret_cast<Fn>(::dlsym(library, name));
    return routine != nullptr;
}

// Null when the library or one of its routines is missing: then there is no ring.
const UringApi* LoadUring()
{
    static std::once_flag once;
    static UringApi api;
    static bool loaded = false;
    std::call_once(once, [] {
        std::string why; // without the library there is no ring, whatever the reason
        void* library = OpenSystemLibrary(kUringLibrary, why);
        loaded = library != nullptr && Take(library, "io_uring_queue_init", api.queueInit) &&
                 Take(library, "io_uring_queue_exit", api.queueExit) &&
                 Take(library, "io_uring_submit_and_wait", api.submitAndWait) &&
                 Take(library, "io_uring_get_probe_ring", api.getProbeRing) &&
                 Take(library, "io_uring_free_probe", api.freeProbe);
    });
    return loaded ? &api : nullptr;
}

// What the batch learnt of one path, up to the module's first Read.
struct Entry {
    enum class Stage { Skipped, Refused, Ready };
    Stage stage = Stage::Skipped;
    FileRefusal refusal = FileRefusal::OpenFailed; // when Refused
    int fd = -1;
    int error = 0; // errno of the failed step
    uint64_t size = 0;
    size_t got = 0; // bytes of `head` read
    std::array<uint8_t, kHeadBlockBytes> head;

    void Refuse(FileRefusal why, int errorNumber)
    {
        stage = Stage::Refused;
        refusal = why;
        error = errorNumber;
    }
};

// Hands one prefetched entry to a Reader as FileSource would have opened it.
class EntrySource final : public DocumentSource {
public:
    void Use(Entry* entry) { entry_ = entry; }

    Result<OpenedDocument> Open(const std::string&) override
    {
        Close();
        // Source() hands out no Skipped entry.
        if (entry_->stage == Entry::Stage::Refused) return FileRefusalError(entry_->refusal, entry_->error);
        return document_.Begin(entry_->fd, entry_->size, std::span<const uint8_t>(entry_->head.data(), entry_->got),
                               entry_->head.size());
    }
    std::optional<Error> ReadFailure() const override { return document_.ReadFailure(); }
    IoCost Cost() const override { return document_.Cost(); }
    void Close() override { document_.End(); } // the descriptor is closed with its batch

private:
    Entry* entry_ = nullptr;
    FileDocument document_;
};

class RingFeeder final : public UringFeeder {
public:
    explicit RingFeeder(const UringApi& api) : api_(api) {}
    ~RingFeeder() override
    {
        if (!started_) return;
        Release();
        api_.queueExit(&ring_);
    }
    RingFeeder(const RingFeeder&) = delete;
    RingFeeder& operator=(const RingFeeder&) = delete;

    void Prefetch(const std::vector<const std::string*>& paths) override
    {
        Release();
        used_ = std::min(paths.size(), kUringBatch);
        for (size_t i = 0; i < used_; ++i) entries_[i].stage = Entry::Stage::Skipped;
        if (broken_) return;
        size_t queued = 0;
        for (size_t i = 0; i < used_; ++i) {
            // open() would take the name only up to the NUL: FileSource says so.
            if (paths[i] == nullptr || paths[i]->find('\0') != std::string::npos) continue;
            io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
            io_uring_prep_openat(sqe, AT_FDCWD, paths[i]->c_str(), kFileOpenFlags, 0);
            io_uring_sqe_set_data64(sqe, i);
            ++queued;
        }
        bool outOfDescriptors = false;
        if (!Complete(queued, [&](size_t i, int res) {
                Entry& entry = entries_[i];
                if (res >= 0) {
                    entry.fd = res;
                    return;
                }
                entry.Refuse(FileRefusal::OpenFailed, -res);
                // One file at a time would have had this file's descriptor
                // free: such a batch goes the usual way.
                if (res == -EMFILE || res == -ENFILE) outOfDescriptors = true;
            }) ||
            outOfDescriptors) {
            Abandon();
            return;
        }

        queued = 0;
        for (size_t i = 0; i < used_; ++i) {
            Entry& entry = entries_[i];
            if (entry.fd < 0) continue;
            struct stat status {};
            std::optional<FileRefusal> refusal;
            if (::fstat(entry.fd, &status) != 0) {
                entry.Refuse(FileRefusal::StatFailed, errno);
            } else if ((refusal = RefusalOf(entry.fd, status))) {
                entry.Refuse(*refusal, 0); // never read: a FIFO or a device may not end
            } else {
                entry.stage = Entry::Stage::Ready;
                entry.size = static_cast<uint64_t>(status.st_size);
                io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
                io_uring_prep_read(sqe, entry.fd, entry.head.data(), kHeadBlockBytes, 0);
                io_uring_sqe_set_data64(sqe, i);
                ++queued;
            }
        }
        if (!Complete(queued, [&](size_t i, int res) { Settle(entries_[i], res); })) Abandon();
    }

    DocumentSource* Source(size_t index) override
    {
        if (index >= used_ || entries_[index].stage == Entry::Stage::Skipped) return nullptr;
        source_.Use(&entries_[index]);
        return &source_;
    }

    void Release() override
    {
        source_.Close();
        size_t queued = 0;
        for (size_t i = 0; i < used_; ++i) {
            Entry& entry = entries_[i];
            if (entry.fd < 0) continue;
            if (broken_) {
                ::close(entry.fd);
            } else {
                io_uring_sqe* sqe = io_uring_get_sqe(&ring_);
                io_uring_prep_close(sqe, entry.fd);
                io_uring_sqe_set_data64(sqe, i);
                ++queued;
            }
            entry.fd = -1;
        }
        used_ = 0;
        // A close that fails has nothing left to lose: the file was only read.
        if (!Complete(queued, [](size_t, int) {})) broken_ = true;
    }

private:
    // The head read's result, as FileSource's pread loop would have ended.
    static void Settle(Entry& entry, int res)
    {
        while (res == -EINTR || res == -EAGAIN) {
            ssize_t got = ::pread(entry.fd, entry.head.data(), kHeadBlockBytes, 0);
            res = got < 0 ? -errno : static_cast<int>(got);
            if (res == -EAGAIN) break; // a regular file that says so would say it again
        }
        if (res < 0) {
            entry.Refuse(FileRefusal::ReadFailed, -res);
        } else {
            entry.got = static_cast<size_t>(res);
        }
    }

    // Submits what is queued and hands each of the `expected` completions to
    // `onResult`. False when the ring failed: what it still holds is lost to
    // this feeder, which then stops using it.
    template <class OnResult>
    bool Complete(size_t expected, OnResult&& onResult)
    {
        if (expected == 0) return true;
        int submitted = Enter(expected);
        if (submitted < 0 || static_cast<size_t>(submitted) != expected) {
            broken_ = true;
            return false;
        }
        for (size_t done = 0; done < expected;) {
            unsigned head;
            unsigned seen = 0;
            io_uring_cqe* cqe;
            io_uring_for_each_cqe(&ring_, head, cqe)
            {
                onResult(static_cast<size_t>(io_uring_cqe_get_data64(cqe)), cqe->res);
                if (done + ++seen == expected) break;
            }
            io_uring_cq_advance(&ring_, seen);
            done += seen;
            // Waiting was cut short (a signal): wait for the rest.
            if (done < expected && Enter(expected - done) < 0) {
                broken_ = true;
                return false;
            }
        }
        return true;
    }

    // Submits what is queued and waits for `completions`.
    int Enter(size_t completions)
    {
        int result;
        do {
            result = api_.submitAndWait(&ring_, static_cast<unsigned>(completions));
        } while (result == -EINTR);
        return result;
    }

    // The batch goes the usual way: its descriptors closed now, as one file
    // at a time would have had them.
    void Abandon()
    {
        for (size_t i = 0; i < used_; ++i) {
            Entry& entry = entries_[i];
            if (entry.fd >= 0) ::close(entry.fd);
            entry.fd = -1;
            entry.stage = Entry::Stage::Skipped;
        }
        used_ = 0;
    }

public:
    // Sets the ring up; false when the kernel refuses it or one of the
    // operations a batch needs.
    bool Start()
    {
        if (api_.queueInit(kUringBatch, &ring_, 0) != 0) return false;
        started_ = true;
        io_uring_probe* probe = api_.getProbeRing(&ring_);
        bool supported = probe != nullptr && io_uring_opcode_supported(probe, IORING_OP_OPENAT) &&
                         io_uring_opcode_supported(probe, IORING_OP_READ) &&
                         io_uring_opcode_supported(probe, IORING_OP_CLOSE);
        if (probe != nullptr) api_.freeProbe(probe);
        return supported;
    }

private:
    const UringApi& api_;
    io_uring ring_{};
    bool started_ = false;
    bool broken_ = false;
    size_t used_ = 0;
    std::array<Entry, kUringBatch> entries_;
    EntrySource source_;
};

} // namespace

std::unique_ptr<UringFeeder> UringFeeder::Create()
{
    const UringApi* api = LoadUring();
    if (api == nullptr) return nullptr;
    auto feeder = std::make_unique<RingFeeder>(*api);
    if (!feeder->Start()) return nullptr;
    return feeder;
}

} // namespace riffmeta::host

#else

namespace riffmeta::host {

std::unique_ptr<UringFeeder> UringFeeder::Create() { return nullptr; }

} // namespace riffmeta::host

#endif
