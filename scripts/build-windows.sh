#!/usr/bin/env bash
# Cross-builds Varnel for 64-bit Windows on Debian and packs what ships:
#   build-windows/dist/Varnel-<version>-win64/   the programs, their DLLs, the
#                                                Tcl/Tk script library, assets
#   build-windows/Varnel-<version>-win64.zip      the same folder, portable
#   build-windows/Varnel-<version>-win64-setup.exe  the installer (NSIS)
#
# Usage: scripts/build-windows.sh
# Environment: WINDOWS_BUILD_DIR (default build-windows), JOBS,
#   VARNEL_WINDOWS_CACHE (default ~/.cache/varnel-windows): the dependency
#   prefix lives there, outside the work tree, keyed by the recipe's hash, so
#   a second run only builds Varnel.
set -euo pipefail
cd "$(dirname "$0")/.."
ROOT="$PWD"
OUT="${WINDOWS_BUILD_DIR:-$ROOT/build-windows}"
mkdir -p "$OUT"
OUT="$(cd "$OUT" && pwd)"
JOBS="${JOBS:-$(nproc)}"
TRIPLET=x86_64-w64-mingw32

./scripts/install-deps.sh --windows

# The dependencies: rebuilt only when their recipe changes.
key="$(cat scripts/windows/build-deps.sh scripts/windows/iconv/* cmake/mingw-w64.cmake | sha256sum | cut -c1-16)"
CACHE="${VARNEL_WINDOWS_CACHE:-${XDG_CACHE_HOME:-$HOME/.cache}/varnel-windows}"
PREFIX="$CACHE/prefix-$key"
if [ ! -f "$PREFIX/.complete" ]; then
  echo "== building the Windows dependencies into $PREFIX (once per recipe)"
  JOBS="$JOBS" scripts/windows/build-deps.sh "$PREFIX"
fi
export VARNEL_WINDOWS_PREFIX="$PREFIX"

# The build-time QR generator runs here, so it is built for this machine.
echo "== host tool"
cmake -S . -B "$OUT/host" -DCMAKE_BUILD_TYPE=Release -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF \
  >"$OUT/host-configure.log" || { cat "$OUT/host-configure.log"; exit 1; }
cmake --build "$OUT/host" -j "$JOBS" --target wechat_qr_base64 >/dev/null

echo "== Varnel for Windows"
version="$(sed -n 's/^project(varnel VERSION \([0-9.]*\).*/\1/p' CMakeLists.txt)"
# Only the libraries built for Windows are seen by pkg-config.
PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig" PKG_CONFIG_PATH="" \
cmake -S . -B "$OUT/varnel" -DCMAKE_TOOLCHAIN_FILE="$ROOT/cmake/mingw-w64.cmake" \
  -DCMAKE_BUILD_TYPE=Release -DCMAKE_PREFIX_PATH="$PREFIX" \
  -DVARNEL_BUILD_TESTS=OFF -DVARNEL_BUILD_BENCH=OFF -DVARNEL_WINDOWS_TEST_PROGRAMS=ON \
  -DCMAKE_CROSSCOMPILING_EMULATOR=wine -DVARNEL_HOST_QR_TOOL="$OUT/host/src/varnel/wechat_qr_base64" \
  -DTCL_INCLUDE_PATH="$PREFIX/include" -DTK_INCLUDE_PATH="$PREFIX/include" \
  -DTCL_LIBRARY="$(ls "$PREFIX"/lib/libtcl86*.a | head -1)" -DTK_LIBRARY="$(ls "$PREFIX"/lib/libtk86*.a | head -1)" \
  >"$OUT/varnel-configure.log" || { cat "$OUT/varnel-configure.log"; exit 1; }
cmake --build "$OUT/varnel" -j "$JOBS"

