#!/usr/bin/python3
# SPDX-License-Identifier: GPL-3.0-or-later
# The modern page as a visitor gets it: nginx, configured from the shipped
# example (docs/examples/nginx-music.conf, copied with a test port on
# 127.0.0.1 and the test's root), serves a library of real MP3s made by
# lame whose names hold accents, "#", "%", "&", "<" and bytes that are not
# UTF-8; quillorn-list makes the modern page into it; Chromium, driven by
# Selenium, uses it. Search finds each hostile name (case and accents left
# out), highlights it and plays it: the <audio> element's currentTime
# advances and its source is the file's own bytes. n, p and Space drive the
# player, #q= in the address searches, folders fold, unfold and sort. With
# scripts off every folder and track is there and every link fetches its
# file. No console error, no horizontal scroll at 360 px, and axe-core
# finds no serious or critical violation, light and dark.
#
# usage: modern-page.py QUILLORN_LIST [SHOTS_DIR]
# Run by the system's python3, where Debian's python3-selenium is.
# Exit 77 when nginx, chromium, chromedriver, selenium or lame is missing.
# axe-core comes from tools/axe-core/node_modules (scripts/setup installs
# it); without it that check is skipped with a message, unless
# QUILLORN_TEST_INSTALL=1, which installs it there first.

import importlib.util
import os
import re
import shutil
import subprocess
import sys
import tempfile
import time
import urllib.parse
import wave

HERE = os.path.dirname(os.path.abspath(__file__))
REPO = os.path.dirname(os.path.dirname(HERE))
EXAMPLE = os.path.join(REPO, "docs", "examples", "nginx-music.conf")
AXE_DIR = os.path.join(REPO, "tools", "axe-core")
AXE = os.path.join(AXE_DIR, "node_modules", "axe-core", "axe.min.js")

_spec = importlib.util.spec_from_file_location("published_page",
                                               os.path.join(HERE, "published-page.py"))
published = importlib.util.module_from_spec(_spec)
_spec.loader.exec_module(published)
fail, skip, fetch, Server, free_port = (published.fail, published.skip, published.fetch,
                                        published.Server, published.free_port)

NOT_UTF8 = b"caf\xe9 noir.mp3"
# Folder -> (name, seconds of sound), below the served root, in list order.
LIBRARY = {
    b"": [("Ångström <b> & co.mp3".encode(), 3), (b"plain one.mp3", 3)],
    b"R&B #1 100%": [(b"a # b % c & d.mp3", 4), (b"Zeta.mp3", 2)],
    "Été".encode(): [("Crème brûlée.mp3".encode(), 3), (NOT_UTF8, 5), (b"last.mp3", 3)],
    "Été/Deeper".encode(): [(b"deep.mp3", 2)],
}


def shown(name):
    """A track's name as a page shows it: its stem, bytes not UTF-8 as U+FFFD."""
    return name[:-4].decode("utf-8", errors="replace")


