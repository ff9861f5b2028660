// What the tool writes for one file in each output form: the choice between
// the readable, trace and JSON renderings.
#ifndef RIFFMETA_HOST_RENDER_H
#define RIFFMETA_HOST_RENDER_H

#include <string>

#include "reader.h"

namespace riffmeta::host {

enum class OutputFormat { Readable, Json, Jsonl, Trace };

// Appends the output for one file to `out` (nothing for a failure in the
// readable and trace forms) and its error line to `err`. In the Json form
// each object is an element for JsonArrayFrame.
void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err);

} // namespace riffmeta::host

#endif
