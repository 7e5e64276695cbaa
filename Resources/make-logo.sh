#!/usr/bin/env bash
# Makes Resources/Logo.png: the Halvorn mark (a disc split by a wave) above
# the wordmark "HALVORN", in one near-black colour on a transparent canvas with a wide empty
# margin (the editor crops the margin away and shows the mark on its light plate).
#
# Also makes the application icon in the sizes of the desktop's icon theme,
# Resources/icons/<size>x<size>/halvorn-tavro.png: the mark alone on the editor's light plate
# (a rounded square), so that it reads on light and dark panels alike.
#
#   make-logo.sh [LOGO.png [ICON_DIR]]
#
# Needs ImageMagick and the League Spartan font (Debian: imagemagick, fonts-league-spartan).
# The output is the same on every run: no dates or other metadata are written into it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/Logo.png}"
icon_dir="${2:-$here/icons}"
icon_sizes=(16 22 24 32 48 64 128 256)
plate="#E6EDDF"
font="${TAVRO_LOGO_FONT:-/usr/share/fonts/opentype/league-spartan/LeagueSpartan-Bold.otf}"
ink="#1D1D1B"

[ -f "$font" ] || { echo "make-logo: font $font not found (apt-get install fonts-league-spartan)" >&2; exit 1; }
command -v convert >/dev/null || { echo "make-logo: convert not found (apt-get install imagemagick)" >&2; exit 1; }

work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

width=1600
height=1200
cx=800
cy=400
radius=190

# A wave cut through the disc from edge to edge, one and a half swings, so the disc splits into
# two halves that move against each other.
wave=$(awk -v cx="$cx" -v cy="$cy" -v r="$radius" 'BEGIN {
    left = cx - r - 30; width = 2 * r + 60; amplitude = 58; pi = 3.141592653589793;
    for (i = 0; i <= 240; ++i) {
        f = i / 240.0;
        printf "%.2f,%.2f ", left + f * width, cy + amplitude * sin(3 * pi * f);
    }
}')

convert -size "${width}x${height}" xc:none -fill "$ink" \
    -draw "circle $cx,$cy $((cx + radius)),$cy" "$work/disc.png"

convert -size "${width}x${height}" xc:none -fill none -stroke black -strokewidth 28 \
    -draw "stroke-linejoin round stroke-linecap butt polyline $wave" "$work/wave.png"

convert "$work/disc.png" "$work/wave.png" -compose DstOut -composite "$work/emblem.png"

convert -size "${width}x${height}" xc:none -font "$font" -pointsize 210 -kerning 46 \
    -fill "$ink" -gravity north -annotate +23+660 "HALVORN" "$work/word.png"

# Drawn at twice the shipped size and reduced, for smooth edges; the 800 by 600 canvas keeps
# the decoded image small, while the mark still has pixels to spare on a high-density screen.
convert "$work/emblem.png" "$work/word.png" -compose Over -composite -resize 50% \
    -strip -define png:exclude-chunks=date,time -define png:color-type=6 \
    -define png:compression-level=9 "$out"

echo "make-logo: wrote $out ($(stat -c %s "$out") bytes)"

# The icon: the mark cropped square around the disc (with a little room), on the plate, drawn at
# 1024 pixels and reduced to each size.
side=$((2 * radius + 140))
convert "$work/emblem.png" -crop "${side}x${side}+$((cx - side / 2))+$((cy - side / 2))" +repage \
    -resize 760x760 "$work/mark.png"
convert -size 1024x1024 xc:none -fill "$plate" -draw "roundrectangle 24,24 999,999 180,180" \
    "$work/mark.png" -gravity center -compose Over -composite "$work/icon.png"
for size in "${icon_sizes[@]}"; do
  mkdir -p "$icon_dir/${size}x${size}"
  convert "$work/icon.png" -resize "${size}x${size}" \
      -strip -define png:exclude-chunks=date,time -define png:color-type=6 \
      -depth 8 -define png:compression-level=9 "$icon_dir/${size}x${size}/halvorn-tavro.png"
done
echo "make-logo: wrote the icon in ${#icon_sizes[@]} sizes into $icon_dir"
