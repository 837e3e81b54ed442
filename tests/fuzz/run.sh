#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) straight from the sources they test, then runs each for
# SECONDS (default 60) and prints how many inputs each executed. Compiling
# and running use every core (KELVARA_FUZZ_JOBS sets how many at once), so
# a growing list of targets does not make the test run longer in step.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
#
# Targets: every tests/fuzz/fuzz_NAME.cpp, by NAME (default: all).
# A crash stops that target, leaves its input in build/fuzz/<target>/ and
# makes the script exit 1. Corpora grow in build/fuzz/<target>/corpus.
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
src=$(cd "$(dirname "$0")/../.." && pwd)
if [ $# -gt 0 ]; then
  targets="$*"
else
  targets=$(cd "$src/tests/fuzz" && ls fuzz_*.cpp | sed 's/^fuzz_//; s/\.cpp$//' | tr '\n' ' ')
fi
out=${KELVARA_FUZZ_BUILD:-$src/build/fuzz}
cxx=${CXX_FUZZ:-clang++-14}
command -v "$cxx" >/dev/null 2>&1 || cxx=clang++
jobs=${KELVARA_FUZZ_JOBS:-$(nproc)}
mkdir -p "$out/obj"

flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -I$src/src -I$src/tests"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"
export cxx flags san src

# The plain C++ layers and the fixtures, compiled once per change.
newest_header=$(find "$src/src" "$src/tests/fixtures" -name '*.h' -printf '%T@\n' | sort -n | tail -1)
objs=""
stale=()
for f in "$src"/src/platform/*.cpp "$src"/src/catalog/*.cpp "$src"/src/scan/*.cpp \
         "$src"/src/tools/*.cpp "$src"/tests/fixtures/*.cpp; do
  [ -f "$f" ] || continue
  o="$out/obj/$(echo "${f#$src/}" | tr / _).o"
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ] || \
     awk -v h="$newest_header" -v o="$(stat -c %Y "$o")" 'BEGIN { exit !(h > o) }'; then
    stale+=("$f" "$o")
  fi
  objs="$objs $o"
done
# (The fixtures name the administrator helper, which no fuzz target runs.)
if [ ${#stale[@]} -gt 0 ]; then
  printf '%s\0' "${stale[@]}" | xargs -0 -n 2 -P "$jobs" sh -c '
    echo "compile ${1#$src/}"
    $cxx $flags $san -fsanitize=fuzzer-no-link -DKELVARA_SOURCE_DIR="\"$src\"" \
      -DKELVARA_ADMIN_HELPER="\"/nonexistent/kelvara-admin-helper\"" -c "$1" -o "$2"' sh
fi

# One target: link, run, and leave its verdict in $out/$t/verdict.
run_target() {
  local t=$1 exe="$out/fuzz_$1" log="$out/$1/run.log" rc execs
  mkdir -p "$out/$t/corpus"
  # shellcheck disable=SC2086
  if ! $cxx $flags $san -fsanitize=fuzzer "$src/tests/fuzz/fuzz_$t.cpp" $objs \
      -licui18n -licuuc -licudata -lz -lzstd -lpthread -o "$exe" >"$out/$t/link.log" 2>&1; then
    echo "fuzz_$t: does not link; see $out/$t/link.log" >"$out/$t/verdict"
    cat "$out/$t/link.log" >&2
    return 1
  fi
  local seeds=()
  [ -d "$src/tests/fuzz/seeds/$t" ] && seeds=("$src/tests/fuzz/seeds/$t")
  set +e
  (cd "$out/$t" && "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
      -rss_limit_mb=4096 -max_len=4096 corpus "${seeds[@]}") >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ $rc -ne 0 ]; then
    { echo "fuzz_$t: FAULT (exit $rc) after ${execs:-?} executions; see $log"
      grep -E 'ERROR|SUMMARY|abort|failed|Test unit written' "$log" | head -20 || true; } >"$out/$t/verdict"
    return 1
  fi
  echo "fuzz_$t: ${execs:-?} executions, no fault" >"$out/$t/verdict"
}

echo "run $(echo $targets | wc -w) targets for ${seconds}s each, $jobs at a time"
pids=()
names=()
status=0
for t in $targets; do
  if [ ! -f "$src/tests/fuzz/fuzz_$t.cpp" ]; then
    echo "fuzz_$t: no such target" >&2
    status=1
    continue
  fi
  while [ "$(jobs -rp | wc -l)" -ge "$jobs" ]; do wait -n || true; done
  rm -f "$out/$t/verdict"
  run_target "$t" &
  pids+=($!)
  names+=("$t")
done
for i in "${!pids[@]}"; do
  wait "${pids[$i]}" || status=1
  cat "$out/${names[$i]}/verdict" 2>/dev/null || { echo "fuzz_${names[$i]}: no verdict"; status=1; }
done
exit $status
