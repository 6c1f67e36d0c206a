#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Runs after every other test of a build tree: fails, naming them, when
# processes that the tests started are still running (web servers, X
# servers, window managers, trays, the programs), and stops them so that the
# next run starts clean. A test's processes carry QUILLORN_TEST_TREE=BUILD_DIR
# in their environment, which every test is given; one that was started with
# an environment of its own is found by a command line naming BUILD_DIR.
#
# usage: leftover-processes.sh BUILD_DIR
set -uo pipefail

build=$(readlink -f "${1:?usage: leftover-processes.sh BUILD_DIR}")
marker="QUILLORN_TEST_TREE=$build"

# The parent's pid, read past the command's name, which may hold spaces.
parent() {
    local stat
    stat=$(<"/proc/$1/stat") 2>/dev/null || return 1
    stat=${stat##*) }
    set -- $stat
    echo "$2"
}

# This script and the processes it runs under (ctest, a shell) are not leftovers.
ancestors=" "
pid=$$
while [ -n "$pid" ] && [ "$pid" -gt 1 ]; do
    ancestors+="$pid "
    pid=$(parent "$pid") || break
done

leftovers() {
    local file pid
    # NUL-separated entries: a whole variable of the environment, a part of
    # an argument of the command line. The patterns come from files, so
    # that no grep finds itself by its own command line.
    for file in $( (grep -lzxF -f <(echo "$marker") /proc/[0-9]*/environ
        grep -lzF -f <(echo "$build/") /proc/[0-9]*/cmdline) 2>/dev/null); do
        pid=${file#/proc/}
        pid=${pid%%/*}
        [[ $ancestors == *" $pid "* ]] && continue
        # Nor are this script's own pipelines.
        [ "$(parent "$pid" 2>/dev/null)" = $$ ] && continue
        echo "$pid"
    done | sort -un
}

# A test that stopped a process without waiting for its end gets a moment.
for _ in $(seq 50); do
    found=$(leftovers)
    [ -z "$found" ] && { echo "PASS: no process of the tests of $build is left"; exit 0; }
    sleep 0.1
done

echo "FAIL: processes started by the tests of $build are still running:" >&2
for pid in $found; do
    echo "  $pid: $(tr '\0' ' ' <"/proc/$pid/cmdline" 2>/dev/null) (in $(readlink "/proc/$pid/cwd" 2>/dev/null))" >&2
done
# Stopped now, so that they serve nothing and hold no display any longer.
for pid in $found; do kill "$pid" 2>/dev/null; done
sleep 1
for pid in $found; do kill -KILL "$pid" 2>/dev/null; done
exit 1
