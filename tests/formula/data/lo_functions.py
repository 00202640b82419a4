#!/usr/bin/python3
"""Computes the references of the lookup, criteria, rounding, counting,
trigonometric and order-statistics functions with LibreOffice Calc, headless.

Writes DATA and one formula a row in column H into a workbook with
python3-openpyxl, opens it in LibreOffice (`soffice --headless` through its
UNO bridge, python3-uno), recalculates and saves it as .xlsx, then reads the
values LibreOffice stored back with openpyxl. Prints one line per formula:
the cell, the formula (the same text in this program's syntax and Excel's),
a tab-separated value tagged as the evaluator tests tag values ("n:30",
"t:b", "b:TRUE", "e:#N/A"). The saved workbook is the LibreOffice-written
fixture of the workbook import test.

    /usr/bin/python3 lo_functions.py lo_functions.tsv ../../xlsx/data/functions_libreoffice.xlsx

Regenerate from this folder; copy lo_functions.tsv beside the workbook as
functions_libreoffice.tsv.
"""
import os
import re
import subprocess
import sys
import tempfile
import time

import openpyxl
import uno
from com.sun.star.beans import PropertyValue

# Columns A to G of rows 1 to 12; None leaves a cell blank, "=..." is a formula.
DATA = {
    "A": ["apple", "Banana", "cherry", "apple pie", "date", "fig", "grape", "Apple", None,
          "k1", 1, "one"],
    "B": [10, 20, 30, 40, 50, 60, 70, 80, None, "k2", 2, "two"],
    "C": [3, 1, 4, 1, 5, 9, 2, 6, None, "k3", 3, "three"],
    "D": [1, "1", True, '=""', None, "x", 2.5, -1, None, "k4", 4, "four"],
    "E": [1, 2, 3, 5, 8, 13, 21, 34, None, "k5", 5, "five"],
    "F": [34, 21, 13, 8, 5, 3, 2, 1],
    "G": [1, 2, 3, "=SUBTOTAL(9,G1:G3)", 4, 5, "=SUBTOTAL(9,G5:G6)"],
}

