#!/usr/bin/python3
"""Opens a workbook in a headless LibreOffice and prints what Calc shows of its
first sheet, in the same line format as dump_workbook.py, with values as Calc
computes them:

    dump_in_libreoffice.py BOOK.xlsx PROFILE_DIR

"cell A1 <formula or constant> = <value> | fmt <format> | bold | rot <n>",
"freeze <cols> <rows>", "col A <width in 1/100 mm>", "row 3 <height>",
"picture <count>". Starts soffice with its own profile and stops it again.
"""
import os
import subprocess
import sys
import time

import uno
from com.sun.star.beans import PropertyValue


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, office):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    # A first start with a fresh profile on a loaded machine can take minutes.
    deadline = time.monotonic() + 240
    while time.monotonic() < deadline:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if office.poll() is not None:
                raise SystemExit("soffice ended with status %d before it could be reached" % office.returncode)
            time.sleep(0.1)
    raise SystemExit("cannot reach soffice")


def dump(doc):
    sheet = doc.Sheets.getByIndex(0)
    print("sheets %d %s" % (doc.Sheets.Count, sheet.Name))
    cursor = sheet.createCursor()
    cursor.gotoEndOfUsedArea(False)
    last_col, last_row = cursor.RangeAddress.EndColumn, cursor.RangeAddress.EndRow
    formats = doc.NumberFormats
    for r in range(last_row + 1):
        for c in range(last_col + 1):
            cell = sheet.getCellByPosition(c, r)
            bold = cell.CharWeight > 100
            if cell.Type.value == "EMPTY" and not bold:
                continue
            name = cell.AbsoluteName.split(".")[-1].replace("$", "")
            value = cell.String if cell.Type.value == "TEXT" or cell.Type.value == "FORMULA" else cell.String
            line = "cell %s %s = %s" % (name, cell.Formula, value)
            fmt = formats.getByKey(cell.NumberFormat).FormatString
            if fmt != "General":
                line += " | fmt %s" % fmt
            if bold:
                line += " | bold"
            if cell.RotateAngle:
                line += " | rot %d" % (cell.RotateAngle // 100)
            print(line)
    controller = doc.CurrentController
    if controller.hasFrozenPanes():
        print("freeze %d %d" % (controller.SplitColumn, controller.SplitRow))
    for c in range(last_col + 1):
        print("col %d %d" % (c, sheet.Columns.getByIndex(c).Width))
    for r in range(last_row + 1):
        print("row %d %d" % (r, sheet.Rows.getByIndex(r).Height))
    print("pictures %d" % sheet.DrawPage.Count)
    for i in range(sheet.DrawPage.Count):
        shape = sheet.DrawPage.getByIndex(i)
        anchor = shape.Anchor
        if hasattr(anchor, "CellAddress"):
            print("picture at %d %d" % (anchor.CellAddress.Column, anchor.CellAddress.Row))


def main():
    book, profile = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    pipe = "quern%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--invisible", "--norestore",
         "--accept=pipe,name=%s;urp;" % pipe],
        stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        context = connect(pipe, office)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(book), "_blank", 0, (prop("Hidden", True),))
        doc.calculateAll()
        dump(doc)
        doc.close(True)
        try:
            desktop.terminate()
        except Exception:
            pass
    finally:
        try:
            office.wait(timeout=30)
        except subprocess.TimeoutExpired:
            office.kill()
            office.wait()


main()
