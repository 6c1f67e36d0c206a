# SPDX-License-Identifier: GPL-3.0-or-later
# A real X session for the scripts that drive the desktop program: Xvfb on a
# free display, and on request the openbox window manager and trayer, an
# XEmbed tray fixed at the top right corner. Sourced, not run:
#
#   . tests/e2e/x-session.sh
#   x_session_scratch PREFIX             a work folder, $x_session_work
#   x_session_shots_in [DIR]             where shot puts its pictures
#   x_session_start [WIDTHxHEIGHT]       || skip "$x_session_error"
#   x_session_wm                         || fail "$x_session_error"
#   x_session_tray_start / x_session_tray_stop
#   x_session_track PID                  a process of the script's, stopped at exit
#   x_session_stop PID                   stops one tracked process now
#   x_session_forget PID                 one that ended and was waited for
#
# and, for the scripts that check what they see:
#   skip WHY                             exit 77, which ctest counts as skipped
#   fail WHY                             exit 1, the work folder kept for a look
#   shot NAME                            the screen into $x_session_shots/NAME.png
#   need COMMAND PACKAGE                 skip unless COMMAND is installed
#   wait_until WHAT COMMAND...           x_session_wait, or fail WHAT
#   viewable ID / hidden ID              a window's map state
#   box_shown / no_box                   a message box of the program's
#   docked / click_icon BUTTON           the program's icon in trayer's panel
#   main_window_shown LOG                $main_window and $main_menubar, or fail
#   click_list_button                    a click on Command1 of $main_window
#
# Every process it starts or is given is stopped on every exit of the
# script, pass, fail, interrupt or timeout, the last started first; then the
# work folder goes (unless fail kept it), and a script that wants more work
# on exit defines x_session_on_exit, which runs last with the exit status as
# its argument.
#
# The work folder holds the session's logs and fifo. x_session_start exports
# DISPLAY; it fails, with x_session_error set, when Xvfb is missing or does
# not start.

x_session_pids=()
x_session_work=
x_session_keep=0
x_session_shots=
x_session_error=
x_session_tray_pid=
x_session_xvfb_pid=

x_session_scratch() {
    x_session_work=$(mktemp -d "${TMPDIR:-/tmp}/${1:?x_session_scratch PREFIX}.XXXXXX")
}

