#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scan benchmark: times `kelvara-cli du` (one worker and the default) against
# GNU du -sx, ncdu and gdu on generated trees, interleaved in one run, and
# runs the size-store benchmark. Prints medians, CPU time, peak memory and
# ratios to du. Never part of the test run.
#
#   bench/scan_bench.sh            (from the repository root)
#
# Settings (environment): ROUNDS (default 5), BUILD (default build/scan-release),
# KELVARA_BENCH_DIR (where trees go; default a fresh folder under /tmp,
# removed afterwards unless KEEP=1), TREES (default "wide chain links").
set -euo pipefail
export LC_ALL=C

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/scan-release}"
ROUNDS="${ROUNDS:-5}"
TREES="${TREES:-wide chain links}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BUILD_UI=OFF \
    -DKELVARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target kelvara-cli kelvara_gen_tree kelvara_store_bench >/dev/null
CLI="$BUILD/kelvara-cli"
GEN="$BUILD/bench/kelvara_gen_tree"
STORE="$BUILD/bench/kelvara_store_bench"

for tool in du ncdu gdu /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

if [[ -n "${KELVARA_BENCH_DIR:-}" ]]; then
    WORK="$KELVARA_BENCH_DIR"
    mkdir -p "$WORK"
else
    WORK="$(mktemp -d /tmp/kelvara-bench.XXXXXX)"
    [[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$WORK"' EXIT
fi

tree_path() { echo "$WORK/$1"; }
make_tree() {
    local t="$1" dir
    dir="$(tree_path "$t")"
    [[ -e "$dir.done" ]] && return
    rm -rf "$dir"
    echo "== generating $t tree in $dir" >&2
    case "$t" in
        wide) "$GEN" wide "$dir" ;;
        chain) "$GEN" chain "$dir" 2000 ;;
        links) "$GEN" links "$dir" ;;
    esac
    touch "$dir.done"
}

TOOLS=(du ncdu gdu kelvara-1 kelvara)
run_tool() {
    local tool="$1" dir="$2"
    case "$tool" in
        du) du -sx "$dir" ;;
        ncdu) ncdu -x -o /dev/null "$dir" ;;
        gdu) gdu -n -p -x "$dir" ;;
        kelvara-1) "$CLI" du --workers 1 "$dir" ;;
        kelvara) "$CLI" du "$dir" ;;
    esac
}
export -f run_tool
export CLI

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

printf "%-6s %-10s %10s %10s %10s %9s %9s\n" tree tool "wall s" "cpu s" "rss MB" "wall/du" "rss/du"
for t in $TREES; do
    make_tree "$t"
    dir="$(tree_path "$t")"
    entries=$(find "$dir" -printf x | wc -c)
    folders=$(find "$dir" -type d -printf x | wc -c)
    # Correctness first: the engine's bytes against du -sxB1, every worker count.
    expect=$(du -sxB1 "$dir" | cut -f1)
    for w in 1 2 0; do
        got=$("$CLI" du --json --workers "$w" "$dir" | sed -n 's/.*"bytes": \([0-9]*\).*/\1/p')
        [[ "$got" == "$expect" ]] || { echo "MISMATCH on $t with $w workers: $got vs du $expect" >&2; exit 1; }
    done
    # Warm the cache, then interleave: every round runs every tool once,
    # starting with a different one each round.
    du -sx "$dir" >/dev/null
    declare -A wall=() cpu=() rss=()
    for ((r = 0; r < ROUNDS; r++)); do
        for ((k = 0; k < ${#TOOLS[@]}; k++)); do
            tool="${TOOLS[$(((k + r) % ${#TOOLS[@]}))]}"
            # Wall time from the shell's microsecond clock (time's own %e has
            # a resolution of 10 ms); CPU time and peak memory from time.
            t0=$EPOCHREALTIME
            /usr/bin/time -f "%U %S %M" -o "$WORK/time.out" bash -c 'run_tool "$0" "$1" >/dev/null 2>&1' "$tool" "$dir"
            t1=$EPOCHREALTIME
            read -r u s m <"$WORK/time.out"
            e=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
            wall[$tool]+="$e "
            cpu[$tool]+="$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}') "
            rss[$tool]+="$m "
        done
    done
    du_wall=$(tr ' ' '\n' <<<"${wall[du]}" | grep . | median)
    du_rss=$(tr ' ' '\n' <<<"${rss[du]}" | grep . | median)
    echo "# $t: $entries entries, $folders folders; sizes agree with du -sxB1 for 1, 2 and default workers"
    for tool in "${TOOLS[@]}"; do
        w=$(tr ' ' '\n' <<<"${wall[$tool]}" | grep . | median)
        c=$(tr ' ' '\n' <<<"${cpu[$tool]}" | grep . | median)
        m=$(tr ' ' '\n' <<<"${rss[$tool]}" | grep . | median)
        awk -v t="$t" -v n="$tool" -v w="$w" -v c="$c" -v m="$m" -v dw="$du_wall" -v dm="$du_rss" \
            'BEGIN {printf "%-6s %-10s %10.3f %10.3f %10.1f %9.2f %9.2f\n", t, n, w, c, m / 1024, (dw > 0 ? w / dw : 0), m / dm}'
    done
    unset wall cpu rss
done
echo "# medians of $ROUNDS interleaved rounds on a warm cache; a bash -c wrapper is included in every"
echo "# figure; cpu s has a resolution of 10 ms. gdu: -n -p -x, ncdu: -x -o /dev/null, du: -sx"
echo
"$STORE"