FORMULAS = [
    # Lookup.
    'VLOOKUP("cherry",A1:C8,2,FALSE)', 'VLOOKUP("CHERRY",A1:C8,3,0)', 'VLOOKUP("app*",A1:B8,2,FALSE)',
    'VLOOKUP("?ig",A1:B8,2,FALSE)', 'VLOOKUP("kiwi",A1:B8,2,FALSE)', 'VLOOKUP("apple",A1:B8,3,FALSE)',
    'VLOOKUP("apple",A1:B8,0,FALSE)', "VLOOKUP(7,E1:E8,1,TRUE)", "VLOOKUP(7,E1:E8,1)", "VLOOKUP(0,E1:E8,1,TRUE)",
    "VLOOKUP(100,E1:E8,1,TRUE)", "VLOOKUP(13,E1:E8,1,FALSE)", "VLOOKUP(B3,B1:C8,2,FALSE)",
    "VLOOKUP(1,D1:E8,2,FALSE)", 'VLOOKUP("1",D1:E8,2,FALSE)', "VLOOKUP(TRUE,D1:E8,2,FALSE)",
    'VLOOKUP("x",D1:E8,2,FALSE)', 'VLOOKUP("fig",A1:B8,2)',
    'HLOOKUP("k3",A10:E12,3,FALSE)', 'HLOOKUP("K4",A10:E12,2,FALSE)', 'HLOOKUP("k9",A10:E12,2,FALSE)',
    'HLOOKUP("k2",A10:E12,4,FALSE)', 'HLOOKUP(3,A11:E12,2,TRUE)',
    'MATCH("date",A1:A8,0)', 'MATCH("DATE",A1:A8,0)', 'MATCH("g*",A1:A8,0)', "MATCH(8,E1:E8,0)",
    "MATCH(9,E1:E8)", "MATCH(9,E1:E8,1)", "MATCH(0.5,E1:E8,1)", "MATCH(40,B1:B8,0)", "MATCH(3,A11:E11,0)",
    "MATCH(9,F1:F8,-1)", "MATCH(34,F1:F8,-1)", "MATCH(35,F1:F8,-1)", 'MATCH("x",A1:B8,0)', "MATCH(1,D1:D8,0)",
    "INDEX(A1:C8,3,2)", "INDEX(A1:C8,9,1)", "INDEX(B1:B8,4)", "INDEX(A11:E11,3)", "INDEX(B1,1,1)",
    'INDEX(A1:C8,MATCH("fig",A1:A8,0),2)', "INDEX(A1:C8,2,4)",
    'CHOOSE(2,"a","b","c")', "CHOOSE(4,1,2,3)", "CHOOSE(1.9,10,20)", "CHOOSE(0,1)", "CHOOSE(2,1/0,5)",
    # Conditions.
    'SUMIF(A1:A8,"apple",B1:B8)', 'SUMIF(A1:A8,"apple*",B1:B8)', 'SUMIF(B1:B8,">40")',
    'SUMIF(B1:B8,">=40",C1:C8)', "SUMIF(C1:C8,1,B1:B8)", 'SUMIF(C1:C8,"<>1",B1:B8)', 'SUMIF(A1:A8,"<c",B1:B8)',
    'SUMIF(A1:A8,"?????",B1:B8)', 'SUMIF(B1:B8,">"&C3,C1:C8)', "SUMIF(D1:D8,1,E1:E8)", 'SUMIF(A1:A8,"fig",B1)',
    'SUMIF(C1:C8,"=1",B1:B8)', 'SUMIF(A1:A8,"*",B1:B8)', 'SUMIF(A1:A8,"*e",B1:B8)',
    'COUNTIF(D1:D8,"1")', "COUNTIF(D1:D8,1)", "COUNTIF(D1:D8,TRUE)", 'COUNTIF(D1:D8,"TRUE")', 'COUNTIF(D1:D8,"")',
    'COUNTIF(D1:D8,"<>")', 'COUNTIF(D1:D8,"=")', 'COUNTIF(D1:D8,"x")', 'COUNTIF(D1:D8,"<>x")',
    'COUNTIF(D1:D8,">0")', 'COUNTIF(A1:A8,"*e*")', 'COUNTIF(B1:C8,">=30")', 'COUNTIF(A1:A20,"")',
    'COUNTIF(A1:A8,"<>apple")', 'COUNTIF(E1:E8,"<=5")', 'COUNTIF(E1:E8,"<>5")', 'COUNTIF(A1:A8,"b*")',
    'COUNTIFS(A1:A8,"a*",B1:B8,">20")', 'COUNTIFS(B1:B8,">10",C1:C8,"<5")', 'COUNTIFS(B1:B8,">10",C1:C9,"<5")',
    'SUMIFS(B1:B8,A1:A8,"*a*",C1:C8,">1")', 'SUMIFS(B1:B8,A1:A8,"apple",C1:C9,">1")',
    'AVERAGEIF(B1:B8,">30")', 'AVERAGEIF(A1:A8,"apple",C1:C8)', 'AVERAGEIF(B1:B8,">100")',
    'AVERAGEIFS(C1:C8,B1:B8,">20",A1:A8,"<>fig")', 'AVERAGEIFS(C1:C8,B1:B8,">200")',
    "SUBTOTAL(9,G1:G7)", "SUBTOTAL(1,G1:G7)", "SUBTOTAL(2,G1:G7)", "SUBTOTAL(3,G1:G7)", "SUBTOTAL(4,G1:G7)",
    "SUBTOTAL(5,G1:G7)", "SUBTOTAL(6,G1:G7)", "SUBTOTAL(7,G1:G7)", "SUBTOTAL(8,G1:G7)", "SUBTOTAL(10,G1:G7)",
    "SUBTOTAL(11,G1:G7)", "SUBTOTAL(109,G1:G7)", "SUBTOTAL(101,B1:B8)", "SUBTOTAL(12,G1:G7)",
    "SUBTOTAL(9,B1:B8,C1:C8)", "SUBTOTAL(9,G4:G7)",
    "SUMPRODUCT(B1:B8,C1:C8)", 'SUMPRODUCT((A1:A8="apple")*B1:B8)', "SUMPRODUCT(--(B1:B8>30),C1:C8)",
    "SUMPRODUCT(B1:B8*C1:C8)", "SUMPRODUCT(B1:B8,C1:C7)", "SUMPRODUCT(D1:D8,E1:E8)", "SUMPRODUCT(A1:A8)",
    "SUMPRODUCT(B1:C8)", "SUMPRODUCT((B1:B8>20)*(C1:C8<5))", "SUMPRODUCT(B1:B8/10)",
    # Structure and information.
    "ROW(C5)", "COLUMN(C5)", "ROW(B2:D9)", "COLUMN(B2:D9)", "ROW()", "COLUMN()", "ROWS(A1:C8)", "COLUMNS(A1:C8)",
    "ISNA(NA())", "ISNA(1/0)", "ISERR(1/0)", "ISERR(NA())", "ISERR(5)", 'ISNA(VLOOKUP("kiwi",A1:B8,2,FALSE))',
    'T("abc")', "T(5)", "T(A1)", "T(D3)", "N(5)", 'N("abc")', "N(TRUE)", "N(A1)", "N(B2)",
    'IFNA(NA(),"none")', 'IFNA(1/0,"none")', "IFNA(3,4)", 'IFNA(VLOOKUP("kiwi",A1:B8,2,FALSE),0)',
    # Arithmetic.
    "ROUNDUP(3.2,0)", "ROUNDUP(-3.2,0)", "ROUNDUP(3.14159,3)", "ROUNDUP(31415.92654,-2)", "ROUNDUP(0.1+0.2,1)",
    "ROUNDUP(2.5,0)", "ROUNDUP(1.0000000000000002,0)", "ROUNDUP(5,-1)", "ROUNDUP(1E-20,2)", "ROUNDUP(123.456,1.9)",
    "ROUNDUP(0,2)", "ROUNDUP(99.99,1)", "ROUNDUP(-0.0001,2)", "ROUNDUP(2.675,2)",
    "ROUNDDOWN(3.7,0)", "ROUNDDOWN(-3.7,0)", "ROUNDDOWN(3.14159,3)", "ROUNDDOWN(31415.92654,-2)",
    "ROUNDDOWN(0.29,2)", "ROUNDDOWN(1-1E-15,0)", "ROUNDDOWN(123456789.987,-10)", "ROUNDDOWN(2.675,2)",
    "MROUND(10,3)", "MROUND(-10,-3)", "MROUND(1.3,0.2)", "MROUND(5,-2)", "MROUND(7.5,5)", "MROUND(2.5,1)",
    "MROUND(6.05,0.1)", "MROUND(0,5)", "MROUND(5,0)", "MROUND(-2.5,-1)",
    "FACT(0)", "FACT(1)", "FACT(5)", "FACT(5.9)", "FACT(20)", "FACT(25)", "FACT(100)", "FACT(170)", "FACT(171)",
    "FACT(-1)",
    "COMBIN(8,2)", "COMBIN(10,0)", "COMBIN(52,5)", "COMBIN(100,50)", "COMBIN(1030,515)", "COMBIN(5,6)",
    "COMBIN(8.9,2.9)", "COMBIN(-1,0)", "COMBIN(60,30)",
    "PERMUT(100,3)", "PERMUT(3,2)", "PERMUT(3,4)", "PERMUT(170,170)", "PERMUT(50,20)", "PERMUT(5,0)",
    "GCD(24,36)", "GCD(5,0)", "GCD(0,0)", "GCD(7.9,14)", "GCD(-1,2)", "GCD(B1:B8)", "GCD(12,18,27)",
    "LCM(4,6)", "LCM(B1:B8)", "LCM(0,5)", "LCM(1.5,3)", "LCM(-2,3)", "LCM(7,11,13)",
    "SIN(1)", "COS(1)", "TAN(1)", "SIN(PI())", "COS(PI()/2)", "ASIN(0.5)", "ACOS(-1)", "ASIN(2)", "ACOS(1.5)",
    "ATAN(1)", "ATAN2(1,1)", "ATAN2(-1,0)", "ATAN2(0,-1)", "ATAN2(0,0)", "SINH(1)", "COSH(1)", "TANH(0.5)",
    "SINH(1000)", "COSH(-2)", "TANH(-30)", "SIN(1E6)", "COS(-3.5)", "TAN(-0.1)",
    "RADIANS(180)", "RADIANS(45)", "RADIANS(-30)", "DEGREES(PI())", "DEGREES(1)", "DEGREES(-0.5)",
    "EVEN(1.5)", "EVEN(3)", "EVEN(-1)", "EVEN(0)", "EVEN(2)", "EVEN(-2.5)", "ODD(1.5)", "ODD(3)", "ODD(2)",
    "ODD(-1)", "ODD(0)", "ODD(-2)", "ODD(0.5)", "RANDBETWEEN(5,5)", "RANDBETWEEN(3,1)",
    # Order statistics.
    "LARGE(B1:B8,1)", "LARGE(B1:B8,3)", "LARGE(C1:C8,2)", "LARGE(B1:B8,0)", "LARGE(B1:B8,9)", "LARGE(C1:C8,1.5)",
    "SMALL(C1:C8,1)", "SMALL(C1:C8,3)", "SMALL(C1:C8,8)", "SMALL(C1:C8,2.1)", "SMALL(A1:A8,1)",
    "RANK.EQ(1,C1:C8)", "RANK.EQ(1,C1:C8,1)", "RANK.AVG(1,C1:C8)", "RANK.AVG(1,C1:C8,1)", "RANK(9,C1:C8)",
    "RANK(7,C1:C8)", "RANK.EQ(40,B1:B8)", "RANK.AVG(6,C1:C8)",
    "MODE.SNGL(C1:C8)", "MODE.SNGL(B1:B8)", "MODE(1,2,2,3,3)", "MODE.SNGL(3,3,1,1)", "MODE.SNGL(E1:F8)",
    "PERCENTRANK.INC(C1:C8,4)", "PERCENTRANK.INC(C1:C8,3.5)", "PERCENTRANK.INC(C1:C8,10)",
    "PERCENTRANK.INC(C1:C8,1)", "PERCENTRANK.INC(C1:C8,9)", "PERCENTRANK.INC(E1:E8,4,2)",
    "PERCENTRANK.INC(E1:E8,4,5)", "PERCENTRANK(B1:B8,45)", "PERCENTRANK.INC(C1:C8,4,0)",
    "PERCENTRANK.INC(E1:E8,30)", "PERCENTRANK.INC(B1:B8,70)",
    "PERCENTILE.EXC(B1:B8,0.25)", "PERCENTILE.EXC(B1:B8,0.1)", "PERCENTILE.EXC(B1:B8,0.5)",
    "PERCENTILE.EXC(B1:B8,0.9)", "PERCENTILE.EXC(E1:E8,0.8)", "PERCENTILE.EXC(B1:B8,0)", "PERCENTILE.EXC(B1:B8,1)",
    "PERCENTILE.EXC(C1:C8,1/9)", "PERCENTILE.EXC(C1:C8,8/9)",
    "QUARTILE.EXC(B1:B8,1)", "QUARTILE.EXC(B1:B8,2)", "QUARTILE.EXC(B1:B8,3)", "QUARTILE.EXC(B1:B8,0)",
    "QUARTILE.EXC(B1:B8,4)", "QUARTILE.EXC(E1:E8,1.5)", "QUARTILE.EXC(C1:C8,3)",
]


