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

tile="X-Plane 11/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf"
made=made-$cells-$extra
if [ ! -e "$made" ]; then
  rm -rf "X-Plane 11" made-*
  "$maker" --raster tile.txt "$cells" "$extra" > /dev/null
  "$dsftool" --text2dsf tile.txt tile.dsf > /dev/null
  rm -f tile.dsf.7z
  "$sevenzip" a -t7z tile.dsf.7z tile.dsf > /dev/null
  mkdir -p "$(dirname "$tile")" "X-Plane 11/Custom Scenery"
  mv tile.dsf.7z "$tile"
  rm -f tile.txt tile.txt.elevation.raw tile.dsf
  touch "$made"
fi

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

cat > job.txt <<JOB
#### Veltrana Input File - v1.5 ####

[Paths]
Xplane = $work/X-Plane 11
DSFTool = $dsftool
7zip = $sevenzip

[Names]
Scenery = BenchRender

[Images]
LonImages = 16
LatImages = 16
XImageStart = 1
YImageStart = 1
ImageSize = $size
ImageType = DDS

[LOD]
NearLOD = 0.0
FarLOD = -1.0

[InitCoords]
CoordsType = EA
LonWest = -89
LonEast = -88
LatSouth = 33
LatNorth = 34

[Other]
Version = 11
Method = 1
ImageryLatitude = 1
LayerGroup = taxiways
LayerOffset = -1
CoverWater = no
LITtextures = no
NewBlock = no
UseOverlays = no
JOB

# Runs a command under /usr/bin/time, adding "seconds KiB" to the file $1.
timed() {
  file=$1
  shift
  /usr/bin/time -f "%e %M" -o one.txt "$@" > run.log 2>&1 || { status=$?; [ "$status" -eq 3 ] || { cat run.log >&2; exit 1; }; }
  cat one.txt >> "$file"
}
report() {
  sort -n "$2" | head -n 1 | awk -v l="$1" '{ printf "%-34s %7.2f s  peak %5d MiB\n", l, $1, $2 / 1024 }'
}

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
