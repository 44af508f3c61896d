#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows.sh) under Wine, in a fresh
# prefix under the build folder, each check a real run of the programs:
#   0. the small Windows test programs (tests/windows) through ctest;
#   1. varnel-scan.exe --json of the sample documents and the test fixture
#      folders equals the Linux build's JSON (mapped fields: see compare_json);
#   2. a folder of Windows' hard cases: names outside the ANSI code page, a
#      path longer than 260 characters, hidden and system files marked through
#      the attribute word, a read-only file, a file held open without sharing;
#      outputs written into a folder with a Chinese name and read again;
#   3. varnel.exe FOLDER under Xvfb: the window, Chinese text, a click on
#      "开始体检" writes the three outputs, a screenshot for the README;
#   4. a WM_DROPFILES message posted to the window selects the dropped folder;
#   5. the installer runs silently, the installed varnel-scan.exe runs, the
#      uninstaller removes what was installed.
# Usage: scripts/windows-test.sh   (after scripts/build-windows.sh and a Linux
#        build in $BUILD_DIR, default build)
# Environment: WINDOWS_TEST_STEPS, the checks to run (default "0 1 2 3 5";
#   3 includes 4); WINDOWS_PICTURE, a file to copy the window's picture to
#   (the README's docs/window-windows.png is made so).
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
OUT="${WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
LINUX_BUILD="${BUILD_DIR:-build}"
version="$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
DIST="$OUT/dist/Varnel-$version-win64"
SETUP="$OUT/Varnel-$version-win64-setup.exe"
TESTS="$OUT/varnel/tests/windows"
for needed in "$DIST/bin/varnel-scan.exe" "$DIST/bin/varnel.exe" "$SETUP" "$LINUX_BUILD/src/varnel/varnel-scan"; do
  [ -e "$needed" ] || { echo "windows-test: $needed is missing; run make windows and make build" >&2; exit 1; }
done
./scripts/install-deps.sh --windows

WORK="$OUT/wine-test"
rm -rf "$WORK"
mkdir -p "$WORK"
export WINEPREFIX="$WORK/prefix" WINEARCH=win64 WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
# An English system: its ANSI code page (1252) cannot hold Chinese, so names
# outside it are really tested.
export LANG=en_US.UTF-8 LC_ALL=C.UTF-8
failures=0
STEPS=" ${WINDOWS_TEST_STEPS:-0 1 2 3 5} "
want() { [[ "$STEPS" == *" $1 "* ]]; }
pass() { echo "  PASS $*"; }
fail() { echo "  FAIL $*"; failures=$((failures + 1)); }
# A Windows path for a Linux one (Wine's drive Z: is the root).
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
wine_run() { timeout 600 wine "$@"; }

# A virtual display for everything: Wine opens windows even for console tools.
if [ -z "${VARNEL_WINE_DISPLAY_READY:-}" ]; then
  exec xvfb-run -a -s "-screen 0 1280x1024x24" env VARNEL_WINE_DISPLAY_READY=1 "$0" "$@"
fi

echo "== Wine prefix"
wineboot -i >/dev/null 2>&1
# A Chinese Windows has Microsoft YaHei; here WenQuanYi Micro Hei stands in.
wine reg add 'HKCU\Software\Wine\Fonts\Replacements' /v 'Microsoft YaHei' /t REG_SZ \
  /d 'WenQuanYi Micro Hei' /f >/dev/null 2>&1
wineserver -w

# ------------------------------------------------------------------ 0. programs
if want 0; then
echo "== 0. the Windows test programs: the drop target, a drop from another process, SHA-256"
if ctest --test-dir "$OUT/varnel" --output-on-failure >"$WORK/ctest.out" 2>&1; then
  pass "$(grep -E 'tests passed' "$WORK/ctest.out")"
else
  cat "$WORK/ctest.out"
  fail "the Windows test programs"
fi

fi

