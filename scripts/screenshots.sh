#!/usr/bin/env bash
# Regenerates the README's pictures: docs/report.png (the report for
# examples/sample-documents, in headless Chromium), docs/progress.png (the
# progress page of a second check-up after a rectification) and docs/window-*.png (the
# window before, during and after a scan of the same documents, under Xvfb).
# Usage: scripts/screenshots.sh [BUILD_DIR]   (default: build, configured)
set -euo pipefail
cd "$(dirname "$0")/.."
BUILD_DIR="${1:-build}"

cmake --build "$BUILD_DIR" -j1 --target varnel-scan window_driver browser_test_deps
mkdir -p docs
node tests/browser/screenshot.mjs "$BUILD_DIR/src/varnel/varnel-scan" examples/sample-documents \
  "$BUILD_DIR/tests/browser" docs/report.png
node tests/browser/screenshot.mjs "$BUILD_DIR/src/varnel/varnel-scan" examples/sample-documents \
  "$BUILD_DIR/tests/browser" docs/progress.png progress

# The window writes its outputs beside the scanned folder: scan a copy.
work="$(mktemp -d /tmp/varnel-screenshots.XXXXXX)"
trap 'rm -rf "$work"' EXIT
cp -r examples/sample-documents "$work/示例资料"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BUILD_DIR/tests/window_driver" --in-place screenshots "$work/示例资料" docs
# A rectification, then the second check-up finds the first one's output.
rm "$work/示例资料/制度流程/差旅费报销管理办法（副本）.md" "$work/示例资料/制度流程/旧版考勤制度.doc"
mv "$work/示例资料/销售/报价数据.csv" "$work/示例资料/销售/报价数据_2026.csv"
xvfb-run -a -s "-screen 0 1280x1024x24" \
  "$BUILD_DIR/tests/window_driver" --in-place screenshot-compared "$work/示例资料" docs
ls -l docs/report.png docs/progress.png docs/window-initial.png docs/window-running.png docs/window-complete.png docs/window-compared.png
