#!/usr/bin/env bash
# Installs the Debian package as a user would, into a throwaway minimal Debian root, checks what
# the user gets there, and removes it again:
#   - apt-get install ./PACKAGE.deb pulls every library the package needs (no binary of the
#     package lacks one afterwards);
#   - every file is at its place; tavro-render --demo renders; man finds both manual pages; the
#     desktop entry validates and names a program and an icon that are installed;
#   - JACK is suggested and not installed;
#   - the project's VST3 test host loads the installed /usr/lib/vst3 bundle, and the application
#     started as the desktop entry says, with settings that name a JACK device that is not there,
#     shows the same window as the build tree's on a virtual display;
#   - apt-get purge (and autoremove of what it pulled) leaves the root as it was.
#
#   test-deb.sh PACKAGE.deb TEST_HOST CLOSE_WINDOW_TOOL [SCREENSHOT_DIR]
#
# CLOSE_WINDOW_TOOL closes the application's window as a window manager does (the build tree's
# tavro_close_window), so that the application quits the way a user quits it and saves its
# settings.
# SCREENSHOT_DIR gets installed-standalone.png and installed-standalone-editor.png, the
# application's window as the root showed it; the editor is compared with the build tree's
# standalone-editor.png there (tests/standalone/, run by the release tests).
#
# Needs root. The root comes from tests/package/debian-root.sh (cached outside the clone); the
# .deb files that apt downloads are cached beside it. All mounts live in a private mount
# namespace and end with it.
set -euo pipefail

here="$(cd "$(dirname "$0")" && pwd)"

