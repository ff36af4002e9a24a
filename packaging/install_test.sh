#!/usr/bin/env bash
# The installed tree as a user's machine gets it:
#
#   install_test.sh BUILD_DIR WORK_DIR
#
# installs into a temporary prefix, validates the desktop entry and the AppStream
# metainfo, reads every manual page, and runs the installed otogi headless with a scenario,
# away from the build tree (no OTOGI_RESOURCE_DIR), checking that it found the installed
# resources.
set -u
build=$1 work=$2
rm -rf "$work"
mkdir -p "$work"
prefix="$work/prefix"
failures=0
ok() { echo "ok   $*"; }
bad() { echo "FAIL $*"; failures=$((failures + 1)); }

cmake --install "$build" --prefix "$prefix" >"$work/install.txt" 2>&1 || { cat "$work/install.txt"; exit 1; }
for f in bin/otogi bin/otogi-server bin/otogi-story share/otogi/tour.scenario \
    share/otogi/images/android/bg_title.png share/otogi/images/android-2x/bg_title.png \
    share/applications/org.otogi.Otogi.desktop share/metainfo/org.otogi.Otogi.metainfo.xml \
    share/icons/hicolor/48x48/apps/org.otogi.Otogi.png \
    share/icons/hicolor/scalable/apps/org.otogi.Otogi.svg \
    share/man/man1/otogi.1 share/man/man1/otogi-server.1 share/man/man1/otogi-story.1 \
    share/otogi-server/content/catalogue.json lib/systemd/system/otogi-server.service; do
  [ -e "$prefix/$f" ] || bad "not installed: $f"
done
for size in 16 24 32 48 64 128 256 512; do
  icon="$prefix/share/icons/hicolor/${size}x${size}/apps/org.otogi.Otogi.png"
  [ "$(identify -format '%wx%h' "$icon" 2>/dev/null)" = "${size}x${size}" ] || bad "icon $size px"
done

desktop-file-validate "$prefix/share/applications/org.otogi.Otogi.desktop" >"$work/desktop.txt" 2>&1 &&
  ok "desktop-file-validate" || { bad "desktop-file-validate"; cat "$work/desktop.txt"; }
appstreamcli validate --no-net --explain "$prefix/share/metainfo/org.otogi.Otogi.metainfo.xml" \
  >"$work/appstream.txt" 2>&1 && ok "appstreamcli validate" || { bad "appstreamcli validate"; cat "$work/appstream.txt"; }
for page in otogi otogi-server otogi-story; do
  warnings=$(man --warnings -E UTF-8 -l "$prefix/share/man/man1/$page.1" 2>&1 >/dev/null)
  [ -z "$warnings" ] && ok "man $page" || bad "man $page: $warnings"
done

unit="$prefix/lib/systemd/system/otogi-server.service"
exec_start=$(sed -n 's/^ExecStart=\([^ ]*\).*/\1/p' "$unit")
[ "$exec_start" = "$prefix/bin/otogi-server" ] && ok "the unit starts the installed server" ||
  bad "the unit starts $exec_start"
grep -q "^User=otogi-server" "$unit" && ok "the unit runs as its own user" || bad "the unit's user"

# The installed program, run from elsewhere, with nothing pointing at the build.
printf 'until-scene Logo1Scene 5\nwait 0.5\nscreenshot logo\nquit\n' >"$work/logo.scenario"
(cd "$work" && env -u OTOGI_RESOURCE_DIR "$prefix/bin/otogi" --headless --script "$work/logo.scenario" \
  --data-dir "$work/data" --screenshot-dir "$work/shots" --log "$work/otogi.log" >"$work/otogi.txt" 2>&1) &&
  ok "installed otogi ran its scenario" || { bad "installed otogi failed"; tail -5 "$work/otogi.txt"; }
grep -q "resources in $prefix/share/otogi" "$work/otogi.log" && ok "installed resources used" ||
  bad "not the installed resources: $(grep -m1 'resources in' "$work/otogi.log")"
[ -s "$work/shots/logo.png" ] && ok "screenshot from the installed tree" || bad "no screenshot"
"$prefix/bin/otogi-server" --help >/dev/null 2>&1 && ok "installed otogi-server" || bad "installed otogi-server --help"
"$prefix/bin/otogi-story" commands >/dev/null 2>&1 && ok "installed otogi-story" || bad "installed otogi-story commands"

echo "$failures failed"
[ "$failures" -eq 0 ]
