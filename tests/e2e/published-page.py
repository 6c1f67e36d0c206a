#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The published page tried as a visitor would. nginx (started here on
# 127.0.0.1, on a free port, with a configuration of its own and no charset
# directive) serves a library whose names cover several scripts, "& # % ? ;
# +", spaces, quotes, ".MP3", a name beginning with "javascript:" and names
# ending in a space; each file holds bytes of its own. The list is made into
# the served folder by quillorn-list and by the desktop program's window.
# Headless Chromium loads each page: its DOM shows every name exactly, no
# link has a scheme other than the base URL's, and every link fetched
# through the server returns its own file. The same from python3's
# http.server. Then readers fetch a 20,000-track page while one, then two,
# loops rebuild it: every answer is a whole page.
#
# usage: published-page.py QUILLORN_LIST WINDOW_LIST [SHOTS_DIR]
# Exit 77 when nginx, chromium or the window helper cannot run here.

import html.parser
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import threading
import time
import urllib.error
import urllib.parse
import urllib.request

from serving import die_with_parent, fail, free_port, nginx_config, skip

FOOTER_END = b"</a></p>"
DOWNLOAD_PAGE = "https://quillorn.example.org/download/"

# Folder -> files, below the library root ("" is the root itself).
LIBRARY = {
    "": ["Ångström?.mp3", "Up.MP3", "javascript:alert(1).mp3", "plain.mp3"],
    "Ελληνικά": ["Ωμέγα ένα.mp3", "σίγμα;+.mp3"],
    "音楽 フォルダ": ["東京 夜.mp3", "한국어 노래.mp3"],
    "Emoji 🎵": ["😀 smile.mp3", "🎸 guitar & drums.mp3"],
    "R&B #1 100% ? ; +": ["a & b # c % d ? e ; f + g.mp3", "two  spaces.mp3"],
    "Quotes \"double\" 'single'": ["\"quoted\" 'name'.mp3", "<tag> & &amp;.mp3"],
    "javascript:void(0)": ["inside.mp3"],
    "Trailing space ": ["stem ends in a space .mp3"],
    "Trailing space /Nested Ünïcödé": ["deep.Mp3"],
}


def wait_for_port(port, process, seconds=15):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        if process.poll() is not None:
            return False
        try:
            with socket.create_connection(("127.0.0.1", port), timeout=0.5):
                return True
        except OSError:
            time.sleep(0.05)
    return False


def content_of(relpath):
    # Bytes of the file's own: its path, then noise that depends on it.
    seed = relpath.encode()
    body = b"ID3\x03\x00" + seed + b"\n"
    x = sum(seed) * 2654435761 % 2**32
    for _ in range(256):
        x = (x * 1103515245 + 12345) % 2**31
        body += bytes([x >> 23])
    return body


def make_library(root):
    files = {}
    for folder, names in LIBRARY.items():
        os.makedirs(os.path.join(root, folder), exist_ok=True)
        for name in names:
            rel = os.path.join(folder, name) if folder else name
            with open(os.path.join(root, rel), "wb") as f:
                f.write(content_of(rel))
            files[rel] = content_of(rel)
    return files


class Server:
    """One server process, stopped by stop() or with this script."""

    def __init__(self, name, argv, port, log):
        self.name = name
        self.port = port
        self.log = log
        self.process = subprocess.Popen(argv, stdout=log, stderr=subprocess.STDOUT,
                                        preexec_fn=die_with_parent)
        if not wait_for_port(port, self.process):
            self.stop()
            raise RuntimeError(name + " did not start")

    def url(self, path=""):
        return "http://127.0.0.1:%d/%s" % (self.port, path)

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(10)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def start_nginx(work, root, server_block=None):
    """nginx on a free port of 127.0.0.1; server_block(port) gives the server
    block, by default one of this test's own over root."""
    prefix = os.path.join(work, "nginx")
    for sub in ("logs", "temp"):
        os.makedirs(os.path.join(prefix, sub), exist_ok=True)
    for attempt in range(3):
        port = free_port()
        conf = os.path.join(prefix, "nginx.conf")
        server = server_block(port) if server_block else f"""    server {{
        listen 127.0.0.1:{port};
        root {root};
        index index.htm;
        location / {{ try_files $uri $uri/ =404; }}
    }}"""
        with open(conf, "w") as f:
            f.write(nginx_config(prefix, server))
        log = open(os.path.join(prefix, "logs", "stderr.log"), "ab")
        try:
            return Server("nginx", ["nginx", "-p", prefix, "-c", conf, "-e",
                                    os.path.join(prefix, "logs", "error.log")], port, log)
        except RuntimeError:
            continue
    with open(os.path.join(prefix, "logs", "error.log"), errors="replace") as f:
        fail("nginx did not start: " + f.read()[-500:])


