#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Formatting benchmark: nanoseconds per size and per date (kelvara_fmt_bench),
# then `kelvara-cli ls` of one folder of ENTRIES entries (default 1,000,000,
# modification times spread over a year) as text and as JSON, interleaved;
# prints the medians and how much the text output costs over JSON.
# Never part of the test run.
#
#   bench/fmt_bench.sh            (from the repository root)
#
# Settings (environment): ROUNDS (default 3), ENTRIES, BUILD (default
# build/fmt-release), KELVARA_BENCH_DIR (default a fresh folder under /tmp).
set -euo pipefail
export LC_ALL=C

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/fmt-release}"
ROUNDS="${ROUNDS:-3}"
ENTRIES="${ENTRIES:-1000000}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BUILD_UI=OFF \
    -DKELVARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target kelvara-cli kelvara_fmt_bench >/dev/null

if [[ -n "${KELVARA_BENCH_DIR:-}" ]]; then
    WORK="$KELVARA_BENCH_DIR"
    mkdir -p "$WORK"
else
    WORK="$(mktemp -d /tmp/kelvara-fmt-bench.XXXXXX)"
    trap 'rm -rf "$WORK"' EXIT
fi

echo "== per value" >&2
"$BUILD/bench/kelvara_fmt_bench"

FLAT="$WORK/flat"
if [[ ! -d "$FLAT" ]]; then
    echo "== writing $ENTRIES entries into $FLAT" >&2
    python3 - "$FLAT" "$ENTRIES" <<'PY'
import os, random, sys
top, n = sys.argv[1], int(sys.argv[2])
os.makedirs(top)
rnd = random.Random(7)
now = 1797604200
for i in range(n):
    p = os.path.join(top, "f%07d" % i)
    os.close(os.open(p, os.O_CREAT | os.O_WRONLY, 0o644))
    t = now - rnd.randrange(365 * 86400)
    os.utime(p, (t, t))
PY
fi

median() { sort -n | awk '{a[NR]=$1} END {print a[int((NR+1)/2)]}'; }
seconds() { local s e; s=$(date +%s.%N); "$@" >/dev/null; e=$(date +%s.%N); echo "$e - $s" | bc; }
text=() json=()
for ((r = 0; r < ROUNDS; ++r)); do
    text+=("$(seconds "$BUILD/kelvara-cli" ls "$FLAT")")
    json+=("$(seconds "$BUILD/kelvara-cli" ls --json "$FLAT")")
done
t=$(printf '%s\n' "${text[@]}" | median)
j=$(printf '%s\n' "${json[@]}" | median)
printf '\n%-32s %10s\n' "kelvara-cli ls ($ENTRIES entries)" "median s"
printf '%-32s %10.2f\n' "text" "$t" "--json" "$j"
printf '%-32s %10.2f\n' "text / json" "$(echo "$t / $j" | bc -l)"
