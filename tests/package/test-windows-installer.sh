#!/usr/bin/env bash
# Runs the Windows installer under Wine as a user (or an administrator's deployment tool) would,
# in the Wine prefix of the caller (WINEPREFIX, a private one made for the test run):
#   - the installer is a 64-bit program that asks for administrator rights, with the version
#     resource of the plug-in;
#   - a silent install puts every file at its place and writes the uninstall keys in the 64-bit
#     registry view;
#   - installing again over it (an upgrade) works and replaces the bundle as a whole;
#   - the Windows test host loads the installed bundle from Common Files and passes its identity
#     checks;
#   - a silent uninstall, by the registered QuietUninstallString, removes the files, folders,
#     shortcut and keys, and leaves the user's own presets folder alone.
#
#   test-windows-installer.sh SETUP.exe BUILT_BUNDLE.vst3 BUILT_STANDALONE.exe TEST_HOST.exe
set -euo pipefail

setup="$1"
built_bundle="$2"
built_exe="$3"
test_host="$4"
: "${WINEPREFIX:?run in a private Wine prefix (scripts/windows-test.sh makes one)}"
# No desktop menu entries on the machine for the shortcut the installer makes.
export WINEDLLOVERRIDES="${WINEDLLOVERRIDES:+$WINEDLLOVERRIDES;}winemenubuilder.exe=d"

fail() { echo "FAIL: $*" >&2; exit 1; }
ok() { echo "ok: $*"; }
win() { wine "$@" </dev/null 2>/dev/null | tr -d '\r'; }

key='HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall\Halvorn TAVRO'
key32='HKLM\Software\WOW6432Node\Microsoft\Windows\CurrentVersion\Uninstall\Halvorn TAVRO'
# One value of the uninstall key in the 64-bit view ("" when there is none).
reg_value() { win reg query "$key" /v "$1" /reg:64 | awk -v name="$1" '$1 == name { $1 = ""; $2 = ""; sub(/^  /, ""); print }'; }
key_exists() { wine reg query "$1" /reg:64 </dev/null >/dev/null 2>&1; }

drive_c="$WINEPREFIX/drive_c"
program_dir="$drive_c/Program Files/Halvorn/TAVRO"
bundle="$drive_c/Program Files/Common Files/VST3/Halvorn TAVRO.vst3"
shortcut="$drive_c/ProgramData/Microsoft/Windows/Start Menu/Programs/Halvorn TAVRO.lnk"
appdata=$(winepath -u "$(win cmd /c echo %APPDATA%)")
presets="$appdata/Halvorn/TAVRO/Presets"

# --- the file itself ---------------------------------------------------------------------------
file -b "$setup" | grep -q '^PE32+ executable (GUI) x86-64' || fail "not a 64-bit Windows program: $(file -b "$setup")"
grep -aq 'requireAdministrator' "$setup" || fail "the installer does not ask for administrator rights"
version_rc=$(x86_64-w64-mingw32-windres -i "$setup" -O rc | awk '/^\/\* Type: version/ { on = 1 } on { print } on && /^END$/ { exit }')
grep -q ' FILEVERSION 0, 1, 0, 0$' <<<"$version_rc" || fail "installer file version is not 0.1.0.0"
grep -q 'PRODUCTVERSION' <<<"$version_rc" && fail "installer product version (fixed part) is not 0.0.0.0"
strings=$(grep 'VALUE "' <<<"$version_rc" | sed 's/^ *//')
expected='VALUE "CompanyName", "Halvorn"
VALUE "FileDescription", "Halvorn TAVRO"
VALUE "FileVersion", "0.1.0"
VALUE "ProductName", "Halvorn TAVRO"
VALUE "ProductVersion", "0.1.0"
VALUE "Translation", 0x409, 1200'
[ "$strings" = "$expected" ] || fail "installer version resource differs:"$'\n'"$(diff <(echo "$expected") <(echo "$strings"))"
ok "64-bit installer, administrator rights, version resource as the plug-in's"

