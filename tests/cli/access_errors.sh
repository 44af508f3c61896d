#!/bin/sh
# varnel-scan on folders it may not read or write, as a user who really is
# refused (nobody, when the test runs as root): an unreadable root fails with
# status 1, an unreadable subfolder is named on standard error after the
# progress, and a read-only output folder is refused before the scan.
# Usage: access_errors.sh VARNEL_SCAN WORK_DIR
set -eu
scan="$1"
work="$2"
rm -rf "$work"
as_root=0
if [ "$(id -u)" -eq 0 ]; then
  as_root=1
  # nobody must reach the work folder: a build tree under /root (mode 700)
  # would refuse every path, so the folders go under /tmp instead.
  work="$(mktemp -d /tmp/varnel-access-errors.XXXXXX)"
  trap 'chmod -R u+rwX "$work" 2>/dev/null; rm -rf "$work"' EXIT
fi
mkdir -p "$work/bin" "$work/资料/可读" "$work/资料/关闭" "$work/锁住" "$work/只读"
# An unreadable folder whose name would set the terminal's title and clear it.
hostile="$(printf '\033]0;title\007\033[2J\r')"
mkdir -p "$work/控制/$hostile"
cp "$scan" "$work/bin/varnel-scan"
echo "员工手册正文" >"$work/资料/可读/手册.txt"
echo "工资表" >"$work/资料/关闭/工资.txt"
echo "x" >"$work/锁住/a.txt"

as_user=""
if [ "$as_root" -eq 1 ]; then
  if command -v setpriv >/dev/null && setpriv --reuid=nobody --regid=nogroup --clear-groups -- true 2>/dev/null; then
    chown -R nobody:nogroup "$work"
    as_user="setpriv --reuid=nobody --regid=nogroup --clear-groups --"
  else
    echo "SKIP: running as root and cannot change to the user nobody"
    exit 77
  fi
fi
chmod 755 "$work" "$work/bin"
chmod 0 "$work/资料/关闭" "$work/锁住" "$work/控制/$hostile"
chmod 555 "$work/只读"

failures=0
fail() { echo "FAIL: $*"; failures=$((failures + 1)); }
run() {  # run NAME ARGS...: status, standard output and error under $work/NAME.*
  name="$1"; shift
  status=0
  $as_user "$work/bin/varnel-scan" "$@" >"$work/$name.out" 2>"$work/$name.err" || status=$?
  echo "$status" >"$work/$name.status"
}

run subfolder "$work/资料"
[ "$(cat "$work/subfolder.status")" = 0 ] || fail "unreadable subfolder: status $(cat "$work/subfolder.status")"
grep -q '^共检查 1 份资料' "$work/subfolder.out" || fail "unreadable subfolder: summary $(cat "$work/subfolder.out")"
# The access error is the last line of standard error, after the progress.
tail -n 1 "$work/subfolder.err" | grep -q "^无法访问：.*资料/关闭" ||
  fail "unreadable subfolder not named last on standard error: $(cat "$work/subfolder.err")"
grep -q '体检完成 100%' "$work/subfolder.err" || fail "no end of progress: $(cat "$work/subfolder.err")"

run root --quiet "$work/锁住"
[ "$(cat "$work/root.status")" = 1 ] || fail "unreadable root: status $(cat "$work/root.status")"
[ ! -s "$work/root.out" ] || fail "unreadable root: standard output $(cat "$work/root.out")"
grep -q "^无法读取待体检文件夹：.*锁住（" "$work/root.err" || fail "unreadable root: $(cat "$work/root.err")"

for target in "只读" "只读/新"; do
  run readonly -o "$work/$target" "$work/资料"
  [ "$(cat "$work/readonly.status")" = 1 ] || fail "-o $target: status $(cat "$work/readonly.status")"
  grep -q "^无法\(写入\|创建\)输出文件夹：.*（" "$work/readonly.err" || fail "-o $target: $(cat "$work/readonly.err")"
  ! grep -q '正在盘点资料' "$work/readonly.err" || fail "-o $target: refused only after the scan"
done
run readonly_json --json "$work/只读/结果.json" "$work/资料"
[ "$(cat "$work/readonly_json.status")" = 1 ] || fail "--json into a read-only folder: status $(cat "$work/readonly_json.status")"
grep -q "^无法写入 .*结果.json（" "$work/readonly_json.err" || fail "--json: $(cat "$work/readonly_json.err")"

run hostile --quiet "$work/控制"
grep -qF '无法访问：' "$work/hostile.err" || fail "hostile name: no access error: $(cat "$work/hostile.err")"
grep -qF '\x1b]0;title\x07\x1b[2J\x0d' "$work/hostile.err" || fail "hostile name not escaped: $(od -c "$work/hostile.err" | head)"
! grep -q "$(printf '\033')" "$work/hostile.err" || fail "hostile name: a raw escape reached the terminal"

chmod -R u+rwX "$work"
if [ "$failures" -ne 0 ]; then exit 1; fi
echo "access errors: all checks passed"
