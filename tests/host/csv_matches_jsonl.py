#!/usr/bin/python3
"""Checks riffmeta --csv against riffmeta --jsonl of the same files, with
Python's csv module as the reader of the table:
    csv_matches_jsonl.py TABLE.csv OBJECTS.jsonl [FIELD,...]
Every file has one row, failures too, in the same order. The header is path,
type, size, truncated, properties_dropped, cut, incomplete, error, error_kind
(each its JSON member, null or absent as empty; incomplete the kind of its
object), path_bytes when a path is not UTF-8, then the
columns: a file-level or main-header
property as its name, a stream's as streamN.name; a number that occurs again
in the same place as name.2, name.3, ...; texts in one column joined by
" | ". Without fields the columns in the order of first occurrence; with
fields (a bare name keeps that property everywhere, streamN.name in that
stream only) each field's own column, present even when empty, then every
column that occurs, ordered by the first field selecting it, its stream and
its occurrence. Cells are in the form the CSV gives texts: a control
character a terminal would obey as U+FFFD, and a formula's first character
after an apostrophe (not a negative number's sign). Prints what differs and exits 1, else exits 0."""
import csv
import json
import os
import re
import sys

# C0 but TAB, LF and the CR of a CRLF; DEL; C1.
CONTROLS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]|\r(?!\n)")
# A negative number ("-23.0") is a number to a spreadsheet, no formula.
NEGATIVE_NUMBER = re.compile(r"-[0-9]+(\.[0-9]+)?([eE][-+]?[0-9]+)?")


def safe(cell):
    formula = len(cell) > 1 and cell[0] in "=+-@\t\r" and not NEGATIVE_NUMBER.fullmatch(cell)
    return ("'" if formula else "") + CONTROLS.sub("\ufffd", cell)


FIXED = ["path", "type", "size", "truncated", "properties_dropped", "cut", "incomplete", "error", "error_kind"]


def documented_field_names():
    """{number: field name} from host/README.md's property table: a name
    that an earlier row (the base set's names first) has already is
    "name@source" in the CSV's columns and --fields."""
    readme = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "host", "README.md")
    with open(readme, encoding="utf-8") as f:
        text = f.read()
    names_start = text.index("\nNames: ")
    base = text[names_start:text.index("\n\n", names_start + 1)]
    seen = {name for _, name in re.findall(r"(\d+) `([a-z_]+)`", base)}
    fields = {}
    for number, name, source in re.findall(
            r"\n\| (0x[0-9A-F]+) \| `([a-z0-9_]+)` \| `([a-z0-9_]+)` \| (?:integer|text|decimal) \|", text):
        fields[int(number, 16)] = name + "@" + source if name in seen else name
        seen.add(name)
    return fields


FIELD_NAMES = documented_field_names()


def name_of(prop):
    if prop["name"] is None:
        return "property_%d" % prop["number"]
    return FIELD_NAMES.get(prop["number"], prop["name"])


def column(prop):
    if prop["scope"] == "stream":
        return "stream%d.%s" % (prop["stream"], name_of(prop))
    return name_of(prop)


def field_matches(field, prop):
    if "." in field:
        stream, _, wanted = field.partition(".")
        return prop["scope"] == "stream" and stream == "stream%d" % prop["stream"] and wanted == name_of(prop)
    return field == name_of(prop)


def parts(key):
    """(stream, name, occurrence) of a column "[streamN.]name[.K]"."""
    stream, occurrence = 0, 1
    m = re.fullmatch(r"stream([1-9][0-9]*)\.(.*)", key)
    if m:
        stream, key = int(m.group(1)), m.group(2)
    m = re.fullmatch(r"(.*)\.([0-9]+)", key)
    if m:
        key, occurrence = m.group(1), int(m.group(2))
    return stream, key, occurrence


def text(value):
    if value is None:
        return ""
    if isinstance(value, bool):
        return "true" if value else "false"
    return str(value)


def main():
    table_path, objects_path = sys.argv[1], sys.argv[2]
    fields = sys.argv[3].split(",") if len(sys.argv) > 3 else None
    with open(table_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    with open(objects_path, encoding="utf-8") as f:
        files = [json.loads(line) for line in f if line.strip()]

    columns = list(fields) if fields is not None else []
    expected = []
    for f in files:
        # A failed file's row is its fixed cells, whatever it had collected.
        kept = [p for p in f["properties"] if f["ok"] and (fields is None or any(field_matches(x, p) for x in fields))]
        cells = {key: text(f[key]) for key in FIXED if key not in ("cut", "incomplete")}
        cells["cut"] = " | ".join(column(p) for p in kept if p.get("cut"))
        cells["incomplete"] = f["incomplete"]["kind"] if "incomplete" in f else ""
        for prop in kept:
            key = column(prop)
            if key in cells and not isinstance(prop["value"], str):
                base, occurrence = key, 2
                while key in cells:
                    key = "%s.%d" % (base, occurrence)
                    occurrence += 1
            if key not in columns:
                columns.append(key)
            value = str(prop["value"])
            cells[key] = cells[key] + " | " + value if key in cells else value
        if "path_bytes" in f:
            cells["path_bytes"] = f["path_bytes"]
        expected.append(cells)
    if fields is not None:
        def order(key):
            stream, name, occurrence = parts(key)
            first = next(i for i, x in enumerate(fields)
                         if x.partition(".")[2 if "." in x else 0] == name
                         and ("." not in x or x.partition(".")[0] == "stream%d" % stream))
            return first, stream, occurrence
        columns.sort(key=order)
    # The exact bytes of a path that is not UTF-8, after the fixed columns when any row has one.
    header = FIXED + (["path_bytes"] if any("path_bytes" in f for f in files) else []) + columns

    problems = []
    if not rows or rows[0] != header:
        problems.append("header %r, expected %r" % (rows[0] if rows else None, header))
    body = rows[1:]
    if len(body) != len(expected):
        problems.append("%d rows, expected %d" % (len(body), len(expected)))
    for row, cells in zip(body, expected):
        want = [safe(cells.get(key, "")) for key in header]
        if row != want:
            problems.append("row %r, expected %r" % (row, want))
    with open(table_path, "rb") as f:
        raw = f.read()
    if raw and not raw.endswith(b"\r\n"):
        problems.append("the table does not end with CRLF")
    for problem in problems:
        print(problem)
    return 1 if problems else 0


if __name__ == "__main__":
    sys.exit(main())
