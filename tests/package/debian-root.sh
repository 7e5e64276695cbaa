#!/usr/bin/env bash
# Makes a throwaway minimal Debian root for installing our package as a user would, from a cached
# "debootstrap --variant=minbase" root of the machine's own Debian release.
#
#   debian-root.sh DEST
#
# The cache (TAVRO_DEBIAN_ROOT_CACHE, default /var/cache/tavro-debootstrap) lives outside the clone,
# so later runs on the same machine reuse it: it holds the bootstrapped root as a tar archive and
# the .deb files that apt downloaded into earlier roots. The archive comes from the machine's apt
# configuration (/etc/apt/sources.list, /etc/apt/sources.list.d/*.list and deb822 *.sources): the
# new root gets the machine's entries for its release, its updates and its security archive.
# Needs root (debootstrap and chroot).
set -euo pipefail

dest="$1"
cache="${TAVRO_DEBIAN_ROOT_CACHE:-/var/cache/tavro-debootstrap}"

. /etc/os-release
codename="${VERSION_CODENAME:?unknown Debian release}"
# man-db is there from the start, so that the manual pages can be looked up as a user does; our
# package's libraries are not (apt must pull them).
include=man-db
tarball="$cache/$codename-minbase-$include.tar"

# The machine's apt entries for this release, its updates and security archive, as deb822 stanzas
# (one-line entries from *.list files are turned into stanzas).
sources_for_release() {
  local f
  for f in /etc/apt/sources.list.d/*.sources; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" '
      function flush() { if (stanza != "" && keep && deb) printf "%s\n", stanza; stanza = ""; keep = 0; deb = 0 }
      /^[[:space:]]*$/ { flush(); next }
      /^[[:space:]]*#/ { next }
      /^Types:/ { if ($0 ~ /[[:space:]]deb([[:space:]]|$)/) deb = 1; stanza = stanza "Types: deb\n"; next }
      /^Suites:/ { if ($0 ~ ("[[:space:]]" codename "([-[:space:]]|$)")) keep = 1 }
      /^Enabled:[[:space:]]*no/ { deb = 0 }
      { stanza = stanza $0 "\n" }
      END { flush() }' "$f"
  done
  for f in /etc/apt/sources.list /etc/apt/sources.list.d/*.list; do
    [ -f "$f" ] || continue
    awk -v codename="$codename" '
      $1 == "deb" && $0 ~ ("[[:space:]]" codename "([-[:space:]]|$)") {
        i = 2; opts = ""
        if ($2 ~ /^\[/) { while ($i !~ /\]$/) { opts = opts " " $i; ++i } opts = opts " " $i; ++i }
        signed = ""
        if (match(opts, /signed-by=[^] ]+/)) signed = substr(opts, RSTART + 10, RLENGTH - 10)
        printf "Types: deb\nURIs: %s\nSuites: %s\nComponents:", $i, $(i + 1)
        for (j = i + 2; j <= NF; ++j) printf " %s", $j
        printf "\n"
        if (signed != "") printf "Signed-By: %s\n", signed
        printf "\n"
      }' "$f"
  done
}

sources=$(sources_for_release)
# debootstrap takes the archive of the release itself: the first entry whose suites name the
# release without a suffix.
mirror=$(printf '%s\n' "$sources" | awk -v codename="$codename" '
  /^URIs:/ { uri = $2 }
  /^Suites:/ { for (i = 2; i <= NF; ++i) if ($i == codename) { print uri; exit } }')
[ -n "$mirror" ] || { echo "debian-root: no Debian $codename archive in the apt configuration" >&2; exit 1; }

mkdir -p "$cache/archives/partial"
if [ ! -f "$tarball" ]; then
  echo "debian-root: bootstrapping a minimal $codename root into $cache (once per machine)" >&2
  start=$(date +%s)
  work=$(mktemp -d "$cache/bootstrap.XXXXXX")
  trap 'rm -rf "$work"' EXIT
  debootstrap --variant=minbase --include="$include" "$codename" "$work/root" "$mirror" >"$work/log" 2>&1 \
    || { tail -20 "$work/log" >&2; exit 1; }
  rm -f "$work/root/var/cache/apt/archives/"*.deb
  tar -C "$work/root" -cf "$work/root.tar" .
  mv "$work/root.tar" "$tarball"
  rm -rf "$work"
  trap - EXIT
  echo "debian-root: bootstrapped in $(($(date +%s) - start)) s" >&2
fi

mkdir -p "$dest"
tar -C "$dest" -xf "$tarball"
rm -f "$dest/etc/apt/sources.list"
# What the Debian installer writes and debootstrap leaves out: without it, "localhost" is a DNS
# question, and a program that looks for an X display without DISPLAY waits for the answer.
printf '127.0.0.1\tlocalhost\n::1\tlocalhost ip6-localhost ip6-loopback\n' >"$dest/etc/hosts"
printf '%s\n' "$sources" >"$dest/etc/apt/sources.list.d/debian.sources"
