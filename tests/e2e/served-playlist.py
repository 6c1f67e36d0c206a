#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The playlist as a listener gets it: the shipped nginx example, copied as it
# is (only its port and its root changed), passes `nginx -t` and serves a
# library of real MP3 files made by lame, with names holding "#", "%", "?",
# accents and bytes that are not UTF-8, and a hidden folder. The playlist
# and the JSON index come with their types, the hidden files are refused,
# and VLC (cvlc) and mpv each play every entry of the playlist over HTTP:
# nginx's log shows each track fetched by the player, and the player
# decoded it.
#
# usage: served-playlist.py QUILLORN_LIST NGINX_EXAMPLE
# Exit 77 when nginx or lame is missing, or when neither player is there.
import os
import re
import shutil
import socket
import struct
import math
import subprocess
import sys
import tempfile
import time
import urllib.error
import urllib.parse
import urllib.request

from serving import die_with_parent, fail, free_port, nginx_config, skip

# Below the library root, as bytes: the names a share really holds.
TRACKS = [
    b"Hash #1.mp3",
    b"50% off.mp3",
    b"Why? Because.mp3",
    "Café déjà vu.mp3".encode(),
    b"Latin-1 Caf\xe9.mp3",
    "Jazz/Ångström & Co.mp3".encode(),
    b"Jazz/Blue Train.mp3",
]
HIDDEN = b".private/secret.mp3"


