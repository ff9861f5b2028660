#!/usr/bin/python3
"""Checks riffmeta --csv against riffmeta --jsonl of the same files, with
Python's csv module as the reader of the table:
    csv_matches_jsonl.py TABLE.csv OBJECTS.jsonl [FIELD,...]
Every file read has one row, in the same order; the header is path, type,
size, truncated and one column per property column that occurs (a stream's
as streamN.name), or the given fields; each cell holds its values in file
order joined by " | ", in the form the CSV gives texts: a control
character a terminal would obey as U+FFFD, and a formula's first character
after an apostrophe. Prints what differs and exits 1, else exits 0."""
import csv
import json
import re
import sys

# C0 but TAB, LF and the CR of a CRLF; DEL; C1.
CONTROLS = re.compile("[\x00-\x08\x0b\x0c\x0e-\x1f\x7f-\x9f]|\r(?!\n)")


def safe(cell):
    formula = len(cell) > 1 and cell[0] in "=+-@\t\r"
    return ("'" if formula else "") + CONTROLS.sub("\ufffd", cell)


def column(prop):
    name = prop["name"] if prop["name"] is not None else "property_%d" % prop["number"]
    if prop["scope"] == "stream":
        return "stream%d.%s" % (prop["stream"], name)
    return name


def field_matches(field, prop):
    name = prop["name"] if prop["name"] is not None else "property_%d" % prop["number"]
    if "." in field:
        stream, _, wanted = field.partition(".")
        return prop["scope"] == "stream" and stream == "stream%d" % prop["stream"] and wanted == name
    return field == name


def main():
    table_path, objects_path = sys.argv[1], sys.argv[2]
    fields = sys.argv[3].split(",") if len(sys.argv) > 3 else None
    with open(table_path, newline="", encoding="utf-8") as f:
        rows = list(csv.reader(f, strict=True))
    with open(objects_path, encoding="utf-8") as f:
        files = [json.loads(line) for line in f if line.strip()]
    files = [f for f in files if f["ok"]]

    columns = []
    expected = []
    for f in files:
        cells = {"path": f["path"], "type": f["type"], "size": str(f["size"]),
                 "truncated": "true" if f["truncated"] else "false",
                 "properties_dropped": str(f["properties_dropped"]),
                 "cut": " | ".join(column(p) for p in f["properties"]
                                   if p.get("cut") and (fields is None or any(field_matches(x, p) for x in fields)))}
        for prop in f["properties"]:
            if fields is None:
                keys = [column(prop)]
            else:
                keys = [field for field in fields if field_matches(field, prop)]
            for key in keys:
                if key not in columns and fields is None:
                    columns.append(key)
                value = str(prop["value"])
                cells[key] = cells[key] + " | " + value if key in cells else value
        expected.append(cells)
    header = ["path", "type", "size", "truncated", "properties_dropped", "cut"] + (fields if fields is not None else columns)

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
