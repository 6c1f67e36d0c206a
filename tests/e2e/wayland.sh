#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The desktop program on Wayland: a headless weston compositor of the
# test's own, Qt's wayland platform, and lists made there with nothing on
# stderr (no warning of Qt's X11 tray code where there is no X11).
#
# Headless weston has no seat: nothing can press a key or a button there,
# and Qt's Wayland client crashes on keys sent in-process to a text box
# without one. The list button is pressed as a screen reader or a switch
# device presses it, through its accessible action on AT-SPI (Debian's
# python3-pyatspi), on a session bus of the test's own (dbus-run-session).
#
# Checked, each run by a quillorn of its own:
# - regeneration on, every minute: the pressed run writes the list with no
#   box, and a minute later the timed run writes it again after the test
#   removed it;
# - regeneration off: the pressed run writes the list and says so in a box,
#   which its OK button closes.
#
# usage: wayland.sh QUILLORN
# Exit 77 when weston, Qt's wayland platform or AT-SPI is missing.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: wayland.sh QUILLORN}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x-session.sh"
need weston weston
need dbus-run-session dbus
qt_plugins=$(qtpaths6 --plugin-dir 2>/dev/null || echo /usr/lib/x86_64-linux-gnu/qt6/plugins)
[ -e "$qt_plugins/platforms/libqwayland-generic.so" ] || skip "no Qt wayland platform (Debian package qt6-wayland)"
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no AT-SPI bus (Debian package at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (Debian package python3-pyatspi)"

x_session_scratch quillorn-e2e-wayland
work=$x_session_work
runtime=$work/runtime
mkdir -p -m 700 "$runtime"

XDG_RUNTIME_DIR=$runtime weston --backend=headless-backend.so --socket=wayland-quillorn \
    --width=1280 --height=1024 --idle-time=0 >"$work/weston.log" 2>&1 &
x_session_track $!
wait_until "weston did not start: $(cat "$work/weston.log")" test -S "$runtime/wayland-quillorn"

cat >"$work/press.py" <<'PYTHON'
import os, sys, time
import pyatspi
from atspi_tree import application, walk

mode, listPath = sys.argv[1], sys.argv[2]

def until(what, seconds, check):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        found = check()
        if found:
            return found
        time.sleep(0.1)
    sys.exit("FAIL: " + what)

def windows(role):
    a = application()
    return [a.getChildAtIndex(i) for i in range(a.childCount)
            if a.getChildAtIndex(i) is not None and a.getChildAtIndex(i).getRole() == role]

def button(window, name):
    for node in walk(window):
        if node.getRole() == pyatspi.ROLE_PUSH_BUTTON and node.name == name:
            return node
    return None

def press(node):
    action = node.queryAction()
    names = [action.getName(i) for i in range(action.nActions)]
    if "Press" not in names:
        sys.exit("FAIL: %r offers no Press, only %r" % (node.name, names))
    action.doAction(names.index("Press"))

until("quillorn is not on the accessibility bus", 30, application)
main = until("no main window", 30, lambda: [w for w in windows(pyatspi.ROLE_FRAME) if w.name == "Quillorn"])[0]
press(until("no list button", 30, lambda: button(main, "Make the list !")))
until("the pressed run wrote no list", 30, lambda: os.path.exists(listPath))

if mode == "timed":
    time.sleep(1)
    if windows(pyatspi.ROLE_ALERT):
        sys.exit("FAIL: a run with regeneration on opened a box")
    os.remove(listPath)
    # The timer started with the pressed run; its first tick is a minute on.
    until("no timed run wrote the list again", 90, lambda: os.path.exists(listPath))
else:
    box = until("no box said the list is made", 30, lambda: windows(pyatspi.ROLE_ALERT))[0]
    texts = [n.name for n in walk(box) if n.getRole() == pyatspi.ROLE_LABEL]
    if "Done !" not in texts:
        sys.exit("FAIL: the box reads %r" % texts)
    press(until("the box has no OK button", 30, lambda: button(box, "OK")))
    until("the box stayed open", 30, lambda: not windows(pyatspi.ROLE_ALERT))
print("PASS", mode, flush=True)
PYTHON

# One quillorn on the compositor, its list in its folder, driven by
# press.py in the mode given; its stderr apart from the buses' own.
check_run() {
    local mode=$1 update=$2
    local dir=$work/$mode
    mkdir -p "$dir/config" "$dir/home" "$dir/music"
    printf '[QUOR]\nAutoUpdate=%s\nAutoUpdateTime=1\nRunNote=Non\n' "$update" >"$dir/config/OSK.conf"
    touch "$dir/music/Alpha.mp3"
    (
        cd "$dir/music"
        exec env -u DISPLAY XDG_RUNTIME_DIR="$runtime" WAYLAND_DISPLAY=wayland-quillorn \
            QT_QPA_PLATFORM=wayland HOME="$dir/home" XDG_CONFIG_HOME="$dir/config" LC_ALL=C.UTF-8 \
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 \
            dbus-run-session -- bash -c '
                /usr/libexec/at-spi-bus-launcher --launch-immediately &
                launcher=$!
                "$0" 2>"$1" &
                app=$!
                PYTHONPATH="$5" /usr/bin/python3 "$2" "$3" "$4"
                status=$?
                kill -0 $app 2>/dev/null || { echo "FAIL: quillorn ended"; status=1; }
                kill $app $launcher 2>/dev/null
                wait $app 2>/dev/null
                exit $status' \
            "$quillorn" "$dir/quillorn.err" "$work/press.py" "$mode" "$dir/music/mp3.txt" \
            "$here"
    ) >"$dir/session.log" 2>&1 &
    local session=$!
    x_session_track "$session"
    local status=0
    wait "$session" || status=$?
    x_session_forget "$session"
    [ "$status" = 0 ] || fail "$mode: $(cat "$dir/session.log") / stderr: $(cat "$dir/quillorn.err")"
    grep -q '^Alpha' "$dir/music/mp3.txt" || fail "$mode: the list does not hold the track"
    [ ! -s "$dir/quillorn.err" ] || fail "$mode: quillorn wrote on stderr: $(cat "$dir/quillorn.err")"
    grep "^PASS" "$dir/session.log"
}

check_run timed Oui
check_run box Non
echo "PASS: lists made on Wayland, by hand and timed, with nothing on stderr"
