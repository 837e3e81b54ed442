#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Flows benchmark: builds kelvara_flows_bench (preset release) and runs it
# over a generated category of ENTRIES entries (default 100000, FOLDERS of
# them sub-folders, default 2000) on the offscreen platform. Prints, per
# flow (opening, selecting all, the confirmations and deletions to the Trash
# and for good, emptying a category, the quick clean, the administrator
# retry, the map), the longest GUI-thread step and the total time. Never
# part of the test run.
#
#   bench/flows_bench.sh            (from the repository root)
#
# Settings (environment): ROUNDS (default 1), ENTRIES, FOLDERS, KEEP=1 keeps
# the generated folders.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
ROUNDS="${ROUNDS:-1}"
ENTRIES="${ENTRIES:-100000}"
FOLDERS="${FOLDERS:-2000}"

echo "== building (preset release)" >&2
cd "$SRC"
cmake --preset release >/dev/null
cmake --build --preset release --target kelvara_flows_bench >/dev/null
BENCH="$SRC/build/release/bench/flows/kelvara_flows_bench"

export QT_QPA_PLATFORM="${QT_QPA_PLATFORM:-offscreen}"
for round in $(seq 1 "$ROUNDS"); do
    echo "== round $round of $ROUNDS"
    "$BENCH" "$ENTRIES" "$FOLDERS"
done
