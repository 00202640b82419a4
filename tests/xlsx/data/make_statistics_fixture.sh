#!/usr/bin/env bash
# Makes statistics.xlsx: the distribution, test and model functions as a
# workbook written for Excel carries them (the newer names with Excel's
# "_xlfn." prefix), on two samples, a third, and a 2 by 3 table with its
# expected counts, written by python3-openpyxl; and
# statistics_libreoffice.txt, what LibreOffice (headless, through
# dump_in_libreoffice.py) computes for its formula column K, the reference
# the import test compares with. Run from anywhere; writes beside itself.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

/usr/bin/python3 - "$here/statistics.xlsx" <<'PY'
import sys
import openpyxl

book = openpyxl.Workbook()
ws = book.active
ws.title = "Data"
a = [3.1, 4.5, 2.2, 5.8, 4.4, 3.9]
b = [2.9, 4.1, 2.5, 5.2, 4.0, 3.1]
c = [1, 2, 3, 4, 5, 7]
for row in range(6):
    ws.cell(row=row + 1, column=1, value=a[row])
    ws.cell(row=row + 1, column=2, value=b[row])
    ws.cell(row=row + 1, column=3, value=c[row])
for row, values in ((1, (12, 7, 9)), (2, (15, 11, 6)), (4, (10, 9, 10)), (5, (13, 12, 6))):
    for col, v in enumerate(values, start=5):
        ws.cell(row=row, column=col, value=v)
formulas = [
    "=_xlfn.T.DIST(1.5,5,TRUE)", "=_xlfn.T.DIST(1.5,5,FALSE)", "=_xlfn.T.DIST.2T(1.5,5)", "=_xlfn.T.DIST.RT(1.5,5)",
    "=_xlfn.T.INV(0.05,10)", "=_xlfn.T.INV.2T(0.05,10)", "=TDIST(1.5,5,2)", "=TINV(0.05,10)",
    "=_xlfn.CHISQ.DIST(3,4,TRUE)", "=_xlfn.CHISQ.DIST(3,4,FALSE)", "=_xlfn.CHISQ.DIST.RT(3,4)",
    "=_xlfn.CHISQ.INV(0.3,4)", "=_xlfn.CHISQ.INV.RT(0.05,3)", "=CHIDIST(3,4)", "=CHIINV(0.05,3)",
    "=_xlfn.F.DIST(2,3,7,TRUE)", "=_xlfn.F.DIST(2,3,7,FALSE)", "=_xlfn.F.DIST.RT(2,3,7)", "=_xlfn.F.INV(0.3,3,7)",
    "=_xlfn.F.INV.RT(0.05,3,7)", "=FDIST(2,3,7)", "=FINV(0.05,3,7)",
    "=_xlfn.BINOM.DIST(3,10,0.3,FALSE)", "=BINOMDIST(3,10,0.3,TRUE)", "=_xlfn.BINOM.INV(10,0.3,0.5)",
    "=CRITBINOM(1000,0.02,0.999)", "=_xlfn.POISSON.DIST(3,2.5,TRUE)", "=POISSON(3,2.5,FALSE)",
    "=_xlfn.GAMMA.DIST(2,3,0.5,TRUE)", "=GAMMADIST(2,3,0.5,FALSE)", "=_xlfn.GAMMA.INV(0.3,3,0.5)",
    "=GAMMAINV(0.3,3,0.5)", "=GAMMALN(4.5)", "=_xlfn.GAMMALN.PRECISE(4.5)",
    "=_xlfn.BETA.DIST(0.3,2,3,TRUE)", "=_xlfn.BETA.DIST(1.5,2,3,FALSE,1,3)", "=BETADIST(1.5,2,3,1,3)",
    "=_xlfn.BETA.INV(0.3,2,3,1,3)", "=BETAINV(0.3,2,3)",
    "=_xlfn.LOGNORM.DIST(2,0.5,1.2,TRUE)", "=_xlfn.LOGNORM.DIST(2,0.5,1.2,FALSE)", "=LOGNORMDIST(2,0.5,1.2)",
    "=_xlfn.LOGNORM.INV(0.3,0.5,1.2)", "=LOGINV(0.3,0.5,1.2)",
    "=_xlfn.EXPON.DIST(0.7,2,TRUE)", "=EXPONDIST(0.7,2,FALSE)", "=_xlfn.WEIBULL.DIST(1.3,2,1.5,TRUE)",
    "=WEIBULL(1.3,2,1.5,FALSE)", "=_xlfn.NORM.DIST(1,0,2,FALSE)", "=NORMDIST(1,0,2,TRUE)",
    "=_xlfn.NORM.INV(0.3,1,2)", "=NORMINV(0.3,1,2)", "=FISHER(0.5)", "=FISHERINV(0.5)",
    "=_xlfn.CONFIDENCE.NORM(0.05,2.5,50)", "=CONFIDENCE(0.05,2.5,50)", "=_xlfn.CONFIDENCE.T(0.05,2.5,50)",
    "=_xlfn.T.TEST(A1:A6,B1:B6,2,1)", "=TTEST(A1:A6,B1:B6,1,2)", "=_xlfn.T.TEST(A1:A6,C1:C6,2,3)",
    "=_xlfn.Z.TEST(A1:A6,3)", "=ZTEST(A1:A6,4.5,1.5)", "=_xlfn.CHISQ.TEST(E1:G2,E4:G5)",
    "=CHITEST(E1:G2,E4:G5)", "=_xlfn.F.TEST(A1:A6,C1:C6)", "=FTEST(A1:A6,C1:C6)",
    "=_xlfn.FORECAST.LINEAR(4,B1:B6,A1:A6)", "=FORECAST(4,B1:B6,A1:A6)", "=STEYX(B1:B6,A1:A6)",
]
for row, text in enumerate(formulas, start=1):
    ws.cell(row=row, column=11, value=text)
book.save(sys.argv[1])
PY

/usr/bin/python3 "$here/dump_in_libreoffice.py" "$here/statistics.xlsx" "$work/profile" | grep '^cell K' \
  > "$here/statistics_libreoffice.txt"
cat "$here/statistics_libreoffice.txt"
