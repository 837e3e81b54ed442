#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Linux workstation benchmark: how much of what a careful user would free the
# launch scan finds, on two fixtures: a developer's workstation (the caches
# of browsers, IDEs, language tools, containers, Flatpak and Snap, project
# build outputs, the Trash; apt's archives, rotated logs, the journal, crash
# dumps, /tmp and /var/tmp) and a gamer's and hobby creator's desktop (Steam
# with a second library on a data drive, Proton, Lutris and Heroic, Flatpak
# and Snap apps, Chrome and Electron apps, Kdenlive, Downloads, the Trash on
# two volumes, leftovers of removed apps, old kernels). Each fixture's system
# folders are mounted over /var, /tmp, /boot, /usr/src (and its kernel
# modules over /lib/modules) in a private mount namespace (unshare -m:
# nothing outside sees them); `kelvara-cli scan --json` runs there as the
# window's start-up scan and GNU du measures the places. Per fixture it
# prints the share found, the bytes counted twice, and the bytes of places a
# careful user keeps that a safe row or the quick clean offers. It then lists
# the quick clean's lines (`kelvara-cli quick-clean --json`, with and without
# --with-stale) and reports the share of the careful reclaim they take and
# the bytes of places a careful user keeps (the manifest's fourth column,
# "keeps") they would take. Needs root. Never part of the test run.
#
#   bench/linux_workstation_bench.sh      (from anywhere)
#
# Settings (environment): BUILD (default build/model-release), SCALE (file
# sizes, default 10: about 250 MB per fixture), FIXTURES (default
# "workstation desktop"), KEEP=1 keeps the fixtures.
set -euo pipefail

SRC="$(cd "$(dirname "${BASH_SOURCE[0]}")/.." && pwd)"
BUILD="${BUILD:-$SRC/build/model-release}"
SCALE="${SCALE:-10}"
FIXTURES="${FIXTURES:-workstation desktop}"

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
BASE="$BUILD/linux-workstation-bench"
rm -rf "$BASE"
mkdir -p "$BASE"
[[ "${KEEP:-0}" == 1 ]] || trap 'rm -rf "$BASE"' EXIT

for fixture in $FIXTURES; do
WORK="$BASE/$fixture"
mkdir -p "$WORK/run"
chmod 700 "$WORK/run"
echo "== generating the $fixture (size scale $SCALE) in $WORK/ws" >&2
"$GEN" "--linux-$fixture" --size-scale "$SCALE" "$WORK/ws" > "$WORK/env.sh"

cat > "$WORK/inside.sh" <<INNER
set -euo pipefail
mount --make-rprivate /
S="$WORK/ws/system"
mount --bind "\$S/var" /var
mount --bind "\$S/tmp" /tmp
[[ -d "\$S/boot" ]] && mount --bind "\$S/boot" /boot
[[ -d "\$S/usr/src" ]] && mount --bind "\$S/usr/src" /usr/src
if [[ -d "\$S/lib/modules" ]]; then
    if [[ -d /lib/modules ]]; then
        mount --bind "\$S/lib/modules" /lib/modules
    else
        # No /lib/modules to mount over: the fixture's modules are laid over
        # /usr/lib, read-only, beside the system's own libraries.
        mount -t overlay overlay -o "lowerdir=\$S/lib:/usr/lib" /usr/lib ||
            echo "note: the kernel modules could not be placed at /lib/modules" >&2
    fi
fi
# The data drive is a volume of its own (its Trash is a volume trash).
[[ -d "$WORK/ws/data" ]] && mount --bind "$WORK/ws/data" "$WORK/ws/data"
. "$WORK/env.sh"
export KELVARA_PLATFORM=linux XDG_RUNTIME_DIR="$WORK/run"
"$CLI" catalog --json > "$WORK/catalog.json"
"$CLI" scan --json > "$WORK/scan.json"
"$CLI" quick-clean --json > "$WORK/quick.json"
"$CLI" quick-clean --json --with-stale > "$WORK/quick-stale.json"
python3 - "$WORK/scan.json" "$WORK/catalog.json" "$WORK/ws/manifest.tsv" "$fixture" \
    "$WORK/quick.json" "$WORK/quick-stale.json" <<'PY'
import json, subprocess, sys

scan = json.load(open(sys.argv[1]))["categories"]
table = {c["id"]: c for c in json.load(open(sys.argv[2]))}
manifest = [line.rstrip("\n").split("\t") for line in open(sys.argv[3])]
fixture = sys.argv[4]
quick = json.load(open(sys.argv[5]))["lines"]
quick_stale = json.load(open(sys.argv[6]))["lines"]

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

free = [(m[1], m[2]) for m in manifest if m[0] == "freeable"]
kept = [m[2] for m in manifest if m[0] == "kept"]
off_quick = [m[2] for m in manifest if m[0] == "offquick"]
# Places a careful user expects a one-click clean to leave (an "offquick"
# place is also listed as freeable: once is enough).
keeps = list({m[2]: (m[2], m[4]) for m in manifest
              if len(m) > 4 and m[3] == "keeps"}.values())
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
# that are no row's root (the live state they keep) and hold no row's root.
roots = sorted({r for c in rows for r in c["roots"]})
outer = [r for r in roots if not any(r != o and within(r, o) for o in roots)]
left_out = sorted({e for c in rows for e in c.get("excluded", []) if e not in roots})
left_out = [e for e in left_out if not any(e != o and within(e, o) for o in left_out)]
inside_left = [r for r in roots if any(within(r, e) for e in left_out)]
inside_left = [r for r in inside_left if not any(r != o and within(r, o) for o in inside_left)]
union = du(*outer) - du(*left_out) + du(*inside_left)
sums = sum(c["bytes"] for c in rows)
own = sum(du(path) for path in kept)

