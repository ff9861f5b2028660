// --jsonl: each file's compact JSON object (json.h) on a line of its own,
// failures included.
#include "format.h"
#include "json.h"

namespace riffmeta::host {
namespace {

class JsonlFormat final : public Format {
public:
    void Render(const FileResult& result, std::string& out) const override
    {
        AppendJson(out, result);
        out += '\n';
    }
};

} // namespace

std::unique_ptr<Format> MakeJsonlFormat(const FieldFilter*) { return std::make_unique<JsonlFormat>(); }

} // namespace riffmeta::host
