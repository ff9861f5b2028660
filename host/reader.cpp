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
    Result<Identification> id = Identify(head.first(std::min(head.size(), kIdentifyBytes)), fileSize);
    if (!id) {
        result.error = id.reason();
        return result;
    }
    result.identification = id.value();
    // A block cut short by the end of the file holds all of it.
    bool headIsWholeFile = head.size() < head_.size() && head.size() >= fileSize;

    const EntryPoints& vw = module_.vw();
    FileHostIo io(fd.get(), fileSize, head, headIsWholeFile);
    PropertyCollector collector(decoder_, options.keepTrace);
    VwStatus openStatus = VW_OK;
    {
        LocalScope local(vw, io.io(), proc_);
        if (local.stream() == nullptr) {
            result.error = "the module could not create a reader (out of memory)";
            return result;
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
    result.hostReads = io.readCalls;
    if (openStatus == VW_IO_FAILED) {
        result.error = "the module could not find the file's length";
    } else if (openStatus != VW_OK) {
        result.error = "the module refused the file type (status " + std::to_string(openStatus) + ")";
    } else if (io.lastErrno != 0) {
        result.error = ErrnoReason("read error", io.lastErrno);
    } else if (collector.outOfMemory) {
        result.error = "out of memory while collecting the properties";
    }
    return result;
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