# --- silent install ----------------------------------------------------------------------------
check_installed() {
  diff -r "$built_bundle" "$bundle" >/dev/null || fail "the installed bundle differs from the built one"
  cmp -s "$built_exe" "$program_dir/Halvorn TAVRO.exe" || fail "the installed application differs from the built one"
  [ -f "$program_dir/LICENSE.txt" ] && [ -f "$program_dir/Uninstall.exe" ] || fail "no licence or uninstaller in $program_dir"
  [ -f "$shortcut" ] || fail "no Start menu shortcut"
  grep -aq 'Halvorn TAVRO.exe' "$shortcut" || fail "the shortcut does not start the application"

  key_exists "$key" || fail "no uninstall key in the 64-bit registry view"
  key_exists "$key32" && fail "an uninstall key in the 32-bit registry view"
  local -A want=(
    [DisplayName]="Halvorn TAVRO"
    [Publisher]="Halvorn"
    [DisplayVersion]="$version"
    [InstallLocation]='C:\Program Files\Halvorn\TAVRO'
    [UninstallString]='"C:\Program Files\Halvorn\TAVRO\Uninstall.exe"'
    [QuietUninstallString]='"C:\Program Files\Halvorn\TAVRO\Uninstall.exe" /S'
  )
  local name value
  for name in "${!want[@]}"; do
    value=$(reg_value "$name")
    [ "$value" = "${want[$name]}" ] || fail "uninstall key: $name is '$value', not '${want[$name]}'"
  done
  # EstimatedSize is in KiB, and close to what the files take.
  local size on_disk
  size=$(( $(reg_value EstimatedSize) ))
  on_disk=$(find "$program_dir" "$bundle" -type f -printf '%s\n' | awk '{ s += $1 } END { print int(s / 1024) }')
  [ "$size" -gt $((on_disk * 9 / 10)) ] && [ "$size" -lt $((on_disk * 11 / 10 + 8)) ] \
    || fail "EstimatedSize $size KiB, the files take $on_disk KiB"
}

version=$(bash "$(dirname "$0")/../../scripts/version.sh")
start=$(date +%s)
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "silent install exited with $?"
check_installed
ok "silent install in $(($(date +%s) - start)) s: files, shortcut and uninstall keys at their places"

# --- upgrade: installing again over the installed version -----------------------------------------
stale="$bundle/Contents/x86_64-win/left-from-an-earlier-version.dll"
echo stale >"$stale"
wine "$setup" /S </dev/null >/dev/null 2>&1 || fail "install over an existing install exited with $?"
[ ! -e "$stale" ] || fail "the upgrade left a file of the earlier bundle"
check_installed
[ "$(win reg query 'HKLM\Software\Microsoft\Windows\CurrentVersion\Uninstall' /reg:64 | grep -c 'Halvorn TAVRO$')" -eq 1 ] \
  || fail "more than one uninstall entry after the upgrade"
ok "install over an existing install"

# --- a host loads the installed bundle -----------------------------------------------------------
TAVRO_VST3_BUNDLE='C:\Program Files\Common Files\VST3\Halvorn TAVRO.vst3' \
  wine "$test_host" --gtest_filter='Factory.*:Scan.*:Instance.*' --gtest_brief=1 </dev/null \
  || fail "the test host on the installed bundle"
ok "the Windows test host loads the bundle installed in Common Files"

# --- silent uninstall, as Programs and Features runs it --------------------------------------------
mkdir -p "$presets"
printf 'a preset of the user\n' >"$presets/Mine.tavro"
quiet_uninstall=$(reg_value QuietUninstallString)
start=$(date +%s)
# The registered command line: the quoted program, then its arguments.
uninstaller=$(sed -n 's/^"\([^"]*\)".*/\1/p' <<<"$quiet_uninstall")
read -r -a uninstall_args <<<"${quiet_uninstall#\"$uninstaller\"}"
[ -n "$uninstaller" ] || fail "QuietUninstallString is not a quoted program: $quiet_uninstall"
wine "$uninstaller" "${uninstall_args[@]}" </dev/null >/dev/null 2>&1 || fail "silent uninstall exited with $?"
# The uninstaller runs from a copy in the temporary folder, so that it can delete itself, and
# returns before it is done: wait for it.
for _ in $(seq 600); do
  key_exists "$key" || [ -e "$program_dir/Uninstall.exe" ] || break
  sleep 0.1
done
for _ in $(seq 100); do [ -e "$program_dir" ] || break; sleep 0.1; done
for path in "$bundle" "$program_dir" "$drive_c/Program Files/Halvorn" "$shortcut"; do
  [ ! -e "$path" ] || fail "the uninstaller left ${path#"$drive_c/"}"
done
key_exists "$key" && fail "the uninstaller left the uninstall key"
[ "$(cat "$presets/Mine.tavro" 2>/dev/null)" = 'a preset of the user' ] || fail "the uninstaller removed the user's presets"
ok "silent uninstall in $(($(date +%s) - start)) s: files, folders, shortcut and keys gone, the user's presets kept"
rm -rf "$appdata/Halvorn"