if [ "${1:-}" = --inside ]; then
  shift
  root="$1" deb_name="$2" close_window="$3" screenshots="$4"
  cache="${TAVRO_DEBIAN_ROOT_CACHE:-/var/cache/tavro-debootstrap}"
  fail() { echo "FAIL: $*" >&2; exit 1; }
  ok() { echo "ok: $*"; }
  in_root() { chroot "$root" /usr/bin/env -i PATH=/usr/sbin:/usr/bin:/sbin:/bin HOME=/root LANG=C.UTF-8 \
    DEBIAN_FRONTEND=noninteractive "$@"; }

  mount -t proc proc "$root/proc"
  mount --bind "$cache/archives" "$root/var/cache/apt/archives"
  cp /etc/resolv.conf "$root/etc/resolv.conf"

  # Everything in the root a package could leave behind (not apt's and dpkg's own records,
  # caches, logs or scratch space).
  snapshot() {
    in_root find / -xdev \
      \( -path /proc -o -path /tmp -o -path /var/tmp -o -path /run -o -path /root -o -path /opt/tavro-test \
         -o -path /var/cache -o -path /var/log -o -path /var/lib/apt -o -path /var/lib/dpkg \
         -o -path /etc/ld.so.cache \) -prune -o -print | LC_ALL=C sort
  }
  installed() { in_root dpkg-query -W -f '${Package}\n' | LC_ALL=C sort; }

  in_root apt-get -qq update
  snapshot >"$root/tmp/before.files"
  installed >"$root/tmp/before.packages"

  echo "== apt-get install ./$deb_name"
  start=$(date +%s)
  in_root apt-get install -y -qq "/tmp/$deb_name" >"$root/tmp/install.log" 2>&1 \
    || { cat "$root/tmp/install.log"; fail "apt-get install"; }
  pulled=$(installed | LC_ALL=C comm -13 "$root/tmp/before.packages" - | grep -vx halvorn-tavro | tr '\n' ' ')
  ok "installed in $(($(date +%s) - start)) s; apt pulled: $pulled"
  [ -n "$pulled" ] || fail "apt pulled no library: the root already had them, the check proves nothing"

  # Every ELF file of the package finds every library it links.
  in_root dpkg -L halvorn-tavro >"$root/tmp/package.files"
  while IFS= read -r f; do
    [ -f "$root$f" ] && file -b "$root$f" | grep -q '^ELF' || continue
    missing=$(in_root ldd "$f" | grep 'not found' || true)
    [ -z "$missing" ] || fail "$f: $missing"
  done <"$root/tmp/package.files"
  ok "every binary of the package finds its libraries"

  # JACK is a suggestion, not a dependency: apt brings no JACK library, and the application below
  # starts without one.
  in_root dpkg-query -W -f '${Suggests}\n' halvorn-tavro | grep -qw jackd2 || fail "the package does not suggest jackd2"
  in_root dpkg-query -W -f '${Depends} ${Recommends}\n' halvorn-tavro | grep -qi jack && fail "the package depends on JACK"
  in_root ldconfig -p | grep -q 'libjack\.so' && fail "the root has a JACK library: the application's start without one proves nothing"
  ok "JACK suggested, not installed"

  # Files at their places.
  for f in "/usr/lib/vst3/Halvorn TAVRO.vst3/Contents/x86_64-linux/Halvorn TAVRO.so" \
    "/usr/lib/lv2/Halvorn TAVRO.lv2/manifest.ttl" "/usr/lib/lv2/Halvorn TAVRO.lv2/dsp.ttl" \
    "/usr/lib/lv2/Halvorn TAVRO.lv2/libHalvorn TAVRO.so" \
    /usr/bin/halvorn-tavro /usr/bin/tavro-render \
    /usr/share/man/man1/tavro-render.1.gz /usr/share/man/man1/halvorn-tavro.1.gz \
    /usr/share/applications/halvorn-tavro.desktop \
    /usr/share/icons/hicolor/16x16/apps/halvorn-tavro.png /usr/share/icons/hicolor/256x256/apps/halvorn-tavro.png \
    /usr/share/doc/halvorn-tavro/copyright /usr/share/doc/halvorn-tavro/changelog.Debian.gz; do
    [ -f "$root$f" ] || fail "missing $f"
  done
  [ -x "$root/usr/bin/tavro-render" ] && [ -x "$root/usr/bin/halvorn-tavro" ] || fail "programs not executable"
  ok "files at their places"

  # The renderer's demo: the dry loop, the result and the plot.
  in_root tavro-render --quiet --demo /tmp/demo || fail "tavro-render --demo"
  for f in tavro-demo-dry.wav tavro-demo-processed.wav; do
    [ "$(head -c 4 "$root/tmp/demo/$f")" = RIFF ] || fail "demo wrote no WAV file $f"
  done
  [ "$(head -c 4 "$root/tmp/demo/tavro-demo-plot.png" | tail -c 3)" = PNG ] || fail "demo wrote no plot"
  cmp -s "$root/tmp/demo/tavro-demo-dry.wav" "$root/tmp/demo/tavro-demo-processed.wav" \
    && fail "the demo's result is the dry loop"
  ok "tavro-render --demo"

  # The manual pages, looked up by name as a user does.
  page=$(in_root env MANWIDTH=100 man -P cat tavro-render 2>&1) || fail "man tavro-render: $page"
  grep -q 'tavro-render - run the Halvorn TAVRO movement effect' <<<"$page" || fail "man tavro-render shows no NAME line"
  grep -q -- '--save-preset' <<<"$page" || fail "man tavro-render lists no options"
  in_root man -w halvorn-tavro >/dev/null || fail "man halvorn-tavro"
  ok "man tavro-render, man halvorn-tavro"

  # The desktop entry: valid, and what it names is installed.
  desktop="$root/usr/share/applications/halvorn-tavro.desktop"
  desktop-file-validate "$desktop" || fail "desktop-file-validate"
  grep -qx 'Categories=.*Audio;.*' "$desktop" || fail "desktop entry not in category Audio"
  exec_name=$(sed -n 's/^Exec=\([^ ]*\).*/\1/p' "$desktop")
  icon_name=$(sed -n 's/^Icon=//p' "$desktop")
  [ -x "$root/usr/bin/$exec_name" ] || fail "desktop entry starts $exec_name, which is not installed"
  ls "$root/usr/share/icons/hicolor/"*/apps/"$icon_name.png" >/dev/null 2>&1 || fail "no icon $icon_name in hicolor"
  ok "desktop entry"

  # A plug-in host loads the installed bundle: scan, identity, parameters, audio, state. (The
  # reference render belongs to the build tree and stays out.)
  in_root env TAVRO_VST3_BUNDLE="/usr/lib/vst3/Halvorn TAVRO.vst3" /opt/tavro-test/tavro_host \
    --gtest_filter='-ReferenceRender.*' --gtest_brief=1 || fail "the test host on the installed bundle"
  ok "the VST3 test host loads /usr/lib/vst3/Halvorn TAVRO.vst3"

  # The application as its desktop entry starts it, on a virtual display whose socket the root
  # shares: the build tree's standalone test, with the program run inside the root.
  mkdir -p "$root/tmp/.X11-unix"
  mount --bind /tmp/.X11-unix "$root/tmp/.X11-unix"
  cat >"$root/tmp/start-app" <<APP
