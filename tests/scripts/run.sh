#!/bin/bash
# SPDX-License-Identifier: GPL-3.0-or-later
# scripts/run as a newcomer meets it, on a clone of its own whose setup and
# build are already done: without a display it lists a demo library as an
# HTML page whose every link is one of the demo's tracks, says where the
# page is and how to start the desktop program, and exits 0; with a display
# (Xvfb) it starts the desktop program's window.
#
# usage: run.sh SOURCE_DIR BUILD_DIR gui|nogui
# Exit 77 when Xvfb or xdotool is missing, after the run without a display.
# The X session is tests/e2e/x-session.sh's, which stops what it started.
set -euo pipefail

source=$(readlink -f "${1:?usage: run.sh SOURCE_DIR BUILD_DIR gui|nogui}")
build=$(readlink -f "${2:?usage: run.sh SOURCE_DIR BUILD_DIR gui|nogui}")
gui=${3:?usage: run.sh SOURCE_DIR BUILD_DIR gui|nogui}

. "$source/tests/e2e/x-session.sh"
x_session_scratch quillorn-run
work=$x_session_work

# The clone: the script and the library maker as committed; setup and build
# were done by whoever built BUILD_DIR, so that a test never rebuilds the
# tree that the other tests are running from.
clone=$work/clone
mkdir -p "$clone/scripts" "$clone/tools"
cp "$source/scripts/run" "$clone/scripts/run"
cp "$source/tools/make-library" "$clone/tools/make-library"
printf '#!/bin/sh\nexit 0\n' >"$clone/scripts/setup"
cp "$clone/scripts/setup" "$clone/scripts/build"
chmod +x "$clone/scripts/setup" "$clone/scripts/build"
ln -s "$build" "$clone/build"
mkdir -p "$work/home" "$work/config" "$work/tmp" "$work/run"
chmod 700 "$work/run"
userenv=(HOME="$work/home" XDG_CONFIG_HOME="$work/config" XDG_RUNTIME_DIR="$work/run"
    TMPDIR="$work/tmp")

# Without a display.
out=$(env -u DISPLAY -u WAYLAND_DISPLAY "${userenv[@]}" "$clone/scripts/run" 2>&1) \
    || fail "scripts/run without a display exited $?: $out"
page=$(sed -n 's/^Page: //p' <<<"$out")
[ -n "$page" ] || fail "scripts/run named no page: $out"
[ -f "$page" ] || fail "the page it named is not there: $page"
[[ $page == "$work/tmp/"* ]] || fail "the demo is not in TMPDIR: $page"
grep -q '<title>Quillorn demo</title>' "$page" || fail "the page is not the demo's: $(head -c 300 "$page")"
if [ "$gui" = gui ]; then
    grep -q 'build/src/app/quillorn' <<<"$out" || fail "it does not say how to start the desktop program: $out"
fi
# Its first lines, as text: the demo's folders are named there.
first=$(ls "$(dirname "$page")/Music" | head -n 1)
grep -qF -- "$first" <<<"$out" || fail "the page's first lines do not show $first: $out"
# Every link is a file: address of a track of the demo, every track has one.
python3 - "$page" "$(dirname "$page")/Music" <<'PY' || fail "the page's links do not match the demo's tracks"
import html, os, re, sys, urllib.parse
page, music = sys.argv[1], sys.argv[2]
hrefs = [html.unescape(h) for h in re.findall(r'<a href="([^"]+)"', open(page, encoding="utf-8").read())]
# The page's last link is the program's own home page.
links = {urllib.parse.unquote(urllib.parse.urlparse(h).path) for h in hrefs if h.startswith("file://")}
tracks = {os.path.join(d, f) for d, _, fs in os.walk(music) for f in fs if f.endswith(".mp3")}
if not tracks or links != tracks:
    print("links without a track:", sorted(links - tracks)[:3], file=sys.stderr)
    print("tracks without a link:", sorted(tracks - links)[:3], file=sys.stderr)
    sys.exit(1)
PY

if [ "$gui" != gui ]; then
    echo "PASS: scripts/run without a display listed the demo (no desktop program in this build)"
    exit 0
fi

# With a display: the desktop program's window.
command -v xdotool >/dev/null || skip "xdotool is not installed (scripts/setup installs it)"
x_session_start 1024x768 || skip "$x_session_error"
(cd "$work/home" && exec env -u WAYLAND_DISPLAY -u QT_QPA_PLATFORM "${userenv[@]}" \
    "$clone/scripts/run") >"$work/run.log" 2>&1 &
app=$!
x_session_track "$app"
window=$(timeout 30 xdotool search --sync --onlyvisible --name '^Quillorn$' | head -n 1 || true)
[ -n "$window" ] || fail "scripts/run showed no window: $(cat "$work/run.log")"
# The script gave its place to the program.
[ "$(readlink "/proc/$app/exe")" = "$(readlink -f "$build/src/app/quillorn")" ] \
    || fail "the window is not scripts/run's own process: $(readlink "/proc/$app/exe")"
grep -q 'quillorn-demo' "$work/run.log" && fail "with a display it made the demo as well: $(cat "$work/run.log")"
echo "PASS: scripts/run listed the demo without a display and started the window with one"
