// --csv: one row per file, failures included, RFC 4180. The header names
// the fixed columns (path, type, size, truncated, properties_dropped, cut,
// incomplete, error, error_kind: each the value of its JSON member, empty
// for null; incomplete the kind of its object),
// then one column per property place: a file-level column ("channels")
// holds the file's own or the AVI main header's value, a stream's value has
// its own column ("stream2.channels"). A number that occurs again in the same
// place gets the next column of its own ("channels.2"), so no number column
// ever holds two values; repeated texts are joined with " | ". Without
// --fields the columns are those that occur, in the order of first
// occurrence; with --fields each field's column ("channels", even when no
// file has it), then the columns it selects ("channels.2",
// "stream1.channels", ...), field by field. Either way the header is known
// only after the last file: rows wait in a CsvTable (memory, then a
// temporary file).
#ifndef RIFFMETA_HOST_CSV_H
#define RIFFMETA_HOST_CSV_H

#include <cstdint>
#include <cstdio>
#include <functional>
#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "fields.h"
#include "reader.h"

namespace riffmeta::host {

inline constexpr std::string_view kCsvLineEnd = "\r\n";
inline constexpr std::string_view kCsvRepeatSeparator = " | ";

// `text` as one field: quoted when it holds a comma, a quote, CR or LF
// (quotes doubled). Nothing a terminal or a spreadsheet would act on goes
// out: invalid UTF-8 and the control characters but TAB, LF and the CR of a
// CRLF become U+FFFD, and a field of two or more characters that begins
// with =, +, -, @, TAB or CR gets a leading apostrophe.
void AppendCsvField(std::string& out, std::string_view text);

// One file as a record for a CsvTable: its fixed cells, then its columns
// with their values; with `fields`, the properties they keep.
void AppendCsvRecord(std::string& out, const FileResult& result, const FieldFilter* fields = nullptr);

// Records in input order until the run ends; then the header and the rows.
class CsvTable {
public:
    // Records are kept in memory up to `memoryBytes`, then in a temporary file.
    // With `fields`, the header has their columns in their order.
    explicit CsvTable(const FieldFilter* fields = nullptr, size_t memoryBytes = kMemoryBytes);
    ~CsvTable();
    CsvTable(const CsvTable&) = delete;
    CsvTable& operator=(const CsvTable&) = delete;

    // Takes whole records (what AppendCsvRecord wrote, any number of them).
    // Returns false when a temporary file could not be written.
    bool Add(std::string_view records);
    // Writes the header and every row, in pieces, through `write`. Returns
    // false when the temporary file could not be read back.
    bool Finish(const std::function<void(std::string_view)>& write);

    static constexpr size_t kMemoryBytes = size_t{8} << 20;
    bool spilled() const { return spill_ != nullptr; }

private:
    void Learn(std::string_view records);
    void AddColumn(std::string_view column);
    void OrderByFields();
    void WriteRows(std::string_view records, std::string& out);

    size_t memoryBytes_;
    const FieldFilter* fields_;
    std::string held_;
    std::FILE* spill_ = nullptr;
    std::vector<std::string> columns_;
    bool pathBytes_ = false; // a record's path is not valid UTF-8: the path_bytes column
    // Looked up by the records' views, without a string made for each cell.
    struct ColumnHash {
        using is_transparent = void;
        size_t operator()(std::string_view name) const { return std::hash<std::string_view>{}(name); }
    };
    std::unordered_map<std::string, size_t, ColumnHash, std::equal_to<>> columnIndex_;
};

} // namespace riffmeta::host

#endif
