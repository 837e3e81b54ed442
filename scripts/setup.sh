#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs every Debian package Kelvara needs to build, run, test and benchmark.
# Idempotent and quiet: when everything is present it prints nothing and does
# not touch the package lists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev libqt6svg6 libqt6dbus6 libxkbcommon-dev
  libicu-dev nlohmann-json3-dev libgtest-dev zlib1g-dev libzstd-dev
  xvfb xauth xdotool imagemagick
  fonts-ipafont-gothic fonts-dejavu-core adwaita-icon-theme breeze-icon-theme
  xdg-utils trash-cli dbus libglib2.0-bin strace
  clang libclang-rt-14-dev
  ncdu gdu
  qt6-translations-l10n locales desktop-file-utils appstream
)

# What building and checking the Debian package needs besides (scripts/package.sh).
if [ "${1:-}" = "--package" ]; then
  packages+=(dpkg-dev fakeroot lintian desktop-file-utils appstream file)
fi

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii'; then
    missing+=("$p")
  fi
done
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "setup: installing ${missing[*]}" >&2
  export DEBIAN_FRONTEND=noninteractive
  $sudo apt-get update -qq
  $sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
fi

# The Japanese locale, for checking that dates and Qt's own texts follow it.
if ! locale -a 2>/dev/null | grep -qix 'ja_JP.utf8'; then
  echo "setup: generating the ja_JP.UTF-8 locale" >&2
  $sudo sed -i 's/^# *\(ja_JP.UTF-8 UTF-8\)/\1/' /etc/locale.gen
  grep -q '^ja_JP.UTF-8 UTF-8' /etc/locale.gen || echo 'ja_JP.UTF-8 UTF-8' | $sudo tee -a /etc/locale.gen >/dev/null
  $sudo locale-gen >/dev/null
fi