# ------------------------------------------------------------------ 1. JSON
if want 1; then
echo "== 1. the JSON of the Windows build equals the Linux build's"
# Mapped fields, and why:
#   relative_path  Windows joins components with the backslash.
#   root           the scanned folder's absolute path, a drive path on Windows.
#   knowledge_base_plans  ties are broken by walk order, and the walk takes
#                  each folder in the order its listing returns: NTFS (and
#                  Wine) list by name, ext4 in hash order. So plans with equal
#                  document counts are compared in name order, and a plan's
#                  main_issue may name another problem of the same count
#                  ("…（N份）" with the same N).
# Every other field of every record, the plans and the counts must be equal.
compare_json() {
  /usr/bin/python3 - "$1" "$2" <<'PYTHON'
import json, sys
linux, windows = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
import re
def mapped(result):
    result = dict(result)
    result.pop("root", None)
    result["records"] = [dict(r, relative_path=r["relative_path"].replace("\\", "/")) for r in result["records"]]
    result["knowledge_base_plans"] = sorted(result["knowledge_base_plans"],
                                            key=lambda plan: (-plan["document_count"], plan["name"]))
    return result
a, b = mapped(linux), mapped(windows)
def tie_count(issue):
    found = re.search(r"（(\d+)份）$", issue)
    return found.group(1) if found else None
for x, y in zip(a["knowledge_base_plans"], b["knowledge_base_plans"]):
    if x["main_issue"] != y["main_issue"] and tie_count(x["main_issue"]) is not None \
            and tie_count(x["main_issue"]) == tie_count(y["main_issue"]):
        print(f"    {x['name']}: main_issue tie broken by walk order: {x['main_issue']} / {y['main_issue']}")
        y["main_issue"] = x["main_issue"]
if a != b:
    for key in sorted(set(a) | set(b)):
        if a.get(key) != b.get(key):
            if key == "records":
                for x, y in zip(a[key], b[key]):
                    for field in x:
                        if x[field] != y.get(field):
                            print(f"    {x['relative_path']}: {field}: linux {x[field]!r} windows {y.get(field)!r}")
                if len(a[key]) != len(b[key]):
                    print(f"    records: linux {len(a[key])} windows {len(b[key])}")
            else:
                print(f"    {key}: linux {a.get(key)!r:.200} windows {b.get(key)!r:.200}")
    sys.exit(1)
print(f"    {len(a['records'])} records equal")
PYTHON
}
for folder in examples/sample-documents tests/fixtures/office tests/fixtures/pdf; do
  name="$(echo "$folder" | tr / _)"
  "$LINUX_BUILD/src/varnel/varnel-scan" --json "$WORK/$name.linux.json" "$folder" >/dev/null 2>&1
  wine_run "$DIST/bin/varnel-scan.exe" --json "$(winpath "$WORK/$name.windows.json")" "$(winpath "$folder")" \
    >"$WORK/$name.windows.out" 2>&1 || true
  if [ -s "$WORK/$name.windows.json" ] && compare_json "$WORK/$name.linux.json" "$WORK/$name.windows.json"; then
    pass "$folder"
  else
    fail "$folder (output: $WORK/$name.windows.out)"
  fi
done

fi

# ------------------------------------------------------------------ 2. hard cases
if want 2; then
echo "== 2. Windows' hard cases"
hard="$WORK/hard/资料"
mkdir -p "$hard"
for name in "中文名称.txt" "日本語の資料.txt" "한국어 문서.txt" "表情😀笔记.md" "隐藏.txt" "系统.txt" "只读.txt"; do
  printf '%s\n本文件用于检查 Windows 上的文件名与属性。\n' "$name" >"$hard/$name"
done
cp tests/fixtures/office/sales_report.docx "$hard/占用.docx"
# A path of more than 260 characters (the old MAX_PATH).
deep="$hard"
for i in 1 2 3 4 5; do deep="$deep/第${i}层_$(printf 'x%.0s' $(seq 60))"; done
mkdir -p "$deep"
printf '深层文件\n' >"$deep/深层文件.txt"
# Beyond MAX_PATH the readers that hand a file to a C library are tried too.
cp tests/fixtures/office/sales_report.docx "$deep/深层文档.docx"
cp tests/fixtures/pdf/three_pages_30.pdf "$deep/深层文档.pdf"
long_name="$(winpath "$deep/深层文件.txt")"
echo "    the deep file's Windows path has ${#long_name} characters"
wine attrib +h "$(winpath "$hard/隐藏.txt")" >/dev/null 2>&1
wine attrib +s "$(winpath "$hard/系统.txt")" >/dev/null 2>&1
wine attrib +r "$(winpath "$hard/只读.txt")" >/dev/null 2>&1
chmod 444 "$hard/只读.txt"
# Another process holds one file open without sharing for the whole scan.
held_log="$WORK/held.out"
wine "$TESTS/hold_file.exe" "$(winpath "$hard/占用.docx")" 120 >"$held_log" 2>&1 &
holder=$!
for _ in $(seq 60); do grep -q held "$held_log" 2>/dev/null && break; sleep 0.5; done
grep -q held "$held_log" || fail "hold_file did not take the file"
outputs="$WORK/hard/体检输出"
wine_run "$DIST/bin/varnel-scan.exe" --json "$(winpath "$WORK/hard.json")" -o "$(winpath "$outputs")" \
  "$(winpath "$hard")" >"$WORK/hard.out" 2>&1 && scan_status=0 || scan_status=$?
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
if [ "$scan_status" -ne 0 ]; then
  fail "varnel-scan.exe exited $scan_status (output: $WORK/hard.out)"
