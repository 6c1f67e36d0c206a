#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The manual pages as they are installed: man renders them without a single
# warning, and the page of quillorn-list, like the README, names every
# option that `quillorn-list --help` prints and no option it does not know.
#
# usage: man-pages.sh QUILLORN_LIST PAGES_DIR README
# Exit 77 when man is not installed.
set -euo pipefail

list=${1:?usage: man-pages.sh QUILLORN_LIST PAGES_DIR README}
pages=${2:?usage: man-pages.sh QUILLORN_LIST PAGES_DIR README}
readme=${3:?usage: man-pages.sh QUILLORN_LIST PAGES_DIR README}
fail() { echo "FAIL: $*" >&2; exit 1; }
command -v man >/dev/null || { echo "SKIP: man is not installed (Debian package man-db)" >&2; exit 77; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-man.XXXXXX")
trap 'rm -rf "$work"' EXIT

shopt -s nullglob
compressed=("$pages"/*.1.gz)
[ ${#compressed[@]} -gt 0 ] || fail "no manual page in $pages"
for page in "${compressed[@]}"; do
    name=$(basename "$page" .1.gz)
    MANWIDTH=80 man --warnings -l "$page" >"$work/$name.txt" 2>"$work/$name.err" \
        || fail "man -l $page failed: $(cat "$work/$name.err")"
    [ ! -s "$work/$name.err" ] || fail "man -l $page warns: $(cat "$work/$name.err")"
    head -n 1 "$work/$name.txt" | grep -q "^${name^^}(1) " || fail "$page renders no ${name^^}(1) page"
done
[ -s "$work/quillorn-list.txt" ] || fail "no page of quillorn-list in $pages"

# Options as --help prints them: "  -t, --type <N>  ...".
"$list" --help >"$work/help.txt"
grep -oE '^  (-[a-zA-Z], )?--[a-z][a-z-]*' "$work/help.txt" | grep -oE -- '--?[a-z][a-z-]*' | sort -u >"$work/options"
[ "$(wc -l <"$work/options")" -ge 10 ] || fail "unexpected --help: $(cat "$work/help.txt")"

mentioned() { # the options a text names
    grep -oE -- '(^|[^a-zA-Z0-9-])--?[a-z]([a-z-]*[a-z])?' "$1" | grep -oE -- '--?[a-z][a-z-]*' | sort -u
}
mentioned "$work/quillorn-list.txt" >"$work/in-page"
mentioned "$readme" >"$work/in-readme"
while read -r option; do
    grep -qxF -- "$option" "$work/in-page" || fail "the manual page of quillorn-list does not name $option"
    grep -qxF -- "$option" "$work/in-readme" || fail "README.md does not name $option"
done <"$work/options"
# The README also shows other commands' options; the page shows only these.
while read -r option; do
    grep -qxF -- "$option" "$work/options" || fail "the manual page names $option, which quillorn-list does not know"
done <"$work/in-page"
echo "PASS: ${#compressed[@]} manual pages render cleanly; both documents name every option"
