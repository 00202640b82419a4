#!/usr/bin/env bash
# Makes the three workbook fixtures once: the same small sheet written by
# python3-openpyxl, then opened and saved again by LibreOffice (headless
# soffice) and by Gnumeric's ssconvert. Run from anywhere; writes beside itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$here/openpyxl.xlsx" <<'PY'
import sys
import openpyxl
from openpyxl.styles import Alignment, Font

book = openpyxl.Workbook()
ws = book.active
ws.title = "Data"
ws["A1"] = "name"
ws["B1"] = "value"
ws["C1"] = "up"
ws["D1"] = "down"
for ref in ("A1", "B1"):
    ws[ref].font = Font(bold=True)
ws["C1"].alignment = Alignment(textRotation=45)
ws["D1"].alignment = Alignment(textRotation=135)
for row, (name, value) in enumerate([("alpha", 1.5), ("beta", 2.25), ("007", 3)], start=2):
    ws.cell(row=row, column=1, value=name)
    ws.cell(row=row, column=2, value=value).number_format = "0.00"
ws["B5"] = "=SUM(B2:B4)"
ws["B5"].number_format = "0.000"
ws["B6"] = "=AVERAGE(B2:B4)"
ws["B7"] = '=IF(B5>5,"big","small")'
ws["B8"] = "=B2*2&\"x\""
ws["C2"] = True
ws["C3"] = "a<b & c"
ws.column_dimensions["A"].width = 20
ws.column_dimensions["B"].width = 12.5
ws.row_dimensions[1].height = 30
ws.row_dimensions[3].height = 24
ws.freeze_panes = "B2"
book.create_sheet("Other")["A1"] = "second"
book.save(sys.argv[1])
PY

soffice -env:UserInstallation="file://$work/profile" --headless --convert-to xlsx \
  --outdir "$work/lo" "$here/openpyxl.xlsx" >/dev/null 2>&1
mv "$work/lo/openpyxl.xlsx" "$here/libreoffice.xlsx"
ssconvert --export-type=Gnumeric_Excel:xlsx2 "$here/openpyxl.xlsx" "$here/gnumeric.xlsx" 2>/dev/null
ls -l "$here"/*.xlsx
