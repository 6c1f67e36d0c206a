#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The benchmark's own tools: tools/make-library makes the layouts it is asked
# for, the same tree for the same seed, with the names people give, and
# refuses what it must, and with --mp3 fills the tracks with real MP3 files;
# tools/walkappend counts one entry per file and folder of such a tree, also
# past PATH_MAX; tools/readtracks reads the head and tail of every track.
#
# usage: tools.sh TOOLS_DIR
set -euo pipefail

tools=$(readlink -f "${1:?usage: tools.sh TOOLS_DIR}")
make_library=$tools/make-library
work=$(mktemp -d)
trap 'rm -rf "$work"' EXIT
failures=0
fail() {
    echo "FAIL: $*"
    failures=$((failures + 1))
}
# The tree as names and sizes, in a fixed order.
tree_of() { (cd "$1" && find . -mindepth 1 -printf '%P %s\n' | LC_ALL=C sort); }

# Albums: every album of every artist has its tracks, a cover and notes.
out=$("$make_library" "$work/a" --artists 4 --albums 3 --tracks 12)
[ "$out" = "made 16 folders and 144 mp3 files in $work/a" ] || fail "albums: said '$out'"
[ "$(find "$work/a" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 4 ] || fail "albums: not 4 artists"
[ "$(find "$work/a" -mindepth 2 -maxdepth 2 -type d | wc -l)" = 12 ] || fail "albums: not 12 albums"
[ "$(find "$work/a" -mindepth 3 -name '*.mp3' | wc -l)" = 144 ] || fail "albums: not 144 tracks"
[ "$(find "$work/a" -name cover.jpg | wc -l)" = 12 ] || fail "albums: a cover missing"
[ "$(find "$work/a" -name notes.txt | wc -l)" = 12 ] || fail "albums: notes missing"
[ "$(find "$work/a" -name '12 *.mp3' | wc -l)" = 12 ] || fail "albums: tracks not numbered 01 to 12"

# The same seed, the same tree; another seed, another tree.
"$make_library" "$work/b" --artists 4 --albums 3 --tracks 12 >/dev/null
[ "$(tree_of "$work/a")" = "$(tree_of "$work/b")" ] || fail "seed 1 made two different trees"
"$make_library" "$work/c" --artists 4 --albums 3 --tracks 12 --seed 2 >/dev/null
[ "$(tree_of "$work/a")" != "$(tree_of "$work/c")" ] || fail "seeds 1 and 2 made the same tree"

# Names as people give them, in a library of the benchmark's medium size.
"$make_library" "$work/m" --artists 200 --albums 5 --tracks 10 --size 3 >/dev/null
names=$(cd "$work/m" && find . -mindepth 1 -printf '%P\n')
for mark in '&' "'" '#' '%' 'é' 'ø'; do
    [[ $names == *"$mark"* ]] || fail "no name holds '$mark'"
done
[ "$(find "$work/m" -name '*.mp3' -size 3c | wc -l)" = 10000 ] || fail "--size 3 did not size every track"
[ "$(du -s --block-size=1 "$work/m" | cut -f1)" -lt 100000000 ] || fail "sized tracks are not sparse"

# Wide and deep.
out=$("$make_library" "$work/w" --wide 50)
[ "$out" = "made 50 folders and 50 mp3 files in $work/w" ] || fail "wide: said '$out'"
[ "$(find "$work/w" -mindepth 1 -maxdepth 1 -type d | wc -l)" = 50 ] || fail "wide: not 50 folders at the top"
[ "$(find "$work/w" -mindepth 2 -name '*.mp3' | wc -l)" = 50 ] || fail "wide: not one track a folder"
out=$("$make_library" "$work/d" --depth 400)
[ "$out" = "made 400 folders and 800 mp3 files in $work/d" ] || fail "deep: said '$out'"

# Real MP3 files with --mp3: the same names as without it, every track a
# file that starts with a tag or a frame, of varied sizes, with constant and
# variable bit rates (an Info or a Xing header), and tags or none.
if command -v lame >/dev/null; then
    "$make_library" "$work/r" --artists 4 --albums 3 --tracks 12 --mp3 >/dev/null
    [ "$(cd "$work/r" && find . -name '*.mp3' | LC_ALL=C sort)" = "$(cd "$work/a" && find . -name '*.mp3' | LC_ALL=C sort)" ] \
        || fail "--mp3 changed the names"
    [ "$(find "$work/r" -name '*.mp3' -size -1000c | wc -l)" = 0 ] || fail "--mp3: a track is not filled"
    [ "$(find "$work/r" -name '*.mp3' -printf '%s\n' | sort -u | wc -l)" -ge 10 ] || fail "--mp3: sizes hardly vary"
    for mark in Xing Info TAG ID3; do
        grep -lr --include='*.mp3' "$mark" "$work/r" >/dev/null || fail "--mp3: no track holds $mark"
    done
    untagged=0
    while IFS= read -r -d '' f; do
        start=$(head -c 3 "$f" | od -An -tx1 | tr -d ' ')
        [ "$start" = 494433 ] || [ "${start:0:2}" = ff ] || fail "--mp3: $f starts with $start"
        if [ "$start" != 494433 ] && [ "$(tail -c 128 "$f" | head -c 3)" != TAG ]; then
            untagged=$((untagged + 1))
        fi
    done < <(find "$work/r" -name '*.mp3' -print0)
    [ "$untagged" -gt 0 ] || fail "--mp3: every track has tags"
    status=0
    "$make_library" "$work/bad" --wide 1 --mp3 --size 3 >/dev/null 2>&1 || status=$?
    [ "$status" = 2 ] || fail "--mp3 with --size: exit $status, not 2"
else
    echo "no lame: --mp3 not tried"
fi

# Refusals: a folder that is not empty loses nothing; bad arguments exit 2.
status=0
"$make_library" "$work/a" --wide 1 >/dev/null 2>&1 || status=$?
[ "$status" = 1 ] || fail "a folder not empty: exit $status"
[ "$(tree_of "$work/a")" = "$(tree_of "$work/b")" ] || fail "a refused run changed the folder"
for args in "--wide 1 --depth 1" "--artists 2 --albums 2" "--wide -1" "--depth x" ""; do
    status=0
    # shellcheck disable=SC2086 # each row is split into its arguments
    "$make_library" "$work/bad" $args >/dev/null 2>&1 || status=$?
    [ "$status" = 2 ] || fail "arguments '$args': exit $status, not 2"
done
[ ! -e "$work/bad" ] || fail "bad arguments made $work/bad"

# walkappend: one entry per file and per folder (-m: files only), also
# where the paths are longer than PATH_MAX.
if command -v cc >/dev/null; then
    cc -O2 -Wall -Wextra -Werror -o "$work/walkappend" "$tools/walkappend.c"
    for lib in a w d; do
        folders=$(find "$work/$lib" -mindepth 1 -type d | wc -l)
        mp3s=$(find "$work/$lib" -name '*.mp3' | wc -l)
        out=$(cd "$work" && ./walkappend "$lib" list)
        [ "$out" = "$((folders + mp3s)) entries" ] || fail "walkappend $lib: '$out', not $((folders + mp3s))"
        out=$("$work/walkappend" -m "$work/$lib" "$work/list")
        [ "$out" = "$mp3s entries" ] || fail "walkappend -m $lib: '$out', not $mp3s"
        [ "$(tr -cd '\r' <"$work/list" | wc -c)" = "$mp3s" ] || fail "walkappend -m $lib: not one line an entry"
    done
    if [ -d "$work/r" ]; then
        cc -O2 -Wall -Wextra -Werror -o "$work/readtracks" "$tools/readtracks.c"
        bytes=0
        while IFS= read -r size; do
            head=$((size < 65536 ? size : 65536))
            bytes=$((bytes + head + (size >= 128 ? 128 : 0)))
        done < <(find "$work/r" -name '*.mp3' -printf '%s\n')
        out=$("$work/readtracks" "$work/r")
        [ "$out" = "144 tracks, $bytes bytes" ] || fail "readtracks: '$out', not 144 tracks, $bytes bytes"
    fi
    longest=$(find "$work/d" | LC_ALL=C awk '{ if (length($0) > m) m = length($0) } END { print m }')
    [ "$longest" -gt "$(getconf PATH_MAX /)" ] || fail "the deep library does not pass PATH_MAX ($longest)"
else
    echo "no C compiler: walkappend not tried"
fi

[ "$failures" = 0 ] || exit 1
echo "make-library, walkappend and readtracks: every check passed"
