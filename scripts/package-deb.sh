#!/usr/bin/env bash
# Builds the Debian package from the release build (built first if it is not there yet; nothing
# is compiled twice) and checks it with lintian:
#   build/release/halvorn-tavro_<version>-<revision>_amd64.deb
#
# The package is a staged tree packed with dpkg-deb. Its control file comes from
# packaging/debian/control and packaging/debian/changelog through dpkg-gencontrol, with Depends
# computed from the binaries by dpkg-shlibdeps.
set -euo pipefail
cd "$(dirname "$0")/.."

jobs=${TAVRO_JOBS:-$(nproc)}
build=${TAVRO_BUILD:-build/release}
debian=packaging/debian

if [ "${TAVRO_SKIP_SETUP:-0}" != 1 ]; then bash scripts/setup-debian.sh; fi

# The deliverables of the release build; a build that is up to date costs nothing here.
if [ ! -f "$build/build.ninja" ]; then cmake --preset release; fi
targets=(Tavro_VST3 Tavro_LV2 Tavro_Standalone tavro-render)
cmake --build "$build" --parallel "$jobs" --target "${targets[@]}"

project_version=$(bash scripts/version.sh)
version=$(dpkg-parsechangelog -l "$debian/changelog" -S Version)
package=$(dpkg-parsechangelog -l "$debian/changelog" -S Source)
if [ "${version%-*}" != "$project_version" ]; then
  echo "package-deb: $debian/changelog is at $version, the project at $project_version: add a changelog entry" >&2
  exit 1
fi
arch=$(dpkg --print-architecture)
deb="$build/${package}_${version}_${arch}.deb"

artefacts="$build/Tavro_artefacts/Release"
vst3="$artefacts/VST3/Halvorn TAVRO.vst3"
lv2="$artefacts/LV2/Halvorn TAVRO.lv2"
standalone="$artefacts/Standalone/Halvorn TAVRO"
render="$build/bin/tavro-render"

work="$build/deb"
stage="$work/$package"
rm -rf "$work" "$deb"
mkdir -p "$work/debian" "$stage/DEBIAN"
cp "$debian/control" "$debian/changelog" "$work/debian/"

# Files at their places, owned by root (dpkg-deb --root-owner-group), 0644 and folders 0755,
# programs 0755. Binaries are stripped as Debian's own packages are.
install_strip() { # SOURCE DEST MODE
  install -D -m "$3" "$1" "$2"
  strip --strip-unneeded --remove-section=.comment --remove-section=.note "$2"
}
install_bundle() { # BUNDLE DEST_FOLDER
  mkdir -p "$2"
  cp -R "$1" "$2/"
  local copy
  copy="$2/$(basename "$1")"
  find "$copy" -type d -exec chmod 0755 {} +
  find "$copy" -type f -exec chmod 0644 {} +
  find "$copy" -type f -name '*.so' -exec strip --strip-unneeded --remove-section=.comment --remove-section=.note {} +
}

install_bundle "$vst3" "$stage/usr/lib/vst3"
install_bundle "$lv2" "$stage/usr/lib/lv2"
install_strip "$standalone" "$stage/usr/bin/halvorn-tavro" 0755
install_strip "$render" "$stage/usr/bin/tavro-render" 0755

install -D -m 0644 "$debian/halvorn-tavro.desktop" "$stage/usr/share/applications/halvorn-tavro.desktop"
for icon in Resources/icons/*/halvorn-tavro.png; do
  size=$(basename "$(dirname "$icon")")
  install -D -m 0644 "$icon" "$stage/usr/share/icons/hicolor/$size/apps/halvorn-tavro.png"
done
for page in "$build"/man/*.1; do
  install -D -m 0644 "$page" "$stage/usr/share/man/man1/$(basename "$page")"
  gzip -9n "$stage/usr/share/man/man1/$(basename "$page")"
done
doc="$stage/usr/share/doc/$package"
install -D -m 0644 "$debian/copyright" "$doc/copyright"
install -m 0644 "$debian/changelog" "$doc/changelog.Debian"
gzip -9n "$doc/changelog.Debian"
if [ -f "$debian/lintian-overrides" ]; then
  install -D -m 0644 "$debian/lintian-overrides" "$stage/usr/share/lintian/overrides/$package"
fi

# Depends from the libraries that the binaries link, then the control file.
mapfile -t binaries < <(find "$stage/usr" -type f \( -perm -u+x -o -name '*.so' \) -exec sh -c 'file -b "$1" | grep -q "^ELF"' _ {} \; -print)
(cd "$work" && dpkg-shlibdeps -Tdebian/substvars "${binaries[@]#"$work/"}")
(cd "$work" && dpkg-gencontrol -p"$package" -Tdebian/substvars -P"$package" -fdebian/files)
(cd "$stage" && find usr -type f -print0 | sort -z | xargs -0 md5sum >DEBIAN/md5sums)
chmod 0644 "$stage/DEBIAN/control" "$stage/DEBIAN/md5sums"

# Reproducible: every file dated by the changelog entry.
epoch=$(dpkg-parsechangelog -l "$debian/changelog" -S Timestamp)
find "$stage" -exec touch -h -d "@$epoch" {} +
SOURCE_DATE_EPOCH=$epoch dpkg-deb --root-owner-group -Zxz --build "$stage" "$deb" >/dev/null

echo "== lintian"
lintian --fail-on error,warning --display-info "$deb"
echo "lintian: no errors, no warnings"

echo
dpkg-deb --info "$deb" | sed -n '/Package:/,$p'
echo "Debian package: $deb ($(stat -c %s "$deb") bytes)"
