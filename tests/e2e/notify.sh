#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs that nobody watches tell their failure through the desktop's
# notification service. A real X session (x-session.sh) with openbox and
# trayer, a session bus of the test's own and the dunst notification daemon
# on it; quillorn has regeneration on, so that its runs open no box.
#
# Checked, with a screenshot at each step: a run whose list cannot be
# written (its path names a folder) shows no box and sends one notification
# whose summary and body, read back from dunst's history, give the failure,
# the list's path and the reason, in the interface language; the next run
# that writes the list sends one saying it is mended; the status bar's tool
# tip gives its whole text. Both languages.
#
# usage: notify.sh QUILLORN [SHOTS_DIR]
# Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: notify.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
. "$(dirname "$0")/x-session.sh"
need Xvfb xvfb
need xdotool xdotool
need trayer trayer
need openbox openbox
need xwininfo x11-utils
need dbus-daemon dbus
need dunst dunst
need dunstctl dunst
need python3 python3

x_session_scratch quillorn-e2e-notify
work=$x_session_work
x_session_shots_in "$shots"
app=

x_session_start || skip "$x_session_error"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"
x_session_wm || fail "$x_session_error"
x_session_tray_start || fail "$x_session_error"

# A session bus of the test's own, and dunst on it.
dbus-daemon --session --nofork --nopidfile --address="unix:path=$work/bus" >"$work/bus.log" 2>&1 &
x_session_track $!
export DBUS_SESSION_BUS_ADDRESS="unix:path=$work/bus"
wait_until "the session bus did not start" test -S "$work/bus"
dunst >"$work/dunst.log" 2>&1 &
x_session_track $!
dunst_up() { dunstctl is-paused >/dev/null 2>&1; }
wait_until "dunst did not take the notification service" dunst_up

# The notifications dunst was shown, closed into its history, as lines of
# "summary|body".
notices() {
    dunstctl close-all >/dev/null 2>&1 || true
    dunstctl history | python3 -c '
import json, sys
for n in reversed(json.load(sys.stdin)["data"][0]):
    if n["appname"]["data"] == "Quillorn":
        print(n["summary"]["data"] + "|" + n["body"]["data"].replace("\n", " "))
'
}
# Those of the language being checked: dunst 1.9 cannot clear its history.
seen=0
count_is() { [ "$(notices | wc -l)" = "$((seen + $1))" ]; }
latest() { notices | tail -n 1; }

start_quillorn() {
    local language=$1
    mkdir -p "$work/$language/config" "$work/$language/home" "$work/$language/music"
    printf '[QUOR]\nAutoUpdate=Oui\nAutoUpdateTime=60\nLangue=%s\nRunNote=Non\n' "$language" \
        >"$work/$language/config/OSK.conf"
    touch "$work/$language/music/Alpha.mp3"
    (
        cd "$work/$language/music"
        exec env HOME="$work/$language/home" XDG_CONFIG_HOME="$work/$language/config" \
            XDG_RUNTIME_DIR="$work" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn"
    ) >>"$work/quillorn.log" 2>&1 &
    app=$!
    x_session_track "$app"
    main_window_shown "$work/quillorn.log"
}

check_language() {
    local language=$1 failed=$2 mended=$3
    local list="$work/$language/music/mp3.txt"
    start_quillorn "$language"
    # The list's path names a folder: nothing replaces it.
    mkdir -p "$list"
    click_list_button
    wait_until "no notification came of the failed run: $(cat "$work/dunst.log")" count_is 1
    shot "$language-1-failure-notified"
    no_box || fail "the unattended run opened a box"
    local notice
    notice=$(latest)
    [[ $notice == "$failed|"* ]] || fail "the notification reads: $notice"
    [[ $notice == *"$list"* ]] || fail "the notification names no path: $notice"
    [[ $notice == *"$4"* ]] || fail "the notification gives no reason: $notice"

    # The status bar's tool tip gives its whole text.
    xdotool mousemove --window "$main_window" 100 $((main_menubar + 5100 / 15))
    sleep 1.5
    shot "$language-2-status-tool-tip"

    rmdir "$list"
    click_list_button
    wait_until "no notification came of the mended run" count_is 2
    notice=$(latest)
    [ "$notice" = "$mended $list" ] || fail "the mended notification reads: $notice"
    [ -f "$list" ] || fail "the list was not written"
    click_list_button
    sleep 1
    count_is 2 || fail "a second good run notified again: $(notices)"
    shot "$language-3-mended"
    x_session_stop "$app"
    app=
    seen=$((seen + 2))
}

check_language 0 "The list could not be made" "The list is made again|Written:" "names a folder"
check_language 1 "La liste n'a pas pu être faite" "La liste est de nouveau faite|Écrite :" "désigne un répertoire"

echo "PASS: unattended failures notified through dunst; screenshots in $x_session_shots"
