#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows.sh) under Wine, in a fresh
# prefix under the build folder, each check a real run of the programs:
#   0. the small Windows test programs (tests/windows) through ctest;
#   1. varnel-scan.exe --json of the sample documents and the test fixture
#      folders equals the Linux build's JSON (mapped fields: see compare_json);
#   2. a folder of Windows' hard cases: names outside the ANSI code page, a
#      path longer than 260 characters, hidden and system files marked through
#      the attribute word, a read-only file, a file held open without sharing;
#      outputs written into a folder with a Chinese name and read again; a
#      second check-up compared with them, its unchanged files from the cache;
#   3. varnel.exe FOLDER under Xvfb: the window, Chinese text, a click on
#      "开始体检" writes the three outputs, a screenshot for the README; the
#      result buttons hand the report and the progress page to a stand-in
#      browser; the card's button writes the knowledge-base package;
#   4. a WM_DROPFILES message posted to the window selects the dropped folder;
#   5. the installer runs silently, the installed varnel-scan.exe runs, the
#      uninstaller removes what was installed and nothing else, neither
#      runs while the program does;
#   6. varnel-scan.exe started with exact command lines (a quoted folder
#      ending in a backslash, a drive) and in a console of its own;
#   7. the window at 96, 120, 144 and 192 dpi (display_scaling_step);
#   8. the knowledge-base package of a Chinese folder with long paths equals
#      the Linux build's, file for file and byte for byte (kb_package_step).
# Nothing is written into the user's home (checked at the end).
# Usage: scripts/windows-test.sh   (after scripts/build-windows.sh and a Linux
#        build in $BUILD_DIR, default build)
# Environment: WINDOWS_TEST_STEPS, the checks to run (default "0 1 2 3 5 6 7 8";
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
if [ -z "${VARNEL_REAL_HOME:-}" ]; then
  rm -rf "$WORK"
  mkdir -p "$WORK/home"
  touch "$WORK/started"
  # Nothing of the test lands in the user's own home: Wine's menu builder
  # (which turns shortcuts into desktop files, icons and menus) is off, and
  # the home and XDG folders Wine and the tools see are the test's own.
  export VARNEL_REAL_HOME="$HOME"
  export HOME="$WORK/home" XDG_CONFIG_HOME="$WORK/home/.config" XDG_DATA_HOME="$WORK/home/.local/share" \
    XDG_CACHE_HOME="$WORK/home/.cache" XDG_DESKTOP_DIR="$WORK/home/Desktop"
fi
export WINEPREFIX="$WORK/prefix" WINEARCH=win64 WINEDEBUG=-all
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
# An English system: its ANSI code page (1252) cannot hold Chinese, so names
# outside it are really tested.
export LANG=en_US.UTF-8 LC_ALL=C.UTF-8
failures=0
STEPS=" ${WINDOWS_TEST_STEPS:-0 1 2 3 5 6 7 8} "
want() { [[ "$STEPS" == *" $1 "* ]]; }
pass() { echo "  PASS $*"; }
fail() { echo "  FAIL $*"; failures=$((failures + 1)); }
# A Windows path for a Linux one (Wine's drive Z: is the root).
winpath() { printf 'Z:%s' "$(realpath -m "$1" | tr / '\\')"; }
wine_run() { timeout 600 wine "$@"; }
# The first window whose name matches $2 (xdotool's other options after it),
# waited for up to $1 half-seconds; empty when none came.
window_named() {
  local tries=$1 found=""; shift
  for _ in $(seq "$tries"); do
    found="$(xdotool search "$@" 2>/dev/null | head -1 || true)"
    [ -n "$found" ] && break
    sleep 0.5
  done
  printf '%s' "$found"
}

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
#   records        matched by path: they are sorted by the platform's own
#                  paths, and "\" and "/" sort differently against other
#                  characters.
#   duplicate_group, version_group  compared as sets of paths: the groups
#                  are numbered in listing order, and the walk takes each
#                  folder in the order its listing returns (NTFS and Wine list
#                  by name, ext4 in hash order).
#   knowledge_base_plans  ties are broken by walk order too. So plans with
#                  equal document counts are compared in name order, and a
#                  plan's main_issue may name another problem of the same
#                  count ("…（N份）" with the same N).
# Every other field of every record, the plans and the counts must be equal.
compare_json() {
  /usr/bin/python3 - "$1" "$2" <<'PYTHON'
import json, re, sys
linux, windows = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
GROUPS = ("duplicate_group", "version_group")
def mapped(result):
    result = dict(result)
    result.pop("root", None)
    records = {}
    for record in result["records"]:
        record = dict(record, relative_path=record["relative_path"].replace("\\", "/"))
        records[record["relative_path"]] = record
    result["records"] = records
    for field in GROUPS:
        members = {}
        for path, record in records.items():
            if record[field]:
                members.setdefault(record[field], set()).add(path)
            record[field] = bool(record[field])
        result[field] = sorted(sorted(group) for group in members.values())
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
                for path in sorted(set(a[key]) | set(b[key])):
                    x, y = a[key].get(path), b[key].get(path)
                    if x is None or y is None:
                        print(f"    {path}: only on {'windows' if x is None else 'linux'}")
                        continue
                    for field in sorted(set(x) | set(y)):
                        if x.get(field) != y.get(field):
                            print(f"    {path}: {field}: linux {str(x.get(field))!r:.300} windows {str(y.get(field))!r:.300}")
            else:
                print(f"    {key}: linux {a.get(key)!r:.300} windows {b.get(key)!r:.300}")
    sys.exit(1)
groups = ", ".join(f"{len(a[field])} {field.split('_')[0]} groups" for field in GROUPS)
print(f"    {len(a['records'])} records equal, {groups}")
PYTHON
}
# Long real Chinese manuals (texlive-lang-chinese's documentation): the
# planner reads the first 50,000 characters, so any difference in how the
# text of hundreds of pages comes out shows.
manuals="$WORK/中文手册"
mkdir -p "$manuals"
for manual in support/asymptote-manual-zh-cn/asymptote-manual-zh-cn.pdf latex/lshort-chinese/lshort-zh-cn.pdf; do
  cp "/usr/share/doc/texlive-doc/$manual" "$manuals/"
