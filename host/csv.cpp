// The CSV rows and the table that holds them until the header is known.
#include "csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>
#include <tuple>

#include "decimal.h"
#include "property_names.h"
#include "utf8.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

constexpr std::string_view kFixedColumns[] = {"path", "type",       "size",  "truncated", "properties_dropped",
                                              "cut",  "incomplete", "error", "error_kind"};

// The bytes that make a field quoted.
constexpr std::array<bool, 256> kQuotedBytes = [] {
    std::array<bool, 256> quoted{};
    for (unsigned char byte : {',', '"', '\r', '\n'}) quoted[byte] = true;
    return quoted;
}();
constexpr size_t kFixedCount = std::size(kFixedColumns);

// The bytes that go out as they are, a run at a time: printable ASCII but
// the quote, and TAB and LF, which a quoted field holds.
constexpr std::array<bool, 256> kPlainBytes = [] {
    std::array<bool, 256> plain{};
    for (int byte = 0x20; byte < 0x7F; ++byte) plain[byte] = byte != '"';
    plain['\t'] = plain['\n'] = true;
    return plain;
}();

// Whether `text` is a negative number as the host writes one ("-23.0",
// "-1e-07"): a spreadsheet reads it as that number, never as a formula.
bool IsNegativeNumber(std::string_view text)
{
    size_t i = 1; // past the sign
    auto digits = [&] {
        size_t start = i;
        while (i < text.size() && text[i] >= '0' && text[i] <= '9') ++i;
        return i > start;
    };
    if (text.empty() || text[0] != '-' || !digits()) return false;
    if (i < text.size() && text[i] == '.' && (++i, !digits())) return false;
    if (i < text.size() && (text[i] == 'e' || text[i] == 'E')) {
        ++i;
        if (i < text.size() && (text[i] == '-' || text[i] == '+')) ++i;
        if (!digits()) return false;
    }
    return i == text.size();
}

// The first characters that make a spreadsheet take a cell for a formula
// (or a DDE command): such a cell gets a leading apostrophe, which the
// spreadsheet reads as "text" and does not show.
bool LooksLikeFormula(std::string_view text)
{
    if (text.size() < 2) return false; // "-" alone (standard input's path) is no formula
    if (IsNegativeNumber(text)) return false;
    switch (text[0]) {
    case '=':
    case '+':
    case '-':
    case '@':
    case '\t':
    case '\r': return true;
    default: return false;
    }
}

constexpr std::string_view kReplacement = "\xEF\xBF\xBD"; // U+FFFD

// After the fixed columns when any row's path is not valid UTF-8: its bytes
// in hex, which the path cell shows with U+FFFD. No property column has
// this name (theirs are property names and "streamN." forms).
constexpr std::string_view kPathBytesColumn = "path_bytes";

void AppendValue(std::string& out, const Property& property)
{
    switch (property.kind) {
    case PropertyKind::Number: {
        char text[24];
        auto end = std::to_chars(text, text + sizeof text, property.value).ptr;
        out.append(text, static_cast<size_t>(end - text));
        break;
    }
    case PropertyKind::Decimal: AppendDecimal(out, property.decimal); break;
    case PropertyKind::Text: out += property.text; break;
    }
}

// The fixed cells of a file, unescaped, each the value of its JSON member
// (empty for null). "cut" names the columns of its texts that were cut (of
// those `fields` keeps), as a column's repeated texts are joined;
// "incomplete" is the kind of JSON's object (its reason stays in JSON). A
// failed file's row holds its error and kind.
std::array<std::string, kFixedCount> FixedCells(const FileResult& result, const FieldFilter* fields)
{
    const Identification* id = result.identification ? &*result.identification : nullptr;
    std::string cut;
    for (const Property& property : result.properties) {
        if (!result.ok()) break; // a failed file's row is its fixed cells
        if (!property.cut || (fields != nullptr && !fields->Keeps(property.number, property.place))) continue;
        if (!cut.empty()) cut += kCsvRepeatSeparator;
        cut += ColumnName(property.number, property.place);
    }
    std::string size = id ? std::to_string(id->fileSize) : result.size ? std::to_string(*result.size) : std::string();
    return {result.path,
            id ? std::string(FileTypeKey(id->fileType)) : std::string(),
            std::move(size),
            id && id->truncated ? "true" : "false",
            std::to_string(result.propertiesDropped),
            std::move(cut),
            std::string(result.incompleteKind),
            result.error,
            std::string(result.errorKind)};
}

// A column's parts: "[streamN.]name[.K]".
struct ColumnParts {
    uint32_t stream = 0;
    std::string_view name;
    uint32_t occurrence = 1;
};

ColumnParts SplitColumn(std::string_view column)
{
    ColumnParts parts;
    auto number = [](std::string_view text, uint32_t& out) {
        auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), out);
        return error == std::errc{} && end == text.data() + text.size() && !text.empty();
    };
    if (size_t dot = column.find('.'); dot != std::string_view::npos && column.starts_with("stream") &&
                                       number(column.substr(6, dot - 6), parts.stream))
        column.remove_prefix(dot + 1);
    if (size_t dot = column.rfind('.'); dot != std::string_view::npos && number(column.substr(dot + 1), parts.occurrence))
        column = column.substr(0, dot);
    parts.name = column;
    return parts;
}

