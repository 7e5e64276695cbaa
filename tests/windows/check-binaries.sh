#!/usr/bin/env bash
# Reads the built Windows files as Windows would see them:
#   - the plug-in DLL exports exactly the three VST3 module entry points;
#   - neither file imports anything but Windows' own system libraries (in particular no MinGW
#     runtime: libstdc++, libgcc, winpthread; nor zlib, libpng or libjpeg);
#   - both carry exactly one version resource, with every field as the product gives it.
# Tools: x86_64-w64-mingw32-objdump, and x86_64-w64-mingw32-windres as the resource reader.
#
#   check-binaries.sh PLUGIN.vst3 STANDALONE.exe
set -euo pipefail

dll="$1"
exe="$2"
objdump=x86_64-w64-mingw32-objdump
windres=x86_64-w64-mingw32-windres
for tool in "$objdump" "$windres"; do
  command -v "$tool" >/dev/null || { echo "missing $tool (run scripts/setup-debian.sh)"; exit 1; }
done

status=0
fail() { echo "FAIL: $*"; status=1; }

for f in "$dll" "$exe"; do
  [ -f "$f" ] || { echo "no such file: $f"; exit 1; }
done

# --- exports --------------------------------------------------------------------------------
exports=$("$objdump" -p "$dll" | awk '/\[Ordinal\/Name Pointer\] Table/ { table = 1; next } table && /^\t\[/ { print $NF } table && /^$/ { table = 0 }' | sort)
echo "plug-in exports: $(tr '\n' ' ' <<<"$exports")"
[ "$exports" = "$(printf '%s\n' ExitDll GetPluginFactory InitDll)" ] || fail "the plug-in must export exactly InitDll, ExitDll and GetPluginFactory"

# --- imports --------------------------------------------------------------------------------
# The system libraries that JUCE's modules use; everything here ships with every Windows.
system_dlls="advapi32 comdlg32 dxgi gdi32 imm32 kernel32 msvcrt ole32 oleaut32 shell32 shlwapi user32 version wininet winmm ws2_32 wsock32"
for f in "$dll" "$exe"; do
  imports=$("$objdump" -p "$f" | awk '/DLL Name:/ { print tolower($3) }' | sort)
  echo "$(basename "$f") imports: $(tr '\n' ' ' <<<"$imports")"
  grep -q kernel32.dll <<<"$imports" || fail "$(basename "$f"): no import table read"
  while read -r name; do
    case " $system_dlls " in
      *" ${name%.dll} "*) ;;
      *) fail "$(basename "$f") imports $name, which is not a Windows system library" ;;
    esac
  done <<<"$imports"
done

# --- version resources ----------------------------------------------------------------------
# windres prints a resource back as a resource script; fixed fields that are zero
# (PRODUCTVERSION 0,0,0,0, FILEFLAGS, FILESUBTYPE) are the ones it leaves out.
expected_version() {
  cat <<RC
LANGUAGE 9, 1

1 VERSIONINFO
 FILEVERSION 0, 1, 0, 0
 FILEFLAGSMASK 0x3f
 FILEOS 0x40004
 FILETYPE $1
BEGIN
  BLOCK "StringFileInfo"
  BEGIN
    BLOCK "040904B0"
    BEGIN
      VALUE "CompanyName", "Halvorn"
      VALUE "FileDescription", "Halvorn TAVRO"
      VALUE "FileVersion", "0.1.0"
      VALUE "ProductName", "Halvorn TAVRO"
      VALUE "ProductVersion", "0.1.0"
    END
  END
  BLOCK "VarFileInfo"
  BEGIN
    VALUE "Translation", 0x409, 1200
  END
END
RC
}

check_version() {
  local file="$1" type="$2" rc
  rc=$("$windres" -i "$file" -O rc)
  [ "$(grep -c 'VERSIONINFO' <<<"$rc")" -eq 1 ] || fail "$(basename "$file"): not exactly one version resource"
  local actual
  actual=$(awk '/^\/\* Type: version/ { on = 1 } on && /^LANGUAGE/ { take = 1 } take { print } take && /^END$/ { exit }' <<<"$rc")
  if [ "$actual" = "$(expected_version "$type")" ]; then
    echo "$(basename "$file") version resource:"
    sed 's/^/  /' <<<"$actual"
  else
    fail "$(basename "$file") version resource differs:"
    diff <(expected_version "$type") <(printf '%s\n' "$actual") || true
  fi
}

check_version "$dll" 0x2 # VFT_DLL
check_version "$exe" 0x1 # VFT_APP

[ $status -eq 0 ] && echo "all checks passed"
exit $status
