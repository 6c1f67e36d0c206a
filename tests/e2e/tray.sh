#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The notification-area icon in a real X session (x-session.sh): Xvfb, the
# openbox window manager (for a real close box) and trayer, an XEmbed tray
# fixed at the top right corner, so that the icon's place is known.
# quillorn runs with a home of its own and no session bus, so that Qt docks
# its icon the XEmbed way.
#
# Checked, with a screenshot at each step: the icon docks in the tray;
# File > Hide window hides the window; a left click on the icon shows it
# again; a right click pops up the file menu, with Hide window while the
# window is shown and without it while hidden; its Quit ends the program and
# takes the icon away; the close box does the same. Without a tray Hide
# window is not offered; it comes with a tray, and a tray that goes away
# brings the hidden window back.
#
# usage: tray.sh QUILLORN [SHOTS_DIR]
# Screenshots of the screen go to SHOTS_DIR (default: the work folder, kept
# only on failure). Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: tray.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
. "$(dirname "$0")/x-session.sh"
need Xvfb xvfb
need xdotool xdotool
need trayer trayer
need openbox openbox
need xwininfo x11-utils
need xprop x11-utils

x_session_scratch quillorn-e2e-tray
work=$x_session_work
x_session_shots_in "$shots"
app=

named() { [[ $(xwininfo -root -tree) == *"\"$1\""* ]]; }
not_named() { ! named "$1"; }
active() { [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ]; }

# The program's only client windows without a name of their own are its
# menus, named after the program.
menu_height() {
    local id
    for id in $(xwininfo -root -children | awk '/"quillorn": \("quillorn"/ { print $1 }'); do
        if viewable "$id"; then
            xwininfo -id "$id" | awk '/^ +Height:/ { print $2 }'
            return 0
        fi
    done
    return 1
}
menu_open() { menu_height >/dev/null; }
menu_closed() { ! menu_open; }

