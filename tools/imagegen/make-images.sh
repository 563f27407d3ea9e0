#!/usr/bin/env bash
# Regenerates resources/Img, resources/velotune.qrc and the desktop icons in
# resources/icons from the drawing code in tools/imagegen/main.cpp. Needs
# ImageMagick for the GIF animation.
set -euo pipefail
root="$(cd "$(dirname "$0")/../.." && pwd)"
build="${VELOTUNE_BUILD_DIR:-$root/build}"
out="$root/resources/Img"

cmake -S "$root" -B "$build" >/dev/null
cmake --build "$build" -j 2 --target velotune-imagegen
rm -rf "$out"
QT_QPA_PLATFORM=offscreen "$build/bin/velotune-imagegen" "$out"
rm -rf "$root/resources/icons"
QT_QPA_PLATFORM=offscreen "$build/bin/velotune-imagegen" --icons "$root/resources/icons"
convert -delay 8 -loop 0 -dispose background "$out"/frames/wait_*.png "$out/wait.gif"
rm -rf "$out/frames"

{
    echo '<RCC>'
    echo '    <qresource prefix="/Img">'
    (cd "$out" && ls | LC_ALL=C sort) | while read -r f; do
        echo "        <file alias=\"$f\">Img/$f</file>"
    done
    echo '    </qresource>'
    echo '</RCC>'
} >"$root/resources/velotune.qrc"
echo "Wrote $(ls "$out" | wc -l) images to $out"
