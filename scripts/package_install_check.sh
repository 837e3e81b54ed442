#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the built package into a fresh Debian 12 root (debootstrap, minbase)
# with apt, checks that the launcher entry and the icon are in place, starts
# kelvara from the launcher entry's Exec line under Xvfb, takes a screenshot,
# then removes the package and checks that it left nothing behind.
# Needs root and Debian's mirror; not part of the test run.
#   scripts/package_install_check.sh [ROOT]   (default: build/package/root)
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "package_install_check: run as root" >&2; exit 2; }
deb=$(ls build/package/kelvara_*.deb 2>/dev/null | head -1)
[ -n "$deb" ] || { echo "package_install_check: build the package first (scripts/package.sh)" >&2; exit 2; }
root=$(realpath -m "${1:-build/package/root}")
command -v debootstrap >/dev/null || apt-get install -y -qq --no-install-recommends debootstrap >/dev/null

if [ ! -x "$root/usr/bin/apt-get" ]; then
  echo "== debootstrap $root" >&2
  debootstrap --variant=minbase bookworm "$root" http://deb.debian.org/debian >/dev/null
fi
cleanup() {
  for m in dev/pts dev proc sys; do umount -l "$root/$m" 2>/dev/null || true; done
}
trap cleanup EXIT
mount -t proc proc "$root/proc"
mount -t sysfs sys "$root/sys"
mount --bind /dev "$root/dev"
mount --bind /dev/pts "$root/dev/pts"
cp "$deb" "$root/tmp/"
name=$(basename "$deb")
in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root \
  DEBIAN_FRONTEND=noninteractive LANG=C.UTF-8 "$@"; }

echo "== apt install ./$name" >&2
in_root apt-get update -qq
in_root apt-get install -y -qq xvfb xauth x11-apps imagemagick >/dev/null
in_root apt-get install -y -qq "/tmp/$name" >/dev/null
owned=$(in_root dpkg-query -L kelvara)
for f in /usr/bin/kelvara /usr/bin/kelvara-cli /usr/share/applications/kelvara.desktop \
         /usr/share/icons/hicolor/scalable/apps/kelvara.svg /usr/share/icons/hicolor/48x48/apps/kelvara.png \
         /usr/share/metainfo/org.kelvara.Kelvara.metainfo.xml /usr/share/man/man1/kelvara-cli.1.gz; do
  [ -e "$root$f" ] || { echo "package_install_check: $f is missing" >&2; exit 1; }
done

echo "== start from the launcher entry under Xvfb" >&2
exec_line=$(sed -n 's/^Exec=//p' "$root/usr/share/applications/kelvara.desktop")
in_root sh -c "mkdir -p /tmp/home /tmp/xdg && chmod 700 /tmp/xdg && \
  HOME=/tmp/home XDG_RUNTIME_DIR=/tmp/xdg xvfb-run -a -s '-screen 0 1280x800x24' sh -c \
  '$exec_line & pid=\$!; sleep 6; import -window root /tmp/launched.png; kill \$pid; wait \$pid; true'"
mkdir -p build/screenshots
cp "$root/tmp/launched.png" build/screenshots/package-launched.png
echo "screenshot: build/screenshots/package-launched.png" >&2

echo "== apt purge kelvara" >&2
in_root apt-get purge -y -qq kelvara >/dev/null
in_root apt-get autoremove --purge -y -qq >/dev/null
# Every file the package owned is gone (folders other packages share stay),
# and nothing of Kelvara's is anywhere else either.
left=$( { while IFS= read -r f; do
            [ -n "$f" ] && [ -e "$root$f" ] && [ ! -d "$root$f" ] && echo "$f"
          done <<<"$owned"
          in_root find / -xdev \( -path /proc -o -path /sys -o -path /dev -o -path /tmp \) -prune \
            -o -iname '*kelvara*' -print; } | sort -u)
if [ -n "$left" ]; then
  echo "package_install_check: left behind after removal:" >&2
  echo "$left" >&2
  exit 1
fi
echo "package install check passed" >&2
