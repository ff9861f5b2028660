// The default format: a readable block per file read (readable.h), nothing
// for a failure, whose error line says it all.
#include "format.h"
#include "readable.h"

namespace riffmeta::host {
namespace {

class ReadableFormat final : public Format {
public:
    void Render(const FileResult& result, std::string& out) const override
    {
        if (result.ok()) AppendReadable(out, result);
    }
};

} // namespace

std::unique_ptr<Format> MakeReadableFormat(const FieldFilter*) { return std::make_unique<ReadableFormat>(); }

} // namespace riffmeta::host
