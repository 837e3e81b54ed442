#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: the window's launch to its first painted window and to
# the end of the start-up scan (kelvara_startup, offscreen), beside
# `kelvara-cli scan` of the same fixture home, interleaved. Prints medians
# and how much the window adds to the scan. Never part of the test run.
#
#   bench/startup_bench.sh            (from anywhere)
#
# Settings (environment): ROUNDS (default 5), SCALE (fixture scale, default
# 150), BUILD (default build/startup-release), KELVARA_PLATFORM (both
# programs use the same flavour).
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/startup-release}"
ROUNDS="${ROUNDS:-5}"
SCALE="${SCALE:-150}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target kelvara-cli kelvara_startup make_fixture_home >/dev/null
GEN="$(find "$BUILD" -name make_fixture_home -type f -perm -u+x | head -n1)"

WORK="$(mktemp -d /tmp/kelvara-startup-bench.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
echo "== generating the fixture home (scale $SCALE) in $WORK" >&2
"$GEN" --scale "$SCALE" --max-file-size 8192 --keep-readable "$WORK/home" > "$WORK/env.sh"
set -a; . "$WORK/env.sh"; set +a
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"
echo "== $(find "$WORK/home" -xdev | wc -l) entries" >&2

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
: > "$WORK/paint"; : > "$WORK/window"; : > "$WORK/cli"
for ((i = 1; i <= ROUNDS; i++)); do
    "$BUILD/bench/ui/kelvara_startup" > "$WORK/out" 2>/dev/null
    sed -n 's/^first painted window: \([0-9]*\) ms.*/\1/p' "$WORK/out" >> "$WORK/paint"
    sed -n 's/^start-up scan ended: *\([0-9]*\) ms.*/\1/p' "$WORK/out" >> "$WORK/window"
    t0=$(date +%s%N)
    "$BUILD/kelvara-cli" scan > /dev/null
    t1=$(date +%s%N)
    echo $(( (t1 - t0) / 1000000 )) >> "$WORK/cli"
done
P=$(median < "$WORK/paint"); W=$(median < "$WORK/window"); C=$(median < "$WORK/cli")
printf '\nrounds: %s (warm cache), medians\n' "$ROUNDS"
printf 'launch to first painted window     %6s ms\n' "$P"
printf 'launch to end of the start-up scan %6s ms\n' "$W"
printf 'kelvara-cli scan, whole process    %6s ms\n' "$C"
printf 'window / command line              %6.2f\n' "$(echo "$W / $C" | bc -l)"