def start_python_server(work, root):
    port = free_port()
    log = open(os.path.join(work, "http.server.log"), "ab")
    return Server("http.server", [sys.executable, "-m", "http.server", "--bind", "127.0.0.1",
                                  str(port), "--directory", root], port, log)


def fetch(url):
    """Status and body; a 4xx or 5xx is an answer too."""
    opener = urllib.request.build_opener(urllib.request.ProxyHandler({}))
    try:
        with opener.open(url, timeout=30) as response:
            return response.status, response.read(), response.headers.get("Content-Type", "")
    except urllib.error.HTTPError as error:
        return error.code, error.read(), error.headers.get("Content-Type", "")


def chromium_argv(work, extra):
    profile = tempfile.mkdtemp(prefix="profile-", dir=work)
    argv = ["chromium", "--headless", "--disable-gpu", "--disable-quic", "--no-first-run",
            "--disable-background-networking", "--disable-component-update", "--disable-sync",
            "--user-data-dir=" + profile]
    if os.geteuid() == 0:
        argv.append("--no-sandbox")  # Chromium's sandbox refuses to run as root
    return argv + extra


def run_chromium(work, extra):
    env = dict(os.environ, HOME=os.path.join(work, "chromium-home"))
    os.makedirs(env["HOME"], exist_ok=True)
    try:
        done = subprocess.run(chromium_argv(work, extra), env=env, capture_output=True,
                              timeout=120, preexec_fn=die_with_parent)
    except subprocess.TimeoutExpired:
        fail("chromium did not end within 120 s: " + " ".join(extra))
    return done


def dump_dom(work, url):
    done = run_chromium(work, ["--dump-dom", url])
    if done.returncode != 0 or b"<html" not in done.stdout:
        fail("chromium could not load %s: %s" % (url, done.stderr.decode(errors="replace")[-800:]))
    return done.stdout.decode("utf-8")


class PageReader(html.parser.HTMLParser):
    """Links with their text, and folder entries, from a list's DOM."""

    def __init__(self):
        super().__init__(convert_charrefs=True)
        self.links = []  # (href, text)
        self.texts = []
        self._href = None
        self._text = ""

    def handle_starttag(self, tag, attrs):
        if tag == "a":
            self._href = dict(attrs).get("href")
            self._text = ""

    def handle_endtag(self, tag):
        if tag == "a" and self._href is not None:
            self.links.append((self._href, self._text))
            self._href = None

    def handle_data(self, data):
        if self._href is not None:
            self._text += data
        else:
            self.texts.append(data)


def check_page(dom, files, base, label):
    page = PageReader()
    page.feed(dom)
    links = [(href, text) for href, text in page.links if href != DOWNLOAD_PAGE]
    # Every file once, its name shown exactly (without its extension). A
    # link's text begins after "> " in the page; the DOM keeps that space.
    expected = sorted(os.path.basename(rel)[:-4] for rel in files)
    shown = sorted(text[1:] if text.startswith(" ") else text for _, text in links)
    if shown != expected:
        fail("%s: the names shown are not the files' names:\n  shown    %r\n  expected %r"
             % (label, shown, expected))
    # Every folder's name, exactly, as the indented entry that opens it.
    folders = sorted(text[4:] for text in page.texts if text.startswith("\xa0\xa0\xa0 "))
    want = sorted(os.path.basename(folder) for folder in LIBRARY if folder)
    if folders != want:
        fail("%s: the folder names shown are not the folders':\n  shown    %r\n  expected %r"
             % (label, folders, want))
    # No link begins a scheme of its own: under a base, only the base's.
    base_scheme = urllib.parse.urlsplit(base).scheme
    for href, text in links:
        scheme = urllib.parse.urlsplit(href).scheme
        if scheme != base_scheme or not href.startswith(base):
            fail("%s: the link of %r is %r: not under %r" % (label, text, href, base or "the page"))
    return [href for href, _ in links]


