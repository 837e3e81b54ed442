#!/usr/bin/env bash
# Installs every Debian package Kelvara needs to build, run, test and benchmark.
# Idempotent and quiet: when everything is present it prints nothing and does
# not touch the package lists.
set -euo pipefail

packages=(
  build-essential cmake ninja-build pkg-config git
  qt6-base-dev qt6-svg-dev libqt6svg6 libqt6dbus6 libxkbcommon-dev
  libicu-dev nlohmann-json3-dev libgtest-dev
  xvfb xauth xdotool imagemagick
  fonts-ipafont-gothic adwaita-icon-theme breeze-icon-theme
  xdg-utils trash-cli dbus
  clang libclang-rt-14-dev
  ncdu gdu
)

missing=()
for p in "${packages[@]}"; do
  if ! dpkg-query -W -f='${db:Status-Abbrev}' "$p" 2>/dev/null | grep -q '^ii'; then
    missing+=("$p")
  fi
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "setup: installing ${missing[*]}" >&2
sudo=""
[ "$(id -u)" -ne 0 ] && sudo="sudo"
export DEBIAN_FRONTEND=noninteractive
$sudo apt-get update -qq
$sudo apt-get install -y -qq --no-install-recommends "${missing[@]}" >/dev/null
