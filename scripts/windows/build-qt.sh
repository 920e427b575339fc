#!/usr/bin/env bash
# Builds Qt 6.4.2 for Windows x64 with mingw-w64 (posix threads) from Debian's qtbase
# source and Qt Serial Port's, the recipe of the archive scripts/windows.sh otherwise uses:
# Debian's patches, then qtbase-6.4.2-windows-no-direct2d.patch (beside this script: with
# direct2d off the Windows platform plugin fails to link without it); shared, Release; no
# OpenGL, D-Bus, ICU, SQL, print support, XML, Vulkan, Direct2D, tablet events, zstd or
# OpenSSL (TLS through Schannel); Qt's bundled third-party libraries. About 40 minutes
# on two cores.
#   scripts/windows/build-qt.sh WORK_DIR INSTALL_DIR
# Qt Serial Port's source: QT_SERIALPORT_SOURCE (a .tar.xz) when set, else Debian's.
# Called by scripts/windows.sh when no built Qt is at hand.
set -euo pipefail
here=$(cd "$(dirname "$0")" && pwd)
root=$(cd "$here/../.." && pwd)
work=$1
prefix=$2
jobs=$(nproc 2>/dev/null || echo 2)
toolchain=$root/cmake/mingw-w64-x86_64.cmake

sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends dpkg-dev perl python3 ninja-build cmake \
  qt6-base-dev-tools g++-mingw-w64-x86-64-posix
# Source packages need a deb-src line: the binary sources' own archives, as source.
if ! apt-get source --print-uris qt6-base >/dev/null 2>&1; then
  list=/etc/apt/sources.list.d/isdn-ta-tool-src.sources
  for sources in /etc/apt/sources.list.d/debian.sources; do
    [ -f "$sources" ] && sed 's/^Types: deb$/Types: deb-src/' "$sources" | "${sudo_cmd[@]}" tee "$list" >/dev/null
  done
  [ -f "$list" ] || echo "deb-src http://deb.debian.org/debian bookworm main" | "${sudo_cmd[@]}" tee "$list" >/dev/null
  "${sudo_cmd[@]}" apt-get update -q
fi

rm -rf "$work"
mkdir -p "$work"
cd "$work"
apt-get source qt6-base  # unpacked with Debian's patches applied
src=$(find . -maxdepth 1 -type d -name 'qt6-base-*' | head -n 1)
patch -d "$src" -p1 <"$here/qtbase-6.4.2-windows-no-direct2d.patch"

cmake -S "$src" -B qtbase-build -G Ninja \
  -DCMAKE_TOOLCHAIN_FILE="$toolchain" -DCMAKE_INSTALL_PREFIX="$prefix" \
  -DQT_HOST_PATH=/usr -DQT_HOST_PATH_CMAKE_DIR=/usr/lib/x86_64-linux-gnu/cmake \
  -DBUILD_SHARED_LIBS=ON -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF -DQT_BUILD_BENCHMARKS=OFF \
  -DINPUT_opengl=no -DFEATURE_dbus=OFF -DFEATURE_icu=OFF -DFEATURE_sql=OFF -DFEATURE_printsupport=OFF \
  -DFEATURE_xml=OFF -DFEATURE_vulkan=OFF -DFEATURE_direct2d=OFF -DFEATURE_tabletevent=OFF \
  -DFEATURE_zstd=OFF -DFEATURE_openssl=OFF \
  -DFEATURE_system_pcre2=OFF -DFEATURE_system_zlib=OFF -DFEATURE_system_harfbuzz=OFF \
  -DFEATURE_system_png=OFF -DFEATURE_system_jpeg=OFF -DFEATURE_system_freetype=OFF \
  -DFEATURE_system_doubleconversion=OFF -DFEATURE_system_md4c=OFF
cmake --build qtbase-build -j "$jobs"
cmake --install qtbase-build

if [ -n "${QT_SERIALPORT_SOURCE:-}" ]; then
  tar -xJf "$QT_SERIALPORT_SOURCE"
else
  apt-get source qt6-serialport
fi
serial=$(find . -maxdepth 1 -type d \( -name 'qtserialport-everywhere-src-*' -o -name 'qt6-serialport-*' \) | head -n 1)
"$prefix/bin/qt-cmake" -S "$serial" -B serialport-build -G Ninja -DCMAKE_BUILD_TYPE=Release \
  -DQT_BUILD_EXAMPLES=OFF -DQT_BUILD_TESTS=OFF
cmake --build serialport-build -j "$jobs"
cmake --install serialport-build
