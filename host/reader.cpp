// The calling sequence of one document, from opening the file to handing
// the module's reader back.
#include "reader.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cerrno>
#include <cstring>

#include "file_io.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::host {
namespace {

constexpr std::string_view kIsDirectoryReason = "is a directory";

std::string ErrnoReason(const char* what, int error) { return std::string(what) + ": " + std::strerror(error); }

// Opens `path` for reading without blocking on a FIFO and without making a
// terminal our controlling one; refuses what is not a regular file. The one
// fstat gives the type and the length that the module asks for at open.
Result<UniqueFd> OpenRegular(const std::string& path, struct stat& status, int& error)
{
    UniqueFd fd(::open(path.c_str(), O_RDONLY | O_CLOEXEC | O_NOCTTY | O_NONBLOCK));
    if (!fd.valid()) {
        error = errno;
        return Error{ErrnoReason("cannot open", error)};
    }
    if (::fstat(fd.get(), &status) != 0) {
        error = errno;
        return Error{ErrnoReason("cannot stat", error)};
    }
    if (S_ISDIR(status.st_mode)) return Error{std::string(kIsDirectoryReason)};
    if (!S_ISREG(status.st_mode)) return Error{"not a regular file"};
    return fd;
}

// The module's reader over one HostIo, handed back on every path.
class LocalScope {
public:
    LocalScope(const EntryPoints& vw, HostIo* io, FilterProc* proc) : vw_(vw) { vw_.localUp(io, &stream_, proc); }
    ~LocalScope()
    {
        if (stream_ == nullptr) return;
        HostIo* handedBack = nullptr;
        vw_.localDown(stream_, &handedBack);
    }
    LocalScope(const LocalScope&) = delete;
    LocalScope& operator=(const LocalScope&) = delete;

    BufStream* stream() const { return stream_; }

private:
    const EntryPoints& vw_;
    BufStream* stream_ = nullptr;
};

} // namespace

Reader::Reader(const Module& module) : module_(module), proc_(module.vw().allocProc()) {}

Reader::~Reader()
{
    if (proc_ != nullptr) module_.vw().freeProc(proc_);
}

FileResult Reader::Read(const std::string& path, const ReadOptions& options)
{
    if (IsUrl(path)) return ReadUrl(path, options);
    FileResult result;
    result.path = path;
    if (proc_ == nullptr) {
        result.error = "the module could not allocate a document block";
        return result;
    }
    struct stat status {};
    Result<UniqueFd> opened = OpenRegular(path, status, result.errorNumber);
    if (!opened) {
        result.error = opened.reason();
        result.isDirectory = S_ISDIR(status.st_mode);
        return result;
    }
    UniqueFd fd = std::move(opened).value();
    uint64_t fileSize = static_cast<uint64_t>(status.st_size);

    // One block from the start: the identification's 12 bytes, and what the
    // HostIo serves the module's first Reads from.
    ssize_t got;
    do {
        got = ::pread(fd.get(), head_.data(), head_.size(), 0);
    } while (got < 0 && errno == EINTR);
    if (got < 0) {
        result.error = ErrnoReason("read error", errno);
        return result;
    }
    std::span<const uint8_t> head(head_.data(), static_cast<size_t>(got));
    // A block cut short by the end of the file holds all of it.
    bool headIsWholeFile = head.size() < head_.size() && head.size() >= fileSize;
    FileHostIo io(fd.get(), fileSize, head, headIsWholeFile);
    bool ran = ReadDocument(io.io(), head, fileSize, options, result);
    result.hostReads = io.readCalls;
    if (ran) Conclude(io.lastErrno != 0 ? ErrnoReason("read error", io.lastErrno) : std::string(), result);
    return result;
}

FileResult Reader::ReadUrl(const std::string& url, const ReadOptions& options)
{
    FileResult result;
    result.path = url;
    if (proc_ == nullptr) {
        result.error = "the module could not allocate a document block";
        return result;
    }
    if (http_ == nullptr) {
        Result<std::unique_ptr<HttpIo>> made = HttpIo::Create(options.http != nullptr ? *options.http : HttpSettings{});
        if (!made) {
            result.error = made.reason();
            result.errorKind = HttpFaultKind(HttpFault::Io);
            return result;
        }
        http_ = std::move(made).value();
    }
    HttpIo& http = *http_;
    if (!http.Open(url)) {
        result.error = http.error().reason;
        result.errorKind = HttpFaultKind(http.error().fault);
        result.http = http.stats();
        return result;
    }
    bool ran = ReadDocument(http.io(), http.head(), http.size(), options, result);
    result.hostReads = http.stats().readCalls;
    result.http = http.stats();
    // A request that failed under the module: it saw a failed Read, as for
    // a local read error, and the file fails with the client's reason.
    if (ran) {
        if (Conclude(http.error() ? "read error: " + http.error().reason : std::string(), result))
            result.errorKind = HttpFaultKind(http.error().fault);
    }
    return result;
}

bool Reader::ReadDocument(HostIo* io, std::span<const uint8_t> head, uint64_t fileSize, const ReadOptions& options,
                          FileResult& result)
{
    Result<Identification> id = Identify(head.first(std::min(head.size(), kIdentifyBytes)), fileSize);
    if (!id) {
        result.error = id.reason();
        return false;
    }
    result.identification = id.value();

    const EntryPoints& vw = module_.vw();
    PropertyCollector collector(decoder_, options.keepTrace);
    VwStatus openStatus = VW_OK;
    {
        LocalScope local(vw, io, proc_);
        if (local.stream() == nullptr) {
            result.error = "the module could not create a reader (out of memory)";
            return false;
        }
        // VwLocalUp has just reset every routine: install ours now.
        collector.Install(vw, proc_);
        FileInfo fileInfo{};
        openStatus = vw.streamOpen(local.stream(), id.value().fileType, nullptr, &fileInfo, proc_);
        if (openStatus == VW_OK) {
            vw.streamSection(nullptr, proc_);
            vw.streamRead(nullptr, proc_);
            result.typeName.assign(fileInfo.displayName, strnlen(fileInfo.displayName, sizeof fileInfo.displayName));
        }
        vw.streamClose(nullptr, proc_);
    }
    result.properties = std::move(collector.properties);
    result.trace = std::move(collector.trace);
    result.notes = std::move(collector.notes);
    openStatus_ = openStatus;
    outOfMemory_ = collector.outOfMemory;
    return true;
}

bool Reader::Conclude(const std::string& readError, FileResult& result) const
{
    if (openStatus_ == VW_IO_FAILED) {
        result.error = "the module could not find the file's length";
    } else if (openStatus_ != VW_OK) {
        result.error = "the module refused the file type (status " + std::to_string(openStatus_) + ")";
    } else if (!readError.empty()) {
        result.error = readError;
        return true;
    } else if (outOfMemory_) {
        result.error = "out of memory while collecting the properties";
    }
    return false;
}

FileResult ReadFile(const Module& module, const std::string& path, const ReadOptions& options)
{
    Reader reader(module);
    return reader.Read(path, options);
}

bool SetReadBufferKb(uint32_t kilobytes)
{
    if (kilobytes == 0) return UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0) == 0;
    return UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &kilobytes, sizeof kilobytes) == 0;
}

} // namespace riffmeta::host
