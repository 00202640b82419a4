#!/usr/bin/python3
# Applies the insert/delete cases of ref_move_test.cpp
# (InsertedAndDeletedRowsAndColumnsRewriteAsCalcDoes) with LibreOffice Calc
# headless through Python-UNO and prints, per case, the formula Calc writes
# beside the one this program writes. Run by hand (needs soffice and
# python3-uno):  /usr/bin/python3 tests/formula/data/calc_shift_check.py
# Calc keeps the surviving half of a dead reference ("A#REF!", "#REF!1",
# "A#REF!:B#REF!"), which only its own grammar holds; this program's
# formulas have the one "#REF!" literal for the whole reference, so the
# comparison reads Calc's dead references as that. Last run: every case
# the same (LibreOffice 7.4.7, calc_shift_check.out).
import os, re, subprocess, sys, tempfile, time
import uno
from com.sun.star.beans import PropertyValue

# (formula, kind, at (0-based), count, ours); kind: rows or cols.
CASES = [
    ("=A1", "rows", 2, 2, "=A1"),
    ("=A3", "rows", 2, 2, "=A5"),
    ("=$A$3", "rows", 2, 2, "=$A$5"),
    ("=SUM(A1:A10)", "rows", 2, 2, "=SUM(A1:A12)"),
    ("=SUM(A1:A2)", "rows", 2, 2, "=SUM(A1:A2)"),
    ("=SUM(A3:A4)", "rows", 2, 2, "=SUM(A5:A6)"),
    ("=SUM(A5:A1048576)", "rows", 2, 2, "=SUM(A7:A1048576)"),
    ("=A1048575", "rows", 2, 2, "=#REF!"),
    ("=A3", "rows", 2, -2, "=#REF!"),
    ("=A4+A5", "rows", 2, -2, "=#REF!+A3"),
    ("=SUM(A1:A10)", "rows", 2, -2, "=SUM(A1:A8)"),
    ("=SUM(A3:A10)", "rows", 2, -2, "=SUM(A3:A8)"),
    ("=SUM(A1:A4)", "rows", 2, -2, "=SUM(A1:A2)"),
    ("=SUM(A3:A4)", "rows", 2, -2, "=SUM(#REF!)"),
    ("=SUM(A3:B4)*2", "rows", 2, -2, "=SUM(#REF!)*2"),
    ("=B1", "cols", 1, 1, "=C1"),
    ("=A1+B1", "cols", 1, 1, "=A1+C1"),
    ("=SUM(A1:C1)", "cols", 1, 1, "=SUM(A1:D1)"),
    ("=SUM(A1:C1)", "cols", 1, -1, "=SUM(A1:B1)"),
    ("=B1*2", "cols", 1, -1, "=#REF!*2"),
    ("=C7", "cols", 1, -1, "=B7"),
    ("=C7", "rows", 2, -2, "=C5"),
]

def main():
    profile = tempfile.mkdtemp(prefix="calc-shift-")
    port = 2002 + os.getpid() % 1000
    office = subprocess.Popen(["soffice", "--headless", "--invisible", "--norestore",
                               "-env:UserInstallation=file://" + profile,
                               "--accept=socket,host=localhost,port=%d;urp;" % port])
    try:
        local = uno.getComponentContext()
        resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
        for _ in range(120):
            try:
                ctx = resolver.resolve("uno:socket,host=localhost,port=%d;urp;StarOffice.ComponentContext" % port)
                break
            except Exception:
                time.sleep(0.5)
        desktop = ctx.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", ctx)
        hidden = PropertyValue(); hidden.Name = "Hidden"; hidden.Value = True
        bad = 0
        for formula, kind, at, count, ours in CASES:
            doc = desktop.loadComponentFromURL("private:factory/scalc", "_blank", 0, (hidden,))
            sheet = doc.Sheets.getByIndex(0)
            # The formula far from the change: row 300, column Z.
            sheet.getCellByPosition(25, 299).setFormula(formula)
            lines = sheet.Rows if kind == "rows" else sheet.Columns
            if count > 0: lines.insertByIndex(at, count)
            else: lines.removeByIndex(at, -count)
            row, col = 299, 25
            if kind == "rows": row += count
            else: col += count
            calc = sheet.getCellByPosition(col, row).getFormula().replace(";", ",")
            dead = r"\$?[A-Z]*\$?#REF!\$?[0-9]*"
            same = re.sub(dead + "(:" + dead + ")?", "#REF!", calc) == ours
            bad += not same
            print(("same " if same else "DIFF ") + "%-20s %s %d at %d: calc %s, ours %s" % (formula, kind, count, at, calc, ours))
            doc.close(True)
        desktop.terminate()
        return 1 if bad else 0
    finally:
        office.wait(timeout=60) if office.poll() is None else None

sys.exit(main())
