#!/usr/bin/env bash
# Makes Resources/Logo.png: the Halvorn mark (a disc split by a wave) above
# the wordmark "HALVORN", in one near-black colour on a transparent canvas with a wide empty
# margin (the editor crops the margin away and shows the mark on its light plate).
#
# Needs ImageMagick and the League Spartan font (Debian: imagemagick, fonts-league-spartan).
# The output is the same on every run: no dates or other metadata are written into it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"
out="${1:-$here/Logo.png}"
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
