#!/usr/bin/env bash
# Installs the Windows packages under wine and checks what a user would get from them.
#
#   tests/windows/installer_test.sh isdn-ta-tool-<version>-win64.exe isdn-ta-tool-<version>-win64.zip
#
# Made by `cpack` in a Windows build (cmake/WindowsPackage.cmake); run by scripts/windows.sh.
# Needs wine (64-bit), cmake (to unpack the zip) and an X display for the window (without
# DISPLAY it runs itself under xvfb-run). Everything happens in a new wine prefix in a
# temporary folder, removed at the end; WINEPATH is cleared, so the programs find only the
# DLLs that were installed.
#
# The installer, silently:
#   - for all users with /AddToPath: the files under Program Files, the Apps entry, the
#     Start-menu link, the install folder on the machine's PATH; isdn-ta-cli --version,
#     isdn-ta-tool --version and the window (it opens, saves a picture of itself and closes,
#     which needs the platform plugin that qt.conf points Qt to); installed once more over
#     itself (the old version's uninstaller runs first, PATH keeps one entry);
#     Uninstall.exe /S removes folder, link, entry and the PATH entry again;
#   - for the current user (/CurrentUser /AddToPath): the files under the user's profile, the
#     folder on the user's PATH, then all removed; once more with a PATH longer than NSIS can
#     read, which both must leave as it is;
#   - for both at once: each uninstaller removes its own install and nothing of the other.
# The zip: unpacked, the same files without an uninstaller, and the same three runs.
# Exits non-zero with a message on the first failure.
set -euo pipefail

