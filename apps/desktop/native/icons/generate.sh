#!/usr/bin/env bash
# Regenerates the application icon: the page's favicon.svg, then the PNG sizes the native host embeds and
# the bundle icons (icon.ico, icon.icns). Needs node (with packages/app's node_modules), ImageMagick's
# convert and python3.
set -euo pipefail
here="$(cd "$(dirname "$0")" && pwd)"
app="$here/../../../../packages/app"
svg="$app/public/favicon.svg"

node "$app/scripts/app-icon.mjs" "$svg"

render() { # size, output
  convert -background none -density "$(($1 * 72 / 100 * 4))" "$svg" -resize "$1x$1" -strip "PNG32:$2"
}
for size in 16 24 32 48 64 128 256 512; do
  render "$size" "$here/${size}x${size}.png"
done
cp "$here/256x256.png" "$here/128x128@2x.png"

convert "$here/16x16.png" "$here/24x24.png" "$here/32x32.png" "$here/48x48.png" "$here/64x64.png" \
  "$here/256x256.png" "$here/icon.ico"

# ICNS: a header, then one PNG per entry type (ic07 128, ic08 256, ic09 512).
python3 - "$here" <<'PY'
import struct, sys, pathlib
d = pathlib.Path(sys.argv[1])
body = b"".join(
    kind + struct.pack(">I", 8 + len(data)) + data
    for kind, data in ((k, (d / f).read_bytes()) for k, f in ((b"ic07", "128x128.png"), (b"ic08", "256x256.png"), (b"ic09", "512x512.png")))
)
(d / "icon.icns").write_bytes(b"icns" + struct.pack(">I", 8 + len(body)) + body)
PY
echo "wrote $(ls "$here"/*.png | wc -l) PNG files, icon.ico and icon.icns to $here"
