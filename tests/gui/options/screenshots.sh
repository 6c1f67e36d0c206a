#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# Pictures of the options dialog's four pages in English and French, of a
# refused period, of the About window in both languages and of the credits
# window, taken under Xvfb (x-session.sh) with the machine's own fonts: look
# at them for cut captions.
#   tests/gui/options/screenshots.sh BUILD_DIR [OUT_DIR]
set -euo pipefail
build=${1:?usage: screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-$build/screenshots}
tool=$build/tests/gui/options/quillorn-window-shots
[ -x "$tool" ] || { echo "build quillorn-window-shots first: $tool" >&2; exit 1; }
mkdir -p "$out"

. "$(dirname "$0")/../../e2e/x-session.sh"
x_session_start || { echo "$x_session_error" >&2; exit 1; }
export QT_QPA_PLATFORM=xcb
# A window manager, when there is one, adds the title bars to look at.
if command -v openbox >/dev/null; then
    x_session_wm || { echo "$x_session_error" >&2; exit 1; }
fi
for lang in en fr; do
    for window in options1 options2 options3 options4 about; do
        "$tool" "$window" "$lang" "$out/$window-$lang.png"
    done
done
"$tool" options3-refused en "$out/options3-refused-en.png"
"$tool" credits en "$out/credits.png"
ls "$out"
