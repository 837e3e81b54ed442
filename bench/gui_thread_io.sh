#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The GUI thread's file-system calls during the window's start-up scan of a
# fixture home: `strace -f` over kelvara_startup (offscreen), keeping the
# calls of the main thread (whose thread id is the process id) after the
# window's first paint. They are split into calls on the fixture home (the
# model's business: there should be none) and the rest (Qt's own resources:
# fonts, icon themes, translations), and the home's are listed. Requires
# strace. Never part of the test run.
#
#   bench/gui_thread_io.sh            (from anywhere)
#
# Settings (environment): SCALE (fixture scale, default 20), BUILD (default
# build/startup-release), JOBS (build jobs, default 4), KELVARA_PLATFORM (the
# flavour the window follows).
set -euo pipefail

command -v strace >/dev/null || { echo "strace is required (apt-get install strace)" >&2; exit 2; }
SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/startup-release}"
SCALE="${SCALE:-20}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target kelvara_startup make_fixture_home >/dev/null
GEN="$(find "$BUILD" -name make_fixture_home -type f -perm -u+x | head -n1)"

WORK="$(mktemp -d /tmp/kelvara-gui-io.XXXXXX)"
trap 'rm -rf "$WORK"' EXIT
"$GEN" --scale "$SCALE" --max-file-size 8192 --keep-readable "$WORK/home" > "$WORK/env.sh"
set -a; . "$WORK/env.sh"; set +a
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"

CALLS=openat,open,getdents64,stat,lstat,newfstatat,fstatat64,statx,statfs,fstatfs,access,faccessat,faccessat2,readlink,readlinkat
echo "== strace -f -e trace=$CALLS,write kelvara_startup" >&2
strace -f -qq -e signal=none -e trace="$CALLS,write" -o "$WORK/trace" \
    "$BUILD/bench/ui/kelvara_startup" > "$WORK/out" 2> "$WORK/err" || true
cat "$WORK/out"
MAIN="$(head -n1 "$WORK/trace" | awk '{print $1}')"
# The main thread's calls after its mark, without the mark's own writes.
awk -v main="$MAIN" '
    $1 == main && /kelvara_startup: first paint/ { after = 1; next }
    after && $1 == main && $2 !~ /^write\(/ && $2 !~ /^<\.\.\./ { print }
' "$WORK/trace" > "$WORK/gui"
# Before it, for comparison: start-up itself (the scans' roots are found then).
awk -v main="$MAIN" '
    $1 == main && /kelvara_startup: first paint/ { exit }
    $1 == main && $2 !~ /^write\(/ { print }
' "$WORK/trace" > "$WORK/startup"
HOME_CALLS="$(grep -cF "$WORK/home" "$WORK/gui" || true)"
ALL="$(wc -l < "$WORK/gui")"
printf '\nGUI thread after the first paint (thread %s):\n' "$MAIN"
printf '  file-system calls in all               %6s\n' "$ALL"
printf '  of them on the fixture home            %6s\n' "$HOME_CALLS"
printf '  (before it, during start-up, on the home %6s)\n' "$(grep -cF "$WORK/home" "$WORK/startup" || true)"
for c in openat getdents64 newfstatat statx statfs; do
    printf '  %-38s %6s\n' "$c" "$(grep -c "^$MAIN  *$c(" "$WORK/gui" || true)"
done
if [ "$HOME_CALLS" != 0 ]; then
    echo; echo "calls on the fixture home:"
    grep -F "$WORK/home" "$WORK/gui" | sed "s|$WORK/home|<home>|g" | cut -c1-160 | sort | uniq -c | sort -rn | head -n 40
fi
if [ "$ALL" != "$HOME_CALLS" ]; then
    echo; echo "the others, by kind of path (Qt's own resources):"
    grep -vF "$WORK/home" "$WORK/gui" | grep -o '"[^"]*"' | sed 's|/[^/]*"$|/…"|' | sort | uniq -c | sort -rn | head -n 20
fi
