// --trace: the module's routine calls of each file read, after a line
// "== path"; nothing for a failure.
#include "format.h"
#include "readable.h"

namespace riffmeta::host {
namespace {

class TraceFormat final : public Format {
public:
    bool keepsTrace() const override { return true; }
    void Render(const FileResult& result, std::string& out) const override
    {
        if (!result.ok()) return;
        out += "== ";
        AppendPrintable(out, result.path);
        out += '\n';
        for (const std::string& line : result.trace) {
            out += line;
            out += '\n';
        }
    }
};

} // namespace

std::unique_ptr<Format> MakeTraceFormat(const FieldFilter*) { return std::make_unique<TraceFormat>(); }

} // namespace riffmeta::host
