#!/bin/sh
# The built manual pages name every option that the programs' --help lists,
# and man reads them without a warning (where man is installed).
# Usage: manual_pages.sh MAN_DIR PROGRAM...
set -u
man_dir="$1"
shift
missing="$(mktemp)"
trap 'rm -f "$missing"' EXIT
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
for program in "$@"; do
  name="$(basename "$program")"
  page="$man_dir/$name.1.gz"
  [ -s "$page" ] || { fail "$page is missing"; continue; }
  source="$(gzip -dc "$page" | sed 's/\\-/-/g')"
  "$program" --help | sed -n 's/^  \(-[^ ].*\)$/\1/p' | sed 's/   *.*//' | while IFS= read -r names; do
    printf '%s\n' "$source" | grep -qxF ".B $names" || echo "$name: $names"
  done >"$missing"
  [ ! -s "$missing" ] || fail "options of --help missing from $page: $(cat "$missing")"
  first="$("$program" --help | head -n 1 | sed 's/^用法: //')"
  printf '%s\n' "$source" | grep -qxF "$first" || fail "$page lacks the usage line $first"
  if command -v man >/dev/null 2>&1; then
    # Wide enough for the longest Chinese lines, which troff cannot break.
    warnings="$(MANWIDTH=120 man --warnings -l "$page" 2>&1 >/dev/null)"
    [ -z "$warnings" ] || fail "man warns about $page: $warnings"
  fi
done
[ "$failures" -eq 0 ] || exit 1
echo "manual pages: all checks passed"
