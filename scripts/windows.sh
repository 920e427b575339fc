#!/usr/bin/env bash
# The Windows x64 build, made and tested on Debian: installs what it needs, gets the
# cross-built Qt, builds GoogleTest for the target, cross-builds both programs and their
# tests into build-win/ (warnings are errors), runs the tests under wine (the window's on
# Xvfb), runs the programs end to end under wine against ta-sim behind ser2net and on the
# wine prefix's own COM ports, and packs
# build-win/isdn-ta-tool-<version>-win64.exe (installer) and -win64.zip (portable), whose
# silent install, use and uninstall are tested in a fresh wine prefix.
#   scripts/windows.sh            all of it
#   scripts/windows.sh --no-tests the build and the packages only
#
# The cross-built Qt, first found of:
#   1. ISDN_WIN_QT: an unpacked Qt (a folder with lib/cmake/Qt6) or a .tar.xz of one
#   2. ../shared/windows/qt-6.4.2-mingw64.tar.xz beside this checkout, checked against the
#      SHA256SUMS there
#   3. built from Debian's qtbase source and Qt Serial Port's (about 40 minutes on two
#      cores; see scripts/windows/build-qt.sh)
# Whichever it is, it is unpacked or built once into build-win/deps/ and reused.
set -euo pipefail
# Every wine start of the leg (the tests', the installer's, wineboot's) with one address-space
# layout: without a preloader wine takes Windows' fixed addresses only after the kernel has
# placed the rest at random, and a start now and then finds one taken (cmake/wine-run.in).
if [ -z "${ISDN_WINDOWS_LEG_FIXED_LAYOUT:-}" ] && setarch "$(uname -m)" -R true 2>/dev/null; then
  ISDN_WINDOWS_LEG_FIXED_LAYOUT=1 exec setarch "$(uname -m)" -R bash "$0" "$@"
fi
cd "$(dirname "$0")/.."
root=$PWD
tests=1
[ "${1:-}" = "--no-tests" ] && tests=0

out=$root/build-win
deps=$out/deps
jobs=$(nproc 2>/dev/null || echo 2)
qt_version=6.4.2
shared=$root/../shared/windows

log() { printf '\n== %s\n' "$*"; }

# ---- packages
packages=(
  cmake ninja-build g++ make pkg-config             # the native side: ta-sim and the wine tests' driver
  g++-mingw-w64-x86-64-posix mingw-w64-tools        # the cross compiler, windres, objdump
  qt6-base-dev qt6-base-dev-tools libgl-dev         # the host's moc, rcc and uic; ta-sim's test driver
  qt6-translations-l10n                             # Qt's own words, shipped for the six languages
  wine wine64 nsis                                  # running the programs; the installer
  fonts-wine                                        # Windows' fonts (System, MS Sans Serif, Tahoma) for wine
  xvfb xauth                                        # an X display for the window under wine
  googletest libgtest-dev ser2net                   # GoogleTest's source; the network ports
  xz-utils
)
"$root/scripts/install-deps.sh" "${packages[@]}"
mkdir -p "$deps"

# ---- the cross-built Qt
qt=$deps/qt-mingw
unpack_qt() {  # archive
  rm -rf "$deps/unpack" "$qt"
  mkdir -p "$deps/unpack"
  tar -xJf "$1" -C "$deps/unpack"
  local top
  top=$(dirname "$(find "$deps/unpack" -maxdepth 4 -path '*/lib/cmake/Qt6' -type d | head -n 1)")
  [ -n "$top" ] && [ "$top" != . ] || { echo "windows.sh: $1 holds no Qt (no lib/cmake/Qt6)" >&2; exit 1; }
  mv "$(dirname "$(dirname "$top")")" "$qt"
  rm -rf "$deps/unpack"
}
stamp=$deps/qt.source
if [ -n "${ISDN_WIN_QT:-}" ]; then
  if [ -d "$ISDN_WIN_QT/lib/cmake/Qt6" ]; then
    qt=$(cd "$ISDN_WIN_QT" && pwd)
  elif [ "$(cat "$stamp" 2>/dev/null)" != "$ISDN_WIN_QT" ]; then
    log "Unpacking the Qt named by ISDN_WIN_QT"
    unpack_qt "$ISDN_WIN_QT"
    echo "$ISDN_WIN_QT" >"$stamp"
  fi
