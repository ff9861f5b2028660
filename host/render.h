// What the tool writes for one file in each output form: the choice between
// the readable, trace and JSON renderings.
#ifndef RIFFMETA_HOST_RENDER_H
#define RIFFMETA_HOST_RENDER_H

#include <string>

#include "fields.h"
#include "reader.h"

namespace riffmeta::host {

enum class OutputFormat { Readable, Json, Jsonl, Csv, Trace };

// Appends the output for one file to `out` (nothing for a failure in the
// readable, CSV and trace forms) and its error line to `err`. In the Json
// form each object is an element for JsonArrayFrame; in the Csv form a row
// under the header of `fields` when it is given, else a record for a
// CsvTable. Only the properties that `fields` keeps are written.
void RenderResult(OutputFormat format, const FileResult& result, std::string& out, std::string& err,
                  const FieldFilter* fields = nullptr);

} // namespace riffmeta::host

#endif
