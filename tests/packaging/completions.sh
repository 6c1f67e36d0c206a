#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# The shell completions as installed: bash loads its file and completes
# quillorn-list's options, the values of --type and --lang, and every option
# that `quillorn-list --help` prints; zsh and fish read theirs without a
# syntax error, and name every option too.
#
# usage: completions.sh QUILLORN_LIST BUILD_DIR
# Exit 77 when bash-completion's folder layout cannot be checked (no bash).
set -euo pipefail

list=${1:?usage: completions.sh QUILLORN_LIST BUILD_DIR}
build=${2:?usage: completions.sh QUILLORN_LIST BUILD_DIR}
fail() { echo "FAIL: $*" >&2; exit 1; }

work=$(mktemp -d "${TMPDIR:-/tmp}/quillorn-completions.XXXXXX")
trap 'rm -rf "$work"' EXIT
DESTDIR="$work/root" cmake --install "$build" --prefix /usr --component list >"$work/install.log" 2>&1 \
    || fail "cmake --install failed: $(cat "$work/install.log")"
share=$work/root/usr/share
bash_file=$share/bash-completion/completions/quillorn-list
zsh_file=$share/zsh/vendor-completions/_quillorn-list
fish_file=$share/fish/vendor_completions.d/quillorn-list.fish
for file in "$bash_file" "$zsh_file" "$fish_file"; do
    [ -f "$file" ] || fail "not installed: ${file#"$work/root"}"
done

"$list" --help | grep -oE '^  (-[a-zA-Z], )?--[a-z][a-z-]*' | grep -oE -- '--[a-z][a-z-]*' | sort -u >"$work/options"
[ "$(wc -l <"$work/options")" -ge 10 ] || fail "unexpected --help"

# What bash offers for the words typed so far (the last one being completed).
offered() {
    bash --norc --noprofile -c '
        source "$1"; shift
        COMP_WORDS=("$@"); COMP_CWORD=$(($# - 1))
        _quillorn_list
        printf "%s\n" "${COMPREPLY[@]}"' bash "$bash_file" quillorn-list "$@"
}
registered=$(bash --norc --noprofile -c 'source "$1" && complete -p quillorn-list' bash "$bash_file") \
    || fail "bash has no completion for quillorn-list after loading ${bash_file#"$work/root"}"
[ "$registered" = "complete -F _quillorn_list quillorn-list" ] || fail "bash registered: $registered"
[ "$(offered --ht)" = --html ] || fail "--ht completes to: $(offered --ht)"
[ "$(offered -t '')" = "$(printf '0\n1\n2')" ] || fail "--type's values: $(offered -t '')"
[ "$(offered --lang f)" = fr ] || fail "--lang f completes to: $(offered --lang f)"
offered -- -- | sort -u >"$work/bash-options"
while read -r option; do
    grep -qxF -- "$option" "$work/bash-options" || fail "bash does not complete $option"
    grep -qF -- "$option" "$zsh_file" || fail "zsh's completion does not name $option"
    grep -qE -- "-l ${option#--}( |$)" "$fish_file" || fail "fish's completion does not name $option"
done <"$work/options"
mkdir -p "$work/music/Jazz"
(cd "$work" && [ "$(offered mus)" = music ]) || fail "SOURCE does not complete to a folder"

checked=bash
if command -v zsh >/dev/null; then
    zsh -n "$zsh_file" || fail "zsh finds an error in ${zsh_file#"$work/root"}"
    checked+=", zsh"
fi
if command -v fish >/dev/null; then
    fish --no-execute "$fish_file" || fail "fish finds an error in ${fish_file#"$work/root"}"
    checked+=", fish"
fi
echo "PASS: completions load and name every option ($checked checked; the others by their option names)"
