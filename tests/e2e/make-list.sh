#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Makes one list in a real window: starts Xvfb on a free display
# (x-session.sh), runs quillorn with a home of its own in a small music
# folder (both sides show the current folder), clicks "Make the list !",
# answers the completion message and checks the list file and the editor
# started on it.
#
# usage: make-list.sh QUILLORN [SHOTS_DIR]
# Screenshots of the screen go to SHOTS_DIR (default: the work folder, kept
# only on failure). Exit 77 when Xvfb or xdotool cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: make-list.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
. "$(dirname "$0")/x-session.sh"
command -v xdotool >/dev/null || skip "xdotool is not installed (Debian package xdotool)"

x_session_scratch quillorn-e2e
work=$x_session_work
x_session_shots=${shots:-$work/shots}
mkdir -p "$x_session_shots"

x_session_start || skip "$x_session_error"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"

# A home of its own: no settings, no editor but a stand-in that reports
# the file it was asked to open.
mkdir -p "$work/home" "$work/config" "$work/data" "$work/share" "$work/bin" "$work/music/Jazz/Live"
touch "$work/music/Alpha.mp3" "$work/music/Beta.mp3" "$work/music/Jazz/Blue.mp3" "$work/music/notes.txt"
mkfifo "$work/opened"
printf '#!/bin/sh\nexit 1\n' >"$work/bin/xdg-mime"
printf '#!/bin/sh\nprintf "%%s\\n" "$1" >"%s"\n' "$work/opened" >"$work/bin/xdg-open"
chmod +x "$work/bin/xdg-mime" "$work/bin/xdg-open"

(
    cd "$work/music"
    exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
        XDG_DATA_DIRS="$work/share" XDG_RUNTIME_DIR="$work" PATH="$work/bin:$PATH" \
        QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn"
) >"$work/quillorn.log" 2>&1 &
app=$!
x_session_track "$app"

window=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillorn$' | head -n 1 || true)
[ -n "$window" ] || fail "the main window did not show: $(cat "$work/quillorn.log")"
eval "$(xdotool getwindowgeometry --shell "$window")"
shot main-window

# The layout is in twips, 15 to the pixel at 96 DPI; the menu bar is what
# the window has above its 5340-twip client area.
menubar=$((HEIGHT - 5340 / 15))
[ "$menubar" -gt 0 ] || fail "unexpected window height $HEIGHT"
xdotool mousemove --window "$window" $(((5160 + 2535 / 2) / 15)) $((menubar + (4440 + 375 / 2) / 15)) click 1

box=$(timeout 20 xdotool search --sync --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1 || true)
[ -n "$box" ] || fail "no completion message: $(cat "$work/quillorn.log")"
shot completion-message
# The list is complete before the message shows: check it now.
list="$work/music/mp3.txt"
[ -f "$list" ] || fail "no list file at $list"

first=$(head -n 1 "$list" | tr -d '\r')
[[ "$first" =~ ^List\ created\ the\ [0-9]{2}-[0-9]{2}-[0-9]{4}\ at\ [0-9]{2}:[0-9]{2}:[0-9]{2}\ by\ QUOR\ v1\.50\.1012$ ]] \
    || fail "unexpected header line: $first"
footer=$(tail -n 1 "$list")
[[ "$footer" == "Download Quillorn Build v1.50.1012 @ "* ]] || fail "unexpected footer: $footer"
# Byte for byte: CR LF line ends, an empty line around the banner rows, and
# no line end after the footer.
printf '%s\r\n\r\n#########\r\n# FILES #\r\n#########\r\n\r\nAlpha\r\nBeta\r\n\r\n%s' \
    "$first" "$footer" >"$work/expected"
cmp -s "$list" "$work/expected" || fail "unexpected list: $(od -c "$list" | head -n 20)"

# OK has the focus: Enter answers the message; the editor is started next.
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
opened=$(timeout 20 head -n 1 "$work/opened" || true)
[ "$opened" = "$list" ] || fail "the editor was not started on the list (got '$opened')"
shot after-run

kill -0 "$app" 2>/dev/null || fail "quillorn ended: $(cat "$work/quillorn.log")"
echo "PASS: $list made through the window; screenshots in $x_session_shots"