fi
if /usr/bin/python3 - "$WORK/hard.json" "$outputs" <<'PYTHON'
import json, os, sys, glob
result = json.load(open(sys.argv[1], encoding="utf-8"))
outputs = sys.argv[2]
records = {r["relative_path"]: r for r in result["records"]}
problems = []
def expect(condition, what):
    print(("    ok   " if condition else "    FAIL ") + what)
    if not condition:
        problems.append(what)
for name in ["中文名称.txt", "日本語の資料.txt", "한국어 문서.txt", "表情😀笔记.md", "只读.txt"]:
    record = records.get(name)
    expect(record is not None and record["content_length"] > 0, f"{name}: a record with its text read")
deep = [p for p in records if p.endswith("深层文件.txt")]
expect(len(deep) == 1 and records[deep[0]]["content_length"] > 0, "the text file beyond 260 characters: read")
for suffix in (".docx", ".pdf"):
    deep = [p for p in records if p.endswith("深层文档" + suffix)]
    expect(len(deep) == 1 and records[deep[0]]["parse_status"] == "可直接解析",
           f"the {suffix} file beyond 260 characters: read directly")
expect("隐藏.txt" not in records and "系统.txt" not in records, "hidden and system files left out")
expect(result["skipped_system_files"] == 2, f"two skipped system files (got {result['skipped_system_files']})")
held = records.get("占用.docx")
expect(held is not None, "the file held open without sharing keeps its record")
if held is not None:
    print(f"    held file: scan_status={held['scan_status']!r} parse_status={held['parse_status']!r} "
          f"issue={held['parse_issue']!r} note={held['scan_note']!r}")
files = sorted(os.listdir(outputs)) if os.path.isdir(outputs) else []
print(f"    outputs: {files}")
expect(files == sorted(["Varnel报告.html", "文档整改清单.xlsx", "完整文档台账.xlsx", "体检结果.json"]),
       "the three outputs and the result file in the folder with a Chinese name")
import openpyxl
for workbook in glob.glob(os.path.join(outputs, "*.xlsx")):
    book = openpyxl.load_workbook(workbook, read_only=True)
    expect(len(book.sheetnames) > 0, f"{os.path.basename(workbook)} opens in openpyxl ({len(book.sheetnames)} sheets)")
    if os.path.basename(workbook) == "完整文档台账.xlsx":
        cells = {str(value) for sheet in book for row in sheet.iter_rows(values_only=True) for value in row if value}
        expect(all(name in cells for name in records), "the inventory names every file, emoji and Korean included")
report = [f for f in files if f.endswith(".html")]
if report:
    data = open(os.path.join(outputs, report[0]), "rb").read()
    # The report lists only examples of problems: the held file is one.
    expect("占用.docx".encode() in data and b"\r\n" in data and data.count(b"\n") == data.count(b"\r\n"),
           "the report names the held file and has Windows line breaks only")
sys.exit(1 if problems else 0)
PYTHON
then pass "hard cases"; else fail "hard cases (output: $WORK/hard.out)"; fi

fi

