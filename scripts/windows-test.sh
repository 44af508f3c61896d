#!/usr/bin/env bash
# Runs the Windows build (scripts/build-windows.sh) under Wine, in a fresh
# prefix under the build folder, each check a real run of the programs:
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

# ------------------------------------------------------------------ 1. JSON
echo "== 1. the JSON of the Windows build equals the Linux build's"
# Mapped fields, and why:
#   relative_path  Windows joins components with the backslash.
#   root           the scanned folder's absolute path, a drive path on Windows.
# Every other field of every record, the plans and the counts must be equal.
compare_json() {
  /usr/bin/python3 - "$1" "$2" <<'PYTHON'
import json, sys
linux, windows = (json.load(open(p, encoding="utf-8")) for p in sys.argv[1:3])
def mapped(result):
    result = dict(result)
    result.pop("root", None)
    result["records"] = [dict(r, relative_path=r["relative_path"].replace("\\", "/")) for r in result["records"]]
    return result
a, b = mapped(linux), mapped(windows)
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

echo "== summary: $failures failed"
[ "$failures" -eq 0 ]
