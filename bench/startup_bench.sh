#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Start-up benchmark: the window's launch to its first painted window and to
# the end of the start-up scan (kelvara_startup, offscreen), beside
# `kelvara-cli scan` of the same fixture home, interleaved. Prints medians
# and how much the window adds to the scan. Never part of the test run.
#
# In the Linux flavour (the default on Linux) the home is a Linux one (the
# tests' gamer's desktop or developer's workstation) and both programs run in
# a private mount namespace (unshare -m: nothing outside sees its mounts)
# where /tmp is an empty tmpfs and the fixture's own system folders lie over
# /var (and /boot, /usr/src, /lib/modules where both have them), so the
# start-up scan's system rows measure the fixture, not this machine's
# folders. Needs root, or unprivileged user namespaces (then unshare -rm).
# In the macOS flavour the home is the tests' macOS fake home, and nothing
# is mounted.
#
#   bench/startup_bench.sh            (from anywhere)
#
# Settings (environment): ROUNDS (default 5), KELVARA_PLATFORM (linux or
# macos; both programs use the same flavour), FIXTURE (Linux: desktop or
# workstation, default desktop), SIZE_SCALE (Linux fixture's file sizes,
# default 1), SCALE (macOS fixture scale, default 150), BUILD (default
# build/startup-release), KEEP=1 keeps the fixture.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/startup-release}"
ROUNDS="${ROUNDS:-5}"
SCALE="${SCALE:-150}"
SIZE_SCALE="${SIZE_SCALE:-1}"
FIXTURE="${FIXTURE:-desktop}"
case "${KELVARA_PLATFORM:-}" in
    macos) FLAVOUR=macos ;;
    linux | "") FLAVOUR=linux ;;
    *) echo "KELVARA_PLATFORM must be linux or macos" >&2; exit 2 ;;
esac
case "$FIXTURE" in desktop | workstation) ;; *) echo "FIXTURE: desktop or workstation" >&2; exit 2 ;; esac

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target kelvara-cli kelvara_startup make_fixture_home >/dev/null
GEN="$(find "$BUILD" -name make_fixture_home -type f -perm -u+x | head -n1)"
STARTUP="$BUILD/bench/ui/kelvara_startup"
CLI="$BUILD/kelvara-cli"

# Not under /tmp: the Linux run replaces /tmp with an empty one.
WORK="$BUILD/startup-bench"
rm -rf "$WORK"
mkdir -p "$WORK"
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$WORK"' EXIT
mkdir -m 700 "$WORK/runtime"

if [[ $FLAVOUR == linux ]]; then
    echo "== generating the Linux $FIXTURE (size scale $SIZE_SCALE) in $WORK/home" >&2
    "$GEN" "--linux-$FIXTURE" --size-scale "$SIZE_SCALE" "$WORK/home" > "$WORK/env.sh"
else
    echo "== generating the fixture home (scale $SCALE) in $WORK/home" >&2
    "$GEN" --scale "$SCALE" --max-file-size 8192 --keep-readable "$WORK/home" > "$WORK/env.sh"
fi
echo "== $(find "$WORK/home" -xdev | wc -l) entries" >&2

# The rounds, run where the fixture is in place; each line: paint, window, cli (ms).
cat > "$WORK/rounds.sh" <<INNER
set -euo pipefail
if [[ $FLAVOUR == linux ]]; then
    mount --make-rprivate /
    mount -t tmpfs -o size=64m,mode=1777 kelvara-bench-tmp /tmp
    S="$WORK/home/system"
    for d in var boot usr/src lib/modules; do
        if [[ -d "\$S/\$d" && -d "/\$d" ]]; then mount --bind "\$S/\$d" "/\$d"; fi
    done
    echo "== /tmp: \$(find /tmp -mindepth 1 | wc -l) entries; /var: the fixture's" >&2
fi
set -a; . "$WORK/env.sh"; set +a
export KELVARA_PLATFORM=$FLAVOUR XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" \
    QT_QPA_PLATFORM=offscreen
for ((i = 1; i <= $ROUNDS; i++)); do
    "$STARTUP" > "$WORK/out" 2>/dev/null
    p=\$(sed -n 's/^first painted window: \([0-9]*\) ms.*/\1/p' "$WORK/out")
    w=\$(sed -n 's/^start-up scan ended: *\([0-9]*\) ms.*/\1/p' "$WORK/out")
    t0=\$(date +%s%N)
    "$CLI" scan > /dev/null
    t1=\$(date +%s%N)
    echo "\$p \$w \$(( (t1 - t0) / 1000000 ))"
done
INNER

if [[ $FLAVOUR == linux ]]; then
    if [[ "$(id -u)" == 0 ]]; then
        unshare -m bash "$WORK/rounds.sh" > "$WORK/figures"
    else
        unshare -rm bash "$WORK/rounds.sh" > "$WORK/figures"
    fi
else
    bash "$WORK/rounds.sh" > "$WORK/figures"
fi

median() { sort -n | awk '{a[NR]=$1} END {print (NR%2) ? a[(NR+1)/2] : (a[NR/2]+a[NR/2+1])/2}'; }
P=$(awk '{print $1}' "$WORK/figures" | median)
W=$(awk '{print $2}' "$WORK/figures" | median)
C=$(awk '{print $3}' "$WORK/figures" | median)
if [[ $FLAVOUR == linux ]]; then
    printf '\nLinux flavour, the %s fixture, an empty /tmp; ' "$FIXTURE"
else
    printf '\nmacOS flavour, the fake home; '
fi
printf 'rounds: %s (warm cache), medians\n' "$ROUNDS"
printf 'launch to first painted window     %6s ms\n' "$P"
printf 'launch to end of the start-up scan %6s ms\n' "$W"
printf 'kelvara-cli scan, whole process    %6s ms\n' "$C"
printf 'window / command line              %6.2f\n' "$(echo "$W / $C" | bc -l)"
