#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# "Open once done" with a terminal program as the desktop's editor for
# plain text. A real X session (x-session.sh) with openbox; the test makes
# the editor: a desktop entry with Terminal=true, the default for text/plain
# in a mimeapps.list of its own, whose program notes its process and waits
# for its terminal to go.
#
# Checked, with a screenshot: after the completion box the editor runs
# inside a terminal window (its parent is the terminal, x-terminal-emulator
# or $TERMINAL, given the list's path); once the terminal is closed the
# editor is gone too, nothing left behind.
#
# usage: terminal-editor.sh QUILLORN [SHOTS_DIR]
# Exit 77 when the programs it needs cannot run here.
set -euo pipefail

quillorn=$(readlink -f "${1:?usage: terminal-editor.sh QUILLORN [SHOTS_DIR]}")
shots=${2:-}
. "$(dirname "$0")/x-session.sh"
need Xvfb xvfb
need xdotool xdotool
need openbox openbox
need xwininfo x11-utils
need xdg-mime xdg-utils
need xterm xterm
need ps procps

x_session_scratch quillorn-e2e-terminal-editor
work=$x_session_work
x_session_shots_in "$shots"

x_session_start || skip "$x_session_error"
xdotool getmouselocation >/dev/null 2>&1 || skip "xdotool cannot reach the display $DISPLAY"
x_session_wm || fail "$x_session_error"

# The editor: notes its process and the file it was given, then waits for a
# line from its terminal, which ends when the terminal goes.
mkdir -p "$work/bin" "$work/data/applications" "$work/config" "$work/home" "$work/music"
cat >"$work/bin/quillorn-test-vim" <<SCRIPT
#!/bin/sh
echo "\$\$ \$1" >"$work/editor.new"
mv "$work/editor.new" "$work/editor"
read -r line
SCRIPT
chmod +x "$work/bin/quillorn-test-vim"
printf '[Desktop Entry]\nType=Application\nName=Test Vim\nExec=%s %%F\nTerminal=true\nMimeType=text/plain;\n' \
    "$work/bin/quillorn-test-vim" >"$work/data/applications/quillorn-test-vim.desktop"
printf '[Default Applications]\ntext/plain=quillorn-test-vim.desktop\n' >"$work/config/mimeapps.list"
printf '[QUOR]\nRunNote=Oui\nAutoUpdate=Non\nHTML=Non\nLangue=0\n' >"$work/config/OSK.conf"
touch "$work/music/Alpha.mp3"

check_terminal() {
    local terminal=$1 expected=$2 name=$3
    rm -f "$work/editor" "$work/music/mp3.txt"
    (
        cd "$work/music"
        exec env HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_DATA_HOME="$work/data" \
            XDG_DATA_DIRS=/usr/share XDG_CURRENT_DESKTOP= TERMINAL="$terminal" \
            DBUS_SESSION_BUS_ADDRESS="unix:path=$work/no-bus" XDG_RUNTIME_DIR="$work" \
            QT_QPA_PLATFORM=xcb LC_ALL=C.UTF-8 "$quillorn"
    ) >>"$work/quillorn.log" 2>&1 &
    local app=$!
    x_session_track "$app"
    main_window_shown "$work/quillorn.log"
    click_list_button
    wait_until "the completion box did not show" box_shown
    local box
    box=$(xdotool search --onlyvisible --name '^Quillorn Build v1\.50\.1012$' | head -n 1)
    xdotool windowactivate --sync "$box" key Return
    wait_until "the editor did not start: $(cat "$work/quillorn.log")" test -f "$work/editor"

    local editor file parent
    read -r editor file <"$work/editor"
    [ "$file" = "$work/music/mp3.txt" ] || fail "the editor was given $file"
    parent=$(ps -o ppid= -p "$editor" | tr -d ' ')
    [ -n "$parent" ] && [ "$parent" != 1 ] || fail "the editor runs with no terminal above it"
    x_session_track "$parent"
    local args
    args=$(ps -o args= -p "$parent")
    [[ $args == *" -e $work/bin/quillorn-test-vim $work/music/mp3.txt" ]] \
        || fail "the editor's parent is no terminal given it: $args"
    [ -z "$expected" ] || [ "$(ps -o comm= -p "$parent")" = "$expected" ] \
        || fail "the editor's terminal is $args, not $expected"
    terminal_shown() { [ -n "$(xdotool search --onlyvisible --pid "$parent" 2>/dev/null | head -n 1)" ]; }
    wait_until "the terminal shows no window" terminal_shown
    shot "$name"

    # The terminal closes: the editor goes with it.
    x_session_stop "$parent"
    gone() { ! kill -0 "$editor" 2>/dev/null; }
    wait_until "the editor stayed after its terminal closed" gone
    x_session_stop "$app"
}

need x-terminal-emulator xterm
# Debian's x-terminal-emulator may be a script that starts the real one.
check_terminal "" "" 01-editor-in-x-terminal-emulator
# A $TERMINAL with arguments of its own comes first.
ln -s "$(command -v xterm)" "$work/bin/my-term"
PATH="$work/bin:$PATH" check_terminal "my-term -T Editor" my-term 02-editor-in-terminal-variable

echo "PASS: the terminal editor ran in its terminal and went with it; screenshots in $x_session_shots"
