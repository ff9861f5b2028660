// The calling sequence of one document, from opening it to handing the
// module's reader back.
#include "reader.h"

#include <algorithm>
#include <atomic>
#include <cstring>
#include <new>

#include "derived.h"
#include <riffmeta/nuvex.h>

namespace riffmeta::host {
namespace {

// The module's reader over one HostIo, handed back on every path.
class LocalScope {
public:
    // The reader arrives through the out-parameter. `stream_` is already null when the body runs,
    // so a localUp that yields nothing leaves a null that the caller tests with stream().
    LocalScope(const EntryPoints& vw, HostIo* io, FilterProc* proc) : vw_(vw) { vw_.localUp(io, &stream_, proc); }
    ~LocalScope()
    {
        // Without a reader there is nothing to hand back.
        if (stream_ == nullptr) return;
        // localDown needs somewhere to write the HostIo. The pointer is then dropped, because this
        // scope never owned it.
        HostIo* handedBack = nullptr;
        vw_.localDown(stream_, &handedBack);
    }
    // A copy would hand the same reader back twice.
    LocalScope(const LocalScope&) = delete;
    LocalScope& operator=(const LocalScope&) = delete;

    BufStream* stream() const { return stream_; }

private:
    const EntryPoints& vw_;
    BufStream* stream_ = nullptr;
};

Error OutOfMemoryError() { return {"out of memory: the file's properties could not be held", ErrorKind::kMemory}; }

} // namespace

// Makes one empty slot per location kind. A null `proc_` is not reported here: both Read forms
// test it and fail the document instead.
Reader::Reader(const Module& module)
    : module_(module), proc_(module.vw().allocProc()), sources_(LocationKinds().size())
{}

Reader::~Reader()
{
    if (proc_ != nullptr) module_.vw().freeProc(proc_);
}

Result<DocumentSource*> Reader::SourceFor(const LocationKind& kind, const ReadOptions& options)
{
    // The slot is the row's position in the table, so the third row gives 2. `kind` must therefore
    // refer to the table's own row; a copy of it would give a meaningless index.
    std::unique_ptr<DocumentSource>& source = sources_[static_cast<size_t>(&kind - LocationKinds().data())];
    if (!source) {
        // A failed make leaves the slot empty, so the next location of this kind tries again. Once
        // a source is kept, the `options` of later calls no longer reach it here.
        Result<std::unique_ptr<DocumentSource>> made = kind.makeSource(options);
        if (!made) return made.error();
        source = std::move(made).value();
    }
    return source.get();
}

FileResult Reader::Read(const std::string& location, const ReadOptions& options)
{
    FileResult result;
    // What every form shows: a URL's password never (the request has it).
    const LocationKind& kind = LocationKindOf(location);
    result.path = ShownLocation(kind, location);
    if (proc_ == nullptr) {
        result.Fail({"the module could not allocate a document block", ErrorKind::kModule});
        return result;
    }
    Result<DocumentSource*> chosen = SourceFor(kind, options);
    if (!chosen) {
        result.Fail(chosen.error());
        return result;
    }
    ReadFrom(*chosen.value(), location, options, result);
    return result;
}

// The caller's source is not kept in `sources_`, but ReadFrom still closes it after the document.
// The location is shown as it was given, without ShownLocation.
FileResult Reader::Read(DocumentSource& source, const std::string& location, const ReadOptions& options)
{
    FileResult result;
    result.path = location;
    if (proc_ == nullptr) {
        result.Fail({"the module could not allocate a document block", ErrorKind::kModule});
        return result;
    }
    ReadFrom(source, location, options, result);
    return result;
}

void Reader::ReadFrom(DocumentSource& source, const std::string& location, const ReadOptions& options,
                      FileResult& result)
{
    // A heap exhausted by this document fails this document only; the
    // source is closed either way.
    try {
        Result<OpenedDocument> opened = source.Open(location);
        if (opened)
            ReadOpened(source, opened.value(), options, result);
        else
            result.Fail(opened.error());
    } catch (const std::bad_alloc&) {
        // What it held goes first, so that the failure itself can be made.
        std::vector<Property>().swap(result.properties);
        // Swapping with a temporary gives the memory back at once; clear() would keep the
        // capacity.
        std::vector<std::string>().swap(result.trace);
        std::vector<std::string>().swap(result.notes);
        result.propertiesDropped = 0;
        result.Fail(OutOfMemoryError());
    }
    // Failed documents come through here too, so their cost is reported and their source closed.
    // The cost is taken before Close.
    const IoCost cost = source.Cost();
    result.hostReads = cost.hostReads;
    result.http = cost.http;
    source.Close();
}

void Reader::ReadOpened(DocumentSource& source, const OpenedDocument& document, const ReadOptions& options,
                        FileResult& result)
{
    const std::span<const uint8_t> head = document.head;
    result.size = document.size;
    // span::first must not be asked for more than the span holds, so a file of 5 bytes passes just
    // those 5 when kIdentifyHeadBytes is larger.
    Result<Identification> id =
        Identify(head.first(std::min(head.size(), kIdentifyHeadBytes)), document.size, ExtendedFormsRead());
    if (!id) {
        if (std::optional<uint64_t> length = source.LengthAfterRead()) result.size = *length;
        result.Fail(id.error());
        return;
    }
    result.identification = id.value();
    // Taken once per document, so the derivation at the end follows this value even if another
    // thread changes the option during the read.
    result.extended = ExtendedPropertiesOn();

    const EntryPoints& vw = module_.vw();
    PropertyCollector& collector = collector_;
    collector.Begin(options.keepTrace);
    VwStatus openStatus = VW_OK;
    {
        // The block ends the reader's life before the results are taken below, and before ReadFrom
        // closes the source that owns its HostIo. The early return hands it back as well.
        LocalScope local(vw, document.io, proc_);
        if (local.stream() == nullptr) {
            result.Fail({"the module could not create a reader (out of memory)", ErrorKind::kModule});
            return;
        }
        // VwLocalUp has just reset every routine: install ours now.
        collector.Install(vw, proc_);
        FileInfo fileInfo{};
        openStatus = vw.streamOpen(local.stream(), id.value().fileType, nullptr, &fileInfo, proc_);
        if (openStatus == VW_OK) {
            // These calls return no properties: what the module emits reaches the collector
            // through the routines installed in `proc_`.
            vw.streamSection(nullptr, proc_);
            vw.streamRead(nullptr, proc_);
            // strnlen stops at the array's size, so a name that fills it with no terminator is
            // still taken whole.
            result.typeName.assign(fileInfo.displayName, strnlen(fileInfo.displayName, sizeof fileInfo.displayName));
        }
        // Called after a refused open too.
        vw.streamClose(nullptr, proc_);
    }
    result.properties = std::move(collector.properties);
    PlaceProperties(id.value().fileType == VW_FILE_ID_AVI, result.properties);
    result.propertiesDropped = collector.propertiesDropped;
    result.trace = std::move(collector.trace);
    // With 3 calls dropped, the trace ends with "(3 further calls not kept)".
    if (collector.traceDropped != 0)
        result.trace.push_back("(" + std::to_string(collector.traceDropped) + " further calls not kept)");
    result.notes = std::move(collector.notes);
    if (std::optional<uint64_t> length = source.LengthAfterRead()) {
        // Some lengths are known only after reading, so the identification made from the first
        // bytes is corrected along with the size.
        result.size = *length;
        SetFileSize(*result.identification, *length);
    }
    // The first cause that matches wins: the open status, then a failed read, then a bound that
    // stopped the source, then the collector's memory. A failure here keeps the properties already
    // collected.
    if (openStatus == VW_IO_FAILED) {
        // Its Seek to the end or its Tell failed: the host's IO, not the module.
        result.Fail({"the module could not find the file's length", ErrorKind::kIo});
    } else if (openStatus != VW_OK) {
        result.Fail(
            {"the module refused the file type (status " + std::to_string(openStatus) + ")", ErrorKind::kModule});
    } else if (std::optional<Error> failure = source.ReadFailure()) {
        result.Fail(std::move(*failure));
    } else if (std::optional<Error> rest = source.Incomplete()) {
        // What was read stands; with nothing read, the file failed.
        if (result.properties.empty()) {
            result.Fail(std::move(*rest));
        } else {
            // `error` stays empty, so ok() holds and the derived properties are still added below.
            result.incomplete = std::move(rest->reason);
            // The view points at the name in the static kErrorKinds table, so it outlives `rest`.
            result.incompleteKind = rest->kind;
        }
    } else if (collector.outOfMemory) {
        result.Fail({"out of memory while collecting the properties", ErrorKind::kMemory});
    }
    // Worked out from a file read whole (or as far as a bound let it): a
    // failed one keeps only what the module gave.
    if (result.extended && result.ok())
        AddDerivedProperties(*result.identification, result.properties, result.propertiesDropped);
}

// Leaves out the properties, trace and notes, the parts that can be large, so that the replacement
// needs little memory.
FileResult OutOfMemoryResult(const FileResult& result)
{
    FileResult failed;
    failed.path = result.path;
    failed.identification = result.identification;
    failed.size = result.size;
    failed.typeName = result.typeName;
    failed.hostReads = result.hostReads;
    failed.http = result.http;
    failed.Fail(OutOfMemoryError());
    return failed;
}

FileResult ReadFile(const Module& module, const std::string& path, const ReadOptions& options)
{
    Reader reader(module);
    return reader.Read(path, options);
}

bool SetReadBufferKb(uint32_t kilobytes)
{
    // A null value of size 0 clears the option.
    if (kilobytes == 0) return UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, nullptr, 0) == 0;
    return UTSetGlobalOption(NUVEX_OPTION_READ_BUFFER_KB, &kilobytes, sizeof kilobytes) == 0;
}

namespace {
// What SetExtendedProperties last set: the option store's, for the whole process.
std::atomic<bool> gExtendedProperties{false};
} // namespace

bool SetExtendedProperties(bool on)
{
    const uint32_t value = on ? 1 : 0;
    // The flag changes only once the option store has accepted the value, so a refusal leaves the
    // two in agreement.
    if (UTSetGlobalOption(NUVEX_OPTION_EXTENDED_PROPERTIES, &value, sizeof value) != 0) return false;
    // Relaxed order is enough, since no other data is published through the flag.
    gExtendedProperties.store(on, std::memory_order_relaxed);
    return true;
}

bool ExtendedPropertiesOn() { return gExtendedProperties.load(std::memory_order_relaxed); }

} // namespace riffmeta::host