# Where shot puts its pictures: the folder given, else one in the work
# folder; the pictures of an earlier run there go first.
x_session_shots_in() {
    x_session_shots=${1:-$x_session_work/shots}
    mkdir -p "$x_session_shots"
    rm -f "$x_session_shots"/*.png
}

skip() {
    echo "SKIP: $*" >&2
    exit 77
}

fail() {
    echo "FAIL: $*" >&2
    x_session_keep=1
    exit 1
}

need() { command -v "$1" >/dev/null || skip "$1 is not installed (Debian package $2)"; }

shot() {
    if [ -n "$x_session_shots" ] && command -v import >/dev/null; then
        import -window root "$x_session_shots/$1.png" 2>/dev/null || true
    fi
}

x_session_track() {
    x_session_pids+=("$1")
}

# A tracked process that ended by itself, and that the script has waited for.
x_session_forget() {
    local kept=() p
    for p in "${x_session_pids[@]}"; do
        [ "$p" = "$1" ] || kept+=("$p")
    done
    x_session_pids=("${kept[@]}")
}

x_session_stop() {
    [ -n "$1" ] || return 0
    kill "$1" 2>/dev/null || true
    wait "$1" 2>/dev/null || true
    x_session_forget "$1"
}

x_session_cleanup() {
    local status=$? i
    set +e
    for ((i = ${#x_session_pids[@]} - 1; i >= 0; i--)); do
        kill "${x_session_pids[i]}" 2>/dev/null
        wait "${x_session_pids[i]}" 2>/dev/null
    done
    x_session_pids=()
    if [ -n "$x_session_work" ]; then
        if [ "$x_session_keep" = 1 ]; then
            echo "kept for a look: $x_session_work" >&2
        else
            rm -rf "$x_session_work"
        fi
    fi
    if declare -F x_session_on_exit >/dev/null; then
        x_session_on_exit "$status"
    fi
    exit "$status"
}
trap x_session_cleanup EXIT
# A signal ends the script through its EXIT trap, so that nothing stays.
trap 'exit 129' HUP
trap 'exit 130' INT
trap 'exit 143' TERM

# Waits up to thirty seconds for a command to succeed: a loaded two-core
# machine may take several seconds for a window to map or a tray to dock.
x_session_wait() {
    local _
    for _ in $(seq 300); do
        "$@" && return 0
        sleep 0.1
    done
    return 1
}

# The display answers, and it is this session's server that does.
x_session_answers() {
    kill -0 "$1" 2>/dev/null || return 2
    ! command -v xprop >/dev/null || xprop -root >/dev/null 2>&1
}

x_session_start() {
    local size=${1:-1280x1024} display pid try answered
    [ -n "$x_session_work" ] || x_session_scratch quillorn-x-session
    if ! command -v Xvfb >/dev/null; then
        x_session_error="Xvfb is not installed (Debian package xvfb)"
        return 1
    fi
    # A server can end or lose its display between the choice of the number
    # and the first client, where other sessions pick numbers at the same
    # time: then a fresh one is started, three times at most.
    for try in 1 2 3; do
        # Xvfb picks a free display itself and writes its number to the fifo.
        rm -f "$x_session_work/display"
        mkfifo "$x_session_work/display"
        # -noreset: the server would otherwise reset each time its last
        # client leaves (the first xprop), refusing whoever connects then.
        Xvfb -displayfd 3 -screen 0 "${size}x24" -dpi 96 -nolisten tcp -noreset \
            3>"$x_session_work/display" >>"$x_session_work/xvfb.log" 2>&1 &
        pid=$!
        x_session_track "$pid"
        display=$(timeout 20 head -n 1 "$x_session_work/display" || true)
        if [ -z "$display" ]; then
            x_session_error="Xvfb did not start: $(tail -n 3 "$x_session_work/xvfb.log" | tr '\n' ' ')"
            return 1
        fi
        export DISPLAY=":$display"
        answered=0
        for _ in $(seq 100); do
            if x_session_answers "$pid"; then
                answered=1
                break
            fi
            kill -0 "$pid" 2>/dev/null || break
            sleep 0.1
        done
        if [ "$answered" = 1 ]; then
            x_session_xvfb_pid=$pid
            return 0
        fi
        echo "x-session: the server of $DISPLAY did not answer (try $try)" >>"$x_session_work/xvfb.log"
        x_session_stop "$pid"
    done
    x_session_error="Xvfb started three times, and no display answered: $(tail -n 3 "$x_session_work/xvfb.log" | tr '\n' ' ')"
    return 1
}

# For a message: whether the server is still there.
x_session_server_state() {
    kill -0 "$x_session_xvfb_pid" 2>/dev/null || echo " (its Xvfb has ended)"
}

x_session_wm_running() {
    [[ $(xprop -root _NET_SUPPORTING_WM_CHECK 2>/dev/null) == *'window id'* ]]
}

# openbox, with a home of its own for its settings, once it has taken the
# screen: title bars and close boxes are real from then on.
x_session_wm() {
    if ! command -v openbox >/dev/null || ! command -v xprop >/dev/null; then
        x_session_error="openbox or xprop is not installed (Debian packages openbox, x11-utils)"
        return 1
    fi
    mkdir -p "$x_session_work/wm-home"
    local try pid
    # A busy machine can refuse a first connection: openbox that could not
    # open the display ends at once and is started again.
    for try in 1 2 3; do
        HOME="$x_session_work/wm-home" XDG_CONFIG_HOME="$x_session_work/wm-home/.config" \
            openbox --sm-disable >>"$x_session_work/openbox.log" 2>&1 &
        pid=$!
        x_session_track "$pid"
        x_session_wait x_session_wm_ready_or_ended "$pid"
        x_session_wm_running && return 0
        kill -0 "$pid" 2>/dev/null && break
        echo "x-session: openbox ended (try $try)" >>"$x_session_work/openbox.log"
    done
    x_session_error="openbox did not start on $DISPLAY$(x_session_server_state): $(tail -n 3 "$x_session_work/openbox.log")"
    return 1
}

# openbox has taken the screen, or has ended: no use waiting longer.
x_session_wm_ready_or_ended() {
    x_session_wm_running && return 0
    kill -0 "$1" 2>/dev/null || return 0
    return 1
}

x_session_tray_shown() { [[ $(xwininfo -root -tree) == *'"panel": ("panel" "trayer")'* ]]; }
x_session_tray_gone() { ! x_session_tray_shown; }

# trayer, 48 by 32 pixels at the top right corner, so that the icon's place
# is known; returns once its panel is on screen.
x_session_tray_start() {
    if ! command -v trayer >/dev/null || ! command -v xwininfo >/dev/null; then
        x_session_error="trayer or xwininfo is not installed (Debian packages trayer, x11-utils)"
        return 1
    fi
    trayer --edge top --align right --widthtype pixel --width 48 --heighttype pixel --height 32 \
        --SetDockType true --SetPartialStrut false >>"$x_session_work/trayer.log" 2>&1 &
    x_session_tray_pid=$!
    x_session_track "$x_session_tray_pid"
    if ! x_session_wait x_session_tray_shown; then
        x_session_error="trayer did not show its panel: $(tail -n 3 "$x_session_work/trayer.log")"
        return 1
    fi
}

x_session_tray_stop() {
    x_session_stop "$x_session_tray_pid"
    x_session_tray_pid=
    if ! x_session_wait x_session_tray_gone; then
        x_session_error="trayer's panel stayed"
        return 1
    fi
}

wait_until() {
    local what=$1
    shift
    x_session_wait "$@" || fail "$what"
}

# Whole outputs are read before they are searched: grep -q would stop
# reading early, and pipefail would count the writer's broken pipe.
viewable() { [[ $(xwininfo -id "$1" 2>/dev/null) == *'Map State: IsViewable'* ]]; }
hidden() { ! viewable "$1"; }
# Its message boxes are titled with the program's name and version.
box_shown() { [ -n "$(xdotool search --onlyvisible --name '^Quillorn Build v1\.50\.1012$' 2>/dev/null | head -n 1)" ]; }
no_box() { ! box_shown; }

# The tray's panel, and the program's icon docked in it.
panel() { xwininfo -root -tree | awk '/"panel": \("panel" "trayer"\)/ && !n++ { print $1 }'; }
icon() {
    local p
    p=$(panel)
    [ -n "$p" ] || return 1
    xwininfo -tree -id "$p" | awk '/"quillorn": \("quillorn"/ && !n++ { print $1 }'
}
docked() { [ -n "$(icon)" ] && viewable "$(icon)"; }
undocked() { ! docked; }

# Clicks the icon's middle with a button.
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

# A right click on the icon until its menu is up (the calling script's
# menu_open). A busy program, slowed by a sanitizer beside other tests, can
# miss a click; a second right click is harmless where no menu came.
open_icon_menu() {
    local attempt _
    for attempt in 1 2 3; do
        click_icon 3
        for _ in $(seq 50); do
            menu_open && return 0
            sleep 0.1
        done
    done
    fail "a right click on the icon popped up no menu (3 clicks, 5 s each)"
}

# The program's main window, once it shows (LOG is told on failure): its id
# in main_window, and in main_menubar the height of what it has above its
# 5340-twip client area, 15 twips to the pixel with the standard face.
# xdotool dies of an X error when a window it looks at goes away meanwhile
# (a tray balloon, a notification), so it is asked again until the time is
# up rather than left to wait with --sync.
main_window_shown() {
    main_window=
    local _
    for _ in $(seq 600); do
        main_window=$(xdotool search --onlyvisible --name '^Quillorn$' 2>/dev/null | head -n 1 || true)
        [ -z "$main_window" ] || break
        sleep 0.1
    done
    [ -n "$main_window" ] || fail "the main window did not show: $(cat "$1")"
    eval "$(xdotool getwindowgeometry --shell "$main_window")"
    main_menubar=$((HEIGHT - 5340 / 15))
    [ "$main_menubar" -gt 0 ] || fail "unexpected window height $HEIGHT"
}

# Command1 lies at 5160, 4440 twips in the client area, 2535 x 375.
click_list_button() {
    xdotool mousemove --window "$main_window" $(((5160 + 2535 / 2) / 15)) \
        $((main_menubar + (4440 + 375 / 2) / 15)) click 1
}
