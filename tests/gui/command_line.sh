#!/bin/sh
# The window program's command line, answered without a window: usage and
# version on standard output, unknown options refused, and without a display
# a Chinese message and status 1.
# Usage: command_line.sh VARNEL VERSION
set -u
varnel="$1" version="$2"
failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }

for option in --help -h; do
  out="$("$varnel" "$option" 2>&1)"; status=$?
  [ "$status" -eq 0 ] || fail "$option: status $status"
  [ "$(printf '%s\n' "$out" | head -n 1)" = "用法: varnel [FOLDER]" ] || fail "$option: $out"
done
out="$("$varnel" --version 2>&1)"; status=$?
[ "$status" -eq 0 ] && [ "$out" = "varnel $version" ] || fail "--version: status $status, $out"

out="$("$varnel" --json x.json 2>&1 >/dev/null)"; status=$?
[ "$status" -eq 2 ] || fail "unknown option: status $status"
printf '%s\n' "$out" | head -n 1 | grep -qx "varnel: 未知选项 --json" || fail "unknown option: $out"

out="$(env -u DISPLAY -u WAYLAND_DISPLAY "$varnel" /tmp 2>&1)"; status=$?
[ "$status" -eq 1 ] || fail "no display: status $status"
[ "$out" = "无法打开窗口：没有可用的图形显示。请在桌面环境中打开，或用 varnel-scan 在命令行体检。" ] ||
  fail "no display: $out"

[ "$failures" -eq 0 ] || exit 1
echo "command line: all checks passed"
