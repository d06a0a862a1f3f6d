#!/bin/sh
# The package drawn as X-Plane will draw it, on a whole tile: makes a synthetic X-Plane 11 tile
# (CELLS × CELLS cells, two terrain triangles each, EXTRA lines of other features, 7z-packed),
# generates a method-1 package of 16 × 16 DDS images over the whole tile, cuts its 256 textures
# (SIZE pixels, 256 by default) from a synthetic photo of the tile, and then times
#   veltrana-cli render JOB.txt tile.png --pixels PIXELS
# ROUNDS times (best kept), beside generate's own time and peak memory on the same job, and the
# render with the photo check (--compare) once.
#
#   bench/render-tile.sh [BUILD_DIR] [WORK_DIR]
#   CELLS=650 EXTRA=20000 ROUNDS=3 PIXELS=2048 SIZE=256
# CELLS=650 makes 845,000 terrain triangles. BUILD_DIR is best a Release build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

build=$(cd "${1:-build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/veltrana-bench-render}
cells=${CELLS:-650}
extra=${EXTRA:-20000}
rounds=${ROUNDS:-3}
pixels=${PIXELS:-2048}
size=${SIZE:-256}
cli=$build/src/cli/veltrana-cli
dsftool=$build/src/dsftool/veltrana-dsftool
maker=$build/tools/veltrana-synthetic-tile
sevenzip=${SEVENZIP:-/usr/bin/7zz}
for program in "$cli" "$dsftool" "$maker" "$sevenzip"; do
  [ -x "$program" ] || { echo "no $program: build it (or install 7-Zip) first" >&2; exit 1; }
done
command -v gdal_translate >/dev/null || { echo "gdal_translate (gdal-bin) is needed" >&2; exit 1; }
mkdir -p "$work"
cd "$work"

. "$here/whole-tile.sh"
make_tile

# The photo: 1024 × 1024 pixels over the tile, colours that change with the position and a
# grid of dark lines every 64 pixels.
if [ ! -e photo.tif ]; then
  LC_ALL=C awk -v w=1024 -v h=1024 'BEGIN {
    printf "P6\n%d %d\n255\n", w, h
    for (r = 0; r < h; r++) for (c = 0; c < w; c++) {
      red = int(40 + 180 * c / w); green = int(60 + 160 * r / h); blue = int(50 + 100 * ((c * 7 + r * 3) % 97) / 97)
      if (c % 64 < 2 || r % 64 < 2) { red = int(red / 3); green = int(green / 3); blue = int(blue / 3) }
      printf "%c%c%c", red, green, blue
    }
  }' > photo.ppm
  gdal_translate -q -of GTiff -a_srs EPSG:4326 -a_ullr -89 34 -88 33 photo.ppm photo.tif
  rm -f photo.ppm
fi

write_tile_job job.txt "$dsftool" BenchRender DDS "$size"
# A run whose photo check fails (exit 3) still counts: it is timed, not judged.
ALLOWED_STATUS=3

: > generate.txt
timed generate.txt "$cli" --no-scenery-packs generate job.txt
report "generate (whole tile)" generate.txt
"$cli" images job.txt photo.tif > images.log 2>&1 || { cat images.log >&2; exit 1; }
: > render.txt
round=0
while [ "$round" -lt "$rounds" ]; do
  timed render.txt "$cli" render job.txt tile.png --pixels "$pixels"
  round=$((round + 1))
done
grep -q "^Picture written" run.log || { cat run.log >&2; exit 1; }
if grep -q "magenta" run.log; then cat run.log >&2; exit 1; fi
report "render at $pixels px" render.txt
: > compare.txt
timed compare.txt "$cli" render job.txt tile.png --pixels "$pixels" --compare photo.tif
report "render and photo check" compare.txt
grep "^Photo check" run.log
gen=$(cut -d' ' -f1 generate.txt)
best=$(sort -n render.txt | head -n 1 | cut -d' ' -f1)
awk -v a="$best" -v b="$gen" 'BEGIN { printf "render / generate                   %7.2f\n", a / b }'
rm -f one.txt
