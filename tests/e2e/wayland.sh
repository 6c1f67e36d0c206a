#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop program on Wayland: a headless weston compositor of the
# test's own, Qt's wayland platform. quillorn starts and runs its start-up
# to the end (its icon asked for) with nothing on stderr: no warning of
# Qt's X11 tray code where there is no X11. (Headless weston has no seat:
# nothing can press the list button there, and Qt's Wayland client crashes
# on keys sent in-process to a text box without one.)
#
# usage: wayland.sh QUILLORN
# Exit 77 when weston or Qt's wayland platform is missing.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: wayland.sh QUILLORN}")
. "$(dirname "$0")/x-session.sh"
need weston weston
qt_plugins=$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$qt_plugins/platforms/libqwayland-generic.so" ] || skip "no Qt wayland platform (Debian package qt6-wayland)"

x_session_scratch quillorn-e2e-wayland
work=$x_session_work
runtime=$work/runtime
mkdir -p -m 700 "$runtime"
mkdir -p "$work/config" "$work/home" "$work/music"
touch "$work/music/Alpha.mp3"

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-quillorn \
    --width=1280 --height=1024 --idle-time=0 >"$work/weston.log" 2>&1 &
x_session_track $!
wait_until "weston did not start: $(cat "$work/weston.log")" test -S "$runtime/wayland-quillorn"

on_wayland() {
    env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-quillorn \
        QT_QPA_PLATFORM=wayland HOME="$work/home" XDG_CONFIG_HOME="$work/config" \
        DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" LC_ALL=C.UTF-8 "$@"
}

# Its start-up stores the options, last of all it asks for its icon; then
# it is stopped.
(cd "$work/music" && on_wayland "$quillorn") >"$work/quillorn.out" 2>"$work/quillorn.err" &
app=$!
x_session_track "$app"
wait_until "quillorn did not start up: $(cat "$work/quillorn.err")" test -s "$work/config/OSK.conf"
sleep 2
kill -0 "$app" 2>/dev/null || fail "quillorn ended: $(cat "$work/quillorn.err")"
x_session_stop "$app"
[ ! -s "$work/quillorn.err" ] || fail "quillorn wrote on stderr: $(cat "$work/quillorn.err")"

echo "PASS: quillorn started on Wayland with nothing on stderr"
