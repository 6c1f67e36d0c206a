#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Installs the build into a folder of its own and checks what a desktop
# finds there: the programs, the desktop entry, the AppStream metainfo, the
# icon at every size, the manual pages, the documentation (whose README
# links only files installed beside it) and the shell completions; then runs
# desktop-file-validate and appstreamcli on the installed files. The
# README's way to remove an install without a package leaves no file and no
# folder of it behind.
#
# usage: install-tree.sh BUILD_DIR gui|nogui README
# Exit 77 when a validator is not installed (after every other check passed).
set -euo pipefail

build=${1:?usage: install-tree.sh BUILD_DIR gui|nogui README}
gui=${2:?usage: install-tree.sh BUILD_DIR gui|nogui README}
readme=${3:?usage: install-tree.sh BUILD_DIR gui|nogui README}
fail() { echo "FAIL: $*" >&2; exit 1; }
missing=()

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-install.XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr >"$work/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$work/install.log")"
usr=$work/root/usr

doc=share/doc/quillorn-list
expected=(
    bin/quillorn-list
    share/man/man1/quillorn-list.1.gz
    $doc/README.md
    $doc/copyright
    $doc/changelog.Debian.gz
    share/lintian/overrides/quillorn-list
    $doc/docs/main-window.png
    $doc/docs/quillorn-index.schema.json
    $doc/examples/quillorn-list.service
    $doc/examples/quillorn-list-watch.service
    $doc/examples/quillorn-list-update.service
    $doc/examples/quillorn-list-update.timer
    $doc/examples/quillorn-list-system.service
    $doc/examples/quillorn-list.conf
    $doc/examples/nginx-music.conf
    share/bash-completion/completions/quillorn-list
    share/zsh/vendor-completions/_quillorn-list
    share/fish/vendor_completions.d/quillorn-list.fish
)
sizes=(16 32 48 64 128 256)
if [ "$gui" = gui ]; then
    expected+=(
        bin/quillorn
        share/man/man1/quillorn.1.gz
        share/doc/quillorn/copyright
        share/doc/quillorn/changelog.Debian.gz
        share/lintian/overrides/quillorn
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
# The README's picture, and every file it links to, is found from where the
# README is installed.
grep -q '(docs/main-window.png)' "$usr/$doc/README.md" \
    || fail "the installed README does not show docs/main-window.png"
grep -oE '\]\([^)#:]+\)' "$usr/$doc/README.md" | sed 's/^](//; s/)$//' | sort -u >"$work/links"
[ -s "$work/links" ] || fail "the README links no file"
while read -r link; do
    [ -f "$usr/$doc/$link" ] || fail "the installed README links $link, which is not installed beside it"
done <"$work/links"

# The licence, in Debian's machine-readable format, and a changelog whose
# newest entry is this version.
grep -qx 'Format: https://www.debian.org/doc/packaging-manuals/copyright-format/1.0/' \
    "$usr/$doc/copyright" || fail "the copyright file is not in the machine-readable format"
grep -qx 'License: GPL-3+' "$usr/$doc/copyright" || fail "the copyright file names another licence"
version=$("$usr/bin/quillorn-list" --version | sed 's/^quillorn-list //')
newest=$(zcat "$usr/$doc/changelog.Debian.gz" | head -n 1)
[[ $newest == "quillorn ($version-"* ]] || fail "the changelog's newest entry is not $version: $newest"

# The README's removal without a package, in a tree that held a folder of
# its own before: only what the install made goes. The manifest names the
# installed paths without DESTDIR: the commands run on a copy that names
# them inside it, and nothing else is touched.
root=$work/uninstall
mkdir -p "$root/usr/local/games"
touch "$root/usr/local/games/kept"
DESTDIR="$root" cmake --install "$build" >"$work/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$work/install.log")"
sed "s|^|$root|" "$build/install_manifest.txt" >"$work/manifest"
grep -q . "$work/manifest" || fail "the install made no manifest"
remove=$(sed -n '/^sudo xargs -d .* rm -f < build\/install_manifest.txt$/,/rmdir/p' "$readme")
[ -n "$remove" ] || fail "the README shows no removal by install_manifest.txt"
remove=$(sed 's/^sudo //; s/| sudo /| /; s|build/install_manifest.txt|"$work/manifest"|g' <<<"$remove")
grep -q 'install_manifest' <<<"$remove" && fail "the README's removal names another manifest: $remove"
(eval "$remove") || fail "the README's removal failed: $remove"
left=$(cd "$root" && find . -mindepth 1 | sort | tr '\n' ' ')
[ "$left" = "./usr ./usr/local ./usr/local/games ./usr/local/games/kept " ] \
    || fail "the README's removal left: $left"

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
