#!/bin/sh
# Builds the libFuzzer targets with clang (address and undefined-behaviour
# sanitizers) straight from the sources they test, then runs each for
# SECONDS (default 60) and prints how many inputs each executed.
#
#   tests/fuzz/run.sh [SECONDS] [TARGET...]
#
# Targets: snapshot_list sim_runtimes path_glob shell_quote snapper_configs
# snapper_list timeshift_list flatpak_list snap_list ncdu_import (default: all).
# A crash stops that target, leaves its input in build/fuzz/<target>/ and
# makes the script exit 1. Corpora grow in build/fuzz/<target>/corpus.
set -eu

seconds=${1:-60}
[ $# -gt 0 ] && shift
targets=${*:-snapshot_list sim_runtimes path_glob shell_quote snapper_configs snapper_list timeshift_list flatpak_list snap_list ncdu_import}

src=$(cd "$(dirname "$0")/../.." && pwd)
out=${KELVARA_FUZZ_BUILD:-$src/build/fuzz}
cxx=${CXX_FUZZ:-clang++-14}
command -v "$cxx" >/dev/null 2>&1 || cxx=clang++
mkdir -p "$out/obj"

flags="-std=c++20 -g -O1 -fno-omit-frame-pointer -I$src/src -I$src/tests"
san="-fsanitize=address,undefined -fno-sanitize-recover=undefined"

# The plain C++ layers and the fixtures, compiled once per change.
objs=""
for f in "$src"/src/platform/*.cpp "$src"/src/catalog/*.cpp "$src"/src/scan/*.cpp \
         "$src"/src/tools/*.cpp "$src"/tests/fixtures/*.cpp; do
  [ -f "$f" ] || continue
  o="$out/obj/$(echo "${f#$src/}" | tr / _).o"
  if [ ! -f "$o" ] || [ "$f" -nt "$o" ] || [ -n "$(find "$src/src" "$src/tests/fixtures" -name '*.h' -newer "$o" 2>/dev/null | head -1)" ]; then
    echo "compile ${f#$src/}"
    $cxx $flags $san -fsanitize=fuzzer-no-link -DKELVARA_SOURCE_DIR="\"$src\"" -c "$f" -o "$o"
  fi
  objs="$objs $o"
done

status=0
for t in $targets; do
  exe="$out/fuzz_$t"
  echo "link fuzz_$t"
  # shellcheck disable=SC2086
  $cxx $flags $san -fsanitize=fuzzer "$src/tests/fuzz/fuzz_$t.cpp" $objs -licui18n -licuuc -licudata -lz -lzstd -lpthread -o "$exe"
  mkdir -p "$out/$t/corpus"
  log="$out/$t/run.log"
  echo "run fuzz_$t for ${seconds}s"
  set +e
  (cd "$out/$t" && "$exe" -max_total_time="$seconds" -print_final_stats=1 -timeout=20 \
      -rss_limit_mb=4096 -max_len=4096 corpus "$src/tests/fuzz/seeds/$t") >"$log" 2>&1
  rc=$?
  set -e
  execs=$(grep -o 'stat::number_of_executed_units: *[0-9]*' "$log" | grep -o '[0-9]*$' || true)
  if [ $rc -ne 0 ]; then
    status=1
    echo "fuzz_$t: FAULT (exit $rc) after ${execs:-?} executions; see $log"
    grep -E 'ERROR|SUMMARY|abort|failed|Test unit written' "$log" | head -20 || true
  else
    echo "fuzz_$t: ${execs:-?} executions, no fault"
  fi
done
exit $status
