#!/bin/sh
# Pictures of the options dialog's three pages in English and French, of a
# refused period, of the About window in both languages and of the credits
# window, taken under Xvfb with the machine's own fonts: look at them for
# cut captions.
#   tests/gui/options/screenshots.sh BUILD_DIR [OUT_DIR]
set -eu
build=${1:?usage: screenshots.sh BUILD_DIR [OUT_DIR]}
out=${2:-$build/screenshots}
tool=$build/tests/gui/options/quillorn-window-shots
[ -x "$tool" ] || { echo "build quillorn-window-shots first: $tool" >&2; exit 1; }
command -v Xvfb >/dev/null || { echo "Xvfb is missing (apt-get install xvfb)" >&2; exit 1; }
mkdir -p "$out"

display=:57
Xvfb "$display" -screen 0 1280x1024x24 -nolisten tcp >/dev/null 2>&1 &
xvfb=$!
trap 'kill "$xvfb" 2>/dev/null' EXIT
i=0
until [ -e /tmp/.X11-unix/X57 ] || [ $i -ge 50 ]; do sleep 0.1; i=$((i + 1)); done

export DISPLAY=$display QT_QPA_PLATFORM=xcb
# A window manager, when there is one, adds the title bars to look at.
if command -v openbox >/dev/null; then
    openbox >/dev/null 2>&1 &
    wm=$!
    trap 'kill "$wm" "$xvfb" 2>/dev/null' EXIT
fi
for lang in en fr; do
    for window in options1 options2 options3 about; do
        "$tool" "$window" "$lang" "$out/$window-$lang.png"
    done
done
"$tool" options3-refused en "$out/options3-refused-en.png"
"$tool" credits en "$out/credits.png"
ls "$out"
