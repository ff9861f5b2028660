// The switch between the output forms.
#include "render.h"

#include "json.h"
#include "readable.h"

namespace riffmeta::host {

void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err)
{
    if (!result.ok()) err += FormatError(result);
    switch (format) {
    case OutputFormat::Readable:
        if (result.ok()) AppendReadable(out, result);
        break;
    case OutputFormat::Trace:
        if (result.ok()) out += FormatTrace(result);
        break;
    case OutputFormat::Jsonl:
        AppendJson(out, result);
        out += '\n';
        break;
    case OutputFormat::Json: AppendJsonArrayElement(out, result); break;
    }
}

} // namespace riffmeta::host