# What a careful user keeps that a safe row or the quick clean would take.
# A row takes a kept place when one of its roots holds it (and does not leave
# it out), or a root lies inside it that is no freeable place of its own (a
# rotated log inside a folder of current logs is freeable).
freeable_paths = [path for _, path in free]
def offered(place, pick):
    out = []
    for c in rows:
        if not pick(table.get(c["id"], {})):
            continue
        if any(within(place, e) for e in c.get("excluded", [])):
            continue
        holds = any(within(place, r) for r in c["roots"])
        inside = [r for r in c["roots"] if within(r, place) and r != place
                  and not any(within(r, f) for f in freeable_paths)]
        if holds or inside:
            out.append((c["id"], du(place) if holds else du(*inside)))
    return out
safe_or_quick = lambda t: t.get("risk") == "safe" or t.get("quickClean")
taken = []
for path in kept:
    by = offered(path, safe_or_quick)
    if by:
        taken.append((path, [i for i, _ in by], max(b for _, b in by)))
for path in off_quick:
    by = offered(path, lambda t: t.get("quickClean"))
    if by:
        taken.append((path, [i for i, _ in by], max(b for _, b in by)))

mib = lambda b: b / 1048576
print(f"---- {fixture}")
print(f"launch rows scanned         {len(scan)} ({len(rows)} found, "
      f"{sum(1 for c in scan if c['status'] == 'missing')} missing)")
print(f"freeable places             {len(free)}, {mib(total):.1f} MiB")
print(f"share found                 {mib(found):.1f} MiB = {100 * found / total:.1f} %  (target >= 90 %)")
print(f"rows' totals                {mib(sums):.1f} MiB")
print(f"du of the rows' places      {mib(union):.1f} MiB (hard links once, kept live state left out)")
print(f"double counted              {max(sums - union, 0)} bytes")
print(f"counted in no row           {mib(max(union - sums, 0)):.1f} MiB (hard-linked files no single row "
      f"holds every link of: deleting one row frees nothing of them)")
print(f"kept places (user data...)  {mib(own):.1f} MiB")
print(f"kept, yet offered by a safe row or the quick clean  {sum(b for _, _, b in taken)} bytes")
# What the quick clean takes: the places of its selected lines (a prune
# command's places count as taken only where its program is installed:
# the listing leaves out lines it cannot run).
# What the rows leave out inside those places (a music app's offline tracks
# in its cache) stays.
def taken_places(lines):
    return [p for l in lines if l["selected"] for p in l["places"]]

def left_inside(lines):
    return [p for l in lines if l["selected"] for p in l.get("leftInside", [])]

def share_taken(places, left):
    got = 0
    for _, path in free:
        if any(within(path, e) for e in left):
            continue
        inner = [p for p in places if within(p, path) and p != path]
        if any(within(path, p) for p in places):
            got += du(path) - du(*[e for e in left if within(e, path) and e != path])
        elif inner:
            got += du(*inner)
    return got

keeps_paths = {path for path, _ in keeps}
def kept_taken(places, left):
    lost = []
    for path, why in keeps:
        if any(within(path, e) for e in left):
            continue
        if any(within(path, p) for p in places):
            size = du(path) - du(*[e for e in left if within(e, path) and e != path])
            if size > 0:
                lost.append((path, size, why))
        else:
            # A freeable place inside a kept folder (a rotated log beside
            # the current one) is not a kept byte.
            inner = [p for p in places if within(p, path) and p != path
                     and not any(within(p, f) for _, f in free if f not in keeps_paths)]
            if inner:
                lost.append((path, du(*inner), why))
    return lost

default_places, default_left = taken_places(quick), left_inside(quick)
stale_places, stale_left = taken_places(quick_stale), left_inside(quick_stale)
by_default = share_taken(default_places, default_left)
with_stale = share_taken(stale_places, stale_left)
print(f"quick clean (default lines) {mib(by_default):.1f} MiB = {100 * by_default / total:.1f} % "
      f"of the careful reclaim  (aim >= 60 %)")
print(f"quick clean with stale      {mib(with_stale):.1f} MiB = {100 * with_stale / total:.1f} %  (aim >= 85 %)")
for label, places, left in (("default", default_places, default_left),
                            ("with stale", stale_places, stale_left)):
    lost = kept_taken(places, left)
    print(f"kept bytes taken ({label:10}) {sum(b for _, b, _ in lost)} bytes  (aim 0)")
    for path, size, why in lost:
        print(f"  would take kept {path} ({size} bytes): {why}")
print("lines (default selection):")
for l in quick:
    mark = "x" if l["selected"] else " "
    run = (" running: " + ", ".join(l["running"])) if l["running"] else ""
    print(f"  [{mark}] {l['id']:20} {l['method']:13} {mib(l['bytes']):8.2f} MiB{run}")
for path, size in missed:
    print(f"  missed: {path} ({size} bytes)")
for path, row, by in wrong:
    print(f"  counted by {','.join(by)} instead of {row}: {path}")
for path, by in twice:
    print(f"  counted by two rows: {path}: {by}")
for path, by, size in taken:
    print(f"  kept but offered by {','.join(by)}: {path} ({size} bytes)")
PY
INNER
# A process namespace of its own with its own /proc: the quick clean leaves
# the caches of running programs alone, and the figures must not depend on
# what else runs on this machine.
unshare -m -p -f --mount-proc bash "$WORK/inside.sh"
done
