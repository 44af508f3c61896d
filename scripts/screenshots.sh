#!/usr/bin/env bash
# Regenerates docs/report.png, the README's picture of the report for
# examples/sample-documents, in headless Chromium.
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build, configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

cmake --build "$BUILD_DIR" -j1 --target varnel-scan browser_test_deps
mkdir -p docs
node tests/browser/screenshot.mjs "$BUILD_DIR/src/varnel/varnel-scan" examples/sample-documents \
  "$BUILD_DIR/tests/browser" docs/report.png
