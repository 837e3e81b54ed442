#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The GUI thread's file-system calls while the window is used over a fixture
# home: `strace -f` over kelvara_gui_io (offscreen), which starts the window,
# lets the start-up scan end, rescans everything (Ctrl+R), opens the largest
# safe category, moves its first row to the Trash through the confirmation
# and closes the notice. The calls of the main thread (whose thread id is the
# process id) are counted per stage, from the window's first paint on:
# openat, getdents64 and the stat family (stat, lstat, newfstatat, statx,
# statfs, fstatfs, access, readlink...). Every stage after start-up should
# show 0; the calls found are listed by path. Requires strace. Never part
# of the test run.
#
#   bench/gui_thread_io.sh            (from anywhere)
#
# Settings (environment): SCALE (fixture scale, default 20), BUILD (default
# build/startup-release), JOBS (build jobs, default 4), KELVARA_PLATFORM (the
# flavour the window follows), KEEP=1 keeps the trace and the fixture.
set -euo pipefail

command -v strace >/dev/null || { echo "strace is required (apt-get install strace)" >&2; exit 2; }
SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/startup-release}"
SCALE="${SCALE:-20}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" -j "${JOBS:-4}" --target kelvara_gui_io make_fixture_home >/dev/null
GEN="$(find "$BUILD" -name make_fixture_home -type f -perm -u+x | head -n1)"

WORK="$(mktemp -d /tmp/kelvara-gui-io.XXXXXX)"
[ -n "${KEEP:-}" ] && echo "== keeping $WORK" >&2 || trap 'rm -rf "$WORK"' EXIT
"$GEN" --scale "$SCALE" --max-file-size 8192 --keep-readable "$WORK/home" > "$WORK/env.sh"
set -a; . "$WORK/env.sh"; set +a
export XDG_CONFIG_HOME="$WORK/config" XDG_RUNTIME_DIR="$WORK/runtime" QT_QPA_PLATFORM=offscreen
mkdir -m 700 "$XDG_RUNTIME_DIR"

STATS=stat,lstat,newfstatat,fstatat64,statx,statfs,fstatfs,access,faccessat,faccessat2,readlink,readlinkat
CALLS=openat,open,getdents64,$STATS
echo "== strace -f -e trace=$CALLS,write kelvara_gui_io" >&2
strace -f -qq -e signal=none -e trace="$CALLS,write" -o "$WORK/trace" \
    "$BUILD/bench/ui/kelvara_gui_io" > "$WORK/out" 2> "$WORK/err" || true
cat "$WORK/out"
grep -v '^kelvara_gui_io: ' "$WORK/err" | head -n 20 >&2 || true
MAIN="$(head -n1 "$WORK/trace" | awk '{print $1}')"
# The main thread's calls, each line prefixed with the stage it falls in
# (the last mark written before it); the marks' own writes are left out.
awk -v main="$MAIN" '
    BEGIN { stage = "start-up" }
    $1 != main { next }
    /kelvara_gui_io: / {
        s = $0; sub(/.*kelvara_gui_io: /, "", s); sub(/\\n".*/, "", s); stage = s; next
    }
    $2 ~ /^write\(/ || $2 ~ /^<\.\.\./ { next }
    { print stage "\t" $0 }
' "$WORK/trace" > "$WORK/gui"

count() {  # stage, call pattern
    awk -F'\t' -v st="$1" -v re="$2" '$1 == st { split($2, f, " +"); sub(/\(.*/, "", f[2]); if (f[2] ~ re) n++ } END { print n + 0 }' "$WORK/gui"
}
STAT_RE="^(${STATS//,/|})$"
printf '\nGUI thread (thread %s), file-system calls by stage:\n' "$MAIN"
printf '  %-16s %8s %11s %8s %12s\n' stage openat getdents64 stat-family "on the home"
TOTAL_AFTER=0
for st in "start-up" "first paint" "rescan" "open category" "delete" "confirmed" "notice"; do
    o=$(count "$st" '^(openat|open)$'); g=$(count "$st" '^getdents64$'); s=$(count "$st" "$STAT_RE")
    h=$(awk -F'\t' -v st="$st" '$1 == st' "$WORK/gui" | grep -cF "$WORK/home" || true)
    label="$st"; [ "$st" = "first paint" ] && label="scan"
    [ "$st" = "confirmed" ] && label="deletion"
    [ "$st" = "delete" ] && label="confirmation"
    [ "$st" = "notice" ] && label="notice closed"
    printf '  %-16s %8s %11s %8s %12s\n' "$label" "$o" "$g" "$s" "$h"
    [ "$st" != "start-up" ] && TOTAL_AFTER=$((TOTAL_AFTER + o + g + s))
done
printf '  after start-up, in all: %s\n' "$TOTAL_AFTER"
if [ "$TOTAL_AFTER" != 0 ]; then
    echo; echo "after start-up, by stage and path:"
    awk -F'\t' '$1 != "start-up"' "$WORK/gui" | sed "s|$WORK/home|<home>|g" |
        awk -F'\t' '{ split($2, f, " +"); sub(/\(.*/, "", f[2]); p = $2; if (match(p, /"[^"]*"/)) p = substr(p, RSTART, RLENGTH); else p = "(no path)"; if (p ~ /^"\/usr\//) sub(/\/[^\/]*"$/, "/…\"", p); print $1 ": " f[2] " " p }' |
        sort | uniq -c | sort -rn | head -n 40
fi
