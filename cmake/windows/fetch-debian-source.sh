#!/usr/bin/env bash
# Downloads and unpacks Debian source packages into a folder of the build tree, without touching
# the machine's apt configuration: the source list (the machine's Debian archives, as deb-src)
# and apt's lists and cache live in the destination folder.
#
#   fetch-debian-source.sh DEST PACKAGE[=VERSION]...
#
# A package given with a version is fetched at that version where the archives still serve it,
# else at the newest they serve. Prints the unpacked source folder of each package, one a line,
# in the order given.
set -euo pipefail

dest="$1"
shift
mkdir -p "$dest"
dest=$(cd "$dest" && pwd)

apt_dir="$dest/apt"
rm -rf "$apt_dir"
mkdir -p "$apt_dir/etc/sources.list.d" "$apt_dir/state/lists/partial" "$apt_dir/cache/archives/partial"

# The machine's Debian archives, for this release and its updates, turned into source entries.
. /etc/os-release
codename="${VERSION_CODENAME:?unknown Debian release}"
list="$apt_dir/etc/sources.list.d/debian-src.sources"
: >"$list"
for f in /etc/apt/sources.list.d/*.sources; do
  [ -f "$f" ] || continue
  awk -v codename="$codename" '
    function flush() { if (stanza != "" && keep) printf "%s\n", stanza; stanza = ""; keep = 0 }
    /^[[:space:]]*$/ { flush(); next }
    /^[[:space:]]*#/ { next }
    /^Types:/ { stanza = stanza "Types: deb-src\n"; next }
    /^Suites:/ { if ($0 ~ ("[[:space:]]" codename "([-[:space:]]|$)")) keep = 1 }
    /^Enabled:[[:space:]]*no/ { keep = 0; stanza = ""; skip = 1 }
    { stanza = stanza $0 "\n" }
    END { flush() }' "$f" >>"$list"
done
for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
  [ -f "$f" ] || continue
  awk -v codename="$codename" '$1 == "deb" && $0 ~ ("[[:space:]]" codename "([-[:space:]]|$)") { $1 = "deb-src"; print }' "$f" \
    >>"$apt_dir/etc/sources.list"
done
touch "$apt_dir/etc/sources.list"
if [ ! -s "$list" ] && [ ! -s "$apt_dir/etc/sources.list" ]; then
  echo "fetch-debian-source: no Debian $codename archive in the apt configuration" >&2
  exit 1
fi

apt_options=(
  -o "Dir::Etc::sourcelist=$apt_dir/etc/sources.list"
  -o "Dir::Etc::sourceparts=$apt_dir/etc/sources.list.d"
  -o "Dir::State=$apt_dir/state"
  -o "Dir::Cache=$apt_dir/cache"
  -o "APT::Sandbox::User=root"
)

apt-get "${apt_options[@]}" -qq update >&2

# The version asked for first, then the newest; an archive may list a version whose files it no
# longer serves, so an older one is taken when the newest cannot be downloaded.
cd "$dest"
for request in "$@"; do
  package="${request%%=*}"
  wanted=""
  [ "$request" = "$package" ] || wanted="${request#*=}"
  versions=$(apt-cache "${apt_options[@]}" showsrc "$package" | awk '/^Version:/ { print $2 }' | sort -Vru)
  if [ -n "$wanted" ] && printf '%s\n' $versions | grep -qxF "$wanted"; then
    versions="$wanted $(printf '%s\n' $versions | { grep -vxF "$wanted" || true; } | tr '\n' ' ')"
  fi
  [ -n "$versions" ] || { echo "fetch-debian-source: no source package $package" >&2; exit 1; }
  found=""
  for version in $versions; do
    upstream="${version#*:}"
    upstream="${upstream%-*}"
    folder="$dest/$package-$upstream"
    rm -rf "$folder"
    if apt-get "${apt_options[@]}" -qq --download-only source "$package=$version" >&2 \
      && dpkg-source --no-check -x "$(ls "$package"_"${version#*:}".dsc)" "$folder" >&2; then
      found="$folder"
      echo "fetch-debian-source: $package $version" >&2
      break
    fi
    echo "fetch-debian-source: $package $version could not be fetched, trying an older version" >&2
  done
  [ -n "$found" ] || { echo "fetch-debian-source: no version of $package could be fetched" >&2; exit 1; }
  echo "$found"
done
