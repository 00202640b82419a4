#!/usr/bin/python3
"""Prints what openpyxl reads from the first worksheet of a workbook, one fact a
line, in a fixed order, so the tests can compare it with what quern wrote.

    dump_workbook.py BOOK.xlsx [values]

Lines: "cell A1 <input> | fmt <number format> | bold | rot <n>" (formulas as
written, or with "values" the cached values), "freeze B2", "col A <width>",
"row 3 <height>", "picture <col> <row> <col> <row>" (0-based anchors).
"""
import sys

import openpyxl


def main():
    path = sys.argv[1]
    values = len(sys.argv) > 2 and sys.argv[2] == "values"
    book = openpyxl.load_workbook(path, data_only=values)
    sheet = book.worksheets[0]
    print("sheets %d %s" % (len(book.worksheets), sheet.title))
    for row in sheet.iter_rows():
        for cell in row:
            if cell.value is None and not cell.font.b:
                continue
            value = cell.value
            if isinstance(value, bool):
                value = "TRUE" if value else "FALSE"
            elif isinstance(value, float) and value == int(value) and abs(value) < 1e15:
                value = int(value)
            line = "cell %s %s" % (cell.coordinate, value)
            if cell.number_format != "General":
                line += " | fmt %s" % cell.number_format
            if cell.font.b:
                line += " | bold"
            if cell.alignment.textRotation:
                line += " | rot %d" % cell.alignment.textRotation
            print(line)
    if sheet.freeze_panes:
        print("freeze %s" % sheet.freeze_panes)
    for key, dim in sorted(sheet.column_dimensions.items()):
        if dim.customWidth and dim.width:
            print("col %s %.2f" % (key, dim.width))
    for key, dim in sorted(sheet.row_dimensions.items()):
        if dim.ht:
            print("row %d %.2f" % (key, dim.ht))
    for image in sheet._images:
        a = image.anchor
        print("picture %d %d %d %d" % (a._from.col, a._from.row, a.to.col, a.to.row))


main()