def check_links_fetch_their_files(page_url, hrefs, files, label):
    fetched = set()
    for href in hrefs:
        url = urllib.parse.urljoin(page_url, href)
        status, body, _ = fetch(url)
        rel = urllib.parse.unquote(urllib.parse.urlsplit(url).path)[1:]
        if status != 200:
            fail("%s: %s answered %d" % (label, url, status))
        if files.get(rel) != body:
            fail("%s: %s did not return the bytes of %r" % (label, url, rel))
        fetched.add(rel)
    if fetched != set(files):
        fail("%s: not every file has a link: missing %r" % (label, sorted(set(files) - fetched)))


def list_command(quillorn_list, work, arguments):
    env = dict(os.environ, HOME=os.path.join(work, "home"),
               XDG_CONFIG_HOME=os.path.join(work, "home", ".config"), SOURCE_DATE_EPOCH="896796309")
    os.makedirs(env["XDG_CONFIG_HOME"], exist_ok=True)
    return subprocess.run([quillorn_list] + arguments, env=env, capture_output=True,
                          timeout=120, preexec_fn=die_with_parent)


def make_list(quillorn_list, work, arguments):
    done = list_command(quillorn_list, work, arguments)
    if done.returncode != 0:
        fail("quillorn-list %s: exit %d: %s"
             % (" ".join(arguments), done.returncode, done.stderr.decode(errors="replace")))


def readers_during_rebuilds(quillorn_list, work, nginx, served, loops, reads):
    """Fetches the big page while `loops` processes rebuild it with --force."""
    stop = threading.Event()
    rebuilt = [0]
    failures = []
    arguments = ["--type", "2", "--html", "--links", nginx.url(), "--force", "--quiet",
                 os.path.join(served, "big"), os.path.join(served, "big.htm")]

    def rebuild():
        while not stop.is_set():
            done = list_command(quillorn_list, work, arguments)
            if done.returncode != 0:
                failures.append(done.stderr.decode(errors="replace"))
                return
            rebuilt[0] += 1

    threads = [threading.Thread(target=rebuild) for _ in range(loops)]
    for t in threads:
        t.start()
    try:
        answers = 0
        deadline = time.monotonic() + 240
        # Bounded: the reads asked for, and at least a few rebuilds under them.
        while (answers < reads or rebuilt[0] < 3 * loops) and time.monotonic() < deadline:
            status, body, _ = fetch(nginx.url("big.htm"))
            answers += 1
            if status != 200:
                fail("%d rebuild loop(s): read %d answered %d" % (loops, answers, status))
            if not body.startswith(b"<html>") or not body.endswith(FOOTER_END):
                fail("%d rebuild loop(s): read %d got part of a page: %d bytes, ends with %r"
                     % (loops, answers, len(body), body[-40:]))
            if failures:
                fail("a rebuild failed: " + failures[0])
    finally:
        stop.set()
        for t in threads:
            t.join()
    if rebuilt[0] < 3 * loops:
        fail("%d rebuild loop(s): only %d rebuilds while reading" % (loops, rebuilt[0]))
    print("%d rebuild loop(s): %d reads, all whole, during %d rebuilds" % (loops, answers,
                                                                           rebuilt[0]))