def prop(name, value):
    p = PropertyValue()
    p.Name = name
    p.Value = value
    return p


def connect(pipe, office):
    local = uno.getComponentContext()
    resolver = local.ServiceManager.createInstanceWithContext("com.sun.star.bridge.UnoUrlResolver", local)
    deadline = time.monotonic() + 240
    while time.monotonic() < deadline:
        try:
            return resolver.resolve("uno:pipe,name=%s;urp;StarOffice.ComponentContext" % pipe)
        except Exception:
            if office.poll() is not None:
                raise SystemExit("soffice ended with status %d" % office.returncode)
            time.sleep(0.1)
    raise SystemExit("cannot reach soffice")


# Functions newer than Excel's 2007 file format, stored with the prefix that
# readers look for.
NEWER = ["IFNA", "RANK.EQ", "RANK.AVG", "MODE.SNGL", "PERCENTRANK.INC", "PERCENTILE.EXC", "QUARTILE.EXC"]


def stored(formula):
    for name in NEWER:
        formula = re.sub(r"(?<![A-Z.])%s\(" % re.escape(name), "_xlfn.%s(" % name, formula)
    return formula


def write_source(path):
    book = openpyxl.Workbook()
    ws = book.active
    ws.title = "Functions"
    for col, values in DATA.items():
        for row, v in enumerate(values, start=1):
            if v is not None:
                ws["%s%d" % (col, row)] = v
    for row, f in enumerate(FORMULAS, start=1):
        ws["H%d" % row] = "=" + stored(f)
    book.save(path)


