// --csv (csv.h for the fields, rows and the table). The header names every
// column that occurs, known only after the last file, so the workers render
// records that a CsvTable holds until then; with --fields the records keep
// the fields' properties and the header follows the fields' order. A failed
// file has its row too.
#include <cerrno>

#include "csv.h"
#include "format.h"

namespace riffmeta::host {
namespace {

class CsvTableFormat final : public Format {
public:
    explicit CsvTableFormat(const FieldFilter* fields) : fields_(fields), table_(fields) {}

    void Render(const FileResult& result, std::string& out) const override { AppendCsvRecord(out, result, fields_); }
    void Frame(std::string_view rendered, DescriptorWriter&) override
    {
        if (!table_.Add(rendered)) Fail();
    }
    int End(DescriptorWriter& out) override
    {
        if (!table_.Finish([&](std::string_view rows) { out.Write(rows); })) Fail();
        return error_;
    }

private:
    // The table's temporary file failed: the output cannot be whole.
    void Fail()
    {
        if (error_ == 0) error_ = errno != 0 ? errno : EIO;
    }

    const FieldFilter* fields_;
    CsvTable table_;
    int error_ = 0;
};

} // namespace

std::unique_ptr<Format> MakeCsvFormat(const FieldFilter* fields)
{
    return std::make_unique<CsvTableFormat>(fields);
}

} // namespace riffmeta::host