# ------------------------------------------------------------------ 3./4. the window
if want 3; then
echo "== 3. the window; 4. a dropped folder"
shots="$WORK/shots"
mkdir -p "$shots"
first="$WORK/window/资料A"
second="$WORK/window/资料B"
mkdir -p "$first" "$second"
cp -r examples/sample-documents/* "$first/"
cp tests/fixtures/office/* "$second/"
wine "$DIST/bin/varnel.exe" "$(winpath "$first")" >"$WORK/window.out" 2>&1 &
window_pid=$!
window=""
for _ in $(seq 120); do
  window="$(xdotool search --name "Varnel工具" 2>/dev/null | head -1 || true)"
  [ -n "$window" ] && break
  sleep 0.5
done
# Finds the "开始体检" button once, before the first scan: the lowest large
# patch of the buttons' dark blue (the brand bar below is lighter); the
# result buttons that appear later below it would be taken for it.
start_point=""
click_start() {
  if [ -z "$start_point" ]; then
    import -window root "$shots/before-click.png"
    start_point="$(/usr/bin/python3 - "$shots/before-click.png" <<'PYTHON'
import sys
from PIL import Image
BUTTON = (0x10, 0x2A, 0x43)
image = Image.open(sys.argv[1]).convert("RGB")
width, height = image.size
pixels = image.load()
rows = [y for y in range(height) if sum(1 for x in range(0, width, 2) if pixels[x, y] == BUTTON) > 40]
if not rows:
    sys.exit(1)
bottom = rows[-1]
top = bottom
while top - 1 in rows:
    top -= 1
xs = [x for x in range(width) if pixels[x, (top + bottom) // 2] == BUTTON]
print((min(xs) + max(xs)) // 2, (top + bottom) // 2)
PYTHON
)" || return 1
  fi
  xdotool mousemove $start_point click 1
}
# Waits for the three outputs and the result file in a fresh result folder beside $1.
wait_outputs() {
  local parent; parent="$(dirname "$1")"
  for _ in $(seq 240); do
    local found; found="$(ls -d "$parent"/Varnel结果_"$(basename "$1")"_* 2>/dev/null | head -1)"
    if [ -n "$found" ] && [ "$(ls "$found" | wc -l)" -eq 4 ]; then echo "$found"; return 0; fi
    sleep 0.5
  done
  return 1
}
if [ -z "$window" ]; then
  fail "the window did not appear (output: $WORK/window.out)"
else
  pass "the window appeared: $(xdotool getwindowname "$window")"
  sleep 3
  import -window root "$shots/window-ready.png"
  if click_start && found="$(wait_outputs "$first")"; then
    pass "a click on 开始体检 wrote $(ls "$found" | tr '\n' ' ')"
    sleep 2
    import -window "$window" "$shots/window-complete.png"
    # The README's picture of the program on Windows.
    if [ -n "${WINDOWS_PICTURE:-}" ]; then cp "$shots/window-complete.png" "$WINDOWS_PICTURE"; fi
  else
    fail "no outputs beside $first after the click"
  fi
  if wine "$TESTS/post_drop.exe" "Varnel工具" "$(winpath "$second")" >"$WORK/drop.out" 2>&1; then
    sleep 2
    if click_start && found="$(wait_outputs "$second")"; then
      pass "the dropped folder was scanned: $found"
    else
      fail "no outputs beside the dropped folder $second"
    fi
  else
    fail "post_drop failed: $(cat "$WORK/drop.out")"
  fi
fi
kill "$window_pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait 2>/dev/null || true

fi

# ------------------------------------------------------------------ 5. installer
if want 5; then
echo "== 5. the installer"
wineboot -i >/dev/null 2>&1 || true
wine_run "$SETUP" /S && setup_status=0 || setup_status=$?
wineserver -w
[ "$setup_status" -eq 0 ] || fail "the silent installer exited $setup_status"
installed="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Varnel 2>/dev/null | head -1 || true)"
if [ -n "$installed" ] && [ -f "$installed/bin/varnel-scan.exe" ]; then
  pass "installed into $installed"
  version_line="$(wine_run "$installed/bin/varnel-scan.exe" --version 2>&1 | tr -d '\r')"
  [ "$version_line" = "varnel-scan $version" ] && pass "installed varnel-scan.exe --version: $version_line" ||
    fail "installed varnel-scan.exe --version said: $version_line"
  verb="$(wine reg query 'HKCU\Software\Classes\Directory\shell\Varnel\command' /ve 2>/dev/null | tr -d '\r' | grep -i REG_SZ || true)"
  [[ "$verb" == *'varnel.exe" "%1"'* ]] && pass "folder verb: ${verb##*REG_SZ}" || fail "folder verb missing: $verb"
  wine_run "$installed/uninstall.exe" /S
  wineserver -w
  sleep 2
  if [ ! -e "$installed" ] && ! wine reg query 'HKCU\Software\Classes\Directory\shell\Varnel' >/dev/null 2>&1; then
    pass "the uninstaller removed the program and its registry entries"
  else
    fail "left after uninstalling: $(ls -R "$installed" 2>/dev/null | head -5)"
  fi
else
  fail "the silent installation put nothing in place"
fi

fi

echo "== summary: $failures failed"
[ "$failures" -eq 0 ]
