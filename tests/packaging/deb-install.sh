#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian packages on this very machine: builds them with cpack from the
# build tree and checks both with lintian. quillorn-list must stand alone:
# its dependencies, followed all the way down, hold no Qt Widgets, Gui or
# D-Bus package; it is installed alone with apt-get and run, and its bash
# completion loads. Then quillorn, which depends on it, is installed and
# started under Xvfb until its window shows. Both are removed, and none of
# their files is left.
#
# usage: deb-install.sh BUILD_DIR CPACK plain|sanitized
# Exit 77, leaving the machine as it is, unless QUILLORN_TEST_INSTALL=1
# asks for the install (scripts/test does, a plain ctest does not), when
# not root, in a sanitized build, when a tool is missing, when apt cannot
# run here, or when a quillorn package or one of the package's files is
# already installed.
#
# The machine that builds the window has Qt Widgets installed already: the
# headless package is held to its dependency list, which apt follows on a
# server.
set -euo pipefail

build=$(readlink -f "${1:?usage: deb-install.sh BUILD_DIR CPACK plain|sanitized}")
cpack=${2:?usage: deb-install.sh BUILD_DIR CPACK plain|sanitized}
variant=${3:?usage: deb-install.sh BUILD_DIR CPACK plain|sanitized}
skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; exit 1; }

[ "${QUILLORN_TEST_INSTALL:-}" = 1 ] \
    || skip "it installs a package on this machine: QUILLORN_TEST_INSTALL=1 lets it (scripts/test sets it)"
[ "$variant" = plain ] || skip "a sanitized build is not packaged; the normal build's run of this test installs the package"
[ "$(id -u)" -eq 0 ] || skip "installing a package needs root"
for tool in dpkg dpkg-query dpkg-deb dpkg-shlibdeps apt-get flock lintian Xvfb xdotool; do
    command -v "$tool" >/dev/null || skip "$tool is not installed (scripts/setup installs it)"
done

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-deb.XXXXXX")
chmod 755 "$work" # apt reads the package as its own unprivileged user
installed=0
xvfb=
app=
export DEBIAN_FRONTEND=noninteractive
apt_get() { apt-get -y -qq -o DPkg::Lock::Timeout=120 "$@"; }
cleanup() {
    local status=$?
    set +e
    if [ -n "$app" ]; then kill "$app" 2>/dev/null; wait "$app" 2>/dev/null; fi
    if [ -n "$xvfb" ]; then kill "$xvfb" 2>/dev/null; wait "$xvfb" 2>/dev/null; fi
    if [ "$installed" = 1 ]; then
        echo "removing the quillorn packages after a failure" >&2
        apt_get remove quillorn quillorn-list >/dev/null 2>&1 \
            || dpkg --remove quillorn quillorn-list >/dev/null 2>&1
    fi
    rm -rf "$work"
    exit "$status"
}
trap cleanup EXIT

# Other clones on this machine may run this test at the same time: one at a time.
mkdir -p /run/lock
exec 9>/run/lock/quillorn-deb-install.lock
flock -w 600 9 || skip "another run of this test held the machine for ten minutes"
apt_get check >"$work/apt.log" 2>&1 || skip "apt-get cannot run here: $(tail -n 1 "$work/apt.log")"
for package in quillorn quillorn-list; do
    state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = not-installed ] \
        || skip "a $package package is already on this machine ($state); it is left alone"
