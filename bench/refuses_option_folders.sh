#!/bin/sh
# The benchmarks that write into a folder refuse an option in its place
# (status 2) and leave nothing behind in the current folder.
# Usage: refuses_option_folders.sh READERS_BENCH SCAN_BENCH WORKBOOKS_BENCH
set -u
readers="$1" scan="$2" workbooks="$3"
here="$(mktemp -d)"
trap 'rm -rf "$here"' EXIT
cd "$here" || exit 1
failed=0
check() {
  "$@" >/dev/null 2>&1
  status=$?
  left="$(ls -A)"
  if [ "$status" -ne 2 ] || [ -n "$left" ]; then
    echo "FAIL $*: status $status, left: ${left:-nothing}"
    failed=1
  fi
  rm -rf ./* ./.[!.]* 2>/dev/null
}
check "$readers" --hepl
check "$readers" -x
check "$readers" out extra
check "$scan" --out --help
check "$scan" --out -o
check "$workbooks" --out --help
[ "$failed" -eq 0 ] && echo "ok   every option in a folder's place refused"
exit "$failed"