elif [ -f "$shared/qt-$qt_version-mingw64.tar.xz" ]; then
  archive=$shared/qt-$qt_version-mingw64.tar.xz
  sum=$(sha256sum "$archive" | cut -d' ' -f1)
  grep -q "^$sum  qt-$qt_version-mingw64.tar.xz\$" "$shared/SHA256SUMS" ||
    { echo "windows.sh: $archive does not match $shared/SHA256SUMS" >&2; exit 1; }
  if [ "$(cat "$stamp" 2>/dev/null)" != "$sum" ]; then
    log "Unpacking $archive (checksum matches SHA256SUMS)"
    unpack_qt "$archive"
    echo "$sum" >"$stamp"
  fi
elif [ "$(cat "$stamp" 2>/dev/null)" != built ]; then
  log "No cross-built Qt at hand: building Qt $qt_version for Windows from Debian's source (about 40 minutes on two cores)"
  QT_SERIALPORT_SOURCE=$([ -f "$shared/qtserialport-everywhere-src-$qt_version.tar.xz" ] &&
    echo "$shared/qtserialport-everywhere-src-$qt_version.tar.xz" || true) \
    bash scripts/windows/build-qt.sh "$deps/qt-src" "$qt"
  echo built >"$stamp"
fi
[ -d "$qt/lib/cmake/Qt6" ] || { echo "windows.sh: no Qt at $qt" >&2; exit 1; }

# Qt's translations of its own words, where the cross Qt looks for them (its prefix), so
# that the tests see the window's dialogs in each language as a user does.
mkdir -p "$qt/translations"
for language in es zh_TW zh_CN nb nn nl; do
  file=/usr/share/qt6/translations/qtbase_$language.qm
  [ -f "$file" ] && cp -u "$file" "$qt/translations/"
done

# ---- GoogleTest for the target
toolchain=$root/cmake/mingw-w64-x86_64.cmake
if [ ! -f "$deps/gtest/lib/libgtest.a" ]; then
  log "Building GoogleTest for Windows"
  cmake -S /usr/src/googletest -B "$deps/gtest-build" -G Ninja -DCMAKE_TOOLCHAIN_FILE="$toolchain" \
    -DCMAKE_BUILD_TYPE=Release -DBUILD_GMOCK=OFF -DCMAKE_INSTALL_PREFIX="$deps/gtest" >/dev/null
  cmake --build "$deps/gtest-build" -j "$jobs" >/dev/null
  cmake --install "$deps/gtest-build" >/dev/null
fi

