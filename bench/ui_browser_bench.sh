#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Folder browser benchmark: builds kelvara_browser_bench (Release) and opens a
# generated folder of ENTRIES entries (default 100000, FOLDERS of them
# sub-folders, default 2000) in the category screen on the offscreen
# platform. Prints the time until the rows show, until every size is filled
# in, and the longest GUI-thread steps in between; then the folder map: one
# layout and one paint of folders of 1,000, 10,000 and ENTRIES entries, and
# the longest GUI-thread step while a first visit's map fills in. Never part
# of the test run.
#
#   bench/ui_browser_bench.sh            (from the repository root)
#
# Settings (environment): BUILD (default build/browser-release), ROUNDS
# (default 3), ENTRIES, FOLDERS, KEEP=1 keeps the generated folder.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/browser-release}"
ROUNDS="${ROUNDS:-3}"
ENTRIES="${ENTRIES:-100000}"
FOLDERS="${FOLDERS:-2000}"

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BUILD_TESTS=OFF >/dev/null
cmake --build "$BUILD" --target kelvara_browser_bench >/dev/null
BENCH="$BUILD/bench/browser/kelvara_browser_bench"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for round in $(seq 1 "$ROUNDS"); do
    echo "== round $round of $ROUNDS"
    "$BENCH" "$ENTRIES" "$FOLDERS" 2>/dev/null
done