def main():
    if len(sys.argv) < 3:
        print("usage: published-page.py QUILLORN_LIST WINDOW_LIST [SHOTS_DIR]", file=sys.stderr)
        return 2
    quillorn_list, window_list = sys.argv[1], sys.argv[2]
    for tool, package in (("nginx", "nginx"), ("chromium", "chromium")):
        if not shutil.which(tool):
            skip("%s is not installed (Debian package %s)" % (tool, package))

    work = tempfile.mkdtemp(prefix="quillorn-page-")
    # nginx's workers run as nobody when started by root: they must read it.
    os.chmod(work, 0o755)
    shots = sys.argv[3] if len(sys.argv) > 3 else os.path.join(work, "shots")
    os.makedirs(shots, exist_ok=True)
    servers = []
    keep = True

    def stop_all(*_):
        for server in servers:
            server.stop()
        if _:
            sys.exit(1)

    signal.signal(signal.SIGTERM, stop_all)
    signal.signal(signal.SIGINT, stop_all)
    try:
        served = os.path.join(work, "www")
        files = make_library(served)
        nginx = start_nginx(work, served)
        servers.append(nginx)
        base = nginx.url()

        # The lists: by quillorn-list under the server's address, by
        # quillorn-list with relative links, and by the window.
        make_list(quillorn_list, work, ["--type", "2", "--html", "--title", "Published page",
                                        "--links", base, "--force", served,
                                        os.path.join(served, "index.htm")])
        make_list(quillorn_list, work, ["--type", "2", "--html", "--title", "Relative links",
                                        "--links", "", "--force", served,
                                        os.path.join(served, "relative.htm")])
        window = subprocess.run([window_list, served, served, "window.htm", base, "From the window"],
                                capture_output=True, timeout=120, preexec_fn=die_with_parent,
                                env=dict(os.environ, QT_QPA_PLATFORM="offscreen"))
        if window.returncode != 0:
            fail("the window made no list: " + window.stderr.decode(errors="replace"))

        # No charset from the server: the page must name its own.
        status, page, content_type = fetch(nginx.url("index.htm"))
        if status != 200 or "charset" in content_type.lower():
            fail("nginx sent %d, %r: a charset from the server would hide the page's own"
                 % (status, content_type))

        for name, page_base in (("index.htm", base), ("relative.htm", ""), ("window.htm", base)):
            url = nginx.url(name)
            hrefs = check_page(dump_dom(work, url), files, page_base, "nginx " + name)
            check_links_fetch_their_files(url, hrefs, files, "nginx " + name)
            print("nginx %s: %d names shown exactly, every link fetched its file"
                  % (name, len(hrefs)))

        python_server = start_python_server(work, served)
        servers.append(python_server)
        status, _, content_type = fetch(python_server.url("relative.htm"))
        if status != 200 or "charset" in content_type.lower():
            fail("http.server sent %d, %r" % (status, content_type))
        for name, page_base in (("relative.htm", ""), ("index.htm", base)):
            url = python_server.url(name)
            hrefs = check_page(dump_dom(work, url), files, page_base, "http.server " + name)
            if page_base == "":
                check_links_fetch_their_files(url, hrefs, files, "http.server " + name)
            print("http.server %s: names shown exactly" % name)

        # What a visitor sees.
        shot = os.path.join(shots, "published-page.png")
        done = run_chromium(work, ["--screenshot=" + shot, "--window-size=1024,1400",
                                   "--hide-scrollbars", nginx.url("index.htm")])
        if not os.path.exists(shot):
            fail("no screenshot: " + done.stderr.decode(errors="replace")[-500:])
        print("screenshot: " + shot)

        # Readers while the page is rebuilt: 200 folders of 100 tracks.
        big = os.path.join(served, "big")
        for artist in range(200):
            folder = os.path.join(big, "Artist %03d" % artist)
            os.makedirs(folder)
            for track in range(100):
                open(os.path.join(folder, "Track %03d.mp3" % track), "wb").close()
        make_list(quillorn_list, work, ["--type", "2", "--html", "--links", base, big,
                                        os.path.join(served, "big.htm")])
        readers_during_rebuilds(quillorn_list, work, nginx, served, loops=1, reads=200)
        readers_during_rebuilds(quillorn_list, work, nginx, served, loops=2, reads=200)
        # Nothing beside the lists and the music: no aside file left over.
        want = {f for f in LIBRARY[""]} | {f.split("/")[0] for f in LIBRARY if f}
        want |= {"index.htm", "relative.htm", "window.htm", "big", "big.htm"}
        if set(os.listdir(served)) != want:
            fail("files beside the lists: %r" % sorted(set(os.listdir(served)) ^ want))
        keep = False
    finally:
        stop_all()
        if keep:
            print("kept for a look: " + work, file=sys.stderr)
        else:
            shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