done
for folder in examples/sample-documents tests/fixtures/office tests/fixtures/pdf "$manuals"; do
  name="$(basename "$folder")"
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
for mark in "+h 隐藏.txt" "+s 系统.txt" "+r 只读.txt"; do
  wine attrib "${mark% *}" "$(winpath "$hard/${mark#* }")" >"$WORK/attrib.out" 2>&1 ||
    fail "attrib $mark exited $?: $(tr -d '\r' <"$WORK/attrib.out")"
done
chmod 444 "$hard/只读.txt"
# Older than the check-up, so the next one may take it from the cache.
touch -d '2026-01-02 10:00:00' "$hard/中文名称.txt"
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
expect(files == sorted(["Varnel报告.html", "文档整改清单.xlsx", "完整文档台账.xlsx", "体检结果.json", "体检缓存.bin"]),
       "the three outputs, the result file and the document cache in the folder with a Chinese name")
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

# The next check-up compares with these outputs and takes the unchanged
# files from their cache: 中文名称.txt, now held open without sharing, is
# still read (from the cache), and unreadable with --full. The cache aside,
# both give the same result.
again="$WORK/hard/再次体检"
wine "$TESTS/hold_file.exe" "$(winpath "$hard/中文名称.txt")" 120 >"$held_log" 2>&1 &
holder=$!
for _ in $(seq 60); do grep -q held "$held_log" 2>/dev/null && break; sleep 0.5; done
for run in cached full; do
  wine_run "$DIST/bin/varnel-scan.exe" $([ "$run" = full ] && echo --full) --compare "$(winpath "$outputs")" \
    --json "$(winpath "$WORK/hard-$run.json")" -o "$(winpath "$again-$run")" "$(winpath "$hard")" \
    >"$WORK/hard-$run.out" 2>"$WORK/hard-$run.err" || fail "varnel-scan.exe --compare ($run) exited $? (output: $WORK/hard-$run.err)"
done
kill "$holder" 2>/dev/null || true
wait "$holder" 2>/dev/null || true
if /usr/bin/python3 - "$WORK" "$again" <<'PYTHON'
import json, os, re, sys
work, again = sys.argv[1:3]
problems = []
def expect(condition, what):
    print(("    ok   " if condition else "    FAIL ") + what)
    if not condition:
        problems.append(what)
results = {run: json.load(open(os.path.join(work, f"hard-{run}.json"), encoding="utf-8")) for run in ("cached", "full")}
for run in ("cached", "full"):
    errors = open(os.path.join(work, f"hard-{run}.err"), encoding="utf-8", errors="replace").read()
    headline = re.search(r"上次体检 \d{4}年\d{2}月\d{2}日：暂不能使用 \d+ 份 → 本次 \d+ 份", errors)
    files = sorted(os.listdir(f"{again}-{run}"))
    expect(headline is not None and "整改进展.html" in files and "comparison" in results[run],
           f"{run}: {headline.group(0) if headline else 'no headline'}; {len(files)} files with 整改进展.html")
records = {run: {r["relative_path"]: r for r in result["records"]} for run, result in results.items()}
cached, full = records["cached"].get("中文名称.txt"), records["full"].get("中文名称.txt")
expect(cached is not None and cached["parse_status"] == "可直接解析" and cached["content_length"] > 0,
       "the held, unchanged file taken from the cache")
expect(full is not None and full["parse_status"] == "需特殊处理", "with --full the held file is read and cannot be")
def others(run):
    return {path: record for path, record in records[run].items() if path != "中文名称.txt"}
expect(others("cached") == others("full"), f"the other {len(others('full'))} records the same with the cache and without")
sys.exit(1 if problems else 0)
PYTHON
then pass "a compared re-check from the cache"; else fail "the compared re-check (output: $WORK/hard-cached.err)"; fi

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
window="$(window_named 120 --name "Varnel工具")"
# The buttons' dark blue (the brand bar above is lighter): the centres of
# the buttons in the lowest row of it holding at least $2 buttons (default
# 1) in a picture of the screen, left to right, one "x y" a line. (Below
# the result buttons the completion card has a wide button of its own.)
buttons_in() {
  /usr/bin/python3 - "$1" "${2:-1}" <<'PYTHON'
import sys
from PIL import Image
BUTTON = (0x10, 0x2A, 0x43)
image = Image.open(sys.argv[1]).convert("RGB")
least = int(sys.argv[2])
width, height = image.size
pixels = image.load()
rows = [y for y in range(height) if sum(1 for x in range(0, width, 2) if pixels[x, y] == BUTTON) > 40]
bands = []
for y in rows:
    if bands and bands[-1][1] == y - 1:
        bands[-1][1] = y
    else:
        bands.append([y, y])
def buttons(top, bottom):
    # Above the labels' text, inside their padding: each button one run.
    line = min(top + 3, bottom)
    runs, start = [], None
    for x in range(width + 1):
        inside = x < width and pixels[x, line] == BUTTON
        if inside and start is None:
            start = x
        elif not inside and start is not None:
            if x - start > 20:
                runs.append((start, x - 1))
            start = None
    return [((left + right) // 2, (top + bottom) // 2) for left, right in runs]
for top, bottom in reversed(bands):
    found = buttons(top, bottom)
    if len(found) >= least:
        for x, y in found:
            print(x, y)
        sys.exit(0)
sys.exit(1)
PYTHON
}
# Finds the "开始体检" button once, before the first scan: the result buttons
# that appear later below it would be taken for it.
start_point=""
click_start() {
  if [ -z "$start_point" ]; then
    import -window root "$shots/before-click.png"
    start_point="$(buttons_in "$shots/before-click.png" | head -1)"
    [ -n "$start_point" ] || return 1
  fi
  xdotool mousemove $start_point click 1
}
# Clicks result button $1 (1: "打开网页报告", 4: "打开整改进展") and prints
# the path the stand-in browser was handed.
opened="$WORK/opened.txt"
click_result() {
  rm -f "$opened"
  import -window root "$shots/result-buttons.png"
  local point; point="$(buttons_in "$shots/result-buttons.png" 3 | sed -n "$1p")"
  [ -n "$point" ] || return 1
  xdotool mousemove $point click 1
  for _ in $(seq 40); do [ -s "$opened" ] && break; sleep 0.5; done
  [ -s "$opened" ] && cat "$opened"
}
# Waits for a result folder beside $1 that is not among $2 (the folders
# there before the scan) holding at least $3 files (default 5: the three
# outputs, the result file and the document cache, written last); prints it.
wait_outputs() {
  local parent; parent="$(dirname "$1")"
  for _ in $(seq 240); do
    local found
    for found in "$parent"/Varnel结果_"$(basename "$1")"_*; do
      [ -d "$found" ] || continue
      [[ $'\n'"${2:-}"$'\n' == *$'\n'"$found"$'\n'* ]] && continue
      if [ "$(ls "$found" | wc -l)" -ge "${3:-5}" ]; then echo "$found"; return 0; fi
    done
    sleep 0.5
  done
  return 1
}
result_folders() { ls -d "$(dirname "$1")"/Varnel结果_"$(basename "$1")"_* 2>/dev/null || true; }
# A stand-in browser: ".html" files open with record_open, which writes
# down the path it was handed. (Wine's shell reads the machine's classes
# only, not a user's own under HKCU.)
wine reg add 'HKLM\Software\Classes\.html' /ve /d 'VarnelTest.page' /f >/dev/null 2>&1
wine reg add 'HKLM\Software\Classes\VarnelTest.page\shell\open\command' /ve \
  /d "\"$(winpath "$TESTS/record_open.exe")\" \"$(winpath "$opened")\" \"%1\"" /f >/dev/null 2>&1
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
    # The browser is handed the report's plain Windows path.
    expected="$(winpath "$found/Varnel报告.html")"
    received="$(click_result 1 || true)"
    [ "${received,,}" = "${expected,,}" ] && pass "打开网页报告 opened $received" ||
      fail "打开网页报告 handed the browser '$received', not $expected"
    # A second scan of the same folder is compared with the first: its
    # progress page opens the same way.
    before="$(result_folders "$first")"
    if click_start && again="$(wait_outputs "$first" "$before" 6)"; then
      sleep 2
      expected="$(winpath "$again/整改进展.html")"
      received="$(click_result 4 || true)"
      [ "${received,,}" = "${expected,,}" ] && pass "打开整改进展 opened $received" ||
        fail "打开整改进展 handed the browser '$received', not $expected"
      # The card's wide button below them writes the knowledge-base package
      # beside the outputs, the same as the Linux build's for this folder.
      import -window root "$shots/package-button.png"
      point="$(buttons_in "$shots/package-button.png" | tail -1)"
      "$LINUX_BUILD/src/varnel/varnel-scan" -o "$WORK/window-linux" --kb-package "$first" >/dev/null 2>&1 || true
      [ -n "$point" ] && xdotool mousemove $point click 1
      for _ in $(seq 120); do [ -s "$again/知识库入库包/说明.md" ] && break; sleep 0.5; done
      sleep 2
      if [ -s "$again/知识库入库包/说明.md" ] &&
         diff -r "$WORK/window-linux/知识库入库包" "$again/知识库入库包" >"$WORK/window-package.diff" 2>&1; then
        pass "生成知识库入库包 wrote $(find "$again/知识库入库包" -type f | wc -l) files, equal to the Linux build's"
      else
        fail "生成知识库入库包: no package in $again equal to the Linux build's ($WORK/window-package.diff)"
      fi
    else
      fail "no compared outputs beside $first after the second click"
    fi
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
# Its first pages as a user sees them: our welcome picture, then the
# program's licence (pictures kept in $WORK/shots).
shots="$WORK/shots"
mkdir -p "$shots"
wine "$SETUP" >"$WORK/setup-pages.out" 2>&1 &
setup_pid=$!
page="$(window_named 60 --name "Varnel工具 $version")"
if [ -n "$page" ]; then
  sleep 2
  import -window root "$shots/setup-welcome.png"
  xdotool key --window "$page" Return
  sleep 2
  import -window root "$shots/setup-licence.png"
  if /usr/bin/python3 - "$shots/setup-welcome.png" "$shots/setup-licence.png" <<'PYTHON'
import sys
from PIL import Image
# The welcome picture is the logo on the buttons' dark blue, 164 by 314.
BLUE = (0x10, 0x2A, 0x43)
def blue_pixels(path):
    image = Image.open(path).convert("RGB")
    return sum(1 for pixel in image.getdata() if pixel == BLUE)
welcome, licence = blue_pixels(sys.argv[1]), blue_pixels(sys.argv[2])
print(f"    dark blue pixels: welcome page {welcome}, next page {licence}")
sys.exit(0 if welcome > 20000 and licence < 1000 else 1)
PYTHON
  then pass "the welcome page shows our picture; the next page ($shots/setup-licence.png) is the licence"
  else fail "the welcome picture is not ours (pictures in $shots)"; fi
else
  fail "the installer's window did not appear"
fi
kill "$setup_pid" 2>/dev/null || true
wineserver -k 2>/dev/null || true
wait "$setup_pid" 2>/dev/null || true
wine_run "$SETUP" /S && setup_status=0 || setup_status=$?
wineserver -w
[ "$setup_status" -eq 0 ] || fail "the silent installer exited $setup_status"
installed="$(ls -d "$WINEPREFIX"/drive_c/users/*/AppData/Local/Programs/Varnel 2>/dev/null | head -1 || true)"
if [ -n "$installed" ] && [ -f "$installed/bin/varnel-scan.exe" ]; then
  pass "installed into $installed"
  version_line="$(wine_run "$installed/bin/varnel-scan.exe" --version 2>&1 | tr -d '\r')"
  [ "$version_line" = "varnel-scan $version" ] && pass "installed varnel-scan.exe --version: $version_line" ||
    fail "installed varnel-scan.exe --version said: $version_line"
  for verb_key in 'Directory\shell:%1' 'Directory\Background\shell:%V' 'Drive\shell:%1'; do
    verb="$(wine reg query "HKCU\\Software\\Classes\\${verb_key%%:*}\\Varnel\\command" /ve 2>/dev/null | tr -d '\r' | grep -i REG_SZ || true)"
    [[ "$verb" == *"varnel.exe\" \"${verb_key#*:}\""* ]] && pass "verb on ${verb_key%%:*}: ${verb##*REG_SZ}" ||
      fail "verb on ${verb_key%%:*} missing: $verb"
  done
  reg_value() { wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' | sed -n "s/^ *$2 *REG_[A-Z]* *//p"; }
  size="$(reg_value 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel' EstimatedSize)"
  real_size="$(du -sk "$installed" | cut -f1)"
  [ -n "$size" ] && [ $((size)) -gt $((real_size * 9 / 10)) ] && [ $((size)) -le $((real_size)) ] &&
    pass "EstimatedSize $((size)) KiB (installed: $real_size KiB)" || fail "EstimatedSize '$size' (installed: $real_size KiB)"
  # The PE flags and the version resources a Windows user's tools show.
  if /usr/bin/python3 - "$installed/bin/varnel.exe" "$installed/bin/varnel-scan.exe" "$SETUP" <<'PYTHON'
import struct, sys
problems = []
for path in sys.argv[1:]:
    data = open(path, "rb").read()
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    characteristics = struct.unpack_from("<H", data, pe + 24 + 70)[0]
    tsaware = bool(characteristics & 0x8000)
    copyright = "LegalCopyright\0Copyright © 2026 Varnel".encode("utf-16-le") in data
    name = path.rsplit("/", 1)[-1]
    print(f"    {name}: terminal-server aware {tsaware}, LegalCopyright {copyright}")
    if not copyright or (name.startswith("varnel") and not tsaware):
        problems.append(name)
sys.exit(1 if problems else 0)
PYTHON
  then pass "terminal-server aware programs, LegalCopyright in every version resource"
  else fail "PE flags or version resources"; fi
  # Every bundled library's licence, under its Debian package and version.
  missing_licences=""
  for package in poppler icu tcl8.6 tk8.6 libzip libxlsxwriter expat pcre2 freetype libz-mingw-w64 \
      gcc-mingw-w64-x86-64-posix-runtime mingw-w64-x86-64-dev poppler-data nlohmann-json3-dev; do
    ls "$installed/licenses/${package}_"*/copyright >/dev/null 2>&1 || missing_licences+=" $package"
  done
  for common in GPL-2 GPL-3 LGPL-2.1 Apache-2.0; do
    [ -s "$installed/licenses/common-licenses/$common" ] || missing_licences+=" common-licenses/$common"
  done
  in_zip="$(unzip -l "$OUT/Varnel-$version-win64.zip" | grep -c '/licenses/.*/copyright' || true)"
  [ -z "$missing_licences" ] && [ "$in_zip" -ge 14 ] &&
    pass "licences: $(ls "$installed/licenses" | tr '\n' ' '); $in_zip copyright files in the zip" ||
    fail "licences missing:$missing_licences ($in_zip copyright files in the zip)"
  # A silent re-install keeps the user's choice about the desktop shortcut.
  shortcut() { find -L "$WINEPREFIX/drive_c/users" -path '*/Desktop/Varnel工具.lnk' 2>/dev/null | head -1 || true; }
  first_shortcut="$(shortcut)"
  wine reg add 'HKCU\Software\Varnel' /v DesktopShortcut /t REG_DWORD /d 0 /f >/dev/null 2>&1
  wine_run "$SETUP" /S
  wineserver -w
  if [ -n "$first_shortcut" ] && [ -z "$(shortcut)" ] && [ "$(reg_value 'HKCU\Software\Varnel' DesktopShortcut)" = 0x0 ]; then
    pass "a silent re-install keeps the choice of no desktop shortcut (first install: $first_shortcut)"
  else
    fail "desktop shortcut: first install '$first_shortcut', after a re-install declined '$(shortcut)'"
  fi
  # While the program runs, neither the installer nor the uninstaller
  # changes anything: a silent run fails with status 3.
  listing() { (cd "$installed" && find . -printf '%P %s %T@\n' | LC_ALL=C sort | md5sum); }
  before="$(listing)"
  wine "$installed/bin/varnel.exe" >"$WORK/running.out" 2>&1 &
  running=$!
  window_named 120 --name "Varnel工具" >/dev/null
  wine_run "$SETUP" /S && again_status=0 || again_status=$?
  wine_run "$installed/uninstall.exe" /S "_?=$(winpath "$installed")" && remove_status=0 || remove_status=$?
  # Started by hand, the installer asks the user to close the program
  # first; cancelled, it ends with status 3 (picture in $shots).
  wine "$SETUP" >"$WORK/setup-running.out" 2>&1 &
  asking=$!
  question="$(window_named 60 --onlyvisible --name "Varnel工具 $version")"
  sleep 2
  import -window root "$shots/setup-while-running.png"
  [ -n "$question" ] && xdotool key --window "$question" Escape
  wait "$asking" && asked_status=0 || asked_status=$?
  [ -n "$question" ] && [ "$asked_status" -eq 3 ] &&
    pass "the installer started by hand asked to close the program; cancelled: exit 3" ||
    fail "the installer started by hand: window '$question', exit $asked_status"
  kept_entry="$(wine reg query 'HKCU\Software\Microsoft\Windows\CurrentVersion\Uninstall\Varnel' /v DisplayName 2>/dev/null | grep -c REG_SZ || true)"
  if [ "$again_status" -eq 3 ] && [ "$remove_status" -eq 3 ] && [ "$(listing)" = "$before" ] && [ "$kept_entry" -eq 1 ]; then
    pass "while varnel.exe runs: the installer and the uninstaller exit 3 and change nothing"
  else
    fail "while varnel.exe runs: installer exit $again_status, uninstaller exit $remove_status, files $([ "$(listing)" = "$before" ] && echo kept || echo changed), entry $kept_entry"
  fi
  kill "$running" 2>/dev/null || true
  wineserver -k 2>/dev/null || true
  wait "$running" 2>/dev/null || true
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
# Installed into a folder that already holds other files, in each of the
# folders the installer fills: uninstalling leaves exactly those.
tools="$WINEPREFIX/drive_c/Tools"
foreign=(bin/othertool.exe lib/other.dll share/notes/重要笔记.txt share/varnel/自己的模板.txt 说明.txt)
for file in "${foreign[@]}"; do mkdir -p "$(dirname "$tools/$file")"; printf '别人的文件\n' >"$tools/$file"; done
wine_run "$SETUP" /S '/D=C:\Tools' && setup_status=0 || setup_status=$?
wineserver -w
if [ "$setup_status" -eq 0 ] && [ -f "$tools/bin/varnel.exe" ] && [ -f "$tools/uninstall.exe" ]; then
  wine_run "$tools/uninstall.exe" /S
  wineserver -w
  sleep 2
  left="$(cd "$tools" 2>/dev/null && find . -type f | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
  want_left="$(printf '%s\n' "${foreign[@]}" | LC_ALL=C sort | tr '\n' ' ')"
  folders="$(cd "$tools" 2>/dev/null && find . -mindepth 1 -type d | sed 's|^\./||' | LC_ALL=C sort | tr '\n' ' ')"
  if [ "$left" = "$want_left" ] && [ "$folders" = "bin lib share share/notes share/varnel " ]; then
    pass "uninstalled from C:\\Tools: the other files kept ($left), emptied folders removed"
  else
    fail "after uninstalling from C:\\Tools: files '$left' (want '$want_left'), folders '$folders'"
  fi
else
  fail "the silent installation into C:\\Tools exited $setup_status"
fi

fi

# ------------------------------------------------------------------ 6. starts
if want 6; then
echo "== 6. the command line as Explorer, PowerShell and a console start it"
folder="$WORK/starts/公司资料 2024"
mkdir -p "$folder"
cp tests/fixtures/office/* "$folder/"
count="$(ls "$folder" | wc -l)"
scan="\"$(winpath "$DIST/bin/varnel-scan.exe")\""
# A quoted folder ending in a backslash, as PowerShell completes it, and a
# drive as the drive verb hands it over ("%1" is V:\): the backslash
# escapes the closing quote under the standard rules.
ln -sfn "$folder" "$WINEPREFIX/dosdevices/v:"
for start in "folder:$(winpath "$folder")\\" "drive:V:\\"; do
  what="${start%%:*}"
  printf '%s --json "%s" "%s"' "$scan" "$(winpath "$WORK/starts/$what.json")" "${start#*:}" >"$WORK/starts/$what.cmd"
  wine_run "$TESTS/run_command_line.exe" "$(winpath "$WORK/starts/$what.cmd")" >"$WORK/starts/$what.out" 2>&1 &&
    status=0 || status=$?
  records="$(/usr/bin/python3 -c 'import json,sys; print(len(json.load(open(sys.argv[1]))["records"]))' \
    "$WORK/starts/$what.json" 2>/dev/null || echo none)"
  [ "$status" -eq 0 ] && [ "$records" = "$count" ] && pass "$(cat "$WORK/starts/$what.cmd" | sed 's/.*--json "[^"]*" //'): $records records" ||
    fail "$(cat "$WORK/starts/$what.cmd"): exit $status, $records records (output: $WORK/starts/$what.out)"
done
# In a console of code page 1252: the progress line rewritten in place with
# no escape code to be seen, the Chinese text right.
printf '%s "%s"' "$scan" "$(winpath "$folder")" >"$WORK/starts/console.cmd"
wine_run "$TESTS/run_command_line.exe" --console "$(winpath "$WORK/starts/screen.txt")" \
  "$(winpath "$WORK/starts/console.cmd")" >"$WORK/starts/console.out" 2>&1 && status=0 || status=$?
if /usr/bin/python3 - "$WORK/starts/screen.txt" "$count" <<'PYTHON'
import sys
lines = open(sys.argv[1], encoding="utf-8").read().splitlines()
print("    the console shows:")
for line in lines:
    if line:
        print("      " + line)
text = "\n".join(lines)
problems = [what for what, bad in [
    ("an escape code", "\x1b" in text or "[2K" in text or "←" in text),
    ("the last progress line alone", "体检完成 [##############################] 100%" not in lines),
    ("one progress line", sum("%" in line and "[" in line for line in lines) != 1),
    ("the summary", not any(line.startswith(f"共检查 {sys.argv[2]} 份资料") for line in lines)),
] if bad]
for what in problems:
    print("    FAIL " + what)
sys.exit(1 if problems else 0)
PYTHON
then
  [ "$status" -eq 0 ] && pass "the console's progress line and Chinese text" || fail "varnel-scan.exe in a console exited $status"
else
  fail "the console's screen (output: $WORK/starts/console.out)"
fi

fi

# ------------------------------------------------------------------ 7. display scaling
# The window at Windows' display densities, set as Wine's LogPixels: the
# programs declare DPI awareness in their manifest, so Tk measures its
# points at the real density and the window scales its lengths to match.
# The window driver (built with the same manifest, run beside the program's
# DLLs and Tcl/Tk library) scans a folder twice, the fullest the window
# gets, and at the minimum size and at the window's own size reports every
# part given less room than it asks for; the pictures are kept in
# $WORK/dpi/window-<dpi>dpi-{minimum,own}.png. A screen of its own, large
# enough for the window at 192 dpi (1800 wide).
display_scaling_step() {
  echo "== 7. the window at 96, 120, 144 and 192 dpi"
  local dpi_dir="$WORK/dpi"
  rm -rf "$dpi_dir"
  mkdir -p "$dpi_dir/docs"
  cp -r "$DIST" "$dpi_dir/program"
  cp "$TESTS/window_driver.exe" "$dpi_dir/program/bin/"
  cp tests/fixtures/office/* "$dpi_dir/docs/"
  local saved_display="$DISPLAY"
  wineserver -k 2>/dev/null || true
  wineserver -w
  Xvfb -displayfd 9 -screen 0 2400x1800x24 -nolisten tcp 9>"$dpi_dir/display" >/dev/null 2>&1 &
  local screen=$!
  for _ in $(seq 50); do [ -s "$dpi_dir/display" ] && break; sleep 0.2; done
  export DISPLAY=":$(head -1 "$dpi_dir/display")"
  local dpi scale expected name out driver geometry
  for dpi in 96 120 144 192; do
    expected="$(/usr/bin/python3 -c "print(f'{$dpi / 96:g}')")"
    wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
      /t REG_DWORD /d "$dpi" /f >/dev/null 2>&1
    # The density is read when Wine's session starts.
    wineserver -k 2>/dev/null || true
    wineserver -w
    out="$dpi_dir/$dpi"
    mkdir -p "$out"
    : >"$out/driver.out"
    wine "$dpi_dir/program/bin/window_driver.exe" layout "$(winpath "$dpi_dir/docs")" "$(winpath "$out")" \
      >"$out/driver.out" 2>&1 &
    driver=$!
    for name in minimum own; do
      geometry=""
      for _ in $(seq 480); do
        geometry="$(tr -d '\r' <"$out/driver.out" | sed -n "s/^picture $name //p")"
        [ -n "$geometry" ] && break
        kill -0 "$driver" 2>/dev/null || break
        sleep 0.5
      done
      if [ -n "$geometry" ]; then
        import -window root -crop "$geometry" "$dpi_dir/window-${dpi}dpi-$name.png"
      fi
      touch "$out/$name.taken"
    done
    timeout 60 tail --pid="$driver" -f /dev/null || kill "$driver" 2>/dev/null || true
    scale="$(tr -d '\r' <"$out/driver.out" | sed -n 's/.*layout scale \([0-9.]*\).*/\1/p')"
    if [ "$scale" = "$expected" ] && tr -d '\r' <"$out/driver.out" | grep -qx "nothing cut"; then
      pass "$dpi dpi: layout scale $scale, nothing cut at $(tr -d '\r' <"$out/driver.out" | sed -n 's/^\(minimum\|own\) \([0-9x]*\):.*/\2/p' | tr '\n' ' ')(pictures: $dpi_dir/window-${dpi}dpi-*.png)"
    else
      fail "$dpi dpi: layout scale '$scale' (want $expected); $(tr -d '\r' <"$out/driver.out" | grep -v '^picture' | tr '\n' ' ' | cut -c1-600)"
    fi
  done
  wine reg add 'HKCU\Control Panel\Desktop' /v LogPixels /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wine reg add 'HKLM\System\CurrentControlSet\Hardware Profiles\Current\Software\Fonts' /v LogPixels \
    /t REG_DWORD /d 96 /f >/dev/null 2>&1
  wineserver -k 2>/dev/null || true
  wineserver -w
  kill "$screen" 2>/dev/null || true
  wait "$screen" 2>/dev/null || true
  export DISPLAY="$saved_display"
}
if want 7; then display_scaling_step; fi

# ------------------------------------------------------------------ 8. knowledge-base package
# varnel-scan.exe -o DIR --kb-package of a Chinese folder whose documents lie
# beyond MAX_PATH, so their files in the package (under 知识库入库包/<knowledge
# base>/受限资料/…) do too; two file names that masking makes equal. The
# package must equal the Linux build's for the same folder, every file's
# name and bytes: its texts write paths with "/" on both systems. A second
# run into the same folder replaces the first package, deep files included.
kb_package_step() {
  echo "== 8. the knowledge-base package"
  local base="$WORK/kb" docs deep i
  rm -rf "$base"
  docs="$base/资料"
  deep="$docs"
  for i in 1 2 3 4; do deep="$deep/第${i}层_$(printf '资%.0s' $(seq 50))"; done
  mkdir -p "$deep"
  cp -r examples/sample-documents/. "$docs/"
  cp tests/fixtures/office/sales_report.docx tests/fixtures/pdf/three_pages_30.pdf "$deep/"
  printf '第一位客户的回访记录：对服务满意，下季度继续合作，联系电话 13812345678。\n' >"$deep/回访13812345678.txt"
  printf '第二位客户的回访记录：希望增加培训，月底前上门拜访，邮箱 li.ming@example.com。\n' >"$deep/回访13899995678.txt"
  printf '客户合同台账\n本合同金额为人民币 100万元，联系人身份证号 110101199003074258。\n' >"$deep/合同台账.txt"
  echo "    the deepest document's Windows path has $(winpath "$deep/合同台账.txt" | wc -m) characters"
  "$LINUX_BUILD/src/varnel/varnel-scan" -o "$base/linux" --kb-package "$docs" >"$base/linux.out" 2>&1 ||
    { fail "the Linux build's package (output: $base/linux.out)"; return; }
  local windows="$base/体检输出" run
  for run in 1 2; do
    if [ "$run" = 2 ]; then
      # Left by the first run, deep in the package: the second must not keep it.
      find "$windows/知识库入库包" -name '*.md' -path '*第4层*' -print -quit | sed 's/\.md$/.旧.md/' |
        xargs -r -d '\n' touch
    fi
    wine_run "$DIST/bin/varnel-scan.exe" -o "$(winpath "$windows")" --kb-package "$(winpath "$docs")" \
      >"$base/windows-$run.out" 2>&1 || { fail "varnel-scan.exe --kb-package, run $run (output: $base/windows-$run.out)"; return; }
  done
  if /usr/bin/python3 - "$base/linux/知识库入库包" "$windows/知识库入库包" <<'PYTHON'
import os, sys
def files(root):
    return {os.path.relpath(os.path.join(d, f), root).replace(os.sep, "/")
            for d, _, names in os.walk(root) for f in names}
linux, windows = sys.argv[1:3]
a, b = files(linux), files(windows)
problems = []
def expect(condition, what):
    print(("    ok   " if condition else "    FAIL ") + what)
    if not condition:
        problems.append(what)
for name in sorted(a ^ b):
    print(f"    only on {'linux' if name in a else 'windows'}: {name}")
expect(a == b, f"the same {len(a)} files")
differ = sorted(n for n in a & b if open(os.path.join(linux, n), "rb").read() != open(os.path.join(windows, n), "rb").read())
for name in differ[:5]:
    x = open(os.path.join(linux, name), encoding="utf-8", errors="replace").read().splitlines()
    y = open(os.path.join(windows, name), encoding="utf-8", errors="replace").read().splitlines()
    line = next((k for k in range(max(len(x), len(y))) if k >= len(x) or k >= len(y) or x[k] != y[k]), 0)
    print(f"    {name}: line {line + 1}: linux {x[line] if line < len(x) else None!r:.200} "
          f"windows {y[line] if line < len(y) else None!r:.200}")
expect(not differ, "every file byte for byte the same")
deep = [n for n in b if "第4层" in n]
longest = max((len("Z:" + os.path.join(windows, n)) for n in deep), default=0)
expect(len(deep) >= 4 and longest > 260, f"{len(deep)} documents beyond MAX_PATH in the package (longest {longest} characters)")
expect(any("受限资料" in n and "第4层" in n for n in b), "the contract ledger in 受限资料, deep")
expect(sum(n.endswith(("5678.txt.md", "5678.txt (2).md")) for n in b) == 2, "the two names masking makes equal: two files")
expect(not any(".旧.md" in n for n in b), "the second run replaced the first package")
sys.exit(1 if problems else 0)
PYTHON
  then pass "the package equals the Linux build's"; else fail "the knowledge-base package"; fi
}
if want 8; then kb_package_step; fi

echo "== the user's own home"
left_in_home="$(find "$VARNEL_REAL_HOME" -maxdepth 1 -newer "$WORK/started" -name '*.desktop' 2>/dev/null
  for place in Desktop .local/share/applications .local/share/icons .local/share/desktop-directories .config/menus; do
    find "$VARNEL_REAL_HOME/$place" -newer "$WORK/started" \( -iname '*varnel*' -o -iname '*wine*' \) 2>/dev/null || true
  done)"
[ -z "$left_in_home" ] && pass "nothing written into $VARNEL_REAL_HOME's desktop, menus or icons" ||
  fail "written into the user's home: $(echo "$left_in_home" | head -5 | tr '\n' ' ')"

echo "== summary: $failures failed"
[ "$failures" -eq 0 ]
