#!/usr/bin/env bash
# Installs the Debian packages the project needs. Without options: what
# building and running the two programs needs (`make run`); --test adds what
# the tests need (`make test`). Idempotent: only missing packages are
# installed. Works as root or via sudo.
# Usage: scripts/install-deps.sh [--test] [--package] [--fresh-root] [--fixtures] [--bench] [--packaging]
#                                [--interop] [--windows]
#
# Equivalents on other desktops (untested here):
#   macOS (Homebrew): cmake googletest icu4c pcre2 poppler libzip expat
#                     libxlsxwriter openssl@3 nlohmann-json qrencode jpeg-turbo
#                     tcl-tk (tkdnd from source)
#   Windows (vcpkg):  gtest icu pcre2 poppler[cpp] libzip expat libxlsxwriter
#                     openssl nlohmann-json libqrencode libjpeg-turbo
#                     tcl (tkdnd from its release archive)
set -euo pipefail

# Building and running varnel and varnel-scan.
PACKAGES=(
  build-essential cmake make pkg-config
  libicu-dev libpcre2-dev libssl-dev
  libpoppler-cpp-dev poppler-data
  libzip-dev zlib1g-dev libexpat1-dev
  libxlsxwriter-dev nlohmann-json3-dev
  # The contact QR image is drawn at build time.
  libqrencode-dev libjpeg62-turbo-dev
  # The window: Tk, drag and drop, and a font with Chinese glyphs (without
  # one the window's text shows as boxes).
  tcl-dev tk-dev tkdnd fonts-wqy-microhei
  # The window opens the outputs with the desktop's default applications.
  xdg-utils
)

# --test: everything `make test` builds and runs.
test_packages() {
  PACKAGES+=(
    git googletest libgtest-dev libgmock-dev poppler-utils
    # Reads the generated contact QR code back in the report tests.
    zbar-tools
    # The window's tests run under a virtual X server.
    xvfb xauth
    qpdf zip unzip
    python3-openpyxl
    # The report is tested and photographed in Debian's headless Chromium.
    chromium
    # The sanitizer run of `make test` is built with clang, which keeps the
    # sources portable beyond GCC; its runtime libraries also carry libFuzzer
    # for `make fuzz`.
    clang libclang-rt-dev
    # Compiles the Windows branches of the sources in syntax-only mode
    # (scripts/check-windows.sh, part of `make test`).
    g++-mingw-w64-x86-64
  )
  # The browser tests run node and npm. Machines that already have them (for
  # example from another repository, where npm comes inside the nodejs
  # package) keep theirs: Debian's npm package would conflict with such a
  # nodejs.
  if ! command -v node >/dev/null 2>&1; then
    PACKAGES+=(nodejs)
  fi
  if ! command -v npm >/dev/null 2>&1; then
    PACKAGES+=(npm)
  fi
}

# --package: also what `make package` needs beyond the build: CPack's
# Debian generator tells the programs from other files with `file`, and the
# package's dependencies come from dpkg-shlibdeps.
# --fresh-root: also what `make test-fresh-root` makes its Debian roots with.
# --fixtures: also the tools that scripts/make-fixtures.sh uses to produce
# the real-document test files (not needed to build, test or run).
# --bench: also what bench/compare_scan.sh measures against (the readers of
# bench/python_pipeline.py; pypdf opens AES-encrypted PDFs only with
# PyCryptodome) and GNU time for peak memory.
# --packaging: also the tools that scripts/make-icons.sh draws the icons with
# and that scripts/package-test.sh installs and photographs the package with.
# --interop: also LibreOffice Calc, which bench/workbooks_interop.py opens
# the saved workbooks with, and pandoc with the Word and Excel documents that
# Debian's python3-docx, officer and openxlsx packages ship, which
# bench/kb_package_pandoc.py and tests/kb_package/check_pandoc.py compare the
# knowledge-base package's Markdown against.
# --windows: also what `make windows` cross-builds the dependencies and the
# installer with (Debian's source packages are fetched by that script through
# a private apt configuration) and what `make windows-test` runs them under,
# with a long Chinese manual (texlive-lang-chinese's documentation) that the
# Windows and Linux builds must read alike.
for option in "$@"; do
  case "$option" in
    --test)
      test_packages ;;
    --package)
      PACKAGES+=(file dpkg-dev) ;;
    --fresh-root)
      PACKAGES+=(debootstrap ca-certificates git) ;;
    --fixtures)
      PACKAGES+=(
        libreoffice-writer-nogui libreoffice-calc-nogui libreoffice-impress-nogui
        fonts-wqy-microhei ghostscript img2pdf python3-reportlab
      ) ;;
    --bench)
      PACKAGES+=(time python3-pypdf python3-pycryptodome python3-docx python3-openpyxl) ;;
    --packaging)
      PACKAGES+=(librsvg2-bin imagemagick icnsutils desktop-file-utils debootstrap xvfb xauth x11-apps) ;;
    --interop)
      PACKAGES+=(libreoffice-calc-nogui fonts-wqy-microhei pandoc python3-docx python3-openpyxl
                 r-cran-officer r-cran-openxlsx) ;;
    --windows)
      PACKAGES+=(
        g++-mingw-w64-x86-64 mingw-w64-tools libz-mingw-w64-dev
        dpkg-dev autoconf automake libtool python3
        nsis zip unzip
        wine wine64 xvfb xauth xdotool x11-utils imagemagick python3-pil fonts-wqy-microhei
        texlive-lang-chinese
      ) ;;
    *) echo "unknown option: $option" >&2; exit 2 ;;
  esac
done

missing=()
for p in "${PACKAGES[@]}"; do
  if ! dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q 'install ok installed'; then
    missing+=("$p")
  fi
done

if [ ${#missing[@]} -eq 0 ]; then
  exit 0
fi

SUDO=""
if [ "$(id -u)" -ne 0 ]; then
  if ! command -v sudo >/dev/null 2>&1; then
    echo "install-deps: installing packages needs root, and sudo is not installed." >&2
    echo "Run as root:  apt-get update && apt-get install --no-install-recommends ${missing[*]}" >&2
    echo "or as root:   $0 $*" >&2
    exit 1
  fi
  SUDO="sudo"
fi
echo "Installing: ${missing[*]}"
export DEBIAN_FRONTEND=noninteractive
$SUDO apt-get update -qq
$SUDO apt-get install -y -qq --no-install-recommends "${missing[@]}"