# The icon shows the program's picture: more than the tray's own colour.
icon_painted() {
    command -v import >/dev/null || return 0
    local id info colours
    id=$(icon)
    info=$(xwininfo -id "$id")
    colours=$(import -window root -crop "$(awk '/^ +Width:/ { w = $2 } /^ +Height:/ { h = $2 }
        /Absolute upper-left X:/ { x = $4 } /Absolute upper-left Y:/ { y = $4 }
        END { printf "%dx%d+%d+%d", w, h, x, y }' <<<"$info")" -format %k info: 2>/dev/null || echo 0)
    [ "$colours" -gt 4 ]
}

start_tray() { x_session_tray_start || fail "$x_session_error"; }
stop_tray() { x_session_tray_stop || fail "$x_session_error"; }

start_quillorn() {
    (
        cd "$work/music"
        # A bus address that leads nowhere: no StatusNotifierItem host.
        exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
            XDG_RUNTIME_DIR="$work" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
            QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn"
    ) >>"$work/quillorn.log" 2>&1 &
    app=$!
    x_session_track "$app"
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillorn$' | head -n 1 || true)
    [ -n "$window" ] || fail "the main window did not show: $(cat "$work/quillorn.log")"
    # Made active by the window manager a moment after it shows; a menu
    # opened before then would lose its button's release (see 3. below).
    wait_until "the main window was not made active" active
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The layout is in twips, 15 to the pixel at 96 DPI; the menu bar is
    # what the window has above its 5340-twip client area.
    menubar=$((HEIGHT - 5340 / 15))
    [ "$menubar" -gt 0 ] || fail "unexpected window height $HEIGHT"
}

app_ended() { [ -z "$(ps -o stat= -p "$app" 2>/dev/null | grep -v '^Z')" ]; }

# The program ended by itself, well, and its icon went with it.
expect_ended() {
    wait_until "quillorn did not end after $1" app_ended
    local status=0
    wait "$app" || status=$?
    x_session_forget "$app"
    app=
    [ "$status" = 0 ] || fail "quillorn ended with status $status after $1: $(cat "$work/quillorn.log")"
    wait_until "the icon stayed in the tray after $1" undocked
}

# Opens File from the menu bar.
open_file_menu() {
    xdotool mousemove --window "$window" 15 $((menubar / 2)) click 1
    wait_until "the file menu did not open" menu_open
}

close_menu() {
    xdotool key Escape
    wait_until "the menu did not close" menu_closed
}

x_session_start || skip "$x_session_error"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"

mkdir -p "$work/home" "$work/config" "$work/data" "$work/music"
touch "$work/music/Alpha.mp3"

x_session_wm || fail "$x_session_error"
start_tray

# 1. Start-up: the window is shown and its icon docks in the tray.
start_quillorn
wait_until "the icon did not dock in the tray: $(xwininfo -root -tree)" docked
wait_until "the docked icon shows no picture" icon_painted
shot 01-started-icon-docked

# 2. File > Hide window hides the window; the icon stays.
open_file_menu
full=$(menu_height)
shot 02-file-menu
xdotool key Down Return
wait_until "Hide window did not hide the window" hidden "$window"
docked || fail "the icon went away with the window"
shot 03-hidden

# 3. A left click on the icon shows the window again.
click_icon 1
wait_until "a left click on the icon did not show the window" viewable "$window"
# The window manager makes it active a moment later. A pop-up menu open at
# that moment loses the button's release, and Qt then takes the next press
# on the icon for the same one, and drops it.
wait_until "a left click on the icon did not make the window active" active
shot 04-shown-by-left-click

# 4. A right click pops up the file menu; with the window shown it offers
# Hide window, as the menu bar's did.
open_icon_menu
[ "$(menu_height)" = "$full" ] || fail "the icon's menu is $(menu_height) high while shown, the menu bar's $full"
shot 05-icon-menu-window-shown
close_menu

# 5. Hidden, the icon's menu offers no Hide window; its Quit (access key Q)
# ends the program and takes the icon away.
open_file_menu
xdotool key Down Return
wait_until "Hide window did not hide the window" hidden "$window"
open_icon_menu
short=$(menu_height)
[ "$short" -lt "$full" ] || fail "the icon's menu offers Hide window while the window is hidden ($short, $full)"
shot 06-icon-menu-window-hidden
xdotool key q
expect_ended "Quit from the icon's menu"
shot 07-quit-from-icon-menu

# 6. The close box, while the window is shown, ends the program too.
start_quillorn
wait_until "the icon did not dock in the tray" docked
read -r _ _ right top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d ',' | awk -F' = ' '{ print "x", $2 }')
[ -n "${top:-}" ] || fail "the window manager tells no frame around the window"
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
# openbox puts the close box last at the right of the title bar.
xdotool mousemove $((x + WIDTH + right - 10)) $((y - top / 2))
shot 08-pointer-on-close-box
xdotool click 1
expect_ended "a click on the close box"
shot 09-closed-by-close-box

# 7. No tray: Hide window is not offered; the file menu starts with Options.
stop_tray
start_quillorn
open_file_menu
[ "$(menu_height)" = "$short" ] || fail "Hide window is offered with no tray"
shot 10-no-tray-file-menu
xdotool key Down Return
wait_until "the first item of the file menu did not open the options" named Options
options=$(xdotool search --onlyvisible --name '^Options$' | head -n 1 || true)
xdotool windowactivate --sync "$options" key Escape
wait_until "the options dialog did not close" not_named Options

# 8. A tray appears: the icon docks and Hide window comes back.
start_tray
wait_until "the icon did not dock in the tray that came" docked
offered() {
    open_file_menu
    [ "$(menu_height)" = "$full" ] && return 0
    close_menu
    return 1
}
wait_until "Hide window did not come back with the tray" offered
shot 11-tray-came-file-menu
xdotool key Down Return
wait_until "Hide window did not hide the window" hidden "$window"
shot 12-hidden-into-the-new-tray

# 9. The tray goes while the window is hidden: the window comes back, and
# Hide window is gone again.
stop_tray
wait_until "the window stayed hidden with no tray left" viewable "$window"
shot 13-tray-gone-window-back
open_file_menu
[ "$(menu_height)" = "$short" ] || fail "Hide window is still offered with the tray gone"
xdotool key q
expect_ended "Quit from the menu bar"

echo "PASS: the tray icon in a real session; screenshots in $x_session_shots"
