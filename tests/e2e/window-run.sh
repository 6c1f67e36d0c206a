#!/bin/bash
# The window while a list run works, in a real X session: Xvfb, the openbox
# window manager and trayer, as tray.sh starts them. The source is a folder
# tree whose two sub-folders at each level are links to the next level: a
# few dozen files on disk, some hundred thousand entries in the list, so that
# a run lasts seconds.
#
# Checked, with screenshots: during a run the status bar shows the entries
# as they are written (in English, then in French), the list button looks
# disabled, and clicks on the button or keys for the name box start no
# second run; the close box during a run ends the program only once the
# whole list is written; a minimised window comes back with a left click on
# the tray icon.
#
# usage: window-run.sh QUILLORN [SHOTS_DIR]
# Screenshots go to SHOTS_DIR (default: the work folder, kept only on
# failure). Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: window-run.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
skip() { echo "SKIP: $*" >&2; exit 77; }
fail() { echo "FAIL: $*" >&2; keep=1; exit 1; }

need() { command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2)"; }
need Xvfb xvfb
need xdotool xdotool
need trayer trayer
need openbox openbox
need xwininfo x11-utils
need xprop x11-utils
need import imagemagick

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-e2e-run.XXXXXX")
shots=${shots:-$work/shots}
mkdir -p "$shots"
rm -f "$shots"/*.png
keep=0
xvfb=
wm=
tray=
app=
cover=
stop() {
    if [ -n "$1" ]; then
        kill "$1" 2>/dev/null || true
        wait "$1" 2>/dev/null || true
    fi
}
cleanup() {
    local status=$?
    set +e
    stop "$cover"
    stop "$app"
    stop "$tray"
    stop "$wm"
    stop "$xvfb"
    if [ "$keep" = 1 ]; then
        echo "kept for a look: $work" >&2
    else
        rm -rf "$work"
    fi
    exit "$status"
}
trap cleanup EXIT

shot() { import -window root "$shots/$1.png" 2>/dev/null || true; }

wait_until() {
    local what=$1
    shift
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    fail "$what"
}

viewable() { [[ $(xwininfo -id "$1" 2>/dev/null) == *'Map State: IsViewable'* ]]; }
hidden() { ! viewable "$1"; }
named() { [[ $(xwininfo -root -tree) == *"\"$1\""* ]]; }
box_shown() { [ -n "$(xdotool search --onlyvisible --name '^Quillorn Build v1\.50\.1012$' 2>/dev/null | head -n 1)" ]; }
no_box() { ! box_shown; }

panel() { xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ && !n++ { print $1 }'; }
icon() {
    local p
    p=$(panel)
    [ -n "$p" ] || return 1
    xwininfo -tree -id "$p" | awk '/"quillorn": \("quillorn"/ && !n++ { print $1 }'
}
docked() { [ -n "$(icon)" ] && viewable "$(icon)"; }

click_icon() {
    local id info x y w h
    id=$(icon)
    [ -n "$id" ] || fail "no icon in the tray to click"
    info=$(xwininfo -id "$id")
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    w=$(awk '/^ +Width:/ { print $2 }' <<<"$info")
    h=$(awk '/^ +Height:/ { print $2 }' <<<"$info")
    xdotool mousemove $((x + w / 2)) $((y + h / 2)) click "$1"
}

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
            QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn"
    ) >>"$work/quillorn.log" 2>&1 &
    app=$!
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

# The list button, cut out of the screen: a checksum of its pixels.
button_pixels() {
    local info x y
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    import -window root -crop "$((2535 / 15))x$((375 / 15))+$((x + 5160 / 15))+$((y + menubar + 4440 / 15))" \
        -format '%#' info: 2>/dev/null
}

# The status bar, cut out of the screen: a checksum of its pixels.
status_pixels() {
    local info x y
    info=$(xwininfo -id "$window")
    x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
    y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
    import -window root -crop "$((7830 / 15))x$((375 / 15))+$x+$((y + menubar + 4965 / 15))" \
        -format '%#' info: 2>/dev/null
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

# One run, looked at while it works: the status bar changes between
# screenshots taken apart.
run_and_watch() {
    local lang=$1 seen
    rm -f "$list"
    xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
    wait_until "the run did not start" aside_open
    sleep 0.2
    shot "run-in-progress-$lang"
    seen=$(for _ in 1 2 3 4 5; do status_pixels; echo; sleep 0.2; done | sort -u | wc -l)
    box_shown && fail "the run ended before it was looked at: make the source deeper"
    [ "$seen" -ge 2 ] || fail "the status bar did not change during the run ($lang)"
    [ "$lang" = en ] || return 0
    # Covered by another window and uncovered again during the run, the
    # window draws itself again: its frozen part, the button, looks as before.
    local before after
    before=$(button_pixels)
    xmessage -geometry 600x440+300+280 -buttons '' 'a window over it' >/dev/null 2>&1 &
    cover=$!
    sleep 0.5
    stop "$cover"
    cover=
    sleep 0.4
    after=$(button_pixels)
    box_shown && fail "the run ended before the window was uncovered: make the source deeper"
    [ "$before" = "$after" ] || fail "the window did not draw itself again once uncovered"
}

# Xvfb picks a free display itself and writes its number to the fifo.
mkfifo "$work/display"
Xvfb -displayfd 3 -screen 0 1280x1024x24 -dpi 96 -nolisten tcp 3>"$work/display" >"$work/xvfb.log" 2>&1 &
xvfb=$!
display=$(timeout 20 head -n 1 "$work/display" || true)
[ -n "$display" ] || skip "Xvfb did not start: $(tail -n 3 "$work/xvfb.log" | tr '\n' ' ')"
export DISPLAY=":$display"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"

# Each level holds four tracks and two links to the next level: 2^17 - 1
# folders and four times as many tracks in the list.
mkdir -p "$work/home" "$work/data"
depth=16
for level in $(seq 0 "$depth"); do
    mkdir -p "$work/music/L$level"
    for track in 1 2 3 4; do : >"$work/music/L$level/Level $level, song $track.mp3"; done
    if [ "$level" -lt "$depth" ]; then
        ln -s "../L$((level + 1))" "$work/music/L$level/Level $((level + 1)), disc A"
        ln -s "../L$((level + 1))" "$work/music/L$level/Level $((level + 1)), disc B"
    fi
done

HOME="$work/home" XDG_CONFIG_HOME="$work/home/.config" openbox --sm-disable >"$work/openbox.log" 2>&1 &
wm=$!
wm_running() { [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]]; }
wait_until "openbox did not start: $(tail -n 3 "$work/openbox.log")" wm_running
trayer --edge top --align right --widthtype pixel --width 48 --heighttype pixel --height 32 \
    --SetDockType true --SetPartialStrut false >>"$work/trayer.log" 2>&1 &
tray=$!
wait_until "trayer did not show its panel" named panel

# 1. English: progress during the run; clicks and keys during it start no
# second run.
settings 0
start_quillorn
wait_until "the main window is not centred with its frame: $(xwininfo -id "$window" | grep Absolute)" centred "$window"
xdotool mousemove --window "$window" 15 $((menubar / 2)) click 1
sleep 0.5
xdotool key Down Down Return
options=$(timeout 20 xdotool search --sync --onlyvisible --name '^Options$' | head -n 1 || true)
[ -n "$options" ] || fail "File > Options did not open the options dialog"
wait_until "the options dialog is not centred with its frame" centred "$options"
shot options-centred
xdotool windowactivate --sync "$options" key Escape
wait_until "the options dialog did not close" hidden "$options"
run_and_watch en
xdotool mousemove --window "$window" "$button_x" "$button_y" click --repeat 3 --delay 80 1
xdotool click --repeat 2 --delay 40 1
xdotool key space Return
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1 || true)
[ -n "$box" ] || fail "no completion message: $(cat "$work/quillorn.log")"
shot completion-en
tail -c 200 "$list" | grep -q 'Download Quillorn Build v1.50.1012' || fail "the list has no footer"
written=$(stat -c %Y.%i "$list")
xdotool windowfocus --sync "$box" 2>/dev/null || true
xdotool key Return
wait_until "the completion message did not close" no_box
# A second run would ask before replacing the list.
sleep 2
box_shown && fail "clicks during the run started another run"
[ "$(stat -c %Y.%i "$list")" = "$written" ] || fail "the list was written again"
[ "$(wc -l <"$list")" -gt 100000 ] || fail "the list is short: $(wc -l <"$list") lines"
shot after-run-en

# The source folder list takes the keyboard: the keyboard's place is framed,
# and the highlight stays on the folder whose files are shown.
xdotool mousemove --window "$window" $((240 / 15 + 60)) $((menubar + (600 + 120) / 15)) click 1
xdotool key Down Down
shot folder-list-focus

# 2. Minimised, then a left click on the tray icon: the window is back.
xdotool windowminimize --sync "$window" 2>/dev/null || xdotool windowminimize "$window"
wait_until "the window did not minimise" hidden "$window"
shot minimised
click_icon 1
wait_until "a left click on the tray icon did not bring the minimised window back" viewable "$window"
shot shown-after-minimise

# 3. The close box during a run: the run writes its whole list, then the
# program ends by itself.
rm -f "$list"
xdotool mousemove --window "$window" "$button_x" "$button_y" click 1
wait_until "the run did not start" aside_open
sleep 0.3
read -r _ _ right top _ < <(xprop -id "$window" _NET_FRAME_EXTENTS | tr -d ',' | awk -F' = ' '{ print "x", $2 }')
[ -n "${top:-}" ] || fail "the window manager tells no frame around the window"
info=$(xwininfo -id "$window")
x=$(awk '/Absolute upper-left X:/ { print $4 }' <<<"$info")
y=$(awk '/Absolute upper-left Y:/ { print $4 }' <<<"$info")
# openbox puts the close box last at the right of the title bar.
xdotool mousemove $((x + WIDTH + right - 10)) $((y - top / 2)) click 1
shot close-box-clicked-during-run
wait_until "quillorn did not end after the run" app_ended
status=0
wait "$app" || status=$?
app=
[ "$status" = 0 ] || fail "quillorn ended with status $status: $(cat "$work/quillorn.log")"
tail -c 200 "$list" | grep -q 'Download Quillorn Build v1.50.1012' || fail "the run did not finish its list"
[ "$(wc -l <"$list")" -gt 100000 ] || fail "the list is short: $(wc -l <"$list") lines"

# 4. French: the status bar during a run.
settings 1
start_quillorn
run_and_watch fr
box=$(timeout 60 xdotool search --sync --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1 || true)
[ -n "$box" ] || fail "no completion message in French"
shot completion-fr

echo "PASS: the window during a run; screenshots in $shots"