// Records: "<cells>\n" then per cell "<key bytes> <value bytes>\n", key,
// value. The fixed cells come first, with empty keys.
void AppendCell(std::string& out, std::string_view key, std::string_view value)
{
    auto appendLength = [&](size_t length) {
        char digits[20]; // any 64-bit number
        out.append(digits, static_cast<size_t>(std::to_chars(digits, digits + sizeof digits, length).ptr - digits));
    };
    appendLength(key.size());
    out += ' ';
    appendLength(value.size());
    out += '\n';
    out += key;
    out += value;
}

// Reads a decimal number ending in `stop` from the front of `text`.
bool TakeNumber(std::string_view& text, char stop, size_t& value)
{
    auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), value);
    if (error != std::errc{} || end == text.data() + text.size() || *end != stop) return false;
    text.remove_prefix(static_cast<size_t>(end - text.data()) + 1);
    return true;
}

struct Cell {
    std::string_view key;
    std::string_view value;
};

// The next record of `records` into `cells`; false at the end (or on a
// record that is not whole, which the writer never makes).
bool NextRecord(std::string_view& records, std::vector<Cell>& cells)
{
    cells.clear();
    size_t count = 0;
    if (records.empty() || !TakeNumber(records, '\n', count)) return false;
    for (size_t i = 0; i < count; ++i) {
        size_t keyBytes = 0;
        size_t valueBytes = 0;
        if (!TakeNumber(records, ' ', keyBytes) || !TakeNumber(records, '\n', valueBytes)) return false;
        if (records.size() < keyBytes + valueBytes) return false;
        cells.push_back({records.substr(0, keyBytes), records.substr(keyBytes, valueBytes)});
        records.remove_prefix(keyBytes + valueBytes);
    }
    return true;
}

} // namespace

void AppendCsvField(std::string& out, std::string_view text)
{
    bool quoted = std::any_of(text.begin(), text.end(), [](char c) { return kQuotedBytes[static_cast<unsigned char>(c)]; });
    if (quoted) out += '"';
    if (LooksLikeFormula(text)) out += '\'';
    while (!text.empty()) {
        size_t plain = 0;
        while (plain < text.size() && kPlainBytes[static_cast<unsigned char>(text[plain])]) ++plain;
        if (plain != 0) {
            out.append(text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        const unsigned char lead = static_cast<unsigned char>(text[0]);
        const Utf8Sequence sequence = ScanUtf8(text.data(), text.size());
        const bool c1 = sequence.valid && lead == 0xC2 && static_cast<unsigned char>(text[1]) < 0xA0;
        if (lead == '"') {
            out += "\"\"";
        } else if (lead == '\r' && text.size() > 1 && text[1] == '\n') {
            out += '\r'; // a CRLF line end: on a terminal it shows as LF does
        } else if (!sequence.valid || lead < 0x20 || lead == 0x7F || c1) {
            // Invalid UTF-8, and the controls a terminal would obey (C0 but
            // TAB and LF, a CR alone, DEL, C1).
            out += kReplacement;
        } else {
            out.append(text.substr(0, sequence.length));
        }
        text.remove_prefix(sequence.length);
    }
    if (quoted) out += '"';
}

namespace {

// A file's columns and their cells, in the order of its properties.
std::vector<std::pair<std::string, std::string>> CsvColumns(const FileResult& result, const FieldFilter* fields)
{
    std::vector<std::pair<std::string, std::string>> columns;
    auto find = [&](const std::string& column) {
        return std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == column; });
    };
    // A failed file's row is its fixed cells: what it had collected before
    // it failed (a file the heap ran out on) is in the JSON forms, and
    // copying it here would need the memory that was not there.
    if (!result.ok()) return columns;
    for (const Property& property : result.properties) {
        if (fields != nullptr && !fields->Keeps(property.number, property.place)) continue;
        std::string column = ColumnName(property.number, property.place);
        auto found = find(column);
        if (found != columns.end() && property.kind != PropertyKind::Text) {
            // A number again in the same place (two format chunks): a
            // column of its own, so that a number column holds one number.
            const std::string base = column;
            for (uint32_t occurrence = 2; found != columns.end(); ++occurrence) {
                column = base + "." + std::to_string(occurrence);
                found = find(column);
            }
        }
        if (found == columns.end()) {
            columns.emplace_back(std::move(column), std::string());
            found = columns.end() - 1;
        } else {
            found->second += kCsvRepeatSeparator;
        }
        AppendValue(found->second, property);
    }
    return columns;
}

} // namespace

