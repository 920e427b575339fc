#!/usr/bin/env bash
# Installs the Debian packages the tool, its tests, its packages and its demo need, if any
# is missing; given package names, those instead (scripts/windows.sh names its own).
set -euo pipefail

packages=("$@")
[ ${#packages[@]} -gt 0 ] || packages=(
  g++ cmake make pkg-config
  qt6-base-dev qt6-serialport-dev libgl-dev  # qt6-base-dev brings Qt Network too
  qt6-translations-l10n                # Qt's own words (dialogs, box buttons) in the window's language
  ser2net                              # the network port tests: a real RFC 2217 and raw TCP server
  libgtest-dev googletest
  xvfb xauth fonts-wqy-microhei
  desktop-file-utils appstream man-db  # the install checks: validators, `man -l`
  zsh                                  # the test of isdn-ta-cli's zsh completion
  dpkg-dev file                        # cpack -G DEB: dpkg-shlibdeps finds the dependencies
  clang libclang-rt-14-dev            # scripts/fuzz.sh: libFuzzer
)

missing=()
for p in "${packages[@]}"; do
  dpkg-query -W -f='${Status}' "$p" 2>/dev/null | grep -q "install ok installed" || missing+=("$p")
done
[ ${#missing[@]} -eq 0 ] && exit 0

echo "Installing: ${missing[*]}"
sudo_cmd=()
[ "$(id -u)" -ne 0 ] && sudo_cmd=(sudo)
export DEBIAN_FRONTEND=noninteractive
"${sudo_cmd[@]}" apt-get update -q
"${sudo_cmd[@]}" apt-get install -y -q --no-install-recommends "${missing[@]}"
