#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Deletion benchmark: removal for good through the engine (kelvara_remove_bench,
# the same Cleaner call as the window's "delete for good") and through
# `kelvara-cli rm --yes` (which also counts what it frees) against rm -rf of
# the same freshly generated trees, interleaved over several rounds, all under
# Debian's default limit of 1,024 open files; wall/rm is the median of each
# round's ratio to that round's rm -rf. Then chains of each depth, and
# then the administrator path (Kelvara's helper, run directly as the current
# user, no prompt) against the unprivileged one at 100,000 items (each file of
# one folder a confirmed item of its own); last two lines: the deepest chain
# the engine removed under that limit and its peak memory at 100,000 levels.
# Never part of the test run.
#
#   bench/remove_bench.sh            (from anywhere)
#
# Settings (environment): ROUNDS (default 5), BUILD (default
# build/remove-release), TREES (default "spread flat chain"; empty: only the
# chains), DEPTHS (default "3000 10000 100000"), ADMIN_ITEMS (default 100000;
# empty: no administrator comparison), KELVARA_BENCH_DIR (where trees go;
# default a fresh folder under /tmp, removed afterwards; a folder on a tmpfs
# such as /dev/shm times the file system's own work apart from the disk's).
set -euo pipefail
export LC_ALL=C

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/remove-release}"
ROUNDS="${ROUNDS:-5}"
TREES="${TREES-spread flat chain}"
DEPTHS="${DEPTHS:-3000 10000 100000}"
ADMIN_ITEMS="${ADMIN_ITEMS-100000}"

echo "== building (Release) in $BUILD" >&2
# The command line as it ships (with the model), so its start counts too.
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target kelvara_gen_tree kelvara_remove_bench kelvara-admin-helper \
    kelvara-cli >/dev/null
GEN="$BUILD/bench/kelvara_gen_tree"
REMOVE="$BUILD/bench/kelvara_remove_bench"
HELPER="$BUILD/kelvara-admin-helper"
CLI="$BUILD/kelvara-cli"
command -v /usr/bin/time >/dev/null || { echo "missing /usr/bin/time" >&2; exit 1; }

if [[ -n "${KELVARA_BENCH_DIR:-}" ]]; then
    WORK="$KELVARA_BENCH_DIR"
    mkdir -p "$WORK"
else
    WORK="$(mktemp -d /tmp/kelvara-remove-bench.XXXXXX)"
fi
trap 'rm -rf "$WORK"' EXIT
# The command line's home: it never reaches the user's own.
export HOME="$WORK/home" XDG_DATA_HOME= XDG_CONFIG_HOME= XDG_CACHE_HOME=
mkdir -p "$HOME"
echo "== trees on $(stat -f -c %T "$WORK") ($WORK)" >&2

make_tree() {
    case "$1" in
        spread) "$GEN" spread "$2" 400 250 ;;  # 100,000 files in 400 folders
        flat) "$GEN" flat "$2" 200000 ;;       # one folder of 200,000 files
        chain) "$GEN" chain "$2" 10000 ;;      # 10,000 levels, a file each
    esac
}
# Both tools run under the same limits: 1,024 descriptors, 4 GB of address
# space (so that memory growing out of bounds fails instead of swamping the
# machine).
run_tool() {
    local tool="$1" dir="$2"
    ulimit -n 1024
    ulimit -v 4194304
    case "$tool" in
        rm) rm -rf "$dir" ;;
        kelvara) "$REMOVE" "$dir" ;;
        cli) "$CLI" rm --yes "$dir" ;;
        items) "$REMOVE" --items "$dir" ;;
        admin) "$REMOVE" --admin-items "$HELPER" "$dir" ;;
    esac
}
export -f run_tool
export REMOVE HELPER CLI

median() { sort -g | awk '{a[NR]=$1} END {print (NR%2 ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2)}'; }

# Runs one timed removal; sets $e (wall s), $c (cpu s), $m (peak KB), $rc.
timed() {
    local t0 t1 u s
    t0=$EPOCHREALTIME
    rc=0
    /usr/bin/time -f "%U %S %M" -o "$WORK/time.out" bash -c 'run_tool "$0" "$1" >/dev/null 2>"$2"' \
        "$1" "$2" "$WORK/err.out" || rc=$?
    t1=$EPOCHREALTIME
    read -r u s m < <(tail -n1 "$WORK/time.out")
    e=$(awk -v a="$t0" -v b="$t1" 'BEGIN {print b - a}')
    c=$(awk -v u="$u" -v s="$s" 'BEGIN {print u + s}')
}

