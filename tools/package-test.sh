#!/usr/bin/env bash
# Makes the Debian package from the build in build/, installs it as a user
# would (dpkg -i, then apt-get install -f for what it depends on), checks the
# installed programs, man pages, desktop entry, AppStream data and MIME type,
# and removes the package again, leaving nothing behind.
set -euo pipefail
cd "$(dirname "$0")/.."
sudo=""
[ "$(id -u)" -eq 0 ] || sudo="sudo"
# What it needs is installed by tools/install-deps.sh, which ./test.sh runs first.

fail() { echo "package test: $*" >&2; exit 1; }

rm -f build/pelorin-telemetry_*.deb
(cd build && cpack -G DEB >/dev/null)
deb=$(ls build/pelorin-telemetry_*_amd64.deb)
echo "package test: $deb"
dpkg-deb --field "$deb" Depends | grep -q 'libqt6widgets6' || fail "no dependencies worked out from the binaries"

if dpkg-query -W pelorin-telemetry >/dev/null 2>&1; then $sudo dpkg -r pelorin-telemetry >/dev/null; fi
$sudo dpkg -i "$deb" >/dev/null 2>&1 || DEBIAN_FRONTEND=noninteractive $sudo apt-get install -f -y -qq >/dev/null
dpkg-query -W -f='${Status}' pelorin-telemetry | grep -q "install ok installed" || fail "not installed"
mapfile -t installed < <(dpkg -L pelorin-telemetry)

scratch=$(mktemp -d)
trap 'rm -rf "$scratch"' EXIT
cp samples/pelorin-pass.kss "$scratch/pass.kss"
summary=$(cd "$scratch" && /usr/bin/pelorin-decode pass.kss)
[ "$summary" = "pass.kss: 87 frames, 40 telemetry records, 40 time stamps
Source call signs: N0CALL 3; PELOR 40; QL1ABC 4" ] || fail "installed pelorin-decode gave: $summary"

# Converting files loads no Qt library; charts and live decoding come from
# the tool's module, found where the package put it.
! ldd /usr/bin/pelorin-decode | grep -q libQt6 || fail "the installed pelorin-decode links Qt"
(cd "$scratch" && /usr/bin/pelorin-decode --plot chart.png --channels 6 pass.kss) || fail "installed --plot"
[ -s "$scratch/chart.png" ] || fail "installed --plot drew no chart"

# Installed, the default packet log is the user's, in a data folder made for
# it. Root may write to /usr/bin, so a user runs the tool.
as_user=()
[ "$(id -u)" -ne 0 ] || as_user=(runuser -u nobody --)
home="$scratch/home"
mkdir "$home"
cp samples/pelorin-pass.kss "$home/pass.kss"
chmod 755 "$scratch"
[ ${#as_user[@]} -eq 0 ] || chown -R nobody "$home"
(cd "$home" && "${as_user[@]}" env HOME="$home" XDG_DATA_HOME="$home/data" \
  /usr/bin/pelorin-decode --packet-log-default pass.kss >/dev/null) || fail "pelorin-decode --packet-log-default"
log="$home/data/pelorin-telemetry/packet.txt"
# 40 entries of a 111-byte frame between two FENDs and CR LF.
[ "$(stat -c %s "$log" 2>/dev/null)" = $((40 * (111 + 4))) ] || fail "no packet log of 40 entries in $log"
[ ! -e /usr/bin/packet.txt ] || fail "the installed tool wrote /usr/bin/packet.txt"
/usr/bin/pelorin-server --version | grep -q '^pelorin-server ' || fail "installed pelorin-server --version"
unit=/usr/lib/systemd/system/pelorin-server.service
[ -f "$unit" ] || fail "no $unit"
verdict=$(systemd-analyze verify "$unit" 2>&1) || fail "systemd-analyze verify: $verdict"
[ -z "$verdict" ] || fail "systemd-analyze verify: $verdict"

for page in man1/pelorin-decode.1 man1/pelorin-telemetry.1 man1/pelorin-server.1 man5/pelorin-archive.5; do
  file=/usr/share/man/$page.gz
  [ -f "$file" ] || fail "no man page $file"
  warnings=$(zcat "$file" | groff -ww -man -z 2>&1)
  [ -z "$warnings" ] || fail "man page $page: $warnings"
  man -l "$file" >/dev/null 2>&1 || fail "man -l $file"
done
desktop-file-validate /usr/share/applications/pelorin-telemetry.desktop || fail "desktop entry"
appstreamcli validate --no-net /usr/share/metainfo/org.example.pelorin.Telemetry.metainfo.xml >/dev/null \
  || fail "AppStream data"
update-mime-database /usr/share/mime
type=$(xdg-mime query filetype "$scratch/pass.kss")
[ "$type" = "application/x-kiss-capture" ] || fail "a .kss capture is $type"
[ -f /usr/share/bash-completion/completions/pelorin-decode ] || fail "no bash completion"

# The installed window starts and stays up until it is closed.
QT_QPA_PLATFORM=offscreen /usr/bin/pelorin-telemetry >"$scratch/window.log" 2>&1 &
window=$!
sleep 3
kill -0 "$window" 2>/dev/null || fail "the window did not stay up: $(cat "$scratch/window.log")"
kill "$window"
wait "$window" 2>/dev/null || true

$sudo dpkg -r pelorin-telemetry >/dev/null
update-mime-database /usr/share/mime
for path in "${installed[@]}"; do
  [ -d "$path" ] && continue
  [ -e "$path" ] && fail "left behind after removal: $path"
done
echo "package test: installed, checked and removed cleanly"