def recalc_in_libreoffice(src, dst, profile):
    pipe = "quern%d" % os.getpid()
    office = subprocess.Popen(
        ["soffice", "-env:UserInstallation=file://" + profile, "--headless", "--invisible", "--norestore",
         "--accept=pipe,name=%s;urp;" % pipe], stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
    try:
        context = connect(pipe, office)
        desktop = context.ServiceManager.createInstanceWithContext("com.sun.star.frame.Desktop", context)
        doc = desktop.loadComponentFromURL(uno.systemPathToFileUrl(src), "_blank", 0, (prop("Hidden", True),))
        doc.calculateAll()
        doc.storeToURL(uno.systemPathToFileUrl(dst), (prop("FilterName", "Calc MS Excel 2007 XML"),))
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


def tagged(cell):
    v = cell.value
    if cell.data_type == "e":
        return "e:" + str(v)
    if isinstance(v, bool):
        return "b:" + ("TRUE" if v else "FALSE")
    if isinstance(v, (int, float)):
        return "n:" + repr(float(v)).removesuffix(".0") if float(v) == int(float(v)) and abs(v) < 1e16 \
            else "n:" + repr(float(v))
    if v is None:
        return "t:"
    return "t:" + str(v)


def version():
    out = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()
    return out[1] if len(out) > 1 else "?"


def main():
    tsv, book = os.path.abspath(sys.argv[1]), os.path.abspath(sys.argv[2])
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "functions.xlsx")
        write_source(src)
        recalc_in_libreoffice(src, book, os.path.join(tmp, "profile"))
    ws = openpyxl.load_workbook(book, data_only=True).active
    with open(tsv, "w") as out:
        out.write("# LibreOffice Calc %s, headless: lo_functions.py (cell, formula, value)\n" % version())
        for row, f in enumerate(FORMULAS, start=1):
            out.write("H%d\t=%s\t%s\n" % (row, f, tagged(ws["H%d" % row])))


if __name__ == "__main__":
    main()
