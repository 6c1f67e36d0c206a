#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The window while a list run works, in a real X session (x-session.sh):
# Xvfb, the openbox window manager and trayer. The source is a folder tree
# whose two sub-folders at each level are links to the next level: a few
# dozen files on disk, tens of thousands of entries in the list.
#
# Nothing here leans on a run lasting long enough: quillorn runs with its
# test hook QUILLORN_TEST_SLOW_WHILE, so that while the file $hold exists
# each entry takes 25 ms more, the window alive meanwhile. The run is looked
# at, clicked and closed while it is held that way; removing the file lets
# it finish at full speed.
#
# Checked, with screenshots: during a run the status bar shows the entries
# as they are written (in English, then in French), the window draws itself
# again once uncovered, and clicks on the button or keys for the name box
# start no second run; the close box during a run ends the program only once
# the whole list is written; a minimised window, hidden or not, comes back
# restored, raised, active and drawn with a left click on the tray icon; the
# window and the options dialog are centred with their frame.
#
# usage: window-run.sh QUILLORN [SHOTS_DIR]
# Screenshots go to SHOTS_DIR (default: the work folder, kept only on
# failure). Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: window-run.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
. "$(dirname "$0")/x-session.sh"
need Xvfb xvfb
need xdotool xdotool
need trayer trayer
need openbox openbox
need xwininfo x11-utils
need xprop x11-utils
need xmessage x11-utils
need import imagemagick

x_session_scratch quillorn-e2e-run
work=$x_session_work
x_session_shots_in "$shots"
app=
hold="$work/hold"

# The program's only client windows without a name of their own are its
# menus, named after the program.
menu_open() {
    local id
    for id in $(xwininfo -root -children | awk '/"quillorn": \("quillorn"/ { print $1 }'); do
        viewable "$id" && return 0
    done
    return 1
}
menu_closed() { ! menu_open; }

# The settings a run is made with: folders and files, no editor.
settings() {
    mkdir -p "$work/config"
    printf '[QUOR]\nListingType=2\nRunNote=Non\nShowTime=Oui\nHTML=Non\nAutoUpdate=Non\nLangue=%s\n' "$1" \
        >"$work/config/OSK.conf"
}

start_quillorn() {
    (
        cd "$work/music/L0"
        exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
            XDG_RUNTIME_DIR="$work" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
            QUILLORN_TEST_SLOW_WHILE="$hold" QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn"
    ) >>"$work/quillorn.log" 2>&1 &
    app=$!
    x_session_track "$app"
    window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillorn$' | head -n 1 || true)
    [ -n "$window" ] || fail "the main window did not show: $(cat "$work/quillorn.log")"
    wait_until "the icon did not dock in the tray" docked
    eval "$(xdotool getwindowgeometry --shell "$window")"
    # The layout is in twips, 15 to the pixel at 96 DPI; the menu bar is
    # what the window has above its 5340-twip client area.
    menubar=$((HEIGHT - 5340 / 15))
    [ "$menubar" -gt 0 ] || fail "unexpected window height $HEIGHT"
    button_x=$(((5160 + 2535 / 2) / 15))
    button_y=$((menubar + (4440 + 375 / 2) / 15))
}

# A window's frame, title bar included, is centred on the screen, to the pixel.
centred() {
    local info left right top bottom x y w h dx dy
    read -r left right top bottom < <(xprop -id "$1" _NET_FRAME_EXTENTS | sed 's/.*= //; s/,//g')
    [ -n "${bottom:-}" ] || return 1
    info=$(xwininfo -id "$1")
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    w=$(awk '/^ +Width:/ { print $2 }' <<<"$info")
    h=$(awk '/^ +Height:/ { print $2 }' <<<"$info")
    dx=$(((1280 - (w + left + right)) / 2 - (x - left)))
    dy=$(((1024 - (h + top + bottom)) / 2 - (y - top)))
    [ "${dx#-}" -le 1 ] && [ "${dy#-}" -le 1 ]
}

app_ended() { [ -z "$(ps -o stat= -p "$app" 2>/dev/null | grep -v '^Z')" ]; }

# A part of the window, cut out of the screen: a checksum of its pixels.
# Arguments in twips, from the client area's top left corner.
pixels() {
    local info x y
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    import -window root -crop "$(($3 / 15))x$(($4 / 15))+$((x + $1 / 15))+$((y + menubar + $2 / 15))" \
        -format '%#' info: 2>/dev/null
}
button_pixels() { pixels 5160 4440 2535 375; }
status_pixels() { pixels 0 4965 7830 375; }

