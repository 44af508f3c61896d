#!/usr/bin/env bash
# Draws every icon of the program from the one logo, packaging/varnel-logo.svg:
#   packaging/windows/assets/app.ico          (16 to 256 pixels, one file)
#   packaging/macos/assets/app.icns           (16 to 512 pixels)
#   packaging/linux/icons/<size>/varnel.png   (the hicolor theme's sizes)
#   packaging/windows/assets/welcome.bmp      (the installer's welcome and
#                                              finish picture, 164 by 314)
# The results are checked in; run this again after changing the logo.
# Needs rsvg-convert, ImageMagick and png2icns: scripts/install-deps.sh --packaging
set -euo pipefail

cd "$(dirname "$0")/.."
LOGO=packaging/varnel-logo.svg
for tool in rsvg-convert png2icns; do
  if ! command -v "$tool" >/dev/null 2>&1; then
    echo "make-icons: $tool is missing; run scripts/install-deps.sh --packaging" >&2
    exit 1
  fi
done
if command -v magick >/dev/null 2>&1; then MAGICK=(magick); else MAGICK=(convert); fi

work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
render() {  # size → $work/<size>.png
  rsvg-convert --width "$1" --height "$1" --keep-aspect-ratio "$LOGO" --output "$work/$1.png"
}
for size in 16 22 24 32 48 64 128 256 512; do
  render "$size"
done

for size in 16 22 24 32 48 64 128 256; do
  mkdir -p "packaging/linux/icons/$size"
  cp "$work/$size.png" "packaging/linux/icons/$size/varnel.png"
done

# -strip keeps dates out of the file, so an unchanged logo gives an unchanged icon.
"${MAGICK[@]}" "$work/16.png" "$work/24.png" "$work/32.png" "$work/48.png" "$work/64.png" \
  "$work/128.png" "$work/256.png" -strip packaging/windows/assets/app.ico

# The logo on the buttons' dark blue; a 24-bit BMP without a colour space
# header, which the installer's pages take.
"${MAGICK[@]}" -size 164x314 xc:'#102A43' "$work/128.png" -geometry +18+70 -composite -strip \
  -type TrueColor BMP3:packaging/windows/assets/welcome.bmp

png2icns packaging/macos/assets/app.icns \
  "$work/16.png" "$work/32.png" "$work/48.png" "$work/128.png" "$work/256.png" "$work/512.png" >/dev/null

echo "make-icons: icons written under packaging/"