void AppendCsvRecord(std::string& out, const FileResult& result, const FieldFilter* fields)
{
    auto columns = CsvColumns(result, fields);
    const bool pathBytes = !IsValidUtf8(result.path.data(), result.path.size());
    out += std::to_string(kFixedCount + pathBytes + columns.size());
    out += '\n';
    for (const std::string& cell : FixedCells(result, fields)) AppendCell(out, {}, cell);
    if (pathBytes) {
        std::string hex;
        AppendHexBytes(hex, result.path);
        AppendCell(out, kPathBytesColumn, hex);
    }
    for (const auto& [column, value] : columns) AppendCell(out, column, value);
}

CsvTable::CsvTable(const FieldFilter* fields, size_t memoryBytes) : memoryBytes_(memoryBytes), fields_(fields)
{
    // Every field names a column, even one no file has.
    if (fields_ != nullptr)
        for (const Field& field : fields_->fields()) AddColumn(field.text);
}

void CsvTable::AddColumn(std::string_view column)
{
    if (columnIndex_.find(column) != columnIndex_.end()) return;
    columnIndex_.emplace(std::string(column), columns_.size());
    columns_.emplace_back(column);
}

void CsvTable::OrderByFields()
{
    // Each column under the first field that selects it, then by stream and
    // occurrence: "channels", "channels.2", "stream1.channels", ...
    auto key = [&](const std::string& column) {
        ColumnParts parts = SplitColumn(column);
        const auto& fields = fields_->fields();
        size_t index = fields.size();
        for (size_t i = 0; i < fields.size(); ++i) {
            if (FieldName(fields[i].number) == parts.name && (fields[i].stream == 0 || fields[i].stream == parts.stream)) {
                index = i;
                break;
            }
        }
        return std::tuple(index, parts.stream, parts.occurrence);
    };
    std::stable_sort(columns_.begin(), columns_.end(),
                     [&](const std::string& a, const std::string& b) { return key(a) < key(b); });
    for (size_t i = 0; i < columns_.size(); ++i) columnIndex_[columns_[i]] = i;
}

CsvTable::~CsvTable()
{
    if (spill_ != nullptr) std::fclose(spill_);
}

void CsvTable::Learn(std::string_view records)
{
    std::vector<Cell> cells;
    while (NextRecord(records, cells)) {
        for (size_t i = kFixedCount; i < cells.size(); ++i) {
            if (cells[i].key == kPathBytesColumn) {
                pathBytes_ = true;
                continue;
            }
            AddColumn(cells[i].key);
        }
    }
}

bool CsvTable::Add(std::string_view records)
{
    Learn(records);
    held_ += records;
    if (held_.size() < memoryBytes_) return true;
    if (spill_ == nullptr) spill_ = std::tmpfile();
    if (spill_ == nullptr) return true; // no temporary file: keep it all in memory
    bool written = std::fwrite(held_.data(), 1, held_.size(), spill_) == held_.size();
    held_.clear();
    return written;
}

void CsvTable::WriteRows(std::string_view records, std::string& out)
{
    std::vector<Cell> cells;
    std::vector<std::string_view> row(columns_.size());
    while (NextRecord(records, cells)) {
        for (size_t i = 0; i < kFixedCount && i < cells.size(); ++i) {
            if (i != 0) out += ',';
            AppendCsvField(out, cells[i].value);
        }
        std::fill(row.begin(), row.end(), std::string_view{});
        std::string_view pathBytes;
        for (size_t i = kFixedCount; i < cells.size(); ++i)
            if (cells[i].key == kPathBytesColumn)
                pathBytes = cells[i].value;
            else if (auto column = columnIndex_.find(cells[i].key); column != columnIndex_.end())
                row[column->second] = cells[i].value; // Learn saw every record first
        if (pathBytes_) {
            out += ',';
            out += pathBytes; // hex digits: nothing to quote
        }
        for (std::string_view value : row) {
            out += ',';
            AppendCsvField(out, value);
        }
        out += kCsvLineEnd;
    }
}

bool CsvTable::Finish(const std::function<void(std::string_view)>& write)
{
    if (fields_ != nullptr) OrderByFields();
    std::string out;
    for (std::string_view column : kFixedColumns) {
        if (column != kFixedColumns[0]) out += ',';
        out += column;
    }
    if (pathBytes_) {
        out += ',';
        out += kPathBytesColumn;
    }
    for (const std::string& column : columns_) {
        out += ',';
        AppendCsvField(out, column);
    }
    out += kCsvLineEnd;
    if (spill_ != nullptr) {
        // Whole records come back in blocks; a record cut by a block's end
        // waits for the next block.
        std::rewind(spill_);
        std::string pending;
        char block[1 << 16];
        for (;;) {
            size_t got = std::fread(block, 1, sizeof block, spill_);
            if (got == 0) break;
            pending.append(block, got);
            std::string_view rest = pending;
            std::string_view start = rest;
            std::vector<Cell> cells;
            size_t whole = 0;
            while (NextRecord(rest, cells)) whole = static_cast<size_t>(rest.data() - start.data());
            WriteRows(std::string_view(pending).substr(0, whole), out);
            pending.erase(0, whole);
            write(out);
            out.clear();
        }
        if (std::ferror(spill_)) return false;
    }
    WriteRows(held_, out);
    write(out);
    return true;
}

} // namespace riffmeta::host
