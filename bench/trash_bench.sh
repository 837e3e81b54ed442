#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Trash benchmark: moving the same set of freshly made files to the Trash
# with `kelvara-cli trash --yes`, `gio trash` and `trash-put`, interleaved
# over several rounds on the same machine, each into its own trash of a
# fixture home (XDG_DATA_HOME in a temporary folder; the real Trash is never
# touched). Prints each tool's median wall time and Kelvara's ratio to the
# others. Never part of the test run.
#
#   bench/trash_bench.sh            (from anywhere)
#
# Settings (environment): ROUNDS (default 5), ITEMS (default 20000), BUILD
# (default build/release, built if missing), BEFORE (another kelvara-cli,
# e.g. of an earlier commit, run in the same rounds as "before"), KELVARA_BENCH_DIR (where the
# fixture goes; default a fresh folder under /tmp, removed afterwards; put it
# on the disk you mean to measure: on tmpfs syncs cost nothing).
set -euo pipefail
export LC_ALL=C

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/release}"
ROUNDS="${ROUNDS:-5}"
ITEMS="${ITEMS:-20000}"

if [[ ! -x "$BUILD/kelvara-cli" ]]; then
    echo "== building kelvara-cli (Release) in $BUILD" >&2
    cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
    cmake --build "$BUILD" --target kelvara-cli >/dev/null
fi
CLI="$BUILD/kelvara-cli"
for t in gio trash-put; do
    command -v "$t" >/dev/null || { echo "missing $t (scripts/setup.sh installs it)" >&2; exit 1; }
done

if [[ -n "${KELVARA_BENCH_DIR:-}" ]]; then
    WORK="$KELVARA_BENCH_DIR"
    mkdir -p "$WORK"
else
    WORK="$(mktemp -d /tmp/kelvara-trash-bench.XXXXXX)"
fi
trap 'rm -rf "$WORK"' EXIT
echo "== $ITEMS files per move, $ROUNDS rounds, in $WORK ($(stat -f -c %T "$WORK"))" >&2

# Every tool sees the same fixture home and nothing of the user's session:
# gio does its own local trashing (no gvfs daemon, no D-Bus).
export HOME="$WORK/home" XDG_DATA_HOME="$WORK/home/.local/share"
export GIO_USE_VFS=local GIO_USE_VOLUME_MONITOR=unix
unset DBUS_SESSION_BUS_ADDRESS
mkdir -p "$XDG_DATA_HOME"

# A fresh folder of ITEMS small files (4 KB each, written to disk before
# the clock starts so that no tool pays for another's writeback).
make_items() {
    local dir="$1"
    mkdir -p "$dir"
    (cd "$dir" && head -c 4096 /dev/urandom > f0 && for ((i = 1; i < ITEMS; i++)); do
        echo "$i" > "f$i"; done)
    sync -f "$dir"
}

run_tool() {
    case "$1" in
        kelvara) "$CLI" trash --yes -- f* > /dev/null ;;
        before) "$BEFORE" trash --yes -- f* > /dev/null ;;
        gio) gio trash -- f* ;;
        trash-put) trash-put -- f* ;;
    esac
}

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

TOOLS=(kelvara gio trash-put)
[[ -n "${BEFORE:-}" ]] && TOOLS+=(before)
for t in "${TOOLS[@]}"; do : > "$WORK/$t.times"; done
for ((r = 1; r <= ROUNDS; r++)); do
    # The order turns each round so no tool always runs first.
    for ((k = 0; k < ${#TOOLS[@]}; k++)); do
        t="${TOOLS[$(((k + r) % ${#TOOLS[@]}))]}"
        rm -rf "$XDG_DATA_HOME/Trash"
        make_items "$WORK/items"
        t0=$EPOCHREALTIME
        (cd "$WORK/items" && run_tool "$t")
        t1=$EPOCHREALTIME
        left=$(find "$WORK/items" -mindepth 1 | wc -l)
        moved=$(find "$XDG_DATA_HOME/Trash/files" -mindepth 1 -maxdepth 1 | wc -l)
        infos=$(find "$XDG_DATA_HOME/Trash/info" -mindepth 1 -maxdepth 1 -name '*.trashinfo' | wc -l)
        if [[ $left -ne 0 || $moved -ne $ITEMS || $infos -ne $ITEMS ]]; then
            echo "$t: $left left behind, $moved in files/, $infos info files" >&2
            exit 1
        fi
        awk -v a="$t0" -v b="$t1" 'BEGIN {printf "%.3f\n", b - a}' >> "$WORK/$t.times"
        printf 'round %d %-9s %s s\n' "$r" "$t" "$(tail -n1 "$WORK/$t.times")" >&2
        rm -rf "$WORK/items" "$XDG_DATA_HOME/Trash"
    done
done

echo "median wall time, $ITEMS files moved to the Trash ($ROUNDS rounds):"
for t in "${TOOLS[@]}"; do
    printf '  %-10s %8.3f s\n' "$t" "$(median < "$WORK/$t.times")"
done
k=$(median < "$WORK/kelvara.times")
for t in "${TOOLS[@]:1}"; do
    awk -v a="$k" -v b="$(median < "$WORK/$t.times")" -v t="$t" \
        'BEGIN {printf "  kelvara / %-9s %.2f x\n", t, a / b}'
done
