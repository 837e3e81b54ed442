#!/usr/bin/env bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Builds the Debian package (build/package/kelvara_<version>_<arch>.deb) with
# Debian's hardening flags, then checks it and the desktop files with
# lintian, desktop-file-validate and appstreamcli.
#   scripts/package.sh           build and check
#   scripts/package.sh --check   check an already built package only
set -euo pipefail
cd "$(dirname "$0")/.."
bash scripts/setup.sh --package

out=build/package
if [ "${1:-}" != "--check" ]; then
  cmake -S . -B "$out" -G Ninja -DCMAKE_BUILD_TYPE=Release -DKELVARA_BUILD_TESTS=OFF \
    -DCMAKE_INSTALL_PREFIX=/usr \
    -DKELVARA_WERROR=ON \
    -DCMAKE_C_FLAGS="$(dpkg-buildflags --get CFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_CXX_FLAGS="$(dpkg-buildflags --get CXXFLAGS) $(dpkg-buildflags --get CPPFLAGS)" \
    -DCMAKE_EXE_LINKER_FLAGS="$(dpkg-buildflags --get LDFLAGS)" >/dev/null
  cmake --build "$out" -j "$(nproc)"
  rm -f "$out"/kelvara_*.deb
  (cd "$out" && cpack -G DEB >/dev/null)
fi
deb=$(ls "$out"/kelvara_*.deb)
echo "package: $deb" >&2

desktop-file-validate --no-hints data/kelvara.desktop
appstreamcli validate --no-net --pedantic data/org.kelvara.Kelvara.metainfo.xml >/dev/null
# Errors fail the check; warnings are printed for the reader.
lintian --fail-on error "$deb"
echo "package checks passed" >&2
