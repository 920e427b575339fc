#!/bin/sh
# Maps COM1..COM8 of a wine prefix onto links of its own, PREFIX/com-ports/com1..com8, which
# the wine tests point at pseudo-terminals (ta-sim's, or one with nothing behind it), so
# that no COM port the programs can open reaches a device of this machine.
#   map-com-ports.sh PREFIX
#
# Wine 8.0's mount manager (mountmgr.sys) makes a prefix's COM ports each time wine's
# services start (the first program of a session): every value "COMn"="/path" of
# HKLM\Software\Wine\Ports becomes the link PREFIX/dosdevices/comn -> /path, and then the
# machine's own serial devices (/dev/ttyS*, ttyUSB*, ttyACM*) take the numbers left, COM1
# first. Left alone, a prefix's COM1 is /dev/ttyS0, which on a build machine is often its
# console. So the registry names all eight ports, and the links are written here as well,
# for a session whose mount manager ran before the registry said so. The machine's devices
# then come after COM8 (here COM9 -> /dev/ttyS0), where no program of this project looks
# (it opens COM1..COM8 only); their links are removed all the same, and come back only when
# wine's services start again.
#
# Run by scripts/windows.sh right after it makes the build's prefix, and by the wine tests
# over local COM ports before each test; a prefix already mapped costs one wine start.
set -eu
prefix=$1
dir=$prefix/com-ports
export WINEPREFIX="$prefix" WINEDEBUG=-all WINEDLLOVERRIDES="mscoree,mshtml="
key='HKLM\Software\Wine\Ports'
mkdir -p "$dir" "$prefix/dosdevices"

values=$(wine reg query "$key" 2>/dev/null | tr -d '\r' || true)
for n in 1 2 3 4 5 6 7 8; do
  # "    COM3    REG_SZ    /path": the name, the type, then the path to the line's end.
  if ! printf '%s\n' "$values" | awk -v name="COM$n" -v path="$dir/com$n" '
      $1 == name && $2 == "REG_SZ" { sub(/^[ \t]*[^ \t]+[ \t]+REG_SZ[ \t]+/, ""); if ($0 == path) found = 1 }
      END { exit !found }'; then
    wine reg add "$key" /v "COM$n" /t REG_SZ /d "$dir/com$n" /f >/dev/null
  fi
  ln -sfn "$dir/com$n" "$prefix/dosdevices/com$n"
done
for link in "$prefix"/dosdevices/com*; do
  [ -L "$link" ] || continue
  case ${link##*/com} in
    [1-8]) ;;
    *) rm -f "$link" ;;
  esac
done
