#!/usr/bin/env bash
# Closing the window while a scan reads PDFs ends the program at once with
# status 0: no crash in the readers' teardown, no sanitizer report.
# Usage: close_during_scan.sh WINDOW_DRIVER FIXTURES_DIR WORK_DIR
set -euo pipefail
driver="$1" fixtures="$2" work="$3"
rm -rf "$work" && mkdir -p "$work/docs"
for i in $(seq 1 40); do
  for f in "$fixtures"/pdf/*.pdf "$fixtures"/office/*; do
    [ -f "$f" ] && cp "$f" "$work/docs/${i}_$(basename "$f")"
  done
done
for run in 1 2 3; do
  status=0
  timeout 60 "$driver" close-during-scan "$work/docs" 2> "$work/stderr" || status=$?
  if [ "$status" -ne 0 ] || grep -qE 'runtime error|Sanitizer|Segmentation|Aborted' "$work/stderr"; then
    echo "run $run: exit status $status" >&2
    cat "$work/stderr" >&2
    exit 1
  fi
done
echo "3 closes during a scan, all with status 0"
