#!/usr/bin/env bash
# Linux workstation benchmark: how much of what a careful user would free on a
# Linux developer workstation the launch scan finds, and whether any byte is
# counted in two categories. It builds the workstation fixture (a home with
# the caches of browsers, IDEs, language tools, containers, Flatpak and Snap,
# project build outputs, the Trash and the user's own data; system folders
# with apt's archives, rotated logs, the journal, crash dumps, Docker,
# Flatpak, Snap, /tmp and /var/tmp), mounts its system folders over /var and
# /tmp in a private mount namespace (unshare -m: nothing outside sees them),
# runs `kelvara-cli scan --json` there as the window's start-up scan, and
# compares with GNU du. Needs root. Never part of the test run.
#
#   bench/linux_workstation_bench.sh      (from anywhere)
#
# Settings (environment): BUILD (default build/model-release), SCALE (file
# sizes, default 10: about 250 MB), KEEP=1 keeps the fixture.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/model-release}"
SCALE="${SCALE:-10}"

[[ "$(id -u)" == 0 ]] || { echo "run as root (the system folders are mounted)" >&2; exit 1; }
for tool in unshare mount du python3; do
    command -v "$tool" >/dev/null || { echo "missing $tool" >&2; exit 1; }
done

echo "== building (Release) in $BUILD" >&2
cmake -S "$SRC" -B "$BUILD" -G Ninja -DCMAKE_BUILD_TYPE=Release >/dev/null
cmake --build "$BUILD" --target kelvara-cli make_fixture_home >/dev/null
CLI="$BUILD/kelvara-cli"
GEN="$(find "$BUILD" -name make_fixture_home -type f -perm -u+x | head -n1)"

# Not under /tmp: /tmp is replaced by the fixture's own inside the namespace.
WORK="$BUILD/linux-workstation-bench"
rm -rf "$WORK"
mkdir -p "$WORK/run"
chmod 700 "$WORK/run"
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$WORK"' EXIT

echo "== generating the workstation (size scale $SCALE) in $WORK/ws" >&2
"$GEN" --linux-workstation --size-scale "$SCALE" "$WORK/ws" > "$WORK/env.sh"

cat > "$WORK/inside.sh" <<INNER
set -euo pipefail
mount --make-rprivate /
mount --bind "$WORK/ws/system/var" /var
mount --bind "$WORK/ws/system/tmp" /tmp
. "$WORK/env.sh"
export KELVARA_PLATFORM=linux XDG_RUNTIME_DIR="$WORK/run"
"$CLI" scan --json > "$WORK/scan.json"
python3 - "$WORK/scan.json" "$WORK/ws/manifest.tsv" <<'PY'
import json, subprocess, sys

scan = json.load(open(sys.argv[1]))["categories"]
manifest = [line.rstrip("\n").split("\t") for line in open(sys.argv[2])]

def du(*paths):
    if not paths:
        return 0
    out = subprocess.run(["du", "-sxcB1", *paths], capture_output=True, text=True).stdout
    return int(out.strip().splitlines()[-1].split()[0])

def within(p, folder):
    return p == folder or p.startswith(folder.rstrip("/") + "/")

rows = [c for c in scan if c["status"] == "done"]

def counted_by(place):
    return [c["id"] for c in rows
            if any(within(place, r) for r in c["roots"])
            and not any(within(place, e) for e in c.get("excluded", []))]

free = [(row, path) for kind, row, path in manifest if kind == "freeable"]
kept = [path for kind, _, path in manifest if kind == "kept"]
total = found = 0
missed, wrong, twice = [], [], []
for row, path in free:
    size = du(path)
    total += size
    by = counted_by(path)
    if by:
        found += size
    else:
        missed.append((path, size))
    if len(by) > 1:
        twice.append((path, by))
    if by and by != [row]:
        wrong.append((path, row, by))

# Every byte once: the rows' totals against one du over the outermost roots
# (one du counts a hard-linked file once), less the places rows leave out
# that are no row's root (the live state they keep).
roots = sorted({r for c in rows for r in c["roots"]})
outer = [r for r in roots if not any(r != o and within(r, o) for o in roots)]
left_out = sorted({e for c in rows for e in c.get("excluded", []) if e not in roots})
union = du(*outer) - du(*left_out)
sums = sum(c["bytes"] for c in rows)
own = sum(du(path) for path in kept)

mib = lambda b: b / 1048576
print(f"launch rows scanned         {len(scan)} ({len(rows)} found, "
      f"{sum(1 for c in scan if c['status'] == 'missing')} missing)")
print(f"freeable places             {len(free)}, {mib(total):.1f} MiB")
print(f"found by the launch scan    {mib(found):.1f} MiB = {100 * found / total:.1f} %  (target >= 90 %)")
print(f"rows' totals                {mib(sums):.1f} MiB")
print(f"du of the rows' places      {mib(union):.1f} MiB (hard links once, kept live state left out)")
print(f"counted twice               {max(sums - union, 0)} bytes")
print(f"counted in no row           {mib(max(union - sums, 0)):.1f} MiB (hard-linked files no single row "
      f"holds every link of: deleting one row frees nothing of them)")
print(f"kept places (user data...)  {mib(own):.1f} MiB")
for path, size in missed:
    print(f"  missed: {path} ({size} bytes)")
for path, row, by in wrong:
    print(f"  counted by {','.join(by)} instead of {row}: {path}")
for path, by in twice:
    print(f"  counted by two rows: {path}: {by}")
PY
INNER
unshare -m bash "$WORK/inside.sh"