done

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$work/cpack.log")"
shopt -s nullglob
lists=("$work"/package/quillorn-list_*.deb)
desktops=("$work"/package/quillorn_*.deb)
[ ${#lists[@]} -eq 1 ] && [ ${#desktops[@]} -eq 1 ] \
    || fail "cpack made other packages than quillorn-list and quillorn: $(ls "$work/package")"
list_deb=${lists[0]}
desktop_deb=${desktops[0]}

# Debian's own checks: no error and no warning (an override names the
# reason of each one that does not apply).
for deb in "$list_deb" "$desktop_deb"; do
    lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1 \
        || fail "lintian $(basename "$deb"): $(grep -v '^running with root' "$work/lintian.log")"
    grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian $(basename "$deb"): $(cat "$work/lintian.log")"
    package=$(dpkg-deb -f "$deb" Package)
    doc=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
    for file in copyright changelog.Debian.gz; do
        grep -qx "./usr/share/doc/$package/$file" <<<"$doc" || fail "$package holds no /usr/share/doc/$package/$file"
    done
    [ "$(dpkg-deb -f "$deb" Section)" = sound ] || fail "$package's section is $(dpkg-deb -f "$deb" Section)"
    [ -n "$(dpkg-deb -f "$deb" Maintainer)" ] || fail "$package has no maintainer"
done
[ "$(dpkg-deb -f "$list_deb" Package)" = quillorn-list ] || fail "package name $(dpkg-deb -f "$list_deb" Package)"
[ "$(dpkg-deb -f "$desktop_deb" Package)" = quillorn ] || fail "package name $(dpkg-deb -f "$desktop_deb" Package)"
version=$(dpkg-deb -f "$list_deb" Version)

# The headless package: QtCore, TagLib and SQLite, and nothing that a
# display needs, however deep.
list_depends=$(dpkg-deb -f "$list_deb" Depends)
echo "quillorn-list Depends: $list_depends"
for runtime in libqt6core6 'libtag1v5|libtag2' libsqlite3-0; do
    [[ ", $list_depends," =~ ,\ ($runtime)\ \(\>=\ [0-9.~a-z+]+\), ]] \
        || fail "quillorn-list has no versioned dependency on $runtime: $list_depends"
done
names=$(sed 's/([^)]*)//g; s/[|,]/\n/g' <<<"$list_depends" | tr -d ' ' | grep .)
closure=$(apt-cache depends --recurse --no-recommends --no-suggests --no-conflicts --no-breaks \
    --no-replaces --no-enhances $names 2>/dev/null | grep -E '^[a-z0-9]' | sort -u)
[ -n "$closure" ] || fail "apt-cache cannot follow quillorn-list's dependencies"
display=$(grep -E '^libqt6(gui|widgets|dbus|xcbqpa|opengl)|^libx11|^libxcb|^libgl1|^libglx|^libegl|^libwayland' <<<"$closure" || true)
[ -z "$display" ] || fail "quillorn-list brings what a display needs: $(tr '\n' ' ' <<<"$display")"
echo "quillorn-list brings $(wc -l <<<"$closure") packages, none for a display"

desktop_depends=$(dpkg-deb -f "$desktop_deb" Depends)
echo "quillorn Depends: $desktop_depends"
[[ ", $desktop_depends," == *", quillorn-list (= $version),"* ]] \
    || fail "quillorn does not depend on quillorn-list (= $version): $desktop_depends"
for runtime in libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $desktop_depends," =~ ,\ $runtime\ \(\>=\ [0-9.]+\), ]] || fail "no versioned dependency on $runtime: $desktop_depends"
done
version=${version%-*}

# Files only: dpkg leaves shared folders such as /usr/bin in place.
files_of() { dpkg-deb -c "$1" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }'; }
files_of "$list_deb" >"$work/list-files"
files_of "$desktop_deb" >"$work/desktop-files"
cat "$work/list-files" "$work/desktop-files" >"$work/files"
grep -qx /usr/bin/quillorn-list "$work/list-files" || fail "quillorn-list holds no /usr/bin/quillorn-list"
grep -qx /usr/bin/quillorn "$work/desktop-files" || fail "quillorn holds no /usr/bin/quillorn"
! grep -qx /usr/bin/quillorn "$work/list-files" || fail "quillorn-list holds the desktop program"
while read -r path; do
    [ ! -e "$path" ] || skip "$path is already on this machine; it is not overwritten"
done <"$work/files"

installed=1
apt_get install --no-install-recommends "$list_deb" >"$work/apt.log" 2>&1 \
    || fail "apt-get install quillorn-list failed: $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${db:Status-Status}' quillorn-list)" = installed ] || fail "apt-get did not install quillorn-list"
state=$(dpkg-query -W -f='${db:Status-Status}' quillorn 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "installing quillorn-list brought quillorn ($state)"
while read -r path; do
    [ -f "$path" ] || fail "installed, but $path is missing"
done <"$work/list-files"
completion=$(bash --norc --noprofile -c '. /usr/share/bash-completion/completions/quillorn-list && complete -p quillorn-list') \
    || fail "the installed bash completion does not load"
[ "$completion" = "complete -F _quillorn_list quillorn-list" ] || fail "bash completion: $completion"

# A home of its own, so that no settings of this machine's user are read.
mkdir -p "$work/home" "$work/config" "$work/run" "$work/music/Jazz"
chmod 700 "$work/run"
touch "$work/music/Alpha.mp3" "$work/music/Jazz/Blue.mp3"
userenv=(env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run")

out=$("${userenv[@]}" /usr/bin/quillorn-list --version)
[ "$out" = "quillorn-list $version" ] || fail "/usr/bin/quillorn-list --version printed '$out', not 'quillorn-list $version'"
"${userenv[@]}" /usr/bin/quillorn-list --type 2 --text --no-time "$work/music" "$work/mp3.txt" \
    || fail "the installed quillorn-list failed"
grep -q '^Blue' "$work/mp3.txt" || fail "the installed quillorn-list's list lacks Blue: $(cat "$work/mp3.txt")"

apt_get install --no-install-recommends "$desktop_deb" >"$work/apt.log" 2>&1 \
    || fail "apt-get install quillorn failed: $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${db:Status-Status}' quillorn)" = installed ] || fail "apt-get did not install quillorn"
while read -r path; do
    [ -f "$path" ] || fail "installed, but $path is missing"
done <"$work/desktop-files"

mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1024x768x24 -nolisten tcp -noreset 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
display=$(timeout 20 head -n 1 "$work/display" || true)
[ -n "$display" ] || fail "Xvfb did not start: $(cat "$work/xvfb.log")"
(
    cd "$work/music"
    exec "${userenv[@]}" DISPLAY=":$display" QT_QPA_PLATFORM=xcb /usr/bin/quillorn
) >"$work/quillorn.log" 2>&1 &
app=$!
window=$(DISPLAY=":$display" timeout 20 xdotool search --sync --onlyvisible --name '^Quillorn$' | head -n 1 || true)
[ -n "$window" ] || fail "the installed quillorn showed no window: $(cat "$work/quillorn.log")"
[ "$(readlink "/proc/$app/exe")" = /usr/bin/quillorn ] || fail "the window is not the installed program's"
kill "$app"
wait "$app" 2>/dev/null || true
app=

apt_get remove quillorn quillorn-list >"$work/apt.log" 2>&1 || fail "apt-get remove failed: $(cat "$work/apt.log")"
installed=0
for package in quillorn quillorn-list; do
    state=$(dpkg-query -W -f='${db:Status-Status}' "$package" 2>/dev/null || true)
    [ -z "$state" ] || [ "$state" = not-installed ] || fail "$package is still $state after apt-get remove"
done
while read -r path; do
    [ ! -e "$path" ] || fail "left behind after removal: $path"
done <"$work/files"
for folder in /usr/share/doc/quillorn /usr/share/doc/quillorn-list; do
    [ ! -e "$folder" ] || fail "left behind after removal: $folder"
done
echo "PASS: quillorn-list installed alone and ran, quillorn beside it showed its window, both removed without a trace"
