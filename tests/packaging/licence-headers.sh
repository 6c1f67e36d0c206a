#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Every source file of the tree names its licence in an
# SPDX-License-Identifier line among its first three lines, so that a file
# copied out of the project still says under which terms it may be used.
# Data (fuzz corpora, images, JSON), prose (Markdown) and the licence texts
# themselves are not source files.
#   licence-headers.sh SOURCE_DIR
set -euo pipefail
root=$(readlink -f "${1:?usage: licence-headers.sh SOURCE_DIR}")
cd "$root"

if [ -d .git ] && command -v git >/dev/null; then
    files=$(git ls-files)
else
    files=$(find . -path ./.git -prune -o -path './build*' -prune -o -type f -print | sed 's|^\./||')
fi

missing=0
checked=0
while IFS= read -r file; do
    case "$file" in
    fuzz/corpus/* | *.md | *.json | *.png | *.jpg | *.svg | COPYING | packaging/copyright \
        | packaging/changelog.Debian.in) continue ;;
    *.cpp | *.h | *.c | *.in | *.sh | *.py | *.cmake | CMakeLists.txt | */CMakeLists.txt | *.service \
        | *.timer | *.desktop | *.supp | *.conf | *.qrc | *.xml | .clang-format | .gitignore \
        | */lintian-overrides | *.bash | *.fish | packaging/completions/_*) ;;
    *)
        # Scripts without an extension are known by their first line.
        [ -f "$file" ] && [ "$(head -c 2 "$file")" = '#!' ] || continue
        ;;
    esac
    [ -f "$file" ] || continue
    checked=$((checked + 1))
    if ! head -n 3 "$file" | grep -q 'SPDX-License-Identifier: '; then
        echo "no SPDX-License-Identifier line at the head of $file" >&2
        missing=$((missing + 1))
    fi
done <<<"$files"

[ "$checked" -gt 100 ] || { echo "only $checked source files found under $root" >&2; exit 1; }
[ "$missing" -eq 0 ] || { echo "$missing of $checked source files name no licence" >&2; exit 1; }
echo "$checked source files, each with its SPDX-License-Identifier line"