# ---- one wine prefix for the build (the sample firmware and the test lists are made under
# wine while it builds), its server kept up between the many short runs
export WINEPREFIX=$out/wine WINEDEBUG=-all,err+all WINEDLLOVERRIDES="mscoree,mshtml="
mkdir -p "$out"
# The server first, then wineboot, whose background services (winedevice) live as long as
# the server: started here with nothing but /dev/null, they hold no pipe of the build's or
# of a test's open (which would keep ninja or ctest waiting for its end).
wineserver -p 2>/dev/null || true  # one already up for this prefix serves as well
wineboot -i </dev/null >/dev/null 2>&1 || true
# Wine's stand-ins for Windows' own fonts, where a Windows program finds them: the window's
# design font "System" and the dialog fonts then exist as on Windows.
cp -u /usr/share/wine/fonts/* "$WINEPREFIX/drive_c/windows/Fonts/"
# The prefix's COM1..COM8 on links of its own, which the wine tests over local COM ports put
# pseudo-terminals behind: left to itself wine gives COM1 to /dev/ttyS0, often this machine's
# console (tests/windows/map-com-ports.sh says how wine maps them).
sh tests/windows/map-com-ports.sh "$WINEPREFIX"
trap 'wineserver -k 2>/dev/null || true' EXIT

# ---- the Windows build
log "Cross-building into build-win/"
cmake -S . -B "$out" -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$qt/lib/cmake/Qt6/qt.toolchain.cmake" -DQT_CHAINLOAD_TOOLCHAIN_FILE="$toolchain" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DISDN_WIN_PREFIXES="$deps/gtest" -DISDN_WERROR=ON -DCMAKE_BUILD_TYPE=Release \
  -DBUILD_TESTING=$([ $tests = 1 ] && echo ON || echo OFF) >/dev/null
cmake --build "$out" -j "$jobs"

log "Packing the installer and the portable zip"
(cd "$out" && cpack -G "NSIS;ZIP" >/dev/null)
version=$(sed -n 's/^CMAKE_PROJECT_VERSION:STATIC=//p' "$out/CMakeCache.txt")
installer=$out/isdn-ta-tool-$version-win64.exe
zip=$out/isdn-ta-tool-$version-win64.zip
ls -l "$installer" "$zip"
[ $tests = 1 ] || exit 0

# ---- tests under wine
log "Unit, session, window and CLI tests under wine"
# The window's tests run on Windows' own platform: wine draws it on an X display. None takes
# more than a few seconds, and none is ever run again (wine's errors are in its output).
# Each ctest under wine runs with wine's desktop process started beforehand
# (tests/windows/with-desktop.sh says why: otherwise the test that starts it cannot end).
desktop=(sh "$root/tests/windows/with-desktop.sh" "$out")
(cd "$out" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  "${desktop[@]}" ctest --output-on-failure -j "$jobs" --timeout 120)

log "End to end under wine against ta-sim (native) behind ser2net and on the prefix's COM ports"
host=$out/host
cmake -S . -B "$host" -G Ninja -DCMAKE_BUILD_TYPE=RelWithDebInfo -DISDN_WERROR=ON -DISDN_BUILD_BENCH=OFF \
  -DISDN_WINDOWS_BUILD="$out" >/dev/null
cmake --build "$host" -j "$jobs" --target wine_e2e_tests ta-sim samples
(cd "$host" && xvfb-run -a -s "-screen 0 1280x1024x24" \
  "${desktop[@]}" ctest --output-on-failure -L wine -j "$jobs" --timeout 900)

log "The installer and the zip in a fresh wine prefix"
bash tests/windows/installer_test.sh "$installer" "$zip"

log "The installed programs end to end against ta-sim"
# Installed silently into a prefix of its own, driven from outside as a technician's script
# would. isdn-ta-cli.exe over raw TCP (the built program took both kinds of network port
# above): detect, write, read and upgrade byte-exact, and a refused store failing the write;
# over the prefix's COM3: detect, write and read. The window on a Spanish system: the scan
# to COM3 behind empty COM1 and COM2, an upgrade and a stored setting, in Spanish words
# (Qt's own Spanish comes from the installed translations).
installed=$(mktemp -d "${TMPDIR:-/tmp}/isdn-ta-installed.XXXXXX")
(
  export WINEPREFIX=$installed WINEPATH=
  wineboot -i >/dev/null 2>&1 || true
  sh "$root/tests/windows/map-com-ports.sh" "$installed"  # no COM port on this machine's devices
  wine "$installer" /S /AllUsers
  wineserver -w
  folder="$installed/drive_c/Program Files/ISDN TA Service Tool"
  [ -f "$folder/isdn-ta-cli.exe" ] || { echo "windows.sh: the installer left no isdn-ta-cli.exe" >&2; exit 1; }
  cd "$host" && ISDN_WINE_CLI="$folder/isdn-ta-cli.exe" ISDN_WINE_TOOL="$folder/isdn-ta-tool.exe" \
    xvfb-run -a -s "-screen 0 1280x1024x24" "${desktop[@]}" ctest --output-on-failure -L wine -j "$jobs" --timeout 900 \
    -R 'WineCli.*socket|WineCliStore|WineComCli.DetectsWrites.*slot|WineComWindow.*Spanish'
  wine "$folder/Uninstall.exe" /S
  wineserver -w
  wineserver -k || true
)
rm -rf "$installed"

log "Windows build, tests and packages: done"
ls -l "$installer" "$zip"
