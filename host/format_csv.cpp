// --csv (csv.h for the fields, rows and the table). With --fields the
// header is the fields, written first, and each file's row goes out as it
// finishes; without, the header names every column that occurs, known only
// after the last file, so the workers render records that a CsvTable holds
// until then. Failures have no row.
#include <cerrno>

#include "csv.h"
#include "format.h"

namespace riffmeta::host {
namespace {

class CsvFieldsFormat final : public Format {
public:
    explicit CsvFieldsFormat(const FieldFilter& fields) : fields_(fields) {}

    void Begin(DescriptorWriter& out) override
    {
        std::string header;
        AppendCsvHeader(header, fields_);
        out.Write(header);
    }
    void Render(const FileResult& result, std::string& out) const override
    {
        if (result.ok()) AppendCsvRow(out, result, fields_);
    }

private:
    const FieldFilter& fields_;
};

class CsvTableFormat final : public Format {
public:
    void Render(const FileResult& result, std::string& out) const override
    {
        if (result.ok()) AppendCsvRecord(out, result);
    }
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

    CsvTable table_;
    int error_ = 0;
};

} // namespace

std::unique_ptr<Format> MakeCsvFormat(const FieldFilter* fields)
{
    if (fields != nullptr) return std::make_unique<CsvFieldsFormat>(*fields);
    return std::make_unique<CsvTableFormat>();
}

} // namespace riffmeta::host
