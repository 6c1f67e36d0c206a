#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The systemd examples shipped in the documentation: systemd-analyze accepts
# them as user units without a remark, and the command line of each service
# makes its list when run with quillorn-list on a small tree (the --every
# and --watch ones until SIGTERM, which must end them with status 0; the
# --watch one also after a change).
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
mkdir -p "$work/units" "$work/man/man1" "$work/run" "$work/config"
chmod 700 "$work/run"
for unit in "${units[@]}"; do
    [ -f "$examples/$unit" ] || fail "no example $unit in $examples"
    # The units name the installed program; here it is the one just built.
    sed "s|/usr/bin/quillorn-list |$list |" "$examples/$unit" >"$work/units/$unit"
done
grep -q '^OnUnitActiveSec=' "$work/units/quillorn-list-update.timer" || fail "the timer does not repeat"

# Each ExecStart on a copy of its music folder: the options must be ones
# quillorn-list takes, and the list must be where the web server looks.
mkdir -p "$work/srv/music/Jazz" "$work/srv/music/Pop"
touch "$work/srv/music/Jazz/Blue Train.mp3" "$work/srv/music/Pop/Hit.mp3"
command_of() { sed -n 's/^ExecStart=//p' "$work/units/$1" | sed "s| /srv/music| $work/srv/music|g"; }
export XDG_CONFIG_HOME=$work/config
eval "set -- $(command_of quillorn-list-update.service)"
"$@" || fail "the oneshot service's command ended with $?: $*"
page=$work/srv/music/index.htm
grep -q 'Blue%20Train.mp3' "$page" || fail "the oneshot service's list has no link to Blue Train.mp3"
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
echo "PASS: the examples run and systemd-analyze verify accepts ${units[*]}"
