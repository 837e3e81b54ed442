#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Scans as files: export speed and file size of `kelvara-cli du --export`
# against `ncdu -o` and `gdu -o` on the generated 1M-entry tree, and the
# memory to open an export (1M entries from the tree, 10M made up) in
# `kelvara-cli open` against ncdu's own load of the same file (ncdu -f, run
# on a pseudo-terminal until it has loaded). Never part of the test run.
#
#   bench/scanfile_bench.sh            (from the repository root)
#
# Settings (environment): ROUNDS (default 3), BUILD (default
# build/scan-release), KELVARA_BENCH_DIR (default a fresh folder under /tmp,
# removed afterwards unless KEEP=1), BIG (entries of the made-up export,
# default 10000000; 0 skips it).
set -euo pipefail
export LC_ALL=C

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/scan-release}"
ROUNDS="${ROUNDS:-3}"
BIG="${BIG:-10000000}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BUILD_UI=OFF \
    -DKELVARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target kelvara-cli kelvara_gen_tree >/dev/null
CLI="$BUILD/kelvara-cli"
GEN="$BUILD/bench/kelvara_gen_tree"
for tool in ncdu gdu script python3 /usr/bin/time; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

if [[ -n "${KELVARA_BENCH_DIR:-}" ]]; then
    WORK="$KELVARA_BENCH_DIR"
    mkdir -p "$WORK"
else
    WORK="$(mktemp -d /tmp/kelvara-bench.XXXXXX)"
    [[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$WORK"' EXIT
fi
TREE="$WORK/wide"
if [[ ! -e "$TREE.done" ]]; then
    rm -rf "$TREE"
    echo "== generating the wide tree in $TREE" >&2
    "$GEN" wide "$TREE" >/dev/null
    touch "$TREE.done"
fi

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

run_export() {
    case "$1" in
        kelvara) "$CLI" du --export "$2" "$TREE" ;;
        ncdu) ncdu -x -o "$2" "$TREE" ;;
        gdu) gdu -x -p -o "$2" "$TREE" ;;
    esac
}

declare -A wall cpu rss size
du -sx "$TREE" >/dev/null  # a warm cache for everyone
for ((r = 1; r <= ROUNDS; r++)); do
    for tool in kelvara ncdu gdu; do
        out="$WORK/$tool.json"
        start=$(date +%s.%N)
        /usr/bin/time -f "%U %S %M" -o "$WORK/time.out" bash -c "$(declare -f run_export); CLI='$CLI' TREE='$TREE' run_export $tool '$out'" >/dev/null 2>&1
        end=$(date +%s.%N)
        read -r u s m <"$WORK/time.out"
        wall[$tool]+=" $(echo "$end - $start" | bc)"
        cpu[$tool]+=" $(echo "$u + $s" | bc)"
        rss[$tool]+=" $m"
        size[$tool]=$(stat -c %s "$out")
    done
done
entries=$(grep -c '"name"' "$WORK/kelvara.json")
echo "# export of the wide tree ($entries entries), medians of $ROUNDS interleaved rounds, warm cache"
printf '%-8s %9s %9s %10s %12s\n' tool wall_s cpu_s peak_MB file_bytes
for tool in kelvara ncdu gdu; do
    w=$(tr ' ' '\n' <<<"${wall[$tool]}" | grep . | median)
    c=$(tr ' ' '\n' <<<"${cpu[$tool]}" | grep . | median)
    m=$(tr ' ' '\n' <<<"${rss[$tool]}" | grep . | median)
    printf '%-8s %9.3f %9.2f %10.1f %12s\n' "$tool" "$w" "$c" "$(echo "$m / 1024" | bc -l)" "${size[$tool]}"
done

# The peak memory of ncdu's interactive load: it runs on a pseudo-terminal
# until its memory stops growing, then it is ended (by its own id).
ncdu_load_kb() {
    local file="$1" pid hwm last=-1 stable=0
    TERM=xterm script -qfc "ncdu -f '$file'" /dev/null </dev/zero >/dev/null 2>&1 &
    local wrapper=$!
    for _ in $(seq 1 600); do
        sleep 0.5
        pid=$(pgrep -P "$(pgrep -P $wrapper | head -1)" -x ncdu 2>/dev/null || pgrep -P $wrapper -x ncdu 2>/dev/null || true)
        [[ -n "$pid" ]] || continue
        hwm=$(awk '/VmHWM/ {print $2}' "/proc/$pid/status" 2>/dev/null || echo 0)
        if [[ "$hwm" == "$last" ]]; then ((stable++)); else stable=0; fi
        last=$hwm
        ((stable >= 4)) && break
    done
    [[ -n "$pid" ]] && kill "$pid" 2>/dev/null || true
    kill "$wrapper" 2>/dev/null || true
    wait "$wrapper" 2>/dev/null || true
    echo "$last"
}

open_row() {
    local label="$1" file="$2" n kel ncd
    n=$(grep -c '"name"' "$file")
    /usr/bin/time -f "%M" -o "$WORK/time.out" "$CLI" open "$file" >/dev/null
    kel=$(cat "$WORK/time.out")
    ncd=$(ncdu_load_kb "$file")
    printf '%-10s %10s %12s %12s %14.1f %14.1f\n' "$label" "$n" "$kel" "$ncd" \
        "$(echo "$kel * 1024 / $n" | bc -l)" "$(echo "$ncd * 1024 / $n" | bc -l)"
}

echo
echo "# memory to open an export: peak resident kB, and bytes per entry"
printf '%-10s %10s %12s %12s %14s %14s\n' file entries kelvara_kB ncdu_kB kelvara_B/entry ncdu_B/entry
open_row 1M "$WORK/ncdu.json"
if [[ "$BIG" -gt 0 ]]; then
    BIGFILE="$WORK/big.json"
    if [[ ! -e "$BIGFILE" ]]; then
        echo "== writing a made-up export of $BIG entries" >&2
        python3 - "$BIG" "$BIGFILE" <<'PY'
import sys
n, path = int(sys.argv[1]), sys.argv[2]
with open(path, "w") as f:
    f.write('[1,2,{"progname":"bench","progver":"1","timestamp":0},\n[{"name":"/big","asize":4096,"dsize":4096,"dev":1}')
    made = 1
    d = 0
    while made < n:
        f.write(',\n[{"name":"d%06d","asize":4096,"dsize":4096}' % d)
        made += 1
        k = min(199, n - made)
        f.write("".join(',\n{"name":"file-%04d.dat","asize":%d,"dsize":%d}' % (i, (i * 37) % 5000, ((i * 37) % 5000 + 4095) // 4096 * 4096) for i in range(k)))
        made += k
        f.write("]")
        d += 1
    f.write("]]\n")
PY
    fi
    open_row "${BIG}" "$BIGFILE"
fi
