#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Model scan benchmark: `kelvara-cli scan` (the application model measuring
# every launch category, four walks at a time, as the window does at start)
# against GNU `du -sx` of the same roots run four at a time, over a generated
# fixture home of about 500,000 entries. Prints medians, the ratio, and the
# longest step the GUI thread spent on one event during the scan (it should
# stay under 16 ms). Never part of the test run.
#
#   bench/model_scan_bench.sh            (from anywhere)
#
# Settings (environment): ROUNDS (default 3), BUILD (default
# build/model-release), SCALE (fixture scale, default 150), KEEP=1 keeps the
# fixture in a folder under /tmp.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/model-release}"
ROUNDS="${ROUNDS:-3}"
SCALE="${SCALE:-150}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target kelvara-cli make_fixture_home >/dev/null
CLI="$BUILD/kelvara-cli"
GEN="$(find "$BUILD" -name make_fixture_home -type f -perm -u+x | head -n1)"
for tool in du xargs python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

WORK="$(mktemp -d /tmp/kelvara-model-bench.XXXXXX)"
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$WORK"' EXIT

echo "== generating the fixture home (scale $SCALE) in $WORK" >&2
"$GEN" --scale "$SCALE" --max-file-size 8192 --keep-readable "$WORK/home" > "$WORK/env.sh"
# shellcheck disable=SC1091
set -a; . "$WORK/env.sh"; set +a
export XDG_CONFIG_HOME="$WORK/config"
ENTRIES=$(find "$WORK/home" -xdev | wc -l)
echo "== $ENTRIES entries" >&2

# The roots the model scans: every existing root of the launch categories.
"$CLI" scan --json > "$WORK/first.json"
python3 - "$WORK/first.json" > "$WORK/roots" <<'PY'
import json, sys
d = json.load(open(sys.argv[1]))
for c in d["categories"]:
    for r in c["roots"]:
        print(r)
PY
ROOTS=$(wc -l < "$WORK/roots")
echo "== $ROOTS roots in $(python3 -c "import json,sys;print(len(json.load(open('$WORK/first.json'))['categories']))" ) categories" >&2

now() { date +%s.%N; }
median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }

: > "$WORK/t_kelvara"; : > "$WORK/t_du"; : > "$WORK/steps"
for ((i = 1; i <= ROUNDS; i++)); do
    t0=$(now)
    "$CLI" scan --report-steps > /dev/null 2> "$WORK/steps.$i"
    t1=$(now)
    tr '\n' '\0' < "$WORK/roots" | xargs -0 -P4 -n1 du -sx > /dev/null
    t2=$(now)
    echo "$t1 - $t0" | bc -l >> "$WORK/t_kelvara"
    echo "$t2 - $t1" | bc -l >> "$WORK/t_du"
    grep -o 'longest GUI-thread step: [0-9.]* ms' "$WORK/steps.$i" | grep -o '[0-9.]*' | head -n1 >> "$WORK/steps"
done

K=$(median < "$WORK/t_kelvara")
D=$(median < "$WORK/t_du")
S=$(sort -n "$WORK/steps" | tail -n1)
printf '\nentries: %s, roots: %s, rounds: %s (warm cache)\n' "$ENTRIES" "$ROOTS" "$ROUNDS"
printf 'kelvara-cli scan        median %8.3f s\n' "$K"
printf 'du -sx, four at a time  median %8.3f s\n' "$D"
printf 'ratio kelvara / du      %8.2f\n' "$(echo "$K / $D" | bc -l)"
printf 'longest GUI-thread step (worst round): %s ms\n' "$S"
