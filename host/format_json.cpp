// --json: one document, "[", the files' indented objects separated by
// ",\n", then "\n]\n" ("]\n" when there is none). A worker renders each
// object with its separator before it; the frame drops the first one, so
// that no worker needs to know whether its file comes first.
#include "format.h"
#include "json.h"

namespace riffmeta::host {
namespace {

constexpr std::string_view kSeparator = ",\n";

class JsonFormat final : public Format {
public:
    void Begin(DescriptorWriter& out) override { out.Write("["); }
    void Render(const FileResult& result, std::string& out) const override
    {
        out += kSeparator;
        AppendJson(out, result, 2);
    }
    void Frame(std::string_view rendered, DescriptorWriter& out) override
    {
        if (!anyElement_ && !rendered.empty()) {
            rendered.remove_prefix(1); // the comma before the first
            anyElement_ = true;
        }
        out.Write(rendered);
    }
    int End(DescriptorWriter& out) override
    {
        out.Write(anyElement_ ? "\n]\n" : "]\n");
        return 0;
    }

private:
    bool anyElement_ = false;
};

} // namespace

std::unique_ptr<Format> MakeJsonFormat(const FieldFilter*) { return std::make_unique<JsonFormat>(); }

} // namespace riffmeta::host
