#!/usr/bin/env bash
# make-tray-icons.sh: renders the tray artwork (Resources/KesStatusIcon.svg, Resources/status-icon-thicker.svg)
# into the square PNGs of Resources/StatusIcons/ that the tray icon is made of: 16, 22, 24, 32 and 48 px and
# each at twice the size (@2x), black artwork for light panels ("on-light") and white for dark ones
# ("on-dark"). Tray hosts ask for sizes like these and not every Qt has its SVG plugin, so the PNGs are
# committed; run this after changing an SVG. Needs rsvg-convert (librsvg2-bin, installed by setup.sh).
set -euo pipefail
root=$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)
out="$root/Resources/StatusIcons"
mkdir -p "$out"
rm -f "$out"/*.png
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT

for name in KesStatusIcon status-icon-thicker; do
  svg="$root/Resources/$name.svg"
  # The artwork's own size, to keep its proportions inside the square.
  read -r width height < <(sed -n 's/.*<svg[^>]* width="\([0-9.]*\)" height="\([0-9.]*\)".*/\1 \2/p' "$svg")
  for tone in on-light on-dark; do
    colour='#000'
    [ "$tone" = on-dark ] && colour='#fff'
    sed "s/#000/$colour/g" "$svg" >"$work/$name-$tone.svg"
    for size in 16 22 24 32 48; do
      for scale in 1 2; do
        px=$((size * scale))
        suffix=""
        [ "$scale" = 2 ] && suffix="@2x"
        # Fit the longer side, centre the other one.
        w=$(awk -v s="$px" -v w="$width" -v h="$height" 'BEGIN { print (w >= h) ? s : s * w / h }')
        h=$(awk -v s="$px" -v w="$width" -v h="$height" 'BEGIN { print (h >= w) ? s : s * h / w }')
        left=$(awk -v s="$px" -v w="$w" 'BEGIN { print (s - w) / 2 }')
        top=$(awk -v s="$px" -v h="$h" 'BEGIN { print (s - h) / 2 }')
        rsvg-convert -w "$w" -h "$h" --page-width "$px" --page-height "$px" --left "$left" --top "$top" \
          -o "$out/$name-$tone-$size$suffix.png" "$work/$name-$tone.svg"
      done
    done
  done
done
