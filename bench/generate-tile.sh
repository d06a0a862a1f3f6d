#!/bin/sh
# End to end on a whole tile: makes a synthetic X-Plane 11 tile (CELLS × CELLS cells, two terrain
# triangles each, with an elevation raster and EXTRA lines of other features), converts it to a
# 7z-packed DSF in an X-Plane 11 folder, and times
#   veltrana-cli generate JOB.txt
# for a method-1 job of 16 × 16 images over the whole tile, side by side: once with the build's
# own veltrana-dsftool as the job's converter (its conversions run inside the program), once with
# EXTERNAL, a DSF converter started as an outside program (by default the same veltrana-dsftool
# through a link under another name; any DSFTool-compatible program will do). The two take turns
# ROUNDS times and each keeps its best; the ratio of the two follows. EXTERNAL may name X-Plane's
# own DSFTool (../shared/tools/reference-dsftool/DSFTool from the project root), the baseline that
# the program's own conversion is measured against. BEFORE may name another build of the program
# (one that still writes and converts the new DSF's text), which then takes its turns with its
# own veltrana-dsftool as a third run. Then it times the pieces apart with the outside converter:
# the source DSF to text, the new text to DSF, and 7-Zip packing the new DSF. Peak memory is that
# of the best run, beside the source text's size; one more run shows the resident memory by the
# log line it had last written, stage by stage.
#
#   bench/generate-tile.sh [BUILD_DIR] [WORK_DIR]
#   CELLS=650 EXTRA=20000 ROUNDS=3 EXTERNAL=path/to/a/DSFTool-compatible/program BEFORE=other/build
# CELLS=650 makes 845,000 terrain triangles. BUILD_DIR is best a Release build.
set -eu
here=$(cd "$(dirname "$0")" && pwd)

build=$(cd "${1:-build}" && pwd)
work=${2:-${TMPDIR:-/tmp}/veltrana-bench-generate}
cells=${CELLS:-650}
extra=${EXTRA:-20000}
rounds=${ROUNDS:-3}
cli=$build/src/cli/veltrana-cli
dsftool=$build/src/dsftool/veltrana-dsftool
maker=$build/tools/veltrana-synthetic-tile
external=${EXTERNAL:-}
before=${BEFORE:-}
[ -z "$before" ] || before=$(cd "$before" && pwd)
sevenzip=${SEVENZIP:-/usr/bin/7zz}
for program in "$cli" "$dsftool" "$maker" "$sevenzip"; do
  [ -x "$program" ] || { echo "no $program: build it (or install 7-Zip) first" >&2; exit 1; }
done
mkdir -p "$work"
cd "$work"
if [ -z "$external" ]; then
  # Under another name the project's converter is started as an outside program.
  mkdir -p external
  ln -sf "$dsftool" external/dsftool
  external=$work/external/dsftool
fi

. "$here/whole-tile.sh"
make_tile
write_tile_job job.txt "$dsftool" BenchTile PNG 64
write_tile_job job-external.txt "$external" BenchTile PNG 64
[ -z "$before" ] || write_tile_job job-before.txt "$before/src/dsftool/veltrana-dsftool" BenchTile PNG 64

# Runs a command ROUNDS times; prints the best wall time and that run's peak.
best() {
  label=$1
  shift
  : > best.txt
  round=0
  while [ "$round" -lt "$rounds" ]; do
    timed best.txt "$@"
    round=$((round + 1))
  done
  report "$label" best.txt
}

# The whole run, the converters taking turns.
: > inside.txt
: > outside.txt
: > before.txt
round=0
while [ "$round" -lt "$rounds" ]; do
  timed inside.txt "$cli" --no-scenery-packs generate job.txt
  grep -q "its conversions run inside this program" run.log || { cat run.log >&2; exit 1; }
  if [ -n "$before" ]; then
    timed before.txt "$before/src/cli/veltrana-cli" --no-scenery-packs generate job-before.txt
    grep -q "its conversions run inside this program" run.log || { cat run.log >&2; exit 1; }
  fi
  timed outside.txt "$cli" --no-scenery-packs generate job-external.txt
  grep -q "Mesh check" run.log || { cat run.log >&2; exit 1; }
  round=$((round + 1))
done
report "generate, converted inside" inside.txt
[ -z "$before" ] || report "generate, BEFORE's build" before.txt
report "generate, converter started" outside.txt
inside=$(sort -n inside.txt | head -n 1 | cut -d' ' -f1)
outside=$(sort -n outside.txt | head -n 1 | cut -d' ' -f1)
awk -v a="$inside" -v b="$outside" 'BEGIN { printf "inside / started                   %7.2f\n", a / b }'
package="X-Plane 11/Custom Scenery/BenchTile"

# The pieces, timed apart on the same files.
"$sevenzip" e -y -so "$tile" > source.dsf 2> /dev/null
best "source DSF to text" "$external" -dsf2text source.dsf source.txt
text=$(stat -c %s source.txt)
"$cli" --dbg --no-scenery-packs generate job.txt > dbg.log 2>&1
cp "$package/Earth nav data/+30-090/+33-089.newdsf.txt" new.txt
best "new text to DSF" "$external" -text2dsf new.txt new.dsf
best "7-Zip packing the new DSF" sh -c "rm -f new.dsf.7z && exec '$sevenzip' a -t7z new.dsf.7z new.dsf"
# Resident memory through one more run of the job with the build's own converter, sampled every
# 20 ms and put down to the log line last written: where the run holds its memory.
echo "resident memory by the line the run last wrote (MiB, highest sample):"
"$cli" --no-scenery-packs generate job.txt > stages.log 2>&1 &
pid=$!
: > stages.txt
while kill -0 "$pid" 2> /dev/null; do
  kib=$(awk '/^VmRSS:/ { print $2 }' "/proc/$pid/status" 2> /dev/null || true)
  [ -z "$kib" ] || printf '%s\t%s\n' "$kib" "$(tail -n 1 stages.log | cut -c1-60)" >> stages.txt
  sleep 0.02
done
wait "$pid" || { cat stages.log >&2; exit 1; }
awk -F '\t' '!($2 in peak) { order[++n] = $2 } $1 > peak[$2] { peak[$2] = $1 }
  END { for (i = 1; i <= n; i++) printf "  %5d  %s\n", peak[order[i]] / 1024, order[i] }' stages.txt
echo "source text $((text / 1048576)) MiB, new text $(($(stat -c %s new.txt) / 1048576)) MiB, new DSF $(($(stat -c %s new.dsf) / 1048576)) MiB, packed $(($(stat -c %s new.dsf.7z) / 1024)) KiB"
rm -f source.dsf source.txt source.txt.* new.txt new.txt.* new.dsf new.dsf.7z one.txt best.txt inside.txt outside.txt before.txt dbg*.txt stages.txt stages.log
