// The CSV rows and the table that holds them until the header is known.
#include "csv.h"

#include <algorithm>
#include <array>
#include <charconv>
#include <cstring>

#include "property_names.h"
#include <riffmeta/riffmeta.h>

namespace riffmeta::host {
namespace {

constexpr std::string_view kFixedColumns[] = {"path", "type", "size", "truncated"};

// The bytes that make a field quoted.
constexpr std::array<bool, 256> kQuotedBytes = [] {
    std::array<bool, 256> quoted{};
    for (unsigned char byte : {',', '"', '\r', '\n'}) quoted[byte] = true;
    return quoted;
}();
constexpr size_t kFixedCount = std::size(kFixedColumns);

void AppendValue(std::string& out, const Property& property)
{
    if (property.kind == PropertyKind::Number) {
        char text[16];
        auto end = std::to_chars(text, text + sizeof text, property.value).ptr;
        out.append(text, static_cast<size_t>(end - text));
    } else {
        out += property.text;
    }
}

// path, type, size and truncated of a read file, unescaped.
std::array<std::string, kFixedCount> FixedCells(const FileResult& result)
{
    const Identification& id = *result.identification;
    return {result.path, std::string(FileTypeKey(id.fileType)), std::to_string(id.fileSize),
            id.truncated ? "true" : "false"};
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

// The length of the valid UTF-8 sequence at the start of `text`, 0 if none.
size_t Utf8Length(std::string_view text)
{
    auto byte = [&](size_t i) { return static_cast<unsigned char>(text[i]); };
    unsigned char lead = byte(0);
    size_t length;
    uint32_t minimum;
    if (lead < 0x80) return 1;
    if (lead >= 0xC2 && lead <= 0xDF) {
        length = 2, minimum = 0x80;
    } else if (lead >= 0xE0 && lead <= 0xEF) {
        length = 3, minimum = 0x800;
    } else if (lead >= 0xF0 && lead <= 0xF4) {
        length = 4, minimum = 0x10000;
    } else {
        return 0;
    }
    if (text.size() < length) return 0;
    uint32_t code = lead & (0x7F >> length);
    for (size_t i = 1; i < length; ++i) {
        if ((byte(i) & 0xC0) != 0x80) return 0;
        code = code << 6 | (byte(i) & 0x3F);
    }
    if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF)) return 0;
    return length;
}

} // namespace

void AppendCsvField(std::string& out, std::string_view text)
{
    bool quoted = std::any_of(text.begin(), text.end(), [](char c) { return kQuotedBytes[static_cast<unsigned char>(c)]; });
    if (quoted) out += '"';
    while (!text.empty()) {
        // A run of ASCII but the quote goes out as it is, in one piece.
        size_t plain = 0;
        while (plain < text.size() && static_cast<unsigned char>(text[plain]) < 0x80 && text[plain] != '"') ++plain;
        if (plain != 0) {
            out.append(text.substr(0, plain));
            text.remove_prefix(plain);
            continue;
        }
        size_t length = Utf8Length(text);
        if (length == 0) {
            out += "\xEF\xBF\xBD"; // U+FFFD
            length = 1;
        } else if (text[0] == '"') {
            out += "\"\"";
        } else {
            out.append(text.substr(0, length));
        }
        text.remove_prefix(length);
    }
    if (quoted) out += '"';
}

void AppendCsvHeader(std::string& out, const FieldFilter& fields)
{
    for (std::string_view column : kFixedColumns) {
        if (column != kFixedColumns[0]) out += ',';
        out += column;
    }
    for (const Field& field : fields.fields()) {
        out += ',';
        AppendCsvField(out, field.text);
    }
    out += kCsvLineEnd;
}

void AppendCsvRow(std::string& out, const FileResult& result, const FieldFilter& fields)
{
    auto fixed = FixedCells(result);
    for (size_t i = 0; i < kFixedCount; ++i) {
        if (i != 0) out += ',';
        AppendCsvField(out, fixed[i]);
    }
    std::string cell;
    for (const Field& field : fields.fields()) {
        cell.clear();
        for (const Property& property : result.properties) {
            if (!field.Matches(property.number, property.place)) continue;
            if (!cell.empty()) cell += kCsvRepeatSeparator;
            AppendValue(cell, property);
        }
        out += ',';
        AppendCsvField(out, cell);
    }
    out += kCsvLineEnd;
}

void AppendCsvRecord(std::string& out, const FileResult& result, const FieldFilter* fields)
{
    // Columns in the order of the file's properties, each value appended to
    // its column's earlier ones.
    std::vector<std::pair<std::string, std::string>> columns;
    for (const Property& property : result.properties) {
        if (fields != nullptr && !fields->Keeps(property.number, property.place)) continue;
        std::string column = ColumnName(property.number, property.place);
        auto found = std::find_if(columns.begin(), columns.end(), [&](const auto& c) { return c.first == column; });
        if (found == columns.end()) {
            columns.emplace_back(std::move(column), std::string());
            found = columns.end() - 1;
        } else {
            found->second += kCsvRepeatSeparator;
        }
        AppendValue(found->second, property);
    }
    out += std::to_string(kFixedCount + columns.size());
    out += '\n';
    for (const std::string& cell : FixedCells(result)) AppendCell(out, {}, cell);
    for (const auto& [column, value] : columns) AppendCell(out, column, value);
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
            const std::string_view column = cells[i].key;
            if (columnIndex_.find(column) != columnIndex_.end()) continue;
            columnIndex_.emplace(std::string(column), columns_.size());
            columns_.emplace_back(column);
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
        for (size_t i = kFixedCount; i < cells.size(); ++i)
            if (auto column = columnIndex_.find(cells[i].key); column != columnIndex_.end())
                row[column->second] = cells[i].value; // Learn saw every record first
        for (std::string_view value : row) {
            out += ',';
            AppendCsvField(out, value);
        }
        out += kCsvLineEnd;
    }
}

bool CsvTable::Finish(const std::function<void(std::string_view)>& write)
{
    std::string out;
    for (std::string_view column : kFixedColumns) {
        if (column != kFixedColumns[0]) out += ',';
        out += column;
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
