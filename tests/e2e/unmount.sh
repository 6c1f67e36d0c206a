#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# A removable disk shown in both folder lists, in a real X session
# (x-session.sh, with openbox): once a list run is over it can be unmounted,
# and the drive lists drop it.
#
# The disk is a tmpfs mounted on /mnt/STICK in a mount namespace of the
# test's own (unshare, as an unprivileged user), where quillorn runs. A
# shell left in that namespace runs the test's commands there: umount fails
# with "target is busy" while any process, quillorn included, has a file or
# folder on the disk open.
#
# usage: unmount.sh QUILLORN [SHOTS_DIR]
# Screenshots go to SHOTS_DIR (default: the work folder, kept only on
# failure). Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: unmount.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
. "$(dirname "$0")/x-session.sh"
need Xvfb xvfb
need xdotool xdotool
need openbox openbox
need xwininfo x11-utils
need unshare util-linux
need import imagemagick
unshare -rm --propagation private mount -t tmpfs probe /mnt 2>/dev/null \
    || skip "no tmpfs in a mount namespace of an unprivileged user here (unshare -rm)"

x_session_scratch quillorn-e2e-unmount
work=$x_session_work
x_session_shots_in "$shots"

# The program's only client windows without a name of their own are its
# pop-ups (menus, a drive list's choices), named after the program.
popup() {
    local id
    for id in $(xwininfo -root -children | awk '/"quillorn": \("quillorn"/ { print $1 }'); do
        viewable "$id" && echo "$id" && return 0
    done
    return 1
}
popup_open() { popup >/dev/null; }
popup_closed() { ! popup_open; }

x_session_start || skip "$x_session_error"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"
x_session_wm || fail "$x_session_error"

mkdir -p "$work/home" "$work/config" "$work/data"
printf '[QUOR]\nListingType=2\nRunNote=Non\nShowTime=Non\nHTML=Non\nAutoUpdate=Non\nLangue=0\n' \
    >"$work/config/OSK.conf"
mkfifo "$work/commands"

# In the namespace: a tmpfs over /mnt, the disk on /mnt/STICK with one
# track, quillorn started in /mnt; then each line read from the fifo is run
# there, its status written to $work/status.
cat >"$work/namespace.sh" <<'EOF'
set -e
work=$1
quillorn=$2
mount -t tmpfs mnt /mnt
mkdir /mnt/STICK
mount -t tmpfs STICK /mnt/STICK
mkdir /mnt/STICK/Music
: >/mnt/STICK/Music/Song.mp3
cd /mnt
env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
    XDG_RUNTIME_DIR="$work" DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" \
    QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn" >>"$work/quillorn.log" 2>&1 &
echo $! >"$work/app.pid"
cd /
set +e
while read -r command <"$work/commands"; do
    status=0
    eval "$command" >"$work/output" 2>&1 || status=$?
    echo "$status" >"$work/status.new"
    mv "$work/status.new" "$work/status"
done
EOF
unshare -rm --propagation private bash "$work/namespace.sh" "$work" "$quillorn" \
    >>"$work/namespace.log" 2>&1 &
namespace=$!
x_session_track "$namespace"
wait_until "quillorn did not start in the namespace: $(cat "$work/namespace.log")" test -s "$work/app.pid"
app=$(cat "$work/app.pid")
x_session_track "$app"

# Runs a command in the namespace; its status is the command's.
in_namespace() {
    rm -f "$work/status"
    echo "$*" >"$work/commands"
    wait_until "the namespace did not run: $*" test -f "$work/status"
    return "$(cat "$work/status")"
}

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillorn$' | head -n 1 || true)
[ -n "$window" ] || fail "the main window did not show: $(cat "$work/quillorn.log")"
eval "$(xdotool getwindowgeometry --shell "$window")"
# The layout is in twips, 15 to the pixel at 96 DPI; the menu bar is what
# the window has above its 5340-twip client area.
menubar=$((HEIGHT - 5340 / 15))
[ "$menubar" -gt 0 ] || fail "unexpected window height $HEIGHT"

# A point of the window's client area, in twips.
at() { echo "$(($1 / 15)) $((menubar + $2 / 15))"; }

# Opens a folder list's sub-folders by the keyboard: a click into it and
# Home to its first row, / here, then Down to a row and Return to open it,
# for each step.
open_rows() {
    local left=$1
    shift
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(at $((left + 300)) 840) click 1
    xdotool key Home
    for downs in "$@"; do
        xdotool key --repeat "$downs" Down
        xdotool key Return
    done
}

# The height of a drive list's choices, opened by a click and closed again.
choices_height() {
    local id
    # shellcheck disable=SC2046
    xdotool mousemove --window "$window" $(at "$1" 480) click 1
    x_session_wait popup_open || return 1
    id=$(popup)
    xwininfo -id "$id" | awk '/^ +Height:/ { print $2 }'
    xdotool key Escape
    x_session_wait popup_closed
}

# Source: / then mnt, STICK, Music. Destination: / then mnt, STICK.
open_rows 240 2 1
open_rows 5280 2
shot stick-shown
source_before=$(choices_height 1200) || fail "the source drive list did not open"
target_before=$(choices_height 6300) || fail "the destination drive list did not open"

# A list run over the disk: the track is listed, in a list written on it.
xdotool mousemove --window "$window" $(((5160 + 2535 / 2) / 15)) $((menubar + (4440 + 375 / 2) / 15)) click 1
box=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1 || true)
[ -n "$box" ] || fail "no completion message: $(cat "$work/quillorn.log")"
shot stick-listed
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_until "the completion message did not close" no_box
in_namespace grep -q Song /mnt/STICK/mp3.txt || fail "the list on the disk does not name its track"

# Between runs nothing is open on the disk: it unmounts.
in_namespace umount /mnt/STICK || fail "the disk shown in the folder lists did not unmount: $(cat "$work/output")"
dropped() {
    local source target
    source=$(choices_height 1200) && target=$(choices_height 6300) || return 1
    [ "$source" -lt "$source_before" ] && [ "$target" -lt "$target_before" ]
}
wait_until "the drive lists did not drop the unmounted disk" dropped
# Both lists show the folder the disk was on, now empty: the source list
# moved up to it from Music, the destination list read it again. Their rows
# look the same.
rows() {
    local info x y
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    import -window root -crop "$((2295 / 15 - 4))x$((1500 / 15))+$((x + $1 / 15 + 2))+$((y + menubar + 720 / 15 + 2))" \
        -format '%#' info: 2>/dev/null
}
same_rows() { [ "$(rows 240)" = "$(rows 5280)" ]; }
wait_until "the folder lists show different rows once the disk is gone" same_rows
shot stick-unmounted
kill -0 "$app" 2>/dev/null || fail "quillorn ended: $(cat "$work/quillorn.log")"

echo "PASS: the disk shown in both lists unmounted after a run; screenshots in $x_session_shots"
