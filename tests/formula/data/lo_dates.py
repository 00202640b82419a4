#!/usr/bin/env python3
"""Computes the date function references with LibreOffice Calc, headless.

Writes each formula of FORMULAS into a flat OpenDocument sheet, has
`soffice --headless --convert-to fods` recalculate and save it, reads each
cell's office:value back (the full double) or its error text, and prints one line per formula: the formula in this
program's syntax, a tab, and LibreOffice's result tagged as the evaluator
tests write values ("n:45352", "e:#NUM!" for Err:502, "e:#VALUE!").
Regenerate with `python3 lo_dates.py > lo_dates.tsv` from this folder.
"""
import datetime, os, re, subprocess, sys, tempfile
import xml.etree.ElementTree as ET
from xml.sax.saxutils import quoteattr

FORMULAS = [
    "DATE(2024,3,1)", "DATE(2024,2,30)", "DATE(2024,14,1)", "DATE(2024,0,1)", "DATE(2024,-1,31)",
    "DATE(2024,3,0)", "DATE(2024,3,-1)", "DATE(2023,2,29)", "DATE(1900,2,29)", "DATE(1900,1,1)",
    "DATE(1899,12,30)", "DATE(1899,12,29)", "DATE(1,1,1)", "DATE(29,1,1)", "DATE(30,1,1)", "DATE(99,12,31)",
    "DATE(100,1,1)", "DATE(1582,10,15)", "DATE(1582,10,4)", "DATE(9999,12,31)",
    "DATE(2024.9,3.9,1.9)", "DATE(2024,1,45352)",
    "TIME(14,30,5)", "TIME(0,0,0)", "TIME(25,0,0)", "TIME(24,0,0)", "TIME(0,90,0)", "TIME(1,-30,0)",
    "TIME(0,0,-1)", "TIME(12.7,30.9,0.9)", "TIME(0,0,86400)",
    "YEAR(45352)", "MONTH(45352)", "DAY(45352)", "YEAR(0)", "MONTH(0)", "DAY(0)", "YEAR(-1)", "DAY(-1)",
    "YEAR(60)", "MONTH(60)", "DAY(60)", "DAY(61)", "YEAR(45352.99)", "DAY(45352.9999999)",
    "YEAR(\"2024-03-01\")", "MONTH(\"2024-03-01 14:30\")", "YEAR(-693593)", "DAY(2958465)",
    "HOUR(0.604224537037037)", "MINUTE(0.604224537037037)", "SECOND(0.604224537037037)",
    "HOUR(45352.75)", "HOUR(0.99999999)", "MINUTE(0.99999999)", "SECOND(0.99999999)", "SECOND(0.5/86400)",
    "SECOND(1.4/86400)", "SECOND(1.6/86400)", "HOUR(-0.25)", "HOUR(\"14:30\")", "MINUTE(\"14:30:05\")",
    "HOUR(1.5)", "SECOND(59.5/86400)",
    "WEEKDAY(45352)", "WEEKDAY(45352,1)", "WEEKDAY(45352,2)", "WEEKDAY(45352,3)", "WEEKDAY(45352,11)",
    "WEEKDAY(45352,12)", "WEEKDAY(45352,13)", "WEEKDAY(45352,14)", "WEEKDAY(45352,15)", "WEEKDAY(45352,16)",
    "WEEKDAY(45352,17)", "WEEKDAY(45352,4)", "WEEKDAY(45352,0)", "WEEKDAY(0)", "WEEKDAY(-1)", "WEEKDAY(45352.9)",
    "EDATE(45352,1)", "EDATE(45352,-1)", "EDATE(DATE(2024,1,31),1)", "EDATE(DATE(2024,3,31),-1)",
    "EDATE(DATE(2023,1,31),1)", "EDATE(45352,12)", "EDATE(45352,1.9)", "EDATE(45352,-1.9)", "EDATE(45352.75,0)",
    "EDATE(DATE(1900,1,31),1)", "EOMONTH(45352,0)", "EOMONTH(45352,-1)", "EOMONTH(45352,1)",
    "EOMONTH(DATE(2023,1,15),1)", "EOMONTH(45352,1.9)", "EOMONTH(45352.75,0)", "EOMONTH(45352,-12)",
    "DATEVALUE(\"2024-03-01\")", "DATEVALUE(\"2024-03-01 14:30\")", "DATEVALUE(\"1899-12-29\")",
    "DATEVALUE(\"2024-02-30\")", "DATEVALUE(\"abc\")", "DATEVALUE(45352)",
    "DAYS(45352,45000)", "DAYS(45000,45352)", "DAYS(45352.9,45352.1)", "DAYS(45352.1,45351.9)",
    "DAYS(\"2024-03-01\",\"2024-01-01\")", "DAYS(DATE(2024,3,1),DATE(1900,1,1))",
    "DATE(2024,-1.5,1)", "DATE(2024,1,-1.5)", "DATE(2024,1,-32768)", "DATE(2024,1,-32769)", "DATE(-1,1,1)",
    "WEEKDAY(\"2024-03-01\")", "HOUR(\"abc\")", "EDATE(45352,\"x\")", "TIME(0,0,-0.5)", "TIME(0,0,0.25)",
    "YEAR(\"abc\")", "DATE(\"x\",1,1)", "TIME(\"x\",0,0)", "EDATE(\"abc\",1)",
]