def mp3(work, seconds):
    """A real MP3 of a tone, made by lame."""
    path = os.path.join(work, "tone-%d.mp3" % seconds)
    if not os.path.exists(path):
        wav = path[:-4] + ".wav"
        with wave.open(wav, "wb") as w:
            w.setnchannels(1)
            w.setsampwidth(2)
            w.setframerate(22050)
            frames = bytearray()
            for i in range(22050 * seconds):
                frames += (int(8000 * ((i // 25) % 2 * 2 - 1))).to_bytes(2, "little", signed=True)
            w.writeframes(bytes(frames))
        subprocess.run(["lame", "--quiet", "-b", "64", wav, path], check=True)
    with open(path, "rb") as f:
        return f.read()


def make_library(work, root):
    """Each file its tone and a tail of its own, so that a fetch shows which it is."""
    files = {}
    for folder, tracks in LIBRARY.items():
        os.makedirs(os.path.join(root.encode(), folder), exist_ok=True)
        for name, seconds in tracks:
            rel = folder + b"/" + name if folder else name
            body = mp3(work, seconds) + b"\0" * 16 + rel
            with open(os.path.join(root.encode(), rel), "wb") as f:
                f.write(body)
            files[rel] = body
    return files


def start_nginx(work, root):
    """nginx with the shipped example's server block, on a test port."""
    with open(EXAMPLE) as f:
        example = f.read()
    server = example[example.index("server {"):]

    def block(port):
        text = server
        for old, new in (("listen 80;", "listen 127.0.0.1:%d;" % port),
                         ("listen [::]:80;", ""), ("root /srv/music;", "root %s;" % root)):
            if old not in text:
                fail("the example nginx configuration no longer has %r" % old)
            text = text.replace(old, new)
        return text
    return published.start_nginx(work, root, block)


def browser(work, scripts=True, extra=()):
    from selenium import webdriver
    from selenium.webdriver.chrome.service import Service
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium")
    for argument in ("--headless=new", "--disable-gpu", "--no-first-run",
                     "--disable-background-networking", "--disable-component-update",
                     "--disable-sync", "--autoplay-policy=no-user-gesture-required",
                     "--window-size=1280,900",
                     "--user-data-dir=" + tempfile.mkdtemp(prefix="profile-", dir=work)) + tuple(extra):
        options.add_argument(argument)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    if not scripts:
        options.add_experimental_option(
            "prefs", {"profile.managed_default_content_settings.javascript": 2})
    options.set_capability("goog:loggingPrefs", {"browser": "ALL"})
    return webdriver.Chrome(service=Service(shutil.which("chromedriver")), options=options)


def view(driver, width, dark=False):
    driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                           {"width": width, "height": 800 if width < 600 else 900,
                            "deviceScaleFactor": 1, "mobile": width < 600})
    driver.execute_cdp_cmd("Emulation.setEmulatedMedia", {"features": [
        {"name": "prefers-color-scheme", "value": "dark" if dark else "light"}]})


def console_errors(driver, label):
    errors = [e for e in driver.get_log("browser") if e["level"] == "SEVERE"]
    if errors:
        fail("%s: console errors: %s" % (label, errors))


def wait_until(driver, script, seconds=15, *args):
    deadline = time.monotonic() + seconds
    while time.monotonic() < deadline:
        value = driver.execute_script(script, *args)
        if value:
            return value
        time.sleep(0.05)
    return None


def search(driver, text):
    box = driver.find_element("id", "q")
    box.clear()
    box.send_keys(text)
    return driver.execute_script("""
        var r = document.getElementById('results');
        return {count: document.getElementById('count').textContent, hidden: r.hidden,
                items: Array.prototype.map.call(r.querySelectorAll('li'), function (li) {
                    var a = li.querySelector('a');
                    return {text: (a || li).textContent.trim(), marks: li.querySelectorAll('mark').length};
                })};""")


def expect_found(driver, query, name, label):
    got = search(driver, query)
    names = [item["text"] for item in got["items"]]
    if got["hidden"] or shown(name) not in names:
        fail("%s: searching %r shows %r (%s), not %r" % (label, query, names, got["count"],
                                                         shown(name)))
    if not all(item["marks"] for item in got["items"]):
        fail("%s: searching %r leaves a result without a highlight" % (label, query))
    return got


def play_result(driver, name, files, label):
    """Clicks the result of name and checks that its own file plays."""
    link = [a for a in driver.find_elements("css selector", "#results li a")
            if a.text.strip() == shown(name)]
    if not link:
        fail("%s: no result to play for %r" % (label, shown(name)))
    link[0].click()
    played = wait_until(driver, "var a = document.getElementById('audio');"
                                "return a.currentTime > 0.3 && a.currentSrc;", 20)
    if not played:
        state = driver.execute_script("var a = document.getElementById('audio');"
                                      "return [a.currentSrc, a.currentTime, a.error && a.error.code];")
        fail("%s: %r did not play: %r" % (label, shown(name), state))
    rel = urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(played).path)[1:]
    if rel not in files or not rel.endswith(name):
        fail("%s: playing %r, not %r" % (label, played, name))
    status, body, _ = fetch(played)
    if status != 200 or body != files[rel]:
        fail("%s: %s did not fetch its own file (%d)" % (label, played, status))
    return rel


def playing_src(driver):
    return driver.execute_script("return document.getElementById('audio').currentSrc"
                                 " || document.getElementById('audio').src;")


def press(driver, key):
    from selenium.webdriver.common.action_chains import ActionChains
    driver.execute_script("document.activeElement.blur();")
    ActionChains(driver).send_keys(key).perform()


def check_scripts_on(driver, url, files, label, details):
    driver.get(url)
    view(driver, 1280)
    if driver.find_element("id", "search").get_attribute("hidden") is not None:
        fail(label + ": the search form stays hidden with scripts on")
    order = driver.execute_script("return Array.prototype.map.call("
                                  "document.querySelectorAll('#list li>a'), function (a) {"
                                  " return a.href; });")
    if len(order) != len(files):
        fail("%s: %d tracks on the page, %d in the library" % (label, len(order), len(files)))

    expect_found(driver, "angstrom", "Ångström <b> & co.mp3".encode(), label)
    expect_found(driver, "<b>", "Ångström <b> & co.mp3".encode(), label)
    expect_found(driver, "# b %", b"a # b % c & d.mp3", label)
    expect_found(driver, "CREME brulee", "Crème brûlée.mp3".encode(), label)
    expect_found(driver, "ete deep", b"deep.mp3", label)  # the folder's name and the track's
    if len(search(driver, "&")["items"]) < 2:
        fail(label + ": '&' finds fewer than the two names that hold one")
    if search(driver, "qqqzzz")["items"]:
        fail(label + ": a query nothing holds finds something")

    expect_found(driver, "noir", NOT_UTF8, label)
    rel = play_result(driver, NOT_UTF8, files, label)
    index = [urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(h).path)[1:]
             for h in order].index(rel)
    press(driver, "\ue00c")  # Escape clears the search
    if driver.execute_script("return document.getElementById('q').value || "
                             "document.getElementById('list').hidden;"):
        fail(label + ": Escape left the search on")
    press(driver, "n")
    if not wait_until(driver, "return arguments[0] === document.getElementById('audio').src;",
                      5, order[index + 1]):
        fail("%s: n plays %r, not the next track %r" % (label, playing_src(driver),
                                                         order[index + 1]))
    press(driver, "p")
    if not wait_until(driver, "return arguments[0] === document.getElementById('audio').src;",
                      5, order[index]):
        fail("%s: p plays %r, not %r" % (label, playing_src(driver), order[index]))
    marked = driver.execute_script("var n = document.querySelector('#list li.now>a');"
                                   "return n && n.href;")
    if marked != order[index]:
        fail("%s: the track marked playing is %r" % (label, marked))
    wait_until(driver, "return !document.getElementById('audio').paused;", 5)
    press(driver, " ")
    if not wait_until(driver, "return document.getElementById('audio').paused;", 5):
        fail(label + ": Space did not pause")

    expect_found(driver, "# b %", b"a # b % c & d.mp3", label)
    play_result(driver, b"a # b % c & d.mp3", files, label)

    # Folding, and sorting a folder of two tracks by duration, then by name.
    press(driver, "\ue00c")
    driver.find_element("id", "unfold").click()
    if driver.execute_script("return document.querySelectorAll('#list details:not([open])').length"):
        fail(label + ": Unfold all left a folder folded")
    driver.find_element("id", "fold").click()
    if driver.execute_script("return document.querySelectorAll('#list details[open]').length"):
        fail(label + ": Fold all left a folder open")
    folder = driver.execute_script("""
        var d = Array.prototype.find.call(document.querySelectorAll('#list details'),
            function (d) { return d.firstElementChild.textContent === 'R&B #1 100%'; });
        d.open = true; return d;""")
    names = "return Array.prototype.map.call(arguments[0].querySelectorAll(':scope>ul>li>a')," \
            " function (a) { return a.textContent.trim(); });"
    before = driver.execute_script(names, folder)
    # The folder played: its tracks in order, then on to the next.
    first_two = driver.execute_script("return Array.prototype.map.call(arguments[0]"
                                      ".querySelectorAll('li>a'), function (a) { return a.href; })"
                                      ".slice(0, 2);", folder)
    folder.find_element("css selector", "[data-act=play]").click()
    if not wait_until(driver, "return arguments[0] === document.getElementById('audio').src;",
                      5, first_two[0]):
        fail("%s: playing the folder starts with %r" % (label, playing_src(driver)))
    press(driver, "n")
    if not wait_until(driver, "return arguments[0] === document.getElementById('audio').src;",
                      5, first_two[1]):
        fail("%s: the folder's second track is not next: %r" % (label, playing_src(driver)))
    if details:
        folder.find_element("css selector", "[data-act=time]").click()
        by_time = driver.execute_script(names, folder)
        if by_time != ["Zeta", "a # b % c & d"]:
            fail("%s: sorted by duration %r" % (label, by_time))
    by_name = folder.find_element("css selector", "[data-act=name]")
    by_name.click()
    first = driver.execute_script(names, folder)
    by_name.click()
    second = driver.execute_script(names, folder)
    if first != before or second != before[::-1]:
        fail("%s: sorted by name %r, then %r (listed %r)" % (label, first, second, before))

    # The address keeps the search, and a shared address searches.
    search(driver, "zeta")
    if not wait_until(driver, "return location.hash === '#q=zeta';", 5):
        fail(label + ": the address does not keep the search: " + driver.current_url)
    driver.get(url + "#q=" + urllib.parse.quote("brûlée"))
    got = driver.execute_script("return [document.getElementById('count').textContent,"
                                " document.querySelectorAll('#results li').length];")
    if got[1] != 1:
        fail("%s: #q=brûlée shows %r" % (label, got))

    # At a track's end the next one plays: last.mp3, three seconds, is its
    # folder's last; a folder below comes next.
    ending = [h for h in order if h.endswith("/last.mp3")][0]
    expect_found(driver, "last", b"last.mp3", label)
    play_result(driver, b"last.mp3", files, label)
    if not wait_until(driver, "return arguments[0] === document.getElementById('audio').src;",
                      20, order[order.index(ending) + 1]):
        fail("%s: after last.mp3 ended, %r plays" % (label, playing_src(driver)))

    # The player's controls are named; nothing scrolls sideways at 360 px.
    unnamed = driver.execute_script("return Array.prototype.filter.call("
                                    "document.querySelectorAll('#player button'), function (b) {"
                                    " return !b.getAttribute('aria-label'); }).length;")
    if unnamed:
        fail(label + ": a player button has no name")
    view(driver, 360)
    search(driver, "e")
    driver.find_element("css selector", "#results li a").click()
    wait_until(driver, "return !document.getElementById('player').hidden;", 5)
    wide = driver.execute_script("return [document.documentElement.scrollWidth,"
                                 " document.documentElement.clientWidth];")
    if wide[0] > wide[1]:
        fail("%s: at 360 px the page is %d px wide" % (label, wide[0]))
    console_errors(driver, label)


def check_scripts_off(driver, url, files, label, details):
    driver.get(url)
    got = driver.execute_script("""
        return {links: Array.prototype.map.call(document.querySelectorAll('#list li>a'),
                    function (a) { return [a.href, a.textContent.trim()]; }),
                small: document.querySelectorAll('#list li>small').length,
                folders: document.querySelectorAll('#list details').length,
                form: document.getElementById('search').getClientRects().length === 0,
                footer: !!document.querySelector('footer a')};""")
    if len(got["links"]) != len(files) or got["folders"] != len(LIBRARY) - 1:
        fail("%s: %d links and %d folders with scripts off" % (label, len(got["links"]),
                                                                got["folders"]))
    if details and got["small"] != len(files):
        fail("%s: %d tracks of %d with their details" % (label, got["small"], len(files)))
    if not got["form"] or not got["footer"]:
        fail(label + ": with scripts off the search shows, or the footer is missing")
    for href, text in got["links"]:
        rel = urllib.parse.unquote_to_bytes(urllib.parse.urlsplit(href).path)[1:]
        status, body, _ = fetch(href)
        if rel not in files or status != 200 or body != files[rel]:
            fail("%s: %s did not fetch its file" % (label, href))
        if text != shown(rel.rsplit(b"/", 1)[-1]):
            fail("%s: %r shown for %r" % (label, text, rel))


def axe_source():
    if not os.path.exists(AXE) and os.environ.get("QUILLORN_TEST_INSTALL") == "1":
        subprocess.run(["npm", "ci", "--prefer-offline", "--no-audit", "--no-fund"],
                       cwd=AXE_DIR, check=False)
    if not os.path.exists(AXE):
        print("SKIP (part): axe-core is not installed in tools/axe-core (scripts/setup, or "
              "QUILLORN_TEST_INSTALL=1); the accessibility check is left out", file=sys.stderr)
        return None
    with open(AXE) as f:
        return f.read()


def check_axe(driver, url, source, label):
    for dark in (False, True):
        driver.get(url)
        view(driver, 1280, dark)
        search(driver, "e")
        driver.find_element("css selector", "#results li a").click()
        driver.execute_script(source)
        violations = driver.execute_async_script(
            "var done = arguments[arguments.length - 1];"
            "axe.run(document, {resultTypes: ['violations']}).then(function (r) {"
            " done(r.violations.map(function (v) { return [v.id, v.impact, v.nodes.length]; }));"
            "}, function (e) { done([['axe failed', String(e), 0]]); });")
        bad = [v for v in violations if v[1] in ("serious", "critical") or v[0] == "axe failed"]
        if bad:
            fail("%s (%s): axe-core finds %r" % (label, "dark" if dark else "light", bad))
        print("%s (%s): axe-core finds no serious or critical violation (%d minor)"
              % (label, "dark" if dark else "light", len(violations)))


def screenshots(driver, url, lang, shots):
    for width in (360, 1280):
        for dark in (False, True):
            driver.get(url)
            view(driver, width, dark)
            search(driver, "e")
            driver.find_element("css selector", "#results li a").click()
            wait_until(driver, "return document.getElementById('audio').currentTime > 0.2;", 10)
            driver.save_screenshot(os.path.join(
                shots, "modern-%s-%d-%s.png" % (lang, width, "dark" if dark else "light")))


def main():
    if len(sys.argv) < 2:
        print("usage: modern-page.py QUILLORN_LIST [SHOTS_DIR]", file=sys.stderr)
        return 2
    quillorn_list = sys.argv[1]
    shots = sys.argv[2] if len(sys.argv) > 2 else None
    for tool, package in (("nginx", "nginx"), ("chromium", "chromium"),
                          ("chromedriver", "chromium-driver"), ("lame", "lame")):
        if not shutil.which(tool):
            skip("%s is not installed (Debian package %s)" % (tool, package))
    if importlib.util.find_spec("selenium") is None:
        skip("selenium is not installed (Debian package python3-selenium)")

    work = tempfile.mkdtemp(prefix="quillorn-modern-")
    os.chmod(work, 0o755)  # nginx's workers run as nobody when started by root
    nginx = None
    drivers = []
    try:
        root = os.path.join(work, "music")
        os.makedirs(root)
        files = make_library(work, root)
        nginx = start_nginx(work, root)
        base = nginx.url()
        for page, extra in (("index.htm", ["--details"]), ("fr.htm", ["--details", "--lang", "fr"]),
                            ("plain.htm", [])):
            done = subprocess.run([quillorn_list, "--type", "2", "--html", "--links", base,
                                   "--page", "modern", "--force", "--quiet", "--jobs", "2"]
                                  + extra + [root, os.path.join(root, page)],
                                  capture_output=True, env=dict(os.environ, XDG_CACHE_HOME=work))
            if done.returncode != 0:
                fail("quillorn-list %s: %s" % (page, done.stderr.decode(errors="replace")))
        for path, dirs, names in os.walk(work):
            for name in dirs:
                os.chmod(os.path.join(path, name), 0o755)
            for name in names:
                os.chmod(os.path.join(path, name), 0o644)

        on = browser(work)
        drivers.append(on)
        for page, details in (("index.htm", True), ("plain.htm", False)):
            check_scripts_on(on, nginx.url(page), files, "scripts on, " + page, details)
            print("scripts on, %s: search, player, keys, folding, sorting and #q= work" % page)
        off = browser(work, scripts=False)
        drivers.append(off)
        for page, details in (("index.htm", True), ("plain.htm", False)):
            check_scripts_off(off, nginx.url(page), files, "scripts off, " + page, details)
            print("scripts off, %s: every folder and track, every link fetched its file" % page)
        source = axe_source()
        if source:
            for page in ("index.htm", "fr.htm"):
                check_axe(on, nginx.url(page), source, "axe " + page)
        if shots:
            os.makedirs(shots, exist_ok=True)
            screenshots(on, nginx.url("index.htm"), "en", shots)
            screenshots(on, nginx.url("fr.htm"), "fr", shots)
            print("screenshots in " + shots)
        console_errors(on, "the whole visit")
    finally:
        for driver in drivers:
            driver.quit()
        if nginx:
            nginx.stop()
        shutil.rmtree(work, ignore_errors=True)
    return 0


if __name__ == "__main__":
    sys.exit(main())
