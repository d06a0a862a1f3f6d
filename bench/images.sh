#!/bin/sh
# The image import on a large source: makes one SIDE × SIDE pixel orthophoto (UTM zone 16 N,
# 0.5 m pixels, JPEG-compressed tiled GeoTIFF of smooth noise), runs
#   veltrana-cli images JOB.txt SOURCE
# for a COUNT × COUNT job of 2048-pixel DDS textures under /usr/bin/time -v, and prints the wall
# time per texture and the peak memory. Then, where gdalwarp and ImageMagick's convert are
# installed, it makes the first COMPARE textures of the same grid with gdalwarp (cubic) and
# convert (DXT1 with mipmaps) one by one, for comparison; without convert that half is skipped.
#
#   bench/images.sh [BUILD_DIR] [WORK_DIR]
#   SIDE=20000 COUNT=16 SUBSET=16 COMPARE=16
# SUBSET < COUNT runs only the south-western SUBSET × SUBSET textures of the COUNT × COUNT grid
# (the same bounds and pixel sizes, a job over that part of the area), to keep the run short.
set -eu

build=${1:-build}
work=${2:-${TMPDIR:-/tmp}/veltrana-bench-images}
side=${SIDE:-20000}
count=${COUNT:-16}
subset=${SUBSET:-$count}
compare=${COMPARE:-16}
cli=$(cd "$build" 2>/dev/null && pwd)/src/cli/veltrana-cli
[ -x "$cli" ] || { echo "no $cli: build veltrana-cli first" >&2; exit 1; }
mkdir -p "$work/X-Plane"
cd "$work"

# The source: 2000 × 2000 pixels of noise, enlarged to SIDE × SIDE (smooth, like a photo, and not
# trivially compressible), over SIDE/2 metres from easting 440000, northing 3730000.
source=ortho-$side.tif
if [ ! -e "$source" ]; then
  head -c 12000000 /dev/urandom > noise.raw
  printf 'ENVI\nsamples = 2000\nlines = 2000\nbands = 3\nheader offset = 0\nfile type = ENVI Standard\ndata type = 1\ninterleave = bip\nbyte order = 0\n' > noise.hdr
  extent=$((side / 2))
  gdal_translate -q -of GTiff -outsize "$side" "$side" -r bilinear -a_srs EPSG:32616 \
    -a_ullr 440000 3730000 $((440000 + extent)) $((3730000 - extent)) \
    -co TILED=YES -co COMPRESS=JPEG -co PHOTOMETRIC=YCBCR -co BIGTIFF=IF_SAFER \
    noise.raw "$source"
  rm -f noise.raw noise.hdr
fi

# The grid of the full job, and the part of it that runs.
col_width=$(awk "BEGIN { printf \"%.9f\", (-87.541 + 87.646) / $count }")
row_height=$(awk "BEGIN { printf \"%.9f\", (33.708 - 33.619) / $count }")
run_east=$(awk "BEGIN { printf \"%.9f\", -87.646 + $subset * $col_width }")
run_north=$(awk "BEGIN { printf \"%.9f\", 33.619 + $subset * $row_height }")

# The job: area and image counts given, so that both halves make the same grid. The area lies
# inside the source's longitude/latitude outline.
true_program=/bin/true  # any existing file: the import validates the paths as a run does
[ -e "$true_program" ] || true_program=/usr/bin/true
cat > job.txt <<EOF
#### Veltrana Input File - v1.5 ####

[Paths]
Xplane = $work/X-Plane
DSFTool = $true_program
7zip = $true_program

[Names]
Scenery = Bench

[Images]
LonImages = $subset
LatImages = $subset
XImageStart = 1
YImageStart = 1
ImageSize = 2048
ImageType = DDS

[InitCoords]
CoordsType = EA
LonWest = -87.646
LonEast = $run_east
LatSouth = 33.619
LatNorth = $run_north

[Other]
Version = 11
Method = 1
ImageryLatitude = 1
EOF
cp job.txt job-kept.txt
rm -rf "X-Plane/Custom Scenery"
mkdir -p "X-Plane/Custom Scenery"  # the import checks that the X-Plane folder holds one
echo "veltrana-cli images: $subset x $subset of the $count x $count textures of 2048 pixels from a $side x $side source"
/usr/bin/time -v "$cli" images job.txt "$source" > images.log 2> time.log || {
  cat images.log time.log >&2
  exit 1
}
tail -n 3 images.log
wall=$(sed -n 's/.*Elapsed (wall clock) time (h:mm:ss or m:ss): //p' time.log)
peak=$(sed -n 's/.*Maximum resident set size (kbytes): //p' time.log)
user=$(sed -n 's/.*User time (seconds): //p' time.log)
system=$(sed -n 's/.*System time (seconds): //p' time.log)
seconds=$(echo "$wall" | awk -F: '{ s = 0; for (i = 1; i <= NF; i++) s = s * 60 + $i; print s }')
echo "wall $wall ($seconds s), $(awk "BEGIN { printf \"%.3f\", $seconds / ($subset * $subset) }") s a texture, CPU $(awk "BEGIN { printf \"%.3f\", ($user + $system) / ($subset * $subset) }") s a texture, peak memory $((peak / 1024)) MiB"

[ "$compare" -gt 0 ] || exit 0
if ! command -v gdalwarp > /dev/null || ! command -v convert > /dev/null; then
  echo "gdalwarp + convert: skipped (ImageMagick's convert is not installed)"
  exit 0
fi
# The same textures of the first row, the same bounds (rows linear in latitude), one by one.
echo "gdalwarp + convert: the first $compare textures of the same grid"
rm -f peaks.txt
start=$(date +%s.%N)
made=0
while [ "$made" -lt "$compare" ]; do
  c=$((made % subset))
  r=$((made / subset))
  west=$(awk "BEGIN { printf \"%.9f\", -87.646 + $c * $col_width }")
  east=$(awk "BEGIN { printf \"%.9f\", -87.646 + ($c + 1) * $col_width }")
  south=$(awk "BEGIN { printf \"%.9f\", 33.619 + $r * $row_height }")
  north=$(awk "BEGIN { printf \"%.9f\", 33.619 + ($r + 1) * $row_height }")
  /usr/bin/time -f "%M" -a -o peaks.txt gdalwarp -q -overwrite -t_srs EPSG:4326 \
    -te "$west" "$south" "$east" "$north" -ts 2048 2048 -r cubic "$source" warp.tif
  /usr/bin/time -f "%M" -a -o peaks.txt convert warp.tif -define dds:compression=dxt1 \
    -define dds:mipmaps=11 "compare_$made.dds" 2> /dev/null
  made=$((made + 1))
done
end=$(date +%s.%N)
echo "gdalwarp + convert: $(awk "BEGIN { printf \"%.3f\", ($end - $start) / $compare }") s a texture (one at a time), peak memory $(sort -n peaks.txt | tail -n 1 | awk '{ printf "%d", $1 / 1024 }') MiB"
rm -f warp.tif compare_*.dds
