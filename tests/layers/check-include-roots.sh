#!/usr/bin/env bash
# Compiles includes of every layer's headers with each layer's own include
# flags (written by the build, one folder a line, in INCLUDES_FOLDER/<layer>)
# and fails unless a layer sees exactly itself and the layers below it: an
# include the wrong way must fail to compile, not only fail a test.
#   check-include-roots.sh COMPILER INCLUDES_FOLDER
set -euo pipefail
compiler=$1
folder=$2
probe=$(mktemp -d)
trap 'rm -rf "$probe"' EXIT

declare -A header=(
  [telemetry]=telemetry/ChannelTable.h [capture]=capture/KissDeframer.h [output]=output/CsvWriter.h
  [archive]=archive/ArchiveTypes.h [server]=server/FormFields.h [link]=link/KissLink.h [ui]=ui/MainWindow.h [app]=app/DecodeOptions.h)
# src/app is probed with the window program's flags, which need no server.
declare -A below=(
  [telemetry]="telemetry" [capture]="telemetry capture" [output]="telemetry output"
  [archive]="telemetry capture archive" [server]="telemetry capture output archive server" [link]="telemetry capture output link"
  [ui]="telemetry capture output archive link ui" [app]="telemetry capture output archive link ui app")
layers=(telemetry capture output archive server link ui app)

status=0
for layer in "${layers[@]}"; do
  [ -f "$folder/$layer" ] || continue
  flags=()
  while IFS= read -r include; do [ -n "$include" ] && flags+=("-I$include"); done <"$folder/$layer"
  for other in "${layers[@]}"; do
    echo "#include \"${header[$other]}\"" >"$probe/probe.cpp"
    if "$compiler" -std=c++20 -E -o /dev/null "${flags[@]}" "$probe/probe.cpp" 2>"$probe/err"; then
      seen=yes
    elif grep -q "No such file or directory" "$probe/err"; then
      seen=no
    else
      echo "$layer: ${header[$other]} failed for another reason:"; cat "$probe/err"; status=1; continue
    fi
    allowed=no
    [[ " ${below[$layer]} " == *" $other "* ]] && allowed=yes
    if [ "$seen" != "$allowed" ]; then
      [ "$allowed" = no ] && echo "src/$layer compiles an include of ${header[$other]}, a layer it may not use"
      [ "$allowed" = yes ] && echo "src/$layer cannot include ${header[$other]}, a layer it builds on"
      status=1
    fi
  done
done
exit $status
