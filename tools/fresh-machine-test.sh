#!/usr/bin/env bash
# Proves that tools/install-deps.sh is complete: builds a minimal Debian 12
# root file system (essential packages, apt and git: what anyone who clones
# the project has), clones this repository into it and runs ./test.sh there
# as root. The root file system is made once with mmdebstrap and kept in the
# cache folder; each run unpacks a fresh copy and removes it afterwards.
#
#   tools/fresh-machine-test.sh [COMMIT]     (default: HEAD; needs root)
#
# PELORIN_ROOTFS_CACHE names the cache folder (default ~/.cache/pelorin-rootfs).
# It takes long (every package, every build, every test): not part of ./test.sh.
set -euo pipefail
cd "$(dirname "$0")/.."
[ "$(id -u)" -eq 0 ] || { echo "fresh-machine-test: run as root (it mounts and chroots)" >&2; exit 2; }
commit=$(git rev-parse --verify "${1:-HEAD}^{commit}")
mirror=${PELORIN_DEBIAN_MIRROR:-http://deb.debian.org/debian}
security=${PELORIN_DEBIAN_SECURITY:-http://deb.debian.org/debian-security}
cache=${PELORIN_ROOTFS_CACHE:-$HOME/.cache/pelorin-rootfs}
tarball="$cache/bookworm-minbase.tar"

if [ ! -f "$tarball" ]; then
  command -v mmdebstrap >/dev/null || DEBIAN_FRONTEND=noninteractive apt-get install -y -qq mmdebstrap >/dev/null
  mkdir -p "$cache"
  # Made under another name and renamed, so a cut run never leaves a
  # broken cache behind.
  mmdebstrap --variant=minbase --format=tar --include=git,ca-certificates bookworm "$tarball.part" \
    "deb $mirror bookworm main" "deb $mirror bookworm-updates main" "deb $security bookworm-security main"
  mv "$tarball.part" "$tarball"
fi

root=$(mktemp -d /var/tmp/pelorin-fresh.XXXXXX)
mounted=()
cleanup() {
  for ((i = ${#mounted[@]} - 1; i >= 0; i--)); do umount -l "${mounted[$i]}" 2>/dev/null || true; done
  rm -rf --one-file-system "$root"
}
trap cleanup EXIT
tar -xf "$tarball" -C "$root"

mount_in() {  # type-or-bind source target
  mkdir -p "$root/$3"
  if [ "$1" = bind ]; then mount --rbind "$2" "$root/$3"; else mount -t "$1" "$2" "$root/$3"; fi
  mounted+=("$root/$3")
}
mount_in proc proc /proc
mount_in sysfs sys /sys
mount_in bind /dev /dev
mount_in tmpfs tmpfs /tmp
cp /etc/resolv.conf "$root/etc/resolv.conf"
# Packages installed in the root must not start their services on the host.
printf '#!/bin/sh\nexit 101\n' > "$root/usr/sbin/policy-rc.d"
chmod 755 "$root/usr/sbin/policy-rc.d"

git clone -q --no-local "$PWD" "$root/root/pelorin"
git -C "$root/root/pelorin" checkout -q "$commit"
echo "fresh-machine-test: running ./test.sh of $commit in a minimal bookworm root"
chroot "$root" /usr/bin/env -i HOME=/root PATH=/usr/local/sbin:/usr/local/bin:/usr/sbin:/usr/bin:/sbin:/bin \
  LANG=C.UTF-8 TERM=dumb /bin/bash -c 'cd /root/pelorin && ./test.sh'
echo "fresh-machine-test: ./test.sh passed on a fresh machine"