#!/bin/sh
exec chroot "$root" /usr/bin/env -i PATH=/usr/bin:/bin HOME=/tmp/app-home LANG=C.UTF-8 DISPLAY="\$DISPLAY" "/usr/bin/$exec_name"
APP
  chmod +x "$root/tmp/start-app"
  # Settings that chose JACK on a machine that had it. Here, without a JACK library, the
  # application finds no JACK device, looks for ALSA's instead, and must start and quit all the
  # same.
  mkdir -p "$root/tmp/app-home/.config"
  cat >"$root/tmp/app-home/.config/Halvorn TAVRO.settings" <<'SETTINGS'
<?xml version="1.0" encoding="UTF-8"?>

<PROPERTIES>
  <VALUE name="audioSetup">
    <DEVICESETUP deviceType="JACK" audioOutputDeviceName="system" audioInputDeviceName="system"/>
  </VALUE>
</PROPERTIES>
SETTINGS
  TAVRO_APP_HOME="$root/tmp/app-home" \
    bash "$here/../standalone/run-standalone.sh" "$root/tmp/start-app" "$root/tmp/screenshots" "$close_window" >"$root/tmp/app.log" 2>&1 \
    || { cat "$root/tmp/app.log"; fail "the installed application on a virtual display"; }
  ok "halvorn-tavro, with settings that name JACK and no JACK library, shows its window and quits"
  # The window as the build tree's test saw it (its screenshot is in SCREENSHOT_DIR): a root that
  # lacks what the window needs, fonts for a start, shows a different picture.
  if [ -n "$screenshots" ]; then
    mkdir -p "$screenshots"
    cp "$root/tmp/screenshots/standalone.png" "$screenshots/installed-standalone.png"
    cp "$root/tmp/screenshots/standalone-editor.png" "$screenshots/installed-standalone-editor.png"
    if [ -f "$screenshots/standalone-editor.png" ]; then
      differ=$(compare -metric AE -fuzz 10% "$screenshots/standalone-editor.png" \
        "$screenshots/installed-standalone-editor.png" null: 2>&1 || true)
      # The play line moves with time, a column of at most 700 pixels; the rest must match.
      [ "${differ%%.*}" -le 1000 ] 2>/dev/null \
        || fail "the installed application's window differs from the build tree's in $differ pixels (see $screenshots/installed-standalone-editor.png)"
      ok "the installed application's window matches the build tree's ($differ pixels differ)"
    else
      echo "not compared: no build tree screenshot $screenshots/standalone-editor.png"
    fi
  fi

  echo "== apt-get purge halvorn-tavro"
  in_root apt-get purge -y -qq halvorn-tavro >"$root/tmp/purge.log" 2>&1 \
    || { cat "$root/tmp/purge.log"; fail "apt-get purge"; }
  in_root apt-get autoremove --purge -y -qq >"$root/tmp/autoremove.log" 2>&1 \
    || { cat "$root/tmp/autoremove.log"; fail "apt-get autoremove --purge"; }
  while IFS= read -r f; do
    [ "$f" != /. ] || continue
    if [ -e "$root$f" ] && ! grep -qxF "$f" "$root/tmp/before.files"; then fail "purge left $f"; fi
  done <"$root/tmp/package.files"
  left=$(snapshot | LC_ALL=C comm -3 "$root/tmp/before.files" -)
  [ -z "$left" ] || fail "the root differs from before the install:"$'\n'"$left"
  [ "$(installed)" = "$(cat "$root/tmp/before.packages")" ] || fail "packages differ from before the install"
  ok "purge and autoremove leave the root as it was"
  exit 0
fi

deb="$1"
test_host="$2"
close_window="$(cd "$(dirname "$3")" && pwd)/$(basename "$3")"
screenshots="${4:+$(mkdir -p "$4" && cd "$4" && pwd)}"
[ -f "$deb" ] || { echo "test-deb: no package $deb" >&2; exit 1; }
[ "$(id -u)" -eq 0 ] || { echo "test-deb: needs root (debootstrap, chroot)" >&2; exit 1; }

root=$(mktemp -d /var/tmp/tavro-deb-root.XXXXXX)
trap 'rm -rf --one-file-system "$root"' EXIT

start=$(date +%s)
bash "$here/debian-root.sh" "$root"
echo "minimal root ready in $(($(date +%s) - start)) s"

cp "$deb" "$root/tmp/"
install -D -m 0755 "$test_host" "$root/opt/tavro-test/tavro_host"
[ -x "$close_window" ] || { echo "test-deb: no window closing tool $close_window" >&2; exit 1; }
unshare --mount --propagation private bash "$0" --inside "$root" "$(basename "$deb")" "$close_window" "$screenshots"
