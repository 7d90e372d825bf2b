#!/usr/bin/env bash
# Installs the Debian packages the build needs, once; quiet and quick when
# they are all there.
set -euo pipefail
packages=(build-essential cmake ninja-build ccache pkg-config git googletest libgtest-dev libbenchmark-dev
          qt6-base-dev libqcustomplot-dev qt6-serialport-dev qt6-svg-dev nlohmann-json3-dev
          direwolf socat xvfb xauth locales
          # The mission archive: SQLite embedded, PostgreSQL 15 for a team (and its tests' server).
          postgresql libpq-dev libsqlite3-dev sqlite3
          # The team's server: libmicrohttpd for HTTP; its tests speak to it through libcurl.
          libmicrohttpd-dev libcurl4-openssl-dev
          # The Debian package and its checks (tools/package-test.sh): cpack -G DEB
          # needs file and dpkg-shlibdeps; then the desktop entry, AppStream data,
          # MIME type and man pages are validated.
          file dpkg-dev fakeroot desktop-file-utils appstream xdg-utils shared-mime-info man-db groff-base
          # systemd-analyze checks the server's service unit.
          systemd)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
if [ ${#missing[@]} -gt 0 ]; then
  echo "Installing: ${missing[*]}"
  $sudo apt-get update -qq
  DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
fi
# A locale with a decimal comma, for the tests of the tool's number format.
if ! locale -a 2>/dev/null | grep -qi '^de_DE\.utf-\?8$'; then
  $sudo localedef -i de_DE -f UTF-8 de_DE.UTF-8
fi
