#!/usr/bin/env bash
# Makes meaning.xlsx: formulas whose meaning differs between the common
# spreadsheets and this program's own functions, references to other
# worksheets and defined names, written by python3-openpyxl; and
# meaning_libreoffice.txt, what LibreOffice (headless, through
# dump_in_libreoffice.py) computes for it, the reference the import test
# compares with. Run from anywhere; writes beside itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$here/meaning.xlsx" <<'PY'
import sys
import openpyxl
from openpyxl.workbook.defined_name import DefinedName

book = openpyxl.Workbook()
ws = book.active
ws.title = "Data"
for row, (a, b, e) in enumerate([(1, 2, 1), (True, 4, 3), ("3", 1, 2), (2, 7, 5), (5, 3, 4)], start=1):
    ws.cell(row=row, column=1, value=a)
    ws.cell(row=row, column=2, value=b)
    ws.cell(row=row, column=5, value=e)
ws["C1"] = "Yes"
formulas = [
    "=2^3^2", "=COVAR(E1:E5,B1:B5)", "=SKEW(B1:B5)", "=KURT(B1:B5)", '=TRIM("  a   b  ")',
    "=#N/A", "=ISERROR(#NULL!)", "=TRUE()", "=SUM(A1:A5)", '=C1="yes"',
    '=IF(C1="Yes",1,0)', "=Other!A1*2", "=SUM('My sheet'!A1:B2)", "=Data!B1+1", "=Rate*B2",
    "=SUM(Vals)", "=Tax*2", "=Pct*2", "=2^-2^2", "=A9<1",
    "=SKEW(E1:E5)+KURT(E1:E5)", "=SUM(B1:B5)", "=COUNT(E1:E5)",
]
for row, text in enumerate(formulas, start=1):
    ws.cell(row=row, column=4, value=text)
book.create_sheet("Other")["A1"] = 10
book.create_sheet("My sheet")["A1"] = 1
book.defined_names.append(DefinedName("Rate", attr_text="Data!$B$1"))
book.defined_names.append(DefinedName("Vals", attr_text="Data!$B$1:$B$5"))
book.defined_names.append(DefinedName("Tax", attr_text="Other!$A$1"))
book.defined_names.append(DefinedName("Pct", attr_text="0.05"))
book.save(sys.argv[1])
PY

/usr/bin/python3 "$here/dump_in_libreoffice.py" "$here/meaning.xlsx" "$work/profile" | grep '^cell D' \
  > "$here/meaning_libreoffice.txt"
cat "$here/meaning_libreoffice.txt"
