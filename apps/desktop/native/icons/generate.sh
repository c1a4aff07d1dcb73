#!/usr/bin/env bash
# Regenerates the application icon: the page's favicon.svg, then the PNG sizes the native host embeds.
# Needs node (with packages/app's node_modules) and ImageMagick's convert.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$here/../../../../packages/app"
svg="$app/public/favicon.svg"

node "$app/scripts/app-icon.mjs" "$svg"
for size in 16 24 32 48 64 128 256 512; do
  convert -background none -density "$((size * 72 / 100 * 4))" "$svg" -resize "${size}x${size}" \
    -strip "PNG32:$here/${size}x${size}.png"
done
echo "wrote $(ls "$here"/*.png | wc -l) PNG files to $here"
