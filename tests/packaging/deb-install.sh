#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The Debian package on this very machine: builds it with cpack from the
# build tree, checks it with lintian, installs it with apt-get, runs the installed quillorn-list,
# starts the installed quillorn under Xvfb until its window shows, removes
# the package and checks that none of its files is left.
#
# usage: deb-install.sh BUILD_DIR CPACK plain|sanitized
# Exit 77, leaving the machine as it is, unless QUILLORN_TEST_INSTALL=1
# asks for the install (scripts/test does, a plain ctest does not), when
# not root, in a sanitized build, when a tool is missing, when apt cannot
# run here, or when a quillorn package or one of the package's files is
# already installed.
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
        echo "removing the quillorn package after a failure" >&2
        apt_get remove quillorn >/dev/null 2>&1 || dpkg --remove quillorn >/dev/null 2>&1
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
state=$(dpkg-query -W -f='${db:Status-Status}' quillorn 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] \
    || skip "a quillorn package is already on this machine ($state); it is left alone"

"$cpack" --config "$build/CPackConfig.cmake" -G DEB -B "$work/package" >"$work/cpack.log" 2>&1 \
    || fail "cpack failed: $(cat "$work/cpack.log")"
shopt -s nullglob
debs=("$work"/package/quillorn_*.deb)
[ ${#debs[@]} -eq 1 ] || fail "cpack made ${#debs[@]} packages: $(ls "$work/package")"
deb=${debs[0]}

# Debian's own checks: no error and no warning (an override names the
# reason of each one that does not apply).
lintian --fail-on error,warning --display-level '>=warning' "$deb" >"$work/lintian.log" 2>&1 \
    || fail "lintian: $(grep -v '^running with root' "$work/lintian.log")"
grep -q '^[EW]: ' "$work/lintian.log" && fail "lintian: $(cat "$work/lintian.log")"
doc=$(dpkg-deb -c "$deb" | awk '{ print $6 }')
for file in copyright changelog.Debian.gz; do
    grep -qx "./usr/share/doc/quillorn/$file" <<<"$doc" || fail "the package holds no /usr/share/doc/quillorn/$file"
done

field() { dpkg-deb -f "$deb" "$1"; }
[ "$(field Package)" = quillorn ] || fail "package name $(field Package)"
[ "$(field Section)" = sound ] || fail "section $(field Section)"
[ -n "$(field Maintainer)" ] || fail "no maintainer"
depends=$(field Depends)
for runtime in libqt6core6 libqt6gui6 libqt6widgets6; do
    [[ ", $depends," =~ ,\ $runtime\ \(\>=\ [0-9.]+\), ]] || fail "no versioned dependency on $runtime: $depends"
done
echo "Depends: $depends"
version=$(field Version)
version=${version%-*}

# Files only: dpkg leaves shared folders such as /usr/bin in place.
dpkg-deb -c "$deb" | awk '$1 !~ /^d/ { sub(/^\./, "", $6); print $6 }' >"$work/files"
grep -qx /usr/bin/quillorn "$work/files" || fail "the package holds no /usr/bin/quillorn"
while read -r path; do
    [ ! -e "$path" ] || skip "$path is already on this machine; it is not overwritten"
done <"$work/files"

installed=1
apt_get install --no-install-recommends "$deb" >"$work/apt.log" 2>&1 \
    || fail "apt-get install failed: $(cat "$work/apt.log")"
[ "$(dpkg-query -W -f='${db:Status-Status}' quillorn)" = installed ] || fail "apt-get did not install quillorn"
while read -r path; do
    [ -f "$path" ] || fail "installed, but $path is missing"
done <"$work/files"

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

apt_get remove quillorn >"$work/apt.log" 2>&1 || fail "apt-get remove failed: $(cat "$work/apt.log")"
installed=0
state=$(dpkg-query -W -f='${db:Status-Status}' quillorn 2>/dev/null || true)
[ -z "$state" ] || [ "$state" = not-installed ] || fail "quillorn is still $state after apt-get remove"
while read -r path; do
    [ ! -e "$path" ] || fail "left behind after removal: $path"
done <"$work/files"
[ ! -e /usr/share/doc/quillorn ] || fail "left behind after removal: /usr/share/doc/quillorn"
echo "PASS: $(basename "$deb") installed, ran its window and quillorn-list, and was removed without a trace"
