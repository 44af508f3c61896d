#!/usr/bin/env bash
# A drop from another process, as the Windows tests make them on the real
# program: drop_target_test waits with a window of its own, post_drop drops
# Chinese, emoji and plain names on it, then a second drop shows the window
# still takes drops after the first one's memory was released.
# Usage: tests/windows/cross_process_drop.sh DROP_TARGET_TEST POST_DROP
# The programs run through $WINE (default "wine"; empty on Windows itself).
set -euo pipefail

[ $# -eq 2 ] || { echo "usage: $0 DROP_TARGET_TEST POST_DROP" >&2; exit 2; }
target="$1"
post="$2"
read -r -a run <<< "${WINE-wine}"
# Wine reads the command line in the locale's character set.
export LC_ALL=C.UTF-8

title="varnel-drop-test-$$"
received="$(mktemp)"
trap 'rm -f "$received"' EXIT
"${run[@]}" "$target" --wait "$title" 2 > "$received" &
waiter=$!
"${run[@]}" "$post" "$title" 'C:\资料\知识库' 'C:\Users\me\😀 笔记.docx' 'C:\plain\folder'
"${run[@]}" "$post" "$title" 'D:\second drop'
wait "$waiter"

expected='C:\资料\知识库
C:\Users\me\😀 笔记.docx
C:\plain\folder
--
D:\second drop
--'
if ! diff <(printf '%s\n' "$expected") "$received"; then
  echo "cross_process_drop: the window received other names (above: expected <, received >)" >&2
  exit 1
fi
echo "cross_process_drop: both drops arrived intact"
