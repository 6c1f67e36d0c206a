#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# What a screen reader reads of the windows: the program's accessibility
# tree read through AT-SPI (Debian's python3-pyatspi) on a session bus of
# the test's own (dbus-run-session), in a real X session (x-session.sh).
#
# Checked: the three lists and the name box have names of their own
# ("Source folders", "MP3 files", "Target folders", "List file name"), the
# status bar reads its text, and of the options dialog only the page shown
# is showing; in English and French.
#
# usage: screen-reader.sh QUILLORN
# Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: screen-reader.sh QUILLORN}")
here=$(cd "$(dirname "$0")" && pwd)
. "$here/x-session.sh"
need Xvfb xvfb
need xdotool xdotool
need dbus-run-session dbus
[ -x /usr/libexec/at-spi-bus-launcher ] || skip "no AT-SPI bus (Debian package at-spi2-core)"
/usr/bin/python3 -c 'import pyatspi' 2>/dev/null || skip "no pyatspi (Debian package python3-pyatspi)"

x_session_scratch quillorn-e2e-screen-reader
work=$x_session_work
x_session_start || skip "$x_session_error"
x_session_wm || fail "$x_session_error"

cat >"$work/read.py" <<'PYTHON'
import sys, time
import pyatspi
from atspi_tree import application, walk

language = sys.argv[1]
expected = {
    "0": ["Source folders", "MP3 files", "Target folders", "List file name"],
    "1": ["Dossiers source", "Fichiers MP3", "Dossiers de destination", "Nom du fichier de la liste"],
}[language]

def app():
    for _ in range(300):
        a = application()
        if a is not None:
            return a
        time.sleep(0.1)
    sys.exit("FAIL: quillorn is not on the accessibility bus")

def showing(node):
    return node.getState().contains(pyatspi.STATE_SHOWING)

def window(a, title):
    for _ in range(300):
        for i in range(a.childCount):
            w = a.getChildAtIndex(i)
            if w is not None and w.name == title and showing(w):
                return w
        time.sleep(0.1)
    sys.exit("FAIL: no window " + title)

main = window(app(), "Quillorn")
nodes = list(walk(main))
names = [n.name for n in nodes if n.getRole() in (pyatspi.ROLE_LIST, pyatspi.ROLE_TREE, pyatspi.ROLE_TEXT, pyatspi.ROLE_ENTRY)]
for name in expected:
    if name not in names:
        sys.exit("FAIL: no list or box named %r among %r" % (name, names))
# A drive box's drop-down list is the box's own part, named by the box.
unnamed = [n for n in nodes if n.getRole() == pyatspi.ROLE_LIST and not n.name
           and n.parent is not None and n.parent.getRole() != pyatspi.ROLE_COMBO_BOX]
if unnamed:
    sys.exit("FAIL: lists without a name: %r" % [(n.parent.getRoleName(), n.parent.name) for n in unnamed])
if not any(n.name.startswith("Quillorn Build v") for n in nodes if n.getRole() != pyatspi.ROLE_FRAME):
    sys.exit("FAIL: the status bar reads no text: %r" % [(n.getRoleName(), n.name) for n in nodes])
print("ready", flush=True)
sys.stdin.readline()  # the options dialog is opened meanwhile

options = window(app(), "Options")
shown = [n.name for n in walk(options) if n.getRole() == pyatspi.ROLE_CHECK_BOX and showing(n)]
hidden_page = {"0": "Regularly update list", "1": "Actualiser régulièrement la liste"}[language]
first_page = {"0": "Open once done", "1": "Ouvrir la liste une fois terminée"}[language]
if first_page not in shown:
    sys.exit("FAIL: the page shown is not showing: %r" % shown)
if hidden_page in shown:
    sys.exit("FAIL: a hidden page reads as showing: %r" % shown)
print("PASS", language)
PYTHON

check_language() {
    local language=$1
    mkdir -p "$work/$language/config" "$work/$language/home"
    printf '[QUOR]\nHTML=Oui\nAutoUpdate=Oui\nLangue=%s\n' "$language" >"$work/$language/config/OSK.conf"
    mkfifo "$work/$language/to-reader"
    (
        cd "$work/$language"
        exec dbus-run-session -- bash -c '
            /usr/libexec/at-spi-bus-launcher --launch-immediately &
            launcher=$!
            QT_LINUX_ACCESSIBILITY_ALWAYS_ON=1 QT_ACCESSIBILITY=1 "$0" &
            app=$!
            PYTHONPATH="$4" /usr/bin/python3 "$1" "$2" <"$3"
            status=$?
            kill $app $launcher 2>/dev/null
            wait $app 2>/dev/null
            exit $status' "$quillorn" "$work/read.py" "$language" "$work/$language/to-reader" \
            "$here"
    ) >"$work/$language/reader.log" 2>&1 &
    local session=$!
    x_session_track "$session"
    exec 7>"$work/$language/to-reader"
    ready() { grep -q '^ready' "$work/$language/reader.log" || ! kill -0 "$session" 2>/dev/null; }
    wait_until "the reader did not read the main window" ready
    grep -q '^ready' "$work/$language/reader.log" || fail "$(cat "$work/$language/reader.log")"
    local main
    main=$(xdotool search --onlyvisible --name '^Quillorn$' | head -n 1)
    xdotool windowactivate --sync "$main" key ctrl+comma
    echo go >&7
    exec 7>&-
    local status=0
    wait "$session" || status=$?
    x_session_forget "$session"
    [ "$status" = 0 ] || fail "$(cat "$work/$language/reader.log")"
    grep "^PASS" "$work/$language/reader.log"
}

export HOME XDG_CONFIG_HOME
HOME=$work/0/home XDG_CONFIG_HOME=$work/0/config check_language 0
HOME=$work/1/home XDG_CONFIG_HOME=$work/1/config check_language 1
echo "PASS: names read through AT-SPI in both languages"