if [[ $# -ne 2 ]]; then
  echo "usage: $0 INSTALLER.exe PORTABLE.zip" >&2
  exit 2
fi
if [[ -z "${DISPLAY:-}" && -z "${ISDN_INSTALLER_TEST_XVFB:-}" ]]; then
  command -v xvfb-run >/dev/null || { echo "installer_test: needs DISPLAY or xvfb-run" >&2; exit 2; }
  export ISDN_INSTALLER_TEST_XVFB=1
  exec xvfb-run -a -s "-screen 0 1280x1024x24" bash "$0" "$@"
fi

installer=$(realpath "$1")
zip=$(realpath "$2")
[[ -f "$installer" ]] || { echo "installer_test: no such file: $1" >&2; exit 2; }
[[ -f "$zip" ]] || { echo "installer_test: no such file: $2" >&2; exit 2; }
for tool in wine wineboot wineserver winepath cmake; do
  command -v "$tool" >/dev/null || { echo "installer_test: $tool not found" >&2; exit 2; }
done

# The version is in the packages' names; the programs have to report the same.
version=$(basename "$zip" | sed -n 's/^isdn-ta-tool-\(.*\)-win64\.zip$/\1/p')
[[ -n "$version" ]] || { echo "installer_test: cannot read the version from $(basename "$zip")" >&2; exit 2; }

work=$(mktemp -d)
export WINEPREFIX="$work/prefix"
export WINEDEBUG=-all
# No Mono or Gecko offers; no menu entries of the test install in the real desktop's menus.
export WINEDLLOVERRIDES="mscoree,mshtml=;winemenubuilder.exe=d"
unset WINEPATH WINEARCH
cleanup() {
  wineserver -k >/dev/null 2>&1 || true
  rm -rf "$work"
}
trap cleanup EXIT

fail() { echo "installer_test: FAIL: $*" >&2; exit 1; }
step() { echo "installer_test: $*"; }

product="ISDN TA Service Tool"
uninst_key='Software\Microsoft\Windows\CurrentVersion\Uninstall\isdn-ta-tool'
env_machine='HKLM\SYSTEM\CurrentControlSet\Control\Session Manager\Environment'

# A registry value as text, "" when there is none.
reg_value() {
  wine reg query "$1" /v "$2" 2>/dev/null | tr -d '\r' |
    sed -n "s/^ *$2 \{1,\}REG_[A-Z_]* \{1,\}//Ip" || true
}

# What a package must hold, relative to its folder. nb: Debian ships Norwegian as nn only.
required=(
  isdn-ta-tool.exe qt.conf
  Qt6Core.dll Qt6Gui.dll Qt6Widgets.dll Qt6Network.dll Qt6SerialPort.dll
  libstdc++-6.dll libgcc_s_seh-1.dll libwinpthread-1.dll
  plugins/platforms/qwindows.dll plugins/styles/qwindowsvistastyle.dll
  translations/qtbase_es.qm translations/qtbase_zh_TW.qm translations/qtbase_zh_CN.qm
  translations/qtbase_nl.qm
  licenses/README.txt licenses/LICENSE.txt licenses/LGPL-3.txt licenses/GPL-3.txt
  licenses/GCC-RUNTIME-LIBRARY-EXCEPTION-3.1.txt
)

check_tree() { # folder what
  local dir=$1 what=$2 f
  for f in "${required[@]}"; do
    [[ -f "$dir/$f" ]] || fail "$what: $f missing in $dir"
  done
  [[ -f "$dir/translations/qtbase_nb.qm" || -f "$dir/translations/qtbase_nn.qm" ]] ||
    fail "$what: no Norwegian Qt translation (qtbase_nb.qm or qtbase_nn.qm)"
  [[ ! -e "$dir/Qt6Test.dll" ]] || fail "$what: ships Qt6Test.dll, which only the tests use"
  # Qt reads qt.conf to find plugins and translations beside the programs.
  tr -d ' \r' <"$dir/qt.conf" | grep -qx 'Plugins=plugins' || fail "$what: qt.conf names no Plugins=plugins"
  tr -d ' \r' <"$dir/qt.conf" | grep -qx 'Translations=translations' ||
    fail "$what: qt.conf names no Translations=translations"
  # The installer and the zip ship the same files.
  (cd "$dir" && find . -type f ! -name Uninstall.exe | sort) >"$work/tree-files"
  diff "$work/tree-files" "$work/zip-files" >"$work/tree-diff" ||
    fail "$what: other files than the zip (<: here only, >: zip only): $(grep '^[<>]' "$work/tree-diff" | tr '\n' ' ')"
}

# Runs PROGRAM --version from another folder (the programs find their DLLs beside themselves,
# not in the current folder): exit status 0 and, where the output is readable, the version.
check_version() { # exe what
  local exe=$1 what=$2 out rc=0
  out=$(cd "$work" && timeout 120 wine "$exe" --version 2>"$work/stderr" | tr -d '\r') || rc=$?
  [[ $rc -eq 0 ]] || fail "$what: $(basename "$exe") --version exited with $rc: $(head -c 500 "$work/stderr")"
  local name
  name=$(basename "$exe" .exe)
  if [[ "$name" == isdn-ta-cli ]]; then
    # A console program: its output must be there.
    [[ "$out" == "isdn-ta-cli $version" ]] || fail "$what: isdn-ta-cli --version printed '$out', not 'isdn-ta-cli $version'"
  elif [[ -n "$out" ]]; then
    # A window program's output may go nowhere on Windows; what does arrive must be right.
    [[ "$out" == "$name $version" ]] || fail "$what: $name --version printed '$out', not '$name $version'"
  fi
}

# The window opens from the installed files alone: it saves pictures of itself and closes.
check_window() { # exe what
  local exe=$1 what=$2 shots rc=0
  shots="$work/shots"
  rm -rf "$shots"
  # The window searches COM1..COM8 at once; on wine a COM port can hang, so every slot is
  # a TCP port on which nothing listens (port 1).
  local slots=() n
  for n in 1 2 3 4 5 6 7 8; do slots+=("ISDN_TA_COM$n=socket://127.0.0.1:1"); done
  (cd "$work" && env "${slots[@]}" ISDN_TA_SCREENSHOT="$(winepath -w "$shots")" ISDN_TA_SCREENSHOT_DELAY_MS=300 \
    timeout 180 wine "$exe" >"$work/stdout" 2>"$work/stderr") || rc=$?
  [[ $rc -eq 0 ]] || fail "$what: the window exited with $rc: $(head -c 500 "$work/stderr")"
  [[ -s "$shots/upgrade.png" && -s "$shots/settings.png" ]] || fail "$what: the window saved no pictures of itself"
}

# Waits for the prefix's programs to end (an NSIS uninstaller copies itself and returns).
settle() { wineserver -w; }

unpack_zip() {
  mkdir -p "$work/zip"
  (cd "$work/zip" && cmake -E tar xf "$zip") || fail "cannot unpack $zip"
  zipdir="$work/zip/isdn-ta-tool-$version-win64"
  [[ -d "$zipdir" ]] || fail "the zip has no top folder isdn-ta-tool-$version-win64"
  (cd "$zipdir" && find . -type f | sort) >"$work/zip-files"
  [[ ! -e "$zipdir/Uninstall.exe" ]] || fail "the zip holds an uninstaller"
}

step "new wine prefix"
wineboot -i >"$work/wineboot.log" 2>&1 || { cat "$work/wineboot.log" >&2; fail "wineboot -i failed"; }
settle
unpack_zip
ship_cli=0
[[ -f "$zipdir/isdn-ta-cli.exe" ]] && ship_cli=1
path_before=$(reg_value "$env_machine" Path)
[[ -n "$path_before" ]] || fail "cannot read the machine's PATH"

# ---- For all users, on the PATH -----------------------------------------------------------
step "install for all users: $(basename "$installer") /S /AllUsers /AddToPath"
rc=0; (cd "$work" && wine "$installer" /S /AllUsers /AddToPath) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "the installer exited with $rc"
machine_dir="$WINEPREFIX/drive_c/Program Files/$product"
[[ -d "$machine_dir" ]] || fail "not installed in C:\\Program Files\\$product"
[[ -f "$machine_dir/Uninstall.exe" ]] || fail "no Uninstall.exe in the install folder"
check_tree "$machine_dir" "all users"
location=$(reg_value "HKLM\\$uninst_key" InstallLocation)
[[ "$location" == "C:\\Program Files\\$product" ]] || fail "all users: the Apps entry names '$location' as the folder"
[[ "$(reg_value "HKLM\\$uninst_key" DisplayVersion)" == "$version" ]] || fail "all users: the Apps entry has another version"
machine_link="$WINEPREFIX/drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/$product.lnk"
[[ -f "$machine_link" ]] || fail "all users: no Start-menu link $product.lnk"
path_now=$(reg_value "$env_machine" Path)
if [[ $ship_cli -eq 1 ]]; then
  [[ "$path_now" == "$path_before;C:\\Program Files\\$product" ]] ||
    fail "all users: /AddToPath made the PATH '$path_now' (was '$path_before')"
fi
[[ $ship_cli -eq 0 ]] || check_version "$machine_dir/isdn-ta-cli.exe" "all users"
check_version "$machine_dir/isdn-ta-tool.exe" "all users"
check_window "$machine_dir/isdn-ta-tool.exe" "all users"

step "install for all users again, over the first"
rc=0; (cd "$work" && wine "$installer" /S /AllUsers /AddToPath) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "the second installer run exited with $rc"
check_tree "$machine_dir" "all users, second install"
[[ "$(reg_value "$env_machine" Path)" == "$path_now" ]] ||
  fail "all users, second install: the PATH is now '$(reg_value "$env_machine" Path)', was '$path_now'"

step "uninstall for all users"
rc=0; (cd "$work" && wine "$machine_dir/Uninstall.exe" /S) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "the uninstaller exited with $rc"
[[ ! -e "$machine_dir" ]] || fail "the uninstaller left $(cd "$machine_dir" && find . | head -20 | tr '\n' ' ')"
[[ ! -e "$machine_link" ]] || fail "the uninstaller left the Start-menu link"
[[ -z "$(reg_value "HKLM\\$uninst_key" InstallLocation)" ]] || fail "the uninstaller left the Apps entry"
[[ "$(reg_value "$env_machine" Path)" == "$path_before" ]] ||
  fail "after the uninstall the PATH is '$(reg_value "$env_machine" Path)', was '$path_before'"

# ---- For the current user ---------------------------------------------------------------
env_user='HKCU\Environment'
[[ -z "$(reg_value "$env_user" Path)" ]] || fail "a new prefix has a PATH of the user"
step "install for the current user: $(basename "$installer") /S /CurrentUser /AddToPath"
rc=0; (cd "$work" && wine "$installer" /S /CurrentUser /AddToPath) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "the per-user installer exited with $rc"
location=$(reg_value "HKCU\\$uninst_key" InstallLocation)
[[ -n "$location" ]] || fail "current user: no Apps entry of the user"
[[ -z "$(reg_value "HKLM\\$uninst_key" InstallLocation)" ]] || fail "current user: an Apps entry for all users"
[[ "$location" == "C:\\users\\"*"\\$product" ]] || fail "current user: installed in $location, not in the user's profile"
user_dir=$(winepath -u "$location" | sed 's:/*$::')
[[ ! -e "$machine_dir" ]] || fail "current user: installed in Program Files"
check_tree "$user_dir" "current user"
user_link=$(find "$WINEPREFIX/drive_c/users" -name "$product.lnk" -path '*Start Menu*' | head -1)
[[ -n "$user_link" ]] || fail "current user: no Start-menu link in the user's Start menu"
[[ ! -e "$machine_link" ]] || fail "current user: a Start-menu link for all users"
if [[ $ship_cli -eq 1 ]]; then
  [[ "$(reg_value "$env_user" Path)" == "$location" ]] ||
    fail "current user: /AddToPath made the user's PATH '$(reg_value "$env_user" Path)'"
  [[ "$(reg_value "$env_machine" Path)" == "$path_before" ]] || fail "current user: /AddToPath changed the machine's PATH"
fi
[[ $ship_cli -eq 0 ]] || check_version "$user_dir/isdn-ta-cli.exe" "current user"
check_version "$user_dir/isdn-ta-tool.exe" "current user"

step "uninstall for the current user"
rc=0; (cd "$work" && wine "$user_dir/Uninstall.exe" /S) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "the per-user uninstaller exited with $rc"
[[ ! -e "$user_dir" ]] || fail "the per-user uninstaller left $user_dir"
[[ ! -e "$user_link" ]] || fail "the per-user uninstaller left the Start-menu link"
[[ -z "$(reg_value "HKCU\\$uninst_key" InstallLocation)" ]] || fail "the per-user uninstaller left the Apps entry"
[[ -z "$(reg_value "$env_user" Path)" ]] || fail "the per-user uninstaller left the user's PATH '$(reg_value "$env_user" Path)'"

# NSIS reads at most 1024 characters of a registry value: a longer PATH must stay untouched,
# not come back cut off.
if [[ $ship_cli -eq 1 ]]; then
  step "install and uninstall for the current user with a PATH too long to change"
  long_path="C:\\Tools"
  while [[ ${#long_path} -lt 1100 ]]; do long_path="$long_path;C:\\Tools\\folder-${#long_path}"; done
  wine reg add "$env_user" /v Path /t REG_EXPAND_SZ /d "$long_path" /f >/dev/null 2>&1 || fail "cannot set the user's PATH"
  [[ "$(reg_value "$env_user" Path)" == "$long_path" ]] || fail "the user's long PATH did not come back from the registry"
  rc=0; (cd "$work" && wine "$installer" /S /CurrentUser /AddToPath) || rc=$?
  settle
  [[ $rc -eq 0 ]] || fail "long PATH: the per-user installer exited with $rc"
  [[ "$(reg_value "$env_user" Path)" == "$long_path" ]] || fail "long PATH: the installer changed it"
  rc=0; (cd "$work" && wine "$user_dir/Uninstall.exe" /S) || rc=$?
  settle
  [[ $rc -eq 0 ]] || fail "long PATH: the per-user uninstaller exited with $rc"
  [[ ! -e "$user_dir" ]] || fail "long PATH: the per-user uninstaller left $user_dir"
  [[ "$(reg_value "$env_user" Path)" == "$long_path" ]] || fail "long PATH: the uninstaller changed it"
fi

# ---- Both at once: each uninstaller removes its own install only ---------------------------
step "install for all users and for the current user, uninstall the user's"
for mode in /AllUsers /CurrentUser; do
  rc=0; (cd "$work" && wine "$installer" /S "$mode") || rc=$?
  settle
  [[ $rc -eq 0 ]] || fail "both: the installer ($mode) exited with $rc"
done
[[ -f "$machine_dir/isdn-ta-tool.exe" && -f "$user_dir/isdn-ta-tool.exe" ]] || fail "both: not installed twice"
rc=0; (cd "$work" && wine "$user_dir/Uninstall.exe" /S) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "both: the per-user uninstaller exited with $rc"
[[ ! -e "$user_dir" ]] || fail "both: the per-user uninstaller left $user_dir"
[[ -z "$(reg_value "HKCU\\$uninst_key" InstallLocation)" ]] || fail "both: the per-user uninstaller left the user's Apps entry"
check_tree "$machine_dir" "both, after the per-user uninstall"
[[ -f "$machine_link" ]] || fail "both: the per-user uninstaller removed the Start-menu link for all users"
[[ -n "$(reg_value "HKLM\\$uninst_key" InstallLocation)" ]] || fail "both: the per-user uninstaller removed the Apps entry for all users"
rc=0; (cd "$work" && wine "$machine_dir/Uninstall.exe" /S) || rc=$?
settle
[[ $rc -eq 0 ]] || fail "both: the uninstaller for all users exited with $rc"
[[ ! -e "$machine_dir" && ! -e "$machine_link" ]] || fail "both: the uninstaller for all users left files"

# ---- The portable zip -------------------------------------------------------------------
step "portable zip"
check_tree "$zipdir" "zip"
[[ $ship_cli -eq 0 ]] || check_version "$zipdir/isdn-ta-cli.exe" "zip"
check_version "$zipdir/isdn-ta-tool.exe" "zip"
check_window "$zipdir/isdn-ta-tool.exe" "zip"

step "all checks passed"
