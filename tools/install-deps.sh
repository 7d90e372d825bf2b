#!/usr/bin/env bash
# Installs the Debian packages the build needs, once; quiet and quick when
# they are all there.
set -euo pipefail
packages=(build-essential cmake ninja-build googletest libgtest-dev libbenchmark-dev
          qt6-base-dev libqcustomplot-dev xvfb xauth)
missing=()
for package in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$package" 2>/dev/null | grep -q "install ok installed" || missing+=("$package")
done
[ ${#missing[@]} -eq 0 ] && exit 0
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
echo "Installing: ${missing[*]}"
$sudo apt-get update -qq
DEBIAN_FRONTEND=noninteractive $sudo apt-get install -y -qq "${missing[@]}" >/dev/null
