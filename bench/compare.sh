#!/usr/bin/env bash
# Side by side with the programs a statistician would otherwise use, on the
# same generated inputs, in one run: medians of three whole-process times.
#   CSV copy of 1,000,000 x 5 fields: ours against Python's csv module
#   100,000-row workbook loaded, recalculated and written as CSV: ours (native
#     file) against Gnumeric's ssconvert --recalc (the same workbook as .xlsx)
#   the .xlsx loaded: ours (--check) against openpyxl's load_workbook
#   10,000 VLOOKUPs and 1,000 SUMIFs over 10,000 rows: ours against
#     ssconvert --recalc
# plus the peak memory of our CSV copy, and the CSV file's bytes alone copied
# with the same flush: what any safe copy spends on this machine. Needs the
# build (scripts/test.sh or scripts/bench.sh make it) and the peers
# scripts/setup.sh installs.
# Usage: bash bench/compare.sh [work directory]
set -euo pipefail
root=$(cd "$(dirname "$0")/.." && pwd)
exe="$root/build/quern-sheets"
py=/usr/bin/python3
work=${1:-$(mktemp -d)}
mkdir -p "$work"
[ -x "$exe" ] || { echo "compare: build first ($exe is missing)" >&2; exit 1; }
export HOME="$work/home"  # an empty preference home: default settings
mkdir -p "$HOME"

# Inputs.
if [ ! -f "$work/million.csv" ]; then
  "$py" - "$work/million.csv" <<'EOF'
import random, sys
random.seed(1)
with open(sys.argv[1], "w") as f:
    f.write("id,value,ratio,label,flag\n")
    for i in range(1, 1000000):
        f.write(f"{i},{random.randint(0, 99999)},{random.random():.6f},item{i % 977},{'yes' if i % 3 else 'no'}\n")
EOF
fi
if [ ! -f "$work/book.qusheet" ]; then
  "$py" - "$work/book.qusheet" <<'EOF'
import sys
n = 100000
with open(sys.argv[1], "w") as f:
    f.write("# quern sheet 1\n\n")
    for r in range(1, n + 1):
        f.write(f"A{r}\t{r % 1000}\nB{r}\t{(r * 7) % 113}.5\nC{r}\t=A{r}*2+B{r}\n")
        f.write(f"D{r}\t" + ("=C1" if r == 1 else f"=D{r-1}+C{r}") + "\n")
    f.write(f"C{n+1}\t=SUM(C1:C{n})\nD{n+1}\t=AVERAGE(D1:D{n})\n")
EOF
  "$exe" --xlsx "$work/book.xlsx" "$work/book.qusheet" >/dev/null 2>&1
fi

# 10,000 keys and values, 10,000 exact VLOOKUPs over them and 1,000 SUMIFs:
# the lookups real workbooks make, each reading a whole column.
if [ ! -f "$work/lookup.qusheet" ]; then
  "$py" - "$work/lookup.qusheet" <<'EOF'
import sys
n = 10000
with open(sys.argv[1], "w") as f:
    f.write("# quern sheet 1\n\n")
    for r in range(1, n + 1):
        f.write(f"A{r}\tk{r}\nB{r}\t{(r * 37) % 1000}\n")
        f.write(f"C{r}\t=VLOOKUP(\"k{(r * 7919) % n + 1}\",$A$1:$B${n},2,FALSE)\n")
        if r <= 1000:
            f.write(f"D{r}\t=SUMIF($B$1:$B${n},\">\"&B{r})\n")
EOF
  "$exe" --xlsx "$work/lookup.xlsx" "$work/lookup.qusheet" >/dev/null 2>&1
fi

median() { sort -n | sed -n 2p; }
# Seconds of wall time of one run of the command.
timed() {
  local start end
  start=$(date +%s.%N)
  "$@" >/dev/null 2>&1
  end=$(date +%s.%N)
  echo "$end - $start" | bc -l
}
three() { for _ in 1 2 3; do timed "$@"; done | median; }
ratio() { echo "scale=2; $1 / $2" | bc -l; }

csv_ours=$(three "$exe" --csv "$work/out1.csv" --formulas "$work/million.csv")
csv_py=$(three "$py" -c '
import csv, sys
with open(sys.argv[1], newline="") as i, open(sys.argv[2], "w", newline="") as o:
    w = csv.writer(o)
    for row in csv.reader(i):
        w.writerow(row)' "$work/million.csv" "$work/out2.csv")
cmp -s "$work/million.csv" "$work/out1.csv" || echo "note: our CSV copy differs from its input"
# What no parsing at all costs: the same bytes read and written to a temporary
# flushed to disk that then replaces the output, as our export writes.
bytes_only() {
  dd if="$work/million.csv" of="$work/out3.csv.tmp" bs=1M conv=fsync status=none &&
    mv "$work/out3.csv.tmp" "$work/out3.csv"
}
csv_floor=$(three bytes_only)
peak=$(/usr/bin/time -v "$exe" --csv "$work/out1.csv" --formulas "$work/million.csv" 2>&1 >/dev/null |
       awk -F: '/Maximum resident set size/ {gsub(/ /, "", $2); print $2}')

book_ours=$(three "$exe" --csv "$work/book-ours.csv" "$work/book.qusheet")
book_gnumeric=$(three ssconvert --recalc "$work/book.xlsx" "$work/book-gnumeric.csv")
lookup_ours=$(three "$exe" --csv "$work/lookup-ours.csv" "$work/lookup.qusheet")
lookup_gnumeric=$(three ssconvert --recalc "$work/lookup.xlsx" "$work/lookup-gnumeric.csv")
cmp -s "$work/lookup-ours.csv" "$work/lookup-gnumeric.csv" || echo "note: the lookup results differ from Gnumeric's"
xlsx_ours=$(three "$exe" --check "$work/book.xlsx")
xlsx_openpyxl=$(three "$py" -c 'import sys, openpyxl; openpyxl.load_workbook(sys.argv[1])' "$work/book.xlsx")

printf '%-46s %8s %8s %8s\n' "" "ours s" "peer s" "ratio"
printf '%-46s %8.3f %8.3f %7sx\n' "CSV copy 1,000,000 x 5 vs Python csv" "$csv_ours" "$csv_py" "$(ratio "$csv_py" "$csv_ours")"
printf '%-46s %8.3f %8.3f %7sx\n' "  the bytes alone, copied and flushed (dd)" "$csv_floor" "$csv_py" "$(ratio "$csv_py" "$csv_floor")"
printf '%-46s %8.3f %8.3f %7sx\n' "100,000-row book load+recalc+write vs ssconvert" "$book_ours" "$book_gnumeric" "$(ratio "$book_gnumeric" "$book_ours")"
printf '%-46s %8.3f %8.3f %7sx\n' "10,000 VLOOKUP + 1,000 SUMIF book vs ssconvert" "$lookup_ours" "$lookup_gnumeric" "$(ratio "$lookup_gnumeric" "$lookup_ours")"
printf '%-46s %8.3f %8.3f %7sx\n' ".xlsx load vs openpyxl" "$xlsx_ours" "$xlsx_openpyxl" "$(ratio "$xlsx_openpyxl" "$xlsx_ours")"
printf 'peak memory of our CSV copy: %s MB\n' "$((peak / 1024))"
