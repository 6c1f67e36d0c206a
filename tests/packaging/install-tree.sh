#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a folder of its own and checks what a desktop
# finds there: the programs, the desktop entry, the AppStream metainfo, the
# icon at every size, the manual pages and the documentation; then runs
# desktop-file-validate and appstreamcli on the installed files.
#
# usage: install-tree.sh BUILD_DIR gui|nogui
# Exit 77 when a validator is not installed (after every other check passed).
set -euo pipefail

build=${1:?usage: install-tree.sh BUILD_DIR gui|nogui}
gui=${2:?usage: install-tree.sh BUILD_DIR gui|nogui}
fail() { echo "FAIL: $*" >&2; exit 1; }
missing=()

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$work/install.log")"
usr=$work/root/usr

expected=(
    bin/quillorn-list
    share/man/man1/quillorn-list.1.gz
    share/doc/quillorn/README.md
    share/doc/quillorn/copyright
    share/doc/quillorn/changelog.Debian.gz
    share/lintian/overrides/quillorn
    share/doc/quillorn/docs/main-window.png
    share/doc/quillorn/examples/quillorn-list.service
    share/doc/quillorn/examples/quillorn-list-watch.service
    share/doc/quillorn/examples/quillorn-list-update.service
    share/doc/quillorn/examples/quillorn-list-update.timer
    share/doc/quillorn/examples/nginx-music.conf
)
sizes=(16 32 48 64 128 256)
if [ "$gui" = gui ]; then
    expected+=(
        bin/quillorn
        share/man/man1/quillorn.1.gz
        share/applications/org.example.quillorn.desktop
        share/metainfo/org.example.quillorn.metainfo.xml
        share/icons/hicolor/scalable/apps/quillorn.svg
    )
    for size in "${sizes[@]}"; do
        expected+=("share/icons/hicolor/${size}x${size}/apps/quillorn.png")
    done
fi
for path in "${expected[@]}"; do
    [ -f "$usr/$path" ] || fail "not installed: /usr/$path"
done
[ -x "$usr/bin/quillorn-list" ] || fail "/usr/bin/quillorn-list is not executable"
# The README's picture is found from where the README is installed.
grep -q '(docs/main-window.png)' "$usr/share/doc/quillorn/README.md" \
    || fail "the installed README does not show docs/main-window.png"

# The licence, in Debian's machine-readable format, and a changelog whose
# newest entry is this version.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$usr/share/doc/quillorn/copyright" || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$usr/share/doc/quillorn/copyright" || fail "the copyright file names another licence"
version=$("$usr/bin/quillorn-list" --version | sed 's/^quillorn-list //')
newest=$(zcat "$usr/share/doc/quillorn/changelog.Debian.gz" | head -n 1)
[[ $newest == "quillorn ($version-"* ]] || fail "the changelog's newest entry is not $version: $newest"

[ "$gui" = gui ] || { echo "PASS: the installed tree of quillorn-list"; exit 0; }

grep -q '<project_license>GPL-3.0-or-later</project_license>' \
    "$usr/share/metainfo/org.example.quillorn.metainfo.xml" || fail "the metainfo names no project licence"

[ -x "$usr/bin/quillorn" ] || fail "/usr/bin/quillorn is not executable"
entry=$usr/share/applications/org.example.quillorn.desktop
grep -qx 'Exec=quillorn' "$entry" || fail "the desktop entry does not start quillorn: $(grep '^Exec' "$entry")"
grep -qx 'Icon=quillorn' "$entry" || fail "the desktop entry names another icon: $(grep '^Icon' "$entry")"
# Each bitmap holds the size its folder promises.
if command -v file >/dev/null; then
    for size in "${sizes[@]}"; do
        icon=$usr/share/icons/hicolor/${size}x${size}/apps/quillorn.png
        file -b "$icon" | grep -q "^PNG image data, $size x $size," \
            || fail "${size}x${size}/apps/quillorn.png is $(file -b "$icon")"
    done
else
    missing+=("file (Debian package file)")
fi

if command -v desktop-file-validate >/dev/null; then
    out=$(desktop-file-validate "$entry" 2>&1) || fail "desktop-file-validate: $out"
    ! grep -Eq 'error:|warning:' <<<"$out" || fail "desktop-file-validate: $out"
    [ -z "$out" ] || echo "$out"
else
    missing+=("desktop-file-validate (Debian package desktop-file-utils)")
fi

if command -v appstreamcli >/dev/null; then
    # The whole tree: the metainfo, and the desktop entry its launchable names.
    out=$(appstreamcli validate-tree --no-net --strict "$usr" 2>&1) || fail "appstreamcli validate-tree: $out"
    echo "$out"
else
    missing+=("appstreamcli (Debian package appstream)")
fi

if [ ${#missing[@]} -gt 0 ]; then
    echo "SKIP: the tree is complete, but not validated without: ${missing[*]}" >&2
    exit 77
fi
echo "PASS: the installed tree is complete and valid"