TOOLS=(rm kelvara cli)
[[ -n $TREES ]] && printf "%-7s %-8s %10s %10s %10s %9s\n" tree tool "wall s" "cpu s" "rss MB" "wall/rm"
for t in $TREES; do
    declare -A wall=() cpu=() rss=() ratio=() this=()
    for ((r = 0; r < ROUNDS; r++)); do
        for ((k = 0; k < ${#TOOLS[@]}; k++)); do
            tool="${TOOLS[$(((k + r) % ${#TOOLS[@]}))]}"
            dir="$WORK/$t"
            rm -rf "$dir"
            make_tree "$t" "$dir"
            sync
            timed "$tool" "$dir"
            if [[ $rc != 0 || -e "$dir" ]]; then
                echo "$tool FAILED to remove the $t tree: $(head -c 300 "$WORK/err.out")" >&2
                rm -rf "$dir"
            fi
            wall[$tool]+="$e "
            cpu[$tool]+="$c "
            rss[$tool]+="$m "
            this[$tool]=$e
        done
        for tool in "${TOOLS[@]}"; do
            ratio[$tool]+="$(awk -v a="${this[$tool]}" -v b="${this[rm]}" 'BEGIN {print (b > 0 ? a / b : 0)}') "
        done
    done
    for tool in "${TOOLS[@]}"; do
        w=$(tr ' ' '\n' <<<"${wall[$tool]}" | grep . | median)
        cp=$(tr ' ' '\n' <<<"${cpu[$tool]}" | grep . | median)
        mm=$(tr ' ' '\n' <<<"${rss[$tool]}" | grep . | median)
        q=$(tr ' ' '\n' <<<"${ratio[$tool]}" | grep . | median)
        awk -v t="$t" -v n="$tool" -v w="$w" -v c="$cp" -v m="$mm" -v q="$q" \
            'BEGIN {printf "%-7s %-8s %10.3f %10.3f %10.1f %9.2f\n", t, n, w, c, m / 1024, q}'
    done
    unset wall cpu rss ratio this
done
if [[ -n $TREES ]]; then
    echo "# kelvara: the engine's removal; cli: kelvara-cli rm --yes, freed bytes counted"
    echo "# medians of $ROUNDS interleaved rounds, each on a freshly generated and synced tree;"
    echo "# spread: 100,000 files in 400 folders, flat: 200,000 files in one folder,"
    echo "# chain: 10,000 levels with a file each; ulimit -n 1024 for both"
    echo
fi

# The administrator path: the same items, one by one, through the helper.
if [[ -n $ADMIN_ITEMS ]]; then
    printf "%-7s %-8s %10s %10s %10s %9s\n" items path "wall s" "cpu s" "rss MB" "/unpriv"
    declare -A wall=()
    for ((r = 0; r < ROUNDS; r++)); do
        for tool in $( ((r % 2)) && echo "admin items" || echo "items admin"); do
            dir="$WORK/items"
            rm -rf "$dir"
            "$GEN" flat "$dir" "$ADMIN_ITEMS"
            sync
            timed "$tool" "$dir"
            # The folder itself stays: its entries were the items.
            if [[ $rc != 0 || -n "$(ls -A "$dir")" ]]; then
                echo "$tool FAILED to remove the items: $(head -c 300 "$WORK/err.out")" >&2
            fi
            wall[$tool]+="$e "
        done
    done
    unpriv=$(tr ' ' '\n' <<<"${wall[items]}" | grep . | median)
    admin=$(tr ' ' '\n' <<<"${wall[admin]}" | grep . | median)
    awk -v n="$ADMIN_ITEMS" -v u="$unpriv" -v a="$admin" 'BEGIN {
        printf "%-7d %-8s %10.3f\n%-7d %-8s %10.3f %21.2f\n", n, "unpriv", u, n, "admin", a, (u > 0 ? a / u : 0)
        printf "# medians of wall time; admin: looked at, sent to kelvara-admin-helper, answered item by item\n"
        printf "administrator path at %d items: %.2f x the unprivileged one (target: within 1.5 x)\n\n", n, (u > 0 ? a / u : 0)
    }'
    unset wall
fi

printf "%-8s %-8s %-9s %10s %10s\n" depth tool result "wall s" "rss MB"
deepest=0       # the deepest chain the engine removed
peak_at_target= # the engine's peak memory (KB) at the target depth
TARGET_DEPTH=100000
for depth in $DEPTHS; do
    for tool in kelvara rm; do
        dir="$WORK/deep"
        rm -rf "$dir"
        "$GEN" chain "$dir" "$depth"
        sync
        timed "$tool" "$dir"
        result=removed
        if [[ $rc != 0 || -e "$dir" ]]; then
            result=FAILED
            rm -rf "$dir"
        fi
        awk -v d="$depth" -v n="$tool" -v r="$result" -v w="$e" -v m="$m" \
            'BEGIN {printf "%-8s %-8s %-9s %10.3f %10.1f\n", d, n, r, w, m / 1024}'
        if [[ $tool == kelvara && $result == removed ]]; then
            ((depth > deepest)) && deepest=$depth
            [[ $depth == "$TARGET_DEPTH" ]] && peak_at_target=$m
        fi
    done
done
echo "# a chain of that many levels (a file each) removed under ulimit -n 1024 and 4 GB of"
echo "# address space; rss MB is the peak resident memory"
echo
echo "deepest chain removed by kelvara under 1,024 descriptors: $deepest levels" \
    "(target: $TARGET_DEPTH)"
if [[ -n $peak_at_target ]]; then
    awk -v m="$peak_at_target" -v d="$TARGET_DEPTH" \
        'BEGIN {printf "peak memory of kelvara at %d levels: %.1f MB (target: under 64 MB)\n", d, m / 1024}'
elif [[ " $DEPTHS " == *" $TARGET_DEPTH "* ]]; then
    echo "peak memory of kelvara at $TARGET_DEPTH levels: none, the removal FAILED (target: under 64 MB)"
else
    echo "peak memory of kelvara at $TARGET_DEPTH levels: not measured (add it to DEPTHS)"
fi
