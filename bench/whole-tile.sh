# Shared by the whole-tile benchmarks (generate-tile.sh, render-tile.sh), which source it after
# setting work, cells, extra, maker, dsftool and sevenzip.

# The synthetic X-Plane 11 tile +33-089, 7z-packed in its global scenery, made once per size.
make_tile() {
  tile="X-Plane 11/Global Scenery/X-Plane 11 Global Scenery/Earth nav data/+30-090/+33-089.dsf"
  made=made-$cells-$extra
  [ -e "$made" ] && return 0
  rm -rf "X-Plane 11" made-*
  "$maker" --raster tile.txt "$cells" "$extra" > /dev/null
  "$dsftool" --text2dsf tile.txt tile.dsf > /dev/null
  rm -f tile.dsf.7z
  "$sevenzip" a -t7z tile.dsf.7z tile.dsf > /dev/null
  mkdir -p "$(dirname "$tile")" "X-Plane 11/Custom Scenery"
  mv tile.dsf.7z "$tile"
  rm -f tile.txt tile.txt.elevation.raw tile.dsf
  touch "$made"
}

# A method-1 job over the whole tile with 16 × 16 images, written to $1: converter $2, scenery
# name $3, image type $4 and size $5.
write_tile_job() {
cat > "$1" <<JOB
#### Veltrana Input File - v1.5 ####

[Paths]
Xplane = $work/X-Plane 11
DSFTool = $2
7zip = $sevenzip

[Names]
Scenery = $3

[Images]
LonImages = 16
LatImages = 16
XImageStart = 1
YImageStart = 1
ImageSize = $5
ImageType = $4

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
}

# Runs a command once under /usr/bin/time, adding "seconds KiB" to the file $1; exit status 0,
# or the one that $ALLOWED_STATUS names, counts as success.
timed() {
  file=$1
  shift
  /usr/bin/time -f "%e %M" -o one.txt "$@" > run.log 2>&1 || {
    status=$?
    [ "$status" -eq "${ALLOWED_STATUS:-0}" ] || { cat run.log >&2; exit 1; }
  }
  # A failing command's file starts with a line that says so; the figures are the last line.
  tail -n 1 one.txt >> "$file"
}

# The best line of a timing file: its wall time, and that run's peak.
report() {
  sort -n "$2" | head -n 1 | awk -v l="$1" '{ printf "%-34s %7.2f s  peak %5d MiB\n", l, $1, $2 / 1024 }'
}
