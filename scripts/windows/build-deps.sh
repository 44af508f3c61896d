#!/usr/bin/env bash
# Builds every library Varnel links for 64-bit Windows, from Debian's own
# source packages of the versions Debian 12 ships, with Debian's MinGW-w64
# compilers (posix thread model: std::thread needs it).
#
# Usage: scripts/windows/build-deps.sh PREFIX
# Installs into PREFIX (bin/ holds the DLLs, lib/ the import libraries and
# pkg-config files, include/ the headers) and marks it complete with
# PREFIX/.complete. The caller keys PREFIX by this script's hash, so a changed
# version or recipe builds a new prefix and an unchanged one is reused.
#
# Sources are fetched with `apt-get source --download-only` through a private
# apt configuration holding deb-src lines; the system's own apt sources are
# never touched. Each package is pinned to the main suite's version (the
# security suite's source files are not served here) and each upstream
# tarball is checked against its SHA-256 below before it is unpacked.
# zlib comes as Debian's MinGW-w64 build (libz-mingw-w64-dev) and the
# header-only nlohmann-json as Debian's package; OpenSSL is not
# needed: on Windows the SHA-256 digest comes from the system (CNG).
set -euo pipefail

PREFIX="${1:?usage: build-deps.sh PREFIX}"
HERE="$(cd "$(dirname "$0")" && pwd)"
TRIPLET=x86_64-w64-mingw32
export CC="$TRIPLET-gcc-posix" CXX="$TRIPLET-g++-posix"
export AR="$TRIPLET-ar" RANLIB="$TRIPLET-ranlib" RC="$TRIPLET-windres" WINDRES="$TRIPLET-windres"
JOBS="${JOBS:-$(nproc)}"
MINGW_ROOT="/usr/$TRIPLET"

# package  version  upstream tarball  its SHA-256
SOURCES=(
  "expat 2.5.0-1+deb12u2 expat_2.5.0.orig.tar.gz ab00ee05c7067fd10a35c5d2a4922ebba746ddd50ff83b79c828da17bbdf1757"
  "pcre2 10.42-1 pcre2_10.42.orig.tar.gz c33b418e3b936ee3153de2c61cc638e7e4fe3156022a5c77d0711bcbb9d64f1f"
  "libzip 1.7.3-1 libzip_1.7.3.orig.tar.xz a60473ffdb7b4260c08bfa19c2ccea0438edac11193c3afbbb1f17fbcf6c6132"
  "libxlsxwriter 1.1.4-2 libxlsxwriter_1.1.4.orig.tar.gz b379eb35fdd9c653ebe72485b9c992f612c7ea66f732784457997d6e782f619b"
  "freetype 2.12.1+dfsg-5+deb12u4 freetype_2.12.1+dfsg.orig.tar.xz 7dedb6b9adf331559daea614a83b8de42a753e685ec8e1c4bdb4529eb880b0d1"
  "icu 72.1-3+deb12u1 icu_72.1.orig.tar.gz a2d2d38217092a7ed56635e34467f92f976b370e20182ad325edea6681a71d68"
  "poppler 22.12.0-2+deb12u2 poppler_22.12.0.orig.tar.xz d9aa9cacdfbd0f8e98fc2b3bb008e645597ed480685757c3e7bc74b4278d15c0"
  "tcl8.6 8.6.13+dfsg-2 tcl8.6_8.6.13+dfsg.orig.tar.gz 83bce7277e3825df0179567e0d8a431ebb1a126df53ea4a94af89dd4dd0f26d5"
  "tk8.6 8.6.13-2 tk8.6_8.6.13.orig.tar.gz 2e65fa069a23365440a3c56c556b8673b5e32a283800d8d9b257e3f584ce0675"
)

WORK="$PREFIX.work"
DOWNLOADS="$(dirname "$PREFIX")/sources"
mkdir -p "$PREFIX"/{bin,lib,include} "$WORK" "$DOWNLOADS"

log() { printf '\n== %s\n' "$*"; }

# ------------------------------------------------------------------ sources

