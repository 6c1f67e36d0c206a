#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the main window, the options dialog's pages and the About
# window in English and French, with the standard face at 96 DPI, an 11-pt
# face, and Qt's scale factor 2, under Xvfb and openbox (x-session.sh): to
# look at for cut or colliding captions. Not a test; run by hand.
#   tests/e2e/desktop-shots.sh QUILLORN OUT_DIR
set -euo pipefail
quillorn=$(readlink -f "${1:?usage: desktop-shots.sh QUILLORN OUT_DIR}")
out=${2:?usage: desktop-shots.sh QUILLORN OUT_DIR}
mkdir -p "$out"
. "$(dirname "$0")/x-session.sh"
need import imagemagick
need xdotool xdotool
x_session_scratch quillorn-desktop-shots
work=$x_session_work
x_session_start 1920x1200 || { echo "$x_session_error" >&2; exit 1; }
x_session_wm || { echo "$x_session_error" >&2; exit 1; }

window_named() { xdotool search --onlyvisible --name "$1" 2>/dev/null | head -n 1; }
shown() { [ -n "$(window_named "$1")" ]; }
# The window with its frame, as the window manager draws it.
snap() {
    local id frame
    id=$(window_named "$1")
    frame=$(xwininfo -children -id "$id" | awk '/Parent window id:/ { print $4 }')
    sleep 0.5
    import -window "${frame:-$id}" "$out/$2.png"
}

shoot() {
    local name=$1 language=$2
    shift 2
    rm -rf "$work/config" && mkdir -p "$work/config" "$work/home"
    printf '[QUOR]\nHTML=Oui\nAutoUpdate=Oui\nDownAllow=Oui\nLangue=%s\nRunNote=Non\n' \
        "$language" >"$work/config/OSK.conf"
    (
        cd "$work"
        exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" QT_QPA_PLATFORM=xcb \
            LC_ALL=C.UTF-8 "$@" "$quillorn"
    ) >>"$work/quillorn.log" 2>&1 &
    local app=$!
    x_session_track "$app"
    wait_until "the main window did not show" shown '^Quillorn$'
    local main
    main=$(window_named '^Quillorn$')
    xdotool windowactivate --sync "$main"
    snap '^Quillorn$' "$name-$language-main"
    xdotool key ctrl+comma
    wait_until "the options did not open" shown '^Options$'
    xdotool windowactivate --sync "$(window_named '^Options$')"
    for page in 1 2 3 4; do
        snap '^Options$' "$name-$language-options$page"
        xdotool key ctrl+Tab
    done
    xdotool key Escape
    xdotool windowactivate --sync "$main" key F1
    wait_until "the About window did not open" shown 'Quillorn v'
    snap 'Quillorn v' "$name-$language-about"
    x_session_stop "$app"
}

for language in 0 1; do
    shoot standard-96dpi "$language" env
    shoot 11pt "$language" env QUILLORN_TEST_FONT_POINTS=11
    shoot scale2 "$language" env QT_SCALE_FACTOR=2
done
ls "$out"