def to_lo(formula):
    # Arguments are separated by ";" in OpenFormula; no formula here has a
    # comma or semicolon inside a string.
    return "of:=" + formula.replace(",", ";")


def fods(formulas):
    rows = "".join(
        '<table:table-row><table:table-cell table:formula=%s/></table:table-row>' % quoteattr(to_lo(f))
        for f in formulas)
    return ('<?xml version="1.0" encoding="UTF-8"?>'
            '<office:document xmlns:office="urn:oasis:names:tc:opendocument:xmlns:office:1.0" '
            'xmlns:table="urn:oasis:names:tc:opendocument:xmlns:table:1.0" '
            'xmlns:of="urn:oasis:names:tc:opendocument:xmlns:of:1.2" '
            'office:version="1.2" office:mimetype="application/vnd.oasis.opendocument.spreadsheet">'
            '<office:body><office:spreadsheet><table:table table:name="S">' + rows +
            '</table:table></office:spreadsheet></office:body></office:document>')


OFFICE = "{urn:oasis:names:tc:opendocument:xmlns:office:1.0}"
TABLE = "{urn:oasis:names:tc:opendocument:xmlns:table:1.0}"
TEXT = "{urn:oasis:names:tc:opendocument:xmlns:text:1.0}"


EPOCH = datetime.datetime(1899, 12, 30)


def number(cell):
    """The cell's number: a date or time result is written as a date-value
    (2024-03-01T14:30:00) or a time-value (PT14H30M05S), not as office:value."""
    if cell.get(OFFICE + "value") is not None:
        return float(cell.get(OFFICE + "value"))
    date = cell.get(OFFICE + "date-value")
    if date is not None:
        d = datetime.datetime.fromisoformat(date)
        return (d - EPOCH) / datetime.timedelta(days=1)
    time = cell.get(OFFICE + "time-value")
    if time is not None:
        h, m, sec = re.fullmatch(r"-?PT(\d+)H(\d+)M([\d.]+)S", time).groups()
        x = (int(h) * 3600 + int(m) * 60 + float(sec)) / 86400
        return -x if time.startswith("-") else x
    return None


def tagged(cell):
    x = number(cell)
    if x is not None:
        return "n:" + (str(int(x)) if x == int(x) else repr(x))
    text = "".join(cell.find(TEXT + "p").itertext())
    return "e:#NUM!" if text == "Err:502" else "e:" + text


def main():
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "dates.fods")
        with open(src, "w") as f:
            f.write(fods(FORMULAS))
        out = os.path.join(tmp, "out")
        subprocess.run(["soffice", "--headless", "-env:UserInstallation=file://" + tmp + "/profile",
                        "--convert-to", "fods", "--outdir", out, src], check=True, capture_output=True)
        rows = ET.parse(os.path.join(out, "dates.fods")).getroot().iter(TABLE + "table-row")
        results = [tagged(row.find(TABLE + "table-cell")) for row in rows]
    print("# LibreOffice Calc %s, headless: python3 lo_dates.py" % version())
    for formula, result in zip(FORMULAS, results):
        print("=%s\t%s" % (formula, result))


def version():
    out = subprocess.run(["soffice", "--version"], capture_output=True, text=True).stdout.split()
    return out[1] if len(out) > 1 else "?"


if __name__ == "__main__":
    sys.exit(main())