echo "== the folder that ships"
name="Varnel-$version-win64"
dist="$OUT/dist/$name"
rm -rf "$dist"
cmake --install "$OUT/varnel" --prefix "$dist" >/dev/null
# Text extraction of PDFs that use the standard Chinese, Japanese and Korean
# character collections needs poppler's encoding data; it is looked up in
# share/poppler beside the program's folder.
cp -r /usr/share/poppler "$dist/share/poppler"
# Every DLL the programs need, found by following their imports through the
# dependency prefix and MinGW's runtime; system DLLs are left to Windows.
search=("$PREFIX/bin" "$(dirname "$($TRIPLET-g++-posix -print-libgcc-file-name)")" "/usr/$TRIPLET/lib")
declare -A copied=()
runtime_files=()  # the DLLs copied from Debian's MinGW-w64 packages
queue=("$dist"/bin/*.exe)
while [ ${#queue[@]} -gt 0 ]; do
  file="${queue[0]}"; queue=("${queue[@]:1}")
  while read -r dll; do
    key_name="${dll,,}"
    [ -n "${copied[$key_name]:-}" ] && continue
    for dir in "${search[@]}"; do
      if [ -f "$dir/$dll" ]; then
        cp "$dir/$dll" "$dist/bin/"
        [ "$dir" = "$PREFIX/bin" ] || runtime_files+=("$(realpath "$dir/$dll")")
        copied[$key_name]=1
        queue+=("$dist/bin/$dll")
        break
      fi
    done
  done < <($TRIPLET-objdump -p "$file" | sed -n 's/^\s*DLL Name: //p')
done
$TRIPLET-strip --strip-unneeded "$dist"/bin/*.exe "$dist"/bin/*.dll 2>/dev/null || true

# The licence and copyright texts of everything bundled, each under the
# Debian package and exact version it came from: the libraries built from
# source packages (build-deps.sh kept theirs), the binary packages whose files
# are copied in (the MinGW runtime, zlib, poppler's encoding data, the JSON
# header compiled in), and the common licences their copyright files name.
licenses="$dist/licenses"
mkdir -p "$licenses"
cp -r "$PREFIX/share/licenses/." "$licenses/"
# (zlib1.dll is Debian's MinGW-w64 build, copied into the prefix as it is.)
for file in "${runtime_files[@]}" "/usr/$TRIPLET/lib/zlib1.dll" /usr/share/poppler /usr/include/nlohmann/json.hpp; do
  package="$(dpkg -S "$file" | head -1 | cut -d: -f1)"
  package_version="$(dpkg-query -W -f='${Version}' "$package")"
  mkdir -p "$licenses/${package}_$package_version"
  cp "/usr/share/doc/$package/copyright" "$licenses/${package}_$package_version/copyright"
done
mkdir -p "$licenses/common-licenses"
grep -rho '/usr/share/common-licenses/[A-Za-z0-9.+-]*[A-Za-z0-9+]' "$licenses" | sort -u | while read -r common; do
  if [ -f "$common" ]; then cp "$common" "$licenses/common-licenses/"; fi
done
cp packaging/windows/license.txt "$licenses/Varnel.txt"
echo "   licenses: $(ls "$licenses" | tr '\n' ' ')"
echo "   $(ls "$dist/bin" | tr '\n' ' ')"

echo "== zip and installer"
rm -f "$OUT/$name.zip"
(cd "$OUT/dist" && zip -qr "$OUT/$name.zip" "$name")
# What the uninstaller removes: exactly the files installed, then each of
# their folders that is left empty, deepest first. A folder chosen for the
# installation may hold other programs' or the user's files; they stay.
installed="$OUT/installed-files.nsh"
nsis_path() { local p="${1#./}"; p="${p//\//\\}"; printf '%s' "${p//\$/\$\$}"; }
if (cd "$dist" && find . -name '*"*' | grep -q .); then
  echo "a file name with a double quote cannot be listed for the uninstaller" >&2; exit 1
fi
{
  echo "; Written by scripts/build-windows.sh from $name."
  echo '!macro REMOVE_INSTALLED_FILES'
  while IFS= read -r file; do printf '  Delete "$INSTDIR\\%s"\n' "$(nsis_path "$file")"; done \
    < <(cd "$dist" && find . -type f | LC_ALL=C sort)
  while IFS= read -r folder; do printf '  RMDir "$INSTDIR\\%s"\n' "$(nsis_path "$folder")"; done \
    < <(cd "$dist" && find . -mindepth 1 -type d | LC_ALL=C sort -r)
  echo '!macroend'
} >"$installed"
# The licence page reads UTF-8 text only with its byte-order mark.
{ printf '\xEF\xBB\xBF'; cat packaging/windows/license.txt; } >"$OUT/license.txt"
makensis -V2 -INPUTCHARSET UTF8 -DVERSION="$version" -DSOURCE_DIR="$dist" -DINSTALLED_FILES="$installed" \
  -DESTIMATED_SIZE_KB="$(du -sk "$dist" | cut -f1)" -DLICENSE_FILE="$OUT/license.txt" \
  -DOUTFILE="$OUT/$name-setup.exe" -DICON="$ROOT/packaging/windows/assets/app.ico" \
  -DWELCOME_BITMAP="$ROOT/packaging/windows/assets/welcome.bmp" \
  packaging/windows/installer.nsi
ls -la "$OUT/$name.zip" "$OUT/$name-setup.exe"
