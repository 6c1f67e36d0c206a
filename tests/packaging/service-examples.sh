#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The systemd examples shipped in the documentation: systemd-analyze accepts
# them (the user units as user units, the system one as a system unit)
# without a remark, and the command line of each service makes its list
# when run with quillorn-list on a small tree (the --every and --watch ones
# until SIGTERM, which must end them with status 0; the --watch one also
# after a change). Each unit owns its options: the page follows the shipped
# settings file, whatever the desktop program's settings say, and the
# long-lived ones can be reloaded and give up after failures.
#
# usage: service-examples.sh QUILLORN_LIST EXAMPLES_DIR PAGES_DIR
# Exit 77 when systemd-analyze is missing or cannot run here, after the
# command lines passed.
set -euo pipefail

list=$(readlink -f "${1:?usage: service-examples.sh QUILLORN_LIST EXAMPLES_DIR PAGES_DIR}")
examples=${2:?usage: service-examples.sh QUILLORN_LIST EXAMPLES_DIR PAGES_DIR}
pages=${3:?usage: service-examples.sh QUILLORN_LIST EXAMPLES_DIR PAGES_DIR}
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-units.XXXXXX")
runner=
cleanup() {
    if [ -n "$runner" ]; then kill "$runner" 2>/dev/null || true; wait "$runner" 2>/dev/null || true; fi
    rm -rf "$work"
}
trap cleanup EXIT

units=(quillorn-list.service quillorn-list-watch.service quillorn-list-update.service quillorn-list-update.timer)
system_units=(quillorn-list-system.service)
mkdir -p "$work/units" "$work/man/man1" "$work/run" "$work/config/quillorn"
chmod 700 "$work/run"
for unit in "${units[@]}" "${system_units[@]}"; do
    [ -f "$examples/$unit" ] || fail "no example $unit in $examples"
    # The units name the installed program; here it is the one just built.
    sed "s|/usr/bin/quillorn-list |$list |" "$examples/$unit" >"$work/units/$unit"
done
grep -q '^OnUnitActiveSec=' "$work/units/quillorn-list-update.timer" || fail "the timer does not repeat"

# Each ExecStart on a copy of its music folder: the options must be ones
# quillorn-list takes, and the list must be where the web server looks.
mkdir -p "$work/srv/music/Jazz" "$work/srv/music/Pop"
touch "$work/srv/music/Jazz/Blue Train.mp3" "$work/srv/music/Pop/Hit.mp3"
# %E is the configuration folder: ~/.config for a user unit.
command_of() {
    sed -n 's/^ExecStart=//p' "$work/units/$1" | sed "s| /srv/music| $work/srv/music|g; s|%E|$work/config|g"
}
export XDG_CONFIG_HOME=$work/config
[ -f "$examples/quillorn-list.conf" ] || fail "no example settings file quillorn-list.conf"
cp "$examples/quillorn-list.conf" "$work/config/quillorn/"
# The desktop program's settings on the same account say otherwise: a text
# list with details. The services' pages must not follow them.
printf '[QUOR]\nHTML=Non\nDetails=Oui\nListingType=0\nTitleHTML=Desktop\n' >"$work/config/OSK.conf"
for unit in quillorn-list.service quillorn-list-watch.service quillorn-list-update.service quillorn-list-system.service; do
    grep -q -- '--settings %E/quillorn/quillorn-list.conf ' <<<"$(sed -n 's/^ExecStart=//p' "$work/units/$unit")" \
        || fail "$unit does not read its own settings file"
done
for unit in quillorn-list.service quillorn-list-watch.service quillorn-list-system.service; do
    grep -qx 'ExecReload=kill -HUP $MAINPID' "$work/units/$unit" || fail "$unit has no ExecReload"
    grep -q -- '--max-failures [0-9]' "$work/units/$unit" || fail "$unit never gives up on failed runs"
    grep -qx 'Restart=on-failure' "$work/units/$unit" || fail "$unit is not restarted on failure"
done
grep -q '^User=' "$work/units/quillorn-list-system.service" || fail "the system unit runs as root"
eval "set -- $(command_of quillorn-list-update.service)"
"$@" || fail "the oneshot service's command ended with $?: $*"
page=$work/srv/music/index.htm
grep -q 'Blue%20Train.mp3' "$page" || fail "the oneshot service's list has no link to Blue Train.mp3"
grep -q '<title>Our music</title>' "$page" || fail "the oneshot service's page does not follow its settings file"
! grep -q ' MB' "$page" || fail "the oneshot service's page took details from the desktop's settings"
rm "$page"

# The long-lived services: the first list at start; SIGTERM waits for no
# period to pass and ends them with 0 (a unit with Restart=on-failure would
# start again otherwise).
start_long_lived() {
    eval "set -- $(command_of "$1")"
    [[ " $* " == *" $2 "* ]] || fail "$1 does not run $2: $*"
    rm -f "$page"
    "$@" &
    runner=$!
    for _ in $(seq 600); do
        [ -s "$page" ] && grep -q 'Blue%20Train.mp3' "$page" && break
        kill -0 "$runner" 2>/dev/null || break
        sleep 0.05
    done
    grep -q 'Blue%20Train.mp3' "$page" 2>/dev/null || fail "$1 made no list with a link to Blue Train.mp3"
}
stop_long_lived() {
    kill -TERM "$runner"
    status=0
    wait "$runner" || status=$?
    runner=
    [ "$status" -eq 0 ] || fail "$1 ended with $status on SIGTERM"
}

start_long_lived quillorn-list.service --every
stop_long_lived quillorn-list.service

start_long_lived quillorn-list-watch.service --watch
touch "$work/srv/music/Pop/Fresh.mp3"
for _ in $(seq 200); do
    grep -q 'Fresh.mp3' "$page" && break
    sleep 0.05
done
grep -q 'Fresh.mp3' "$page" || fail "quillorn-list-watch.service did not list a new file within 10 s"
stop_long_lived quillorn-list-watch.service

command -v systemd-analyze >/dev/null || { echo "SKIP: systemd-analyze is not installed (Debian package systemd)" >&2; exit 77; }
# Documentation=man:quillorn-list(1) is looked up with man.
cp "$pages/quillorn-list.1.gz" "$work/man/man1/"
export MANPATH=$work/man XDG_RUNTIME_DIR=$work/run
printf '[Service]\nType=oneshot\nExecStart=/bin/true\n' >"$work/probe.service"
systemd-analyze --user verify "$work/probe.service" >"$work/probe.log" 2>&1 \
    || { echo "SKIP: systemd-analyze cannot run here: $(head -n 3 "$work/probe.log")" >&2; exit 77; }
# An unknown key is only a remark to systemd: any output fails.
out=$(cd "$work/units" && systemd-analyze --user verify "${units[@]/#/./}" 2>&1) \
    || fail "systemd-analyze verify: $out"
[ -z "$out" ] || fail "systemd-analyze verify: $out"
verified=("${units[@]}")
# The system unit names an account that exists only once made; verify only
# reads the unit.
if systemd-analyze verify "$work/probe.service" >"$work/probe.log" 2>&1; then
    out=$(cd "$work/units" && systemd-analyze verify "${system_units[@]/#/./}" 2>&1) \
        || fail "systemd-analyze verify: $out"
    [ -z "$out" ] || fail "systemd-analyze verify: $out"
    verified+=("${system_units[@]}")
else
    echo "systemd-analyze cannot verify system units here: $(head -n 1 "$work/probe.log")"
fi
echo "PASS: the examples run and systemd-analyze verify accepts ${verified[*]}"