# The status bar shows something else than it showed when $1 was taken.
status_not() { [ "$(status_pixels)" != "$1" ]; }

# The held run's window went through its event loop, repainting the status
# bar, three times from now: whatever the window system had queued for it
# before has been handled by then, during the run.
window_turns() {
    local seen
    for _ in 1 2 3; do
        seen=$(status_pixels)
        wait_until "the status bar did not change during the run ($1)" status_not "$seen"
    done
}

list="$work/music/L0/mp3.txt"

# Whether quillorn holds open the file it writes the list into before the
# list is published (unnamed, or hidden, in the list's folder).
aside_open() {
    local fd target
    for fd in /proc/"$app"/fd/*; do
        target=$(readlink "$fd" 2>/dev/null) || continue
        case "$target" in "$(dirname "$list")"/*) [ -f "$fd" ] && return 0 ;; esac
    done
    return 1
}

# Starts a run held by the hook: it has begun writing its list once this
# returns.
start_held_run() {
    touch "$hold"
    rm -f "$list"
    xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
    wait_until "the run did not start" aside_open
}

# The whole list: every track of the tree, then the footer.
whole_list() {
    tail -c 200 "$list" | grep -q 'Download Quillorn Build v1.50.1012' || fail "the list has no footer"
    [ "$(grep -c ', song ' "$list")" -eq "$tracks" ] \
        || fail "the list names $(grep -c ', song ' "$list") tracks, not $tracks"
}

# Watches a held run: the status bar changes while it goes on. In English,
# the window is also covered and uncovered: its frozen part, the button,
# looks as before.
watch_run() {
    window_turns "$1"
    shot "run-in-progress-$1"
    [ "$1" = en ] || return 0
    local before cover
    before=$(button_pixels)
    xmessage -geometry 600x440+300+280 -buttons '' 'a window over it' >/dev/null 2>&1 &
    cover=$!
    x_session_track "$cover"
    button_changed() { [ "$(button_pixels)" != "$before" ]; }
    button_back() { [ "$(button_pixels)" = "$before" ]; }
    wait_until "the window over the button did not show" button_changed
    x_session_stop "$cover"
    wait_until "the window did not draw itself again once uncovered" button_back
}

x_session_start || skip "$x_session_error"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"

# Each level holds four tracks and two links to the next level: each level
# is reached twice as often as the one above, and listed in full at most 8
# times (the walk's bound on one folder reached by many paths), with four
# tracks each time.
mkdir -p "$work/home" "$work/data"
depth=12
tracks=0
for level in $(seq 0 "$depth"); do
    times=$((1 << level))
    [ "$times" -le 8 ] || times=8
    tracks=$((tracks + 4 * times))
done
for level in $(seq 0 "$depth"); do
    mkdir -p "$work/music/L$level"
    for track in 1 2 3 4; do : >"$work/music/L$level/Level $level, song $track.mp3"; done
    if [ "$level" -lt "$depth" ]; then
        ln -s "../L$((level + 1))" "$work/music/L$level/Level $((level + 1)), disc A"
        ln -s "../L$((level + 1))" "$work/music/L$level/Level $((level + 1)), disc B"
    fi
done

x_session_wm || fail "$x_session_error"
x_session_tray_start || fail "$x_session_error"

# 1. English: progress during the run; clicks and keys during it start no
# second run.
settings 0
start_quillorn
wait_until "the main window is not centred with its frame: $(xwininfo -id "$window" | grep Absolute)" centred "$window"
xdotool mousemove --window "$window" 15 $((menubar / 2)) click 1
wait_until "the file menu did not open" menu_open
xdotool key Down Down Return
options=$(timeout 20 xdotool search --sync --onlyvisible --name '^Options$' | head -n 1 || true)
[ -n "$options" ] || fail "File > Options did not open the options dialog"
wait_until "the options dialog is not centred with its frame" centred "$options"
shot options-centred
xdotool windowactivate --sync "$options" key Escape
wait_until "the options dialog did not close" hidden "$options"

start_held_run
watch_run en
xdotool mousemove --window "$window" "$button_x" "$button_y" click --repeat 3 --delay 80 1
xdotool click --repeat 2 --delay 40 1
xdotool key space Return
window_turns en
box_shown && fail "a box showed during the held run"
rm -f "$hold"
box=$(timeout 120 xdotool search --sync --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1 || true)
[ -n "$box" ] || fail "no completion message: $(cat "$work/quillorn.log")"
shot completion-en
whole_list
written=$(stat -c %Y.%i "$list")
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_until "the completion message did not close" no_box
# A second run would ask before replacing the list, and take no click on
# the menu bar while it works; the menu opening is the window's answer to
# everything sent before it.
xdotool mousemove --window "$window" 15 $((menubar / 2)) click 1
wait_until "the file menu did not open after the run: another run is under way?" menu_open
box_shown && fail "clicks during the run started another run"
[ "$(stat -c %Y.%i "$list")" = "$written" ] || fail "the list was written again"
xdotool key Escape
wait_until "the file menu did not close" menu_closed
shot after-run-en

# The source folder list takes the keyboard: the keyboard's place is framed,
# and the highlight stays on the folder whose files are shown.
xdotool mousemove --window "$window" $((240 / 15 + 60)) $((menubar + (600 + 120) / 15)) click 1
xdotool key Down Down
shot folder-list-focus

# 2. Minimised, then a left click on the tray icon: the window is back,
# restored, on top of the other windows and active.
minimised() { [[ $(xprop -id "$window" _NET_WM_STATE) == *_NET_WM_STATE_HIDDEN* ]]; }
shown_again() {
    viewable "$window" && ! minimised && [ "$(xdotool getactivewindow 2>/dev/null)" = "$window" ] || return 1
    # The stacking order ends with the window, or with the tray's panel above it.
    local stacking
    stacking=$(xprop -root _NET_CLIENT_LIST_STACKING | sed 's/.*# //; s/,//g')
    [ "$(printf '%d' "$(awk '{ print $NF }' <<<"$stacking")")" = "$window" ] \
        || [ "$(printf '%d' "$(awk '{ print $(NF - 1) }' <<<"$stacking")")" = "$window" ]
}
# Shown again, it draws itself as it looked before.
drawn() { [ "$(button_pixels)$(status_pixels)" = "$looks" ]; }
looks=$(button_pixels)$(status_pixels)
xdotool windowminimize --sync "$window" 2>/dev/null || xdotool windowminimize "$window"
wait_until "the window did not minimise" hidden "$window"
shot minimised
click_icon 1
wait_until "a left click on the tray icon did not bring the minimised window back: $(xprop -id "$window" _NET_WM_STATE)" shown_again
wait_until "the window shown again did not draw itself" drawn
shot shown-after-minimise

# Minimised, then hidden with the icon's menu: the window manager is told it
# is withdrawn, and a left click on the icon brings it back as above, not
# minimised again.
withdrawn() {
    local state
    state=$(xprop -id "$window" WM_STATE 2>&1)
    [[ $state != *'window state: Iconic'* && $state != *'window state: Normal'* ]]
}
xdotool windowminimize "$window"
wait_until "the window did not minimise again" minimised
open_icon_menu
xdotool key Down Return
wait_until "Hide window did not withdraw the minimised window: $(xprop -id "$window" WM_STATE)" withdrawn
shot minimised-then-hidden
click_icon 1
wait_until "a left click on the tray icon did not bring the minimised, hidden window back: $(xprop -id "$window" _NET_WM_STATE)" shown_again
wait_until "the window shown again after hiding did not draw itself" drawn
shot shown-after-minimise-and-hide

# 3. The close box during a run: the run writes its whole list, then the
# program ends by itself.
start_held_run
read -r _ _ right top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d ',' | awk -F' = ' '{ print "x", $2 }')
[ -n "${top:-}" ] || fail "the window manager tells no frame around the window"
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
# openbox puts the close box last at the right of the title bar.
xdotool mousemove $((x + WIDTH + right - 10)) $((y - top / 2)) click 1
window_turns "after the close box"
shot close-box-clicked-during-run
app_ended && fail "the close box ended the program during the run"
rm -f "$hold"
wait_until "quillorn did not end after the run" app_ended
status=0
wait "$app" || status=$?
x_session_forget "$app"
app=
[ "$status" = 0 ] || fail "quillorn ended with status $status: $(cat "$work/quillorn.log")"
whole_list

# 4. French: the status bar during a run.
settings 1
start_quillorn
start_held_run
watch_run fr
rm -f "$hold"
box=$(timeout 120 xdotool search --sync --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1 || true)
[ -n "$box" ] || fail "no completion message in French"
shot completion-fr

echo "PASS: the window during a run; screenshots in $x_session_shots"
