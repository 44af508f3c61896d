#!/usr/bin/env bash
# A whole file server's worth of small office documents, run by hand (not in
# CI): for each count (default 100,000 and 1,000,000) it writes a tree with
# `make_tree --mix office` (real docx, xlsx, pptx and Chinese PDFs with plain
# files, deep folders, about 10 % copies and some versions; kept for the
# next run) and measures with `/usr/bin/time -v`:
#   find -printf        the walk alone, the yardstick for the inventory;
#   inventory-only      varnel-scan --inventory-only --json;
#   scan (JSON)         the full scan, JSON only;
#   scan + outputs      the full scan with the report and both workbooks (-o);
#   report, workbooks   report_bench and workbooks_bench on as many
#                       records (the workbooks one figure each).
# Each line gives wall time, CPU time (user + system) and peak resident memory.
# The trees take about 5 KB a file on disk (1,000,000 files: about 6 GB) and
# a few minutes to write.
#
# Usage: bench/million.sh [--build DIR] [--work DIR] [--jobs N] [COUNT ...]
set -euo pipefail

usage() {
  cat <<'EOF'
usage: bench/million.sh [--build DIR] [--work DIR] [--jobs N] [COUNT ...]
  --build DIR   build folder with varnel-scan and the benchmarks (default: build)
  --work DIR    where the trees and outputs go (default: /tmp/varnel-million)
  --jobs N      varnel-scan --jobs (default: its own, one per core)
  COUNT ...     tree sizes (default: 100000 1000000)
EOF
}

BUILD=build
WORK=/tmp/varnel-million
JOBS=()
COUNTS=()
while [ $# -gt 0 ]; do
  case "$1" in
    -h|--help) usage; exit 0 ;;
    --build) BUILD=$2; shift 2 ;;
    --work) WORK=$2; shift 2 ;;
    --jobs) JOBS=(--jobs "$2"); shift 2 ;;
    -*) usage >&2; exit 2 ;;
    *) COUNTS+=("$1"); shift ;;
  esac
done
[ ${#COUNTS[@]} -gt 0 ] || COUNTS=(100000 1000000)

SCAN=$BUILD/src/varnel/varnel-scan
for program in "$SCAN" "$BUILD/bench/make_tree" "$BUILD/bench/report_bench" "$BUILD/bench/workbooks_bench"; do
  [ -x "$program" ] || { echo "million.sh: $program is missing (build the benchmarks first)" >&2; exit 1; }
done
[ -x /usr/bin/time ] || { echo "million.sh: /usr/bin/time is missing (Debian package time)" >&2; exit 1; }
mkdir -p "$WORK"

# measure NAME COMMAND...: one line of figures from /usr/bin/time -v.
measure() {
  local name=$1; shift
  local log=$WORK/time.log
  if ! /usr/bin/time -v -o "$log" "$@" >"$WORK/out.log" 2>&1; then
    echo "million.sh: $name failed:" >&2
    tail -5 "$WORK/out.log" >&2
  fi
  awk -v name="$name" -F': ' '
    /User time/ { user = $2 }
    /System time/ { sys = $2 }
    /Elapsed \(wall clock\)/ {
      n = split($2, part, ":"); wall = 0
      for (i = 1; i <= n; ++i) wall = wall * 60 + part[i]
    }
    /Maximum resident set size/ { rss = $2 / 1024 }
    END { printf "  %-22s %9.2f s wall %9.2f s cpu %9.1f MiB peak\n", name, wall, user + sys, rss }' "$log"
}

for count in "${COUNTS[@]}"; do
  tree=$WORK/tree-$count
  if [ ! -f "$tree.done" ]; then
    rm -rf "$tree"
    echo "writing $count files under $tree ..."
    "$BUILD/bench/make_tree" "$tree" --files "$count" --mix office
    touch "$tree.done"
  fi
  echo "$count files ($(du -sh "$tree" | cut -f1) on disk):"
  find "$tree" -printf '' # warms the page cache for the walk
  measure "find -printf" find "$tree" -printf '%p\t%s\t%T@\n'
  measure "inventory-only" "$SCAN" -q "${JOBS[@]}" --inventory-only --json "$WORK/inventory-$count.json" "$tree"
  measure "scan (JSON)" "$SCAN" -q "${JOBS[@]}" --json "$WORK/scan-$count.json" "$tree"
  rm -rf "$WORK/out-$count"
  measure "scan + outputs (-o)" "$SCAN" -q "${JOBS[@]}" -o "$WORK/out-$count" "$tree"
  measure "report ($count records)" "$BUILD/bench/report_bench" --records "$count"
  sed 's/^/    /' "$WORK/out.log"
  measure "both workbooks" "$BUILD/bench/workbooks_bench" --records "$count" --export-only --out "$WORK/workbooks-$count"
  "$BUILD/bench/workbooks_bench" --records "$count" --out "$WORK/workbooks-$count" | sed 's/^/    /'
done