fetch_sources() {
  local apt="$WORK/apt"
  mkdir -p "$apt/lists/partial" "$apt/cache/archives/partial"
  # The archive this machine's apt already uses (DEBIAN_MIRROR overrides it).
  echo "deb-src $("$HERE/../debian-mirror.sh" bookworm) bookworm main" >"$apt/sources.list"
  cat >"$apt/apt.conf" <<EOF
Dir::Etc::SourceList "$apt/sources.list";
Dir::Etc::SourceParts "$apt/none";
Dir::State::Lists "$apt/lists";
Dir::Cache "$apt/cache";
APT::Sandbox::User "root";
EOF
  export APT_CONFIG="$apt/apt.conf"
  local missing=() entry name version tarball
  for entry in "${SOURCES[@]}"; do
    read -r name version tarball _ <<<"$entry"
    [ -f "$DOWNLOADS/$tarball" ] && [ -f "$DOWNLOADS/${name}_${version#*:}.dsc" ] || missing+=("$name=$version")
  done
  if [ ${#missing[@]} -gt 0 ]; then
    log "fetching ${missing[*]}"
    apt-get update -qq
    (cd "$DOWNLOADS" && apt-get source --download-only -qq "${missing[@]}")
  fi
  unset APT_CONFIG
  local sum
  for entry in "${SOURCES[@]}"; do
    read -r name version tarball sum <<<"$entry"
    echo "$sum  $DOWNLOADS/$tarball" | sha256sum --check --quiet ||
      { echo "build-deps: $tarball does not have the expected SHA-256" >&2; exit 1; }
  done
}

# Unpacks a source package with Debian's patches applied; prints its folder.
unpack() {
  local name="$1" entry version
  for entry in "${SOURCES[@]}"; do
    read -r n version _ <<<"$entry"
    [ "$n" = "$name" ] && break
  done
  local target="$WORK/src/$name"
  rm -rf "$target"
  mkdir -p "$WORK/src"
  dpkg-source --no-check -x "$DOWNLOADS/${name}_${version#*:}.dsc" "$target" >/dev/null
  # What ships with the library's DLLs: Debian's copyright file and the
  # upstream licence texts, under the exact source version.
  local licenses="$PREFIX/share/licenses/${name}_${version#*:}" file
  mkdir -p "$licenses"
  cp "$target/debian/copyright" "$licenses/copyright"
  while IFS= read -r file; do
    cp "$target/$file" "$licenses/$(echo "$file" | tr / _)"
  done < <(cd "$target" && { find . -maxdepth 1 -type f \( -iname 'COPYING*' -o -iname 'LICEN[CS]E*' \
    -o -iname 'COPYRIGHT*' -o -iname 'license.terms' \); find ./docs -maxdepth 1 -type f \( -name FTL.TXT \
    -o -name GPLv2.TXT \) 2>/dev/null || true; } | sed 's|^\./||' | LC_ALL=C sort)
  echo "$target"
}

# ------------------------------------------------------------------ builds

cmake_build() {  # source folder, then cache entries
  local source="$1"; shift
  local build="$WORK/build/$(basename "$source")"
  cmake -S "$source" -B "$build" -G "Unix Makefiles" \
    -DCMAKE_TOOLCHAIN_FILE="$HERE/../../cmake/mingw-w64.cmake" \
    -DCMAKE_BUILD_TYPE=Release -DCMAKE_INSTALL_PREFIX="$PREFIX" \
    -DBUILD_SHARED_LIBS=ON "$@" >"$WORK/$(basename "$source").configure.log" 2>&1 ||
    { tail -40 "$WORK/$(basename "$source").configure.log"; exit 1; }
  cmake --build "$build" -j "$JOBS" >"$WORK/$(basename "$source").build.log" 2>&1 ||
    { tail -40 "$WORK/$(basename "$source").build.log"; exit 1; }
  cmake --install "$build" >/dev/null
}

build_zlib() {
  # Debian's own MinGW-w64 zlib: headers, import library and zlib1.dll.
  cp "$MINGW_ROOT"/include/{zlib.h,zconf.h} "$PREFIX/include/"
  cp "$MINGW_ROOT"/lib/{libz.dll.a,libz.a} "$PREFIX/lib/"
  cp "$MINGW_ROOT/lib/zlib1.dll" "$PREFIX/bin/"
}

build_nlohmann_json() {
  # Header-only: Debian's package serves any target as it is.
  cp -r /usr/include/nlohmann "$PREFIX/include/"
  mkdir -p "$PREFIX/share/cmake"
  cp -r /usr/share/cmake/nlohmann_json "$PREFIX/share/cmake/"
}

build_expat() {
  local src; src="$(unpack expat)"
  # Debian's security patches test `#if XML_DTD == 1`, which the autotools
  # header satisfies and the CMake one (an empty definition) does not.
  sed -i 's/^#cmakedefine XML_DTD$/#cmakedefine XML_DTD 1/' "$src/expat/expat_config.h.cmake"
  cmake_build "$src/expat" -DEXPAT_BUILD_TOOLS=OFF -DEXPAT_BUILD_EXAMPLES=OFF \
    -DEXPAT_BUILD_TESTS=OFF -DEXPAT_BUILD_DOCS=OFF -DEXPAT_SHARED_LIBS=ON
}

build_pcre2() {
  local src; src="$(unpack pcre2)"
  cmake_build "$src" -DPCRE2_BUILD_PCRE2_8=ON -DPCRE2_BUILD_PCRE2_16=OFF -DPCRE2_BUILD_PCRE2_32=OFF \
    -DPCRE2_SUPPORT_JIT=ON -DPCRE2_SUPPORT_UNICODE=ON -DPCRE2_BUILD_PCRE2GREP=OFF -DPCRE2_BUILD_TESTS=OFF
}

build_libzip() {
  local src; src="$(unpack libzip)"
  cmake_build "$src" -DENABLE_COMMONCRYPTO=OFF -DENABLE_GNUTLS=OFF -DENABLE_MBEDTLS=OFF \
    -DENABLE_OPENSSL=OFF -DENABLE_WINDOWS_CRYPTO=ON -DENABLE_BZIP2=OFF -DENABLE_LZMA=OFF \
    -DBUILD_TOOLS=OFF -DBUILD_REGRESS=OFF -DBUILD_EXAMPLES=OFF -DBUILD_DOC=OFF
}

build_libxlsxwriter() {
  local src; src="$(unpack libxlsxwriter)"
  cmake_build "$src" -DBUILD_TESTS=OFF -DBUILD_EXAMPLES=OFF -DUSE_SYSTEM_MINIZIP=OFF
}

build_freetype() {
  local src; src="$(unpack freetype)"
  cmake_build "$src" -DFT_DISABLE_BZIP2=ON -DFT_DISABLE_PNG=ON -DFT_DISABLE_HARFBUZZ=ON \
    -DFT_DISABLE_BROTLI=ON -DFT_REQUIRE_ZLIB=ON
}

build_icu() {
  local src; src="$(unpack icu)"
  local options=(--disable-samples --disable-tests --disable-extras --disable-icuio --disable-layoutex)
  # The data is packaged by tools that run here, so a build for this machine
  # comes first; the Windows build takes its tools.
  log "ICU for the build machine"
  mkdir -p "$WORK/build/icu-host"
  (cd "$WORK/build/icu-host" &&
    env -u CC -u CXX -u AR -u RANLIB "$src/source/runConfigureICU" Linux "${options[@]}" >"$WORK/icu-host.log" 2>&1 &&
    env -u CC -u CXX -u AR -u RANLIB make -j "$JOBS" >>"$WORK/icu-host.log" 2>&1) ||
    { tail -40 "$WORK/icu-host.log"; exit 1; }
  log "ICU for Windows"
  mkdir -p "$WORK/build/icu-windows"
  (cd "$WORK/build/icu-windows" &&
    "$src/source/configure" --host="$TRIPLET" --with-cross-build="$WORK/build/icu-host" \
      --prefix="$PREFIX" --with-data-packaging=library "${options[@]}" >"$WORK/icu-windows.log" 2>&1 &&
    make -j "$JOBS" >>"$WORK/icu-windows.log" 2>&1 && make install >>"$WORK/icu-windows.log" 2>&1) ||
    { tail -40 "$WORK/icu-windows.log"; exit 1; }
  # ICU installs its DLLs into lib/; programs look for them beside themselves.
  mv "$PREFIX"/lib/icu*.dll "$PREFIX/bin/" 2>/dev/null || true
}

build_iconv() {
  # poppler-cpp converts between UTF-8 and UTF-16 through iconv, which MinGW
  # lacks: a small one that does exactly those conversions.
  "$CC" -O2 -Wall -c "$HERE/iconv/iconv.c" -I "$HERE/iconv" -o "$WORK/iconv.o"
  "$AR" rcs "$PREFIX/lib/libiconv.a" "$WORK/iconv.o"
  cp "$HERE/iconv/iconv.h" "$PREFIX/include/"
}

build_poppler() {
  local src; src="$(unpack poppler)"
  # Text extraction only: no renderers' image decoders, no network, no
  # signatures, no colour management, no bindings but the C++ one.
  cmake_build "$src" -DENABLE_CPP=ON -DENABLE_GLIB=OFF -DENABLE_QT5=OFF -DENABLE_QT6=OFF \
    -DENABLE_UTILS=OFF -DENABLE_BOOST=OFF -DENABLE_LIBCURL=OFF -DENABLE_NSS3=OFF -DENABLE_GPGME=OFF \
    -DENABLE_LIBOPENJPEG=none -DENABLE_DCTDECODER=none -DENABLE_CMS=none -DENABLE_ZLIB=ON \
    -DWITH_JPEG=OFF -DWITH_PNG=OFF -DWITH_TIFF=OFF -DWITH_NSS3=OFF -DWITH_Cairo=OFF \
    -DWITH_GObjectIntrospection=OFF -DBUILD_GTK_TESTS=OFF -DBUILD_QT5_TESTS=OFF -DBUILD_QT6_TESTS=OFF \
    -DBUILD_CPP_TESTS=OFF -DBUILD_MANUAL_TESTS=OFF -DENABLE_UNSTABLE_API_ABI_HEADERS=OFF \
    -DRUN_GPERF_IF_PRESENT=OFF -DENABLE_RELOCATABLE=ON \
    -DIconv_INCLUDE_DIR="$PREFIX/include" -DIconv_LIBRARY="$PREFIX/lib/libiconv.a" -DIconv_IS_BUILT_IN=OFF
}

build_tcl_tk() {
  local tcl tk
  tcl="$(unpack tcl8.6)"
  # Tcl's Windows build ships zlib as a prebuilt DLL in its sources; Debian's
  # MinGW-w64 build takes its place.
  cp "$MINGW_ROOT/lib/libz.dll.a" "$MINGW_ROOT/lib/zlib1.dll" "$tcl/compat/zlib/win64/"
  (cd "$tcl/win" &&
    ./configure --host="$TRIPLET" --prefix="$PREFIX" --enable-64bit --enable-threads >"$WORK/tcl.log" 2>&1 &&
    make -j "$JOBS" binaries libraries >>"$WORK/tcl.log" 2>&1 &&
    make install-binaries install-libraries >>"$WORK/tcl.log" 2>&1) ||
    { tail -40 "$WORK/tcl.log"; exit 1; }
  tk="$(unpack tk8.6)"
  (cd "$tk/win" &&
    ./configure --host="$TRIPLET" --prefix="$PREFIX" --enable-64bit --enable-threads \
      --with-tcl="$tcl/win" >"$WORK/tk.log" 2>&1 &&
    make -j "$JOBS" binaries libraries >>"$WORK/tk.log" 2>&1 &&
    make install-binaries install-libraries >>"$WORK/tk.log" 2>&1) ||
    { tail -40 "$WORK/tk.log"; exit 1; }
}

fetch_sources
export PKG_CONFIG_LIBDIR="$PREFIX/lib/pkgconfig:$PREFIX/share/pkgconfig"
export VARNEL_WINDOWS_PREFIX="$PREFIX"
# A step that finished leaves a mark, so an interrupted run resumes where it
# stopped (the prefix is keyed by this script, so a mark never outlives its recipe).
for step in zlib nlohmann_json expat pcre2 libzip libxlsxwriter freetype iconv icu poppler tcl_tk; do
  [ -f "$PREFIX/.built-$step" ] && continue
  log "$step"
  start=$SECONDS
  "build_$step"
  touch "$PREFIX/.built-$step"
  echo "   $step: $((SECONDS - start)) s"
done
rm -rf "$WORK"
touch "$PREFIX/.complete"
log "dependencies for Windows are in $PREFIX"