def tone(path_bytes, work, index):
    # A short tone of its own pitch, as raw samples, encoded by lame.
    raw = os.path.join(work, "tone.raw")
    rate = 44100
    with open(raw, "wb") as f:
        for i in range(rate // 3):
            f.write(struct.pack("<h", int(8000 * math.sin(2 * math.pi * (220 + 40 * index) * i / rate))))
    result = subprocess.run(["lame", "--quiet", "-r", "-s", "44.1", "--bitwidth", "16", "-m", "m",
                             raw, os.fsdecode(path_bytes)], capture_output=True)
    if result.returncode != 0:
        fail("lame failed: " + result.stderr.decode(errors="replace"))


def make_library(root, work):
    for index, rel in enumerate(TRACKS + [HIDDEN]):
        path = os.path.join(os.fsencode(root), rel)
        os.makedirs(os.path.dirname(path), exist_ok=True)
        tone(path, work, index)


def example_config(example, prefix, root, port):
    with open(example) as f:
        server = f.read()
    # As shipped, but for where it listens and what it serves.
    server, listens = re.subn(r"^\s*listen 80;$", f"    listen 127.0.0.1:{port};", server, flags=re.M)
    server, v6 = re.subn(r"^\s*listen \[::\]:80;\n", "", server, flags=re.M)
    server, roots = re.subn(r"^\s*root /srv/music;$", f"    root {root};", server, flags=re.M)
    if (listens, v6, roots) != (1, 1, 1):
        fail("the example no longer has its listen and root lines: %s" % example)
    return nginx_config(prefix, server, access_format='$status "$uri" "$http_user_agent"')


def fetch(url):
    try:
        with urllib.request.urlopen(url, timeout=10) as response:
            return response.status, response.read(), response.headers.get("Content-Type")
    except urllib.error.HTTPError as error:
        return error.code, b"", error.headers.get("Content-Type")


def entries(playlist):
    return [line for line in playlist.decode().split("\n") if line and not line.startswith("#")]


def fetched_by(log_path, agent):
    # The paths that the player fetched whole or in part, decoded.
    fetched = set()
    with open(log_path, "rb") as f:
        for line in f:
            match = re.match(rb'(\d+) "(.*)" "(.*)"$', line.rstrip(b"\n"))
            if match and match.group(1) in (b"200", b"206") and agent in match.group(3).lower():
                # nginx writes bytes above 0x7f in $uri as \xNN.
                uri = re.sub(rb"\\x([0-9A-F]{2})", lambda m: bytes([int(m.group(1), 16)]), match.group(2))
                fetched.add(uri)
    return fetched


def as_nobody(argv):
    # VLC refuses to run as root; the player needs nothing of this account.
    if os.geteuid() != 0:
        return argv
    if shutil.which("setpriv") is None:
        skip("VLC does not run as root, and setpriv (util-linux) is missing")
    return ["setpriv", "--reuid=nobody", "--regid=nogroup", "--clear-groups"] + argv


def play(name, argv, log_path, agent, urls, work):
    home = tempfile.mkdtemp(prefix=name + "-home.", dir=work)
    os.chmod(home, 0o777)
    env = dict(os.environ, HOME=home, XDG_CONFIG_HOME=home, XDG_CACHE_HOME=home,
               XDG_RUNTIME_DIR=home)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    open(log_path, "w").close()
    try:
        result = subprocess.run(argv, capture_output=True, timeout=120, env=env,
                                preexec_fn=die_with_parent)
    except subprocess.TimeoutExpired:
        fail(f"{name} did not finish the playlist within 2 minutes")
    output = (result.stdout + result.stderr).decode(errors="replace")
    fetched = fetched_by(log_path, agent)
    missing = [u for u in urls if u not in fetched]
    if missing:
        fail(f"{name} did not fetch {len(missing)} of {len(urls)} entries: {missing}\n"
             f"{output[-3000:]}")
    return result.returncode, output


def main():
    if len(sys.argv) != 3:
        print("usage: served-playlist.py QUILLORN_LIST NGINX_EXAMPLE", file=sys.stderr)
        sys.exit(2)
    quillorn_list, example = sys.argv[1], sys.argv[2]
    for tool, package in (("nginx", "nginx"), ("lame", "lame")):
        if shutil.which(tool) is None:
            skip(f"{tool} is not installed (Debian package {package})")
    players = [p for p in ("cvlc", "mpv") if shutil.which(p)]
    if not players:
        skip("neither cvlc (Debian packages vlc-bin, vlc-plugin-base) nor mpv is installed")

    work = tempfile.mkdtemp(prefix="quillorn-playlist.")
    server = None
    try:
        # nginx's workers run as nobody when started by root: they must read it.
        os.chmod(work, 0o755)
        root = os.path.join(work, "music")
        make_library(root, work)
        port = free_port()
        base = f"http://127.0.0.1:{port}/"
        env = dict(os.environ, HOME=os.path.join(work, "home"),
                   XDG_CONFIG_HOME=os.path.join(work, "config"))
        made = subprocess.run([quillorn_list, "--type", "2", "--html", "--links", base, "--playlist",
                               "--json", "--details", "--force", root,
                               os.path.join(root, "index.htm")], env=env, capture_output=True)
        if made.returncode != 0:
            fail("quillorn-list failed: " + made.stderr.decode(errors="replace"))

        prefix = os.path.join(work, "nginx")
        for sub in ("logs", "temp"):
            os.makedirs(os.path.join(prefix, sub))
        conf = os.path.join(prefix, "nginx.conf")
        with open(conf, "w") as f:
            f.write(example_config(example, prefix, root, port))
        checked = subprocess.run(["nginx", "-t", "-p", prefix, "-c", conf, "-e",
                                  os.path.join(prefix, "logs", "error.log")], capture_output=True)
        if checked.returncode != 0:
            fail("nginx -t refused the example: " + checked.stderr.decode(errors="replace"))
        server = subprocess.Popen(["nginx", "-p", prefix, "-c", conf, "-e",
                                   os.path.join(prefix, "logs", "error.log")],
                                  stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                                  preexec_fn=die_with_parent)
        deadline = time.monotonic() + 15
        while True:
            try:
                socket.create_connection(("127.0.0.1", port), timeout=0.5).close()
                break
            except OSError:
                if server.poll() is not None or time.monotonic() > deadline:
                    fail("nginx did not start")
                time.sleep(0.05)

        status, playlist, kind = fetch(base + "index.m3u8")
        if status != 200 or kind != "audio/x-mpegurl":
            fail(f"the playlist came as {status} {kind!r}, not 200 'audio/x-mpegurl'")
        status, _, kind = fetch(base + "index.json")
        if status != 200 or kind != "application/json; charset=utf-8":
            fail(f"the JSON index came as {status} {kind!r}")
        status, _, kind = fetch(base + "index.htm")
        if status != 200 or not kind.startswith("text/html"):
            fail(f"the page came as {status} {kind!r}")
        for hidden in (".private/secret.mp3", "%2Eprivate/secret.mp3", ".private/"):
            status, _, _ = fetch(base + hidden)
            if status != 404:
                fail(f"the hidden path /{hidden} was answered {status}, not 404")

        links = entries(playlist)
        urls = set(urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(u).path) for u in links)
        expected = set(b"/" + t for t in TRACKS)
        if urls != expected:
            fail(f"the playlist's entries are {sorted(urls)}, not {sorted(expected)}")
        for link in links:
            status, body, _ = fetch(link)
            if status != 200 or not body:
                fail(f"{link} answered {status}")

        log = os.path.join(prefix, "logs", "access.log")
        url = base + "index.m3u8"
        if "cvlc" in players:
            _, output = play("cvlc", as_nobody(["cvlc", "-vv", "--play-and-exit", "--no-video",
                                                "--aout", "dummy", url]),
                             log, b"vlc", expected, work)
            decoded = len(re.findall(r"using audio decoder module \"mpg123\"|"
                                     r"using audio decoder module \"mpga\"", output))
            if decoded < len(TRACKS):
                fail(f"VLC decoded {decoded} of {len(TRACKS)} tracks:\n{output[-3000:]}")
            print(f"cvlc: played all {len(TRACKS)} entries")
        else:
            print("SKIP: cvlc is not installed (Debian packages vlc-bin, vlc-plugin-base)")
        if "mpv" in players:
            status, output = play("mpv", ["mpv", "--no-config", "--no-video", "--ao=null",
                                          "--ao-null-untimed", "--msg-level=all=info", url],
                                  log, b"mpv", expected, work)
            if status != 0:
                fail(f"mpv ended with {status}:\n{output[-3000:]}")
            print(f"mpv: played all {len(TRACKS)} entries")
        else:
            print("SKIP: mpv is not installed (Debian package mpv)")
        print("PASS: the shipped nginx example serves a playlist that the players play whole")
    finally:
        if server is not None:
            server.terminate()
            try:
                server.wait(10)
            except subprocess.TimeoutExpired:
                server.kill()
                server.wait()
        shutil.rmtree(work, ignore_errors=True)


main()
