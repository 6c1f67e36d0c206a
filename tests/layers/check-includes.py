#!/usr/bin/env python3
# SPDX-License-Identifier: GPL-3.0-or-later
"""Holds every include of the project against the layers' allowed edges.

The targets' link lines keep a lower layer from linking a higher one; this
check keeps the includes to the same direction, so that a header of a higher
layer cannot creep in through an inline function or a type that needs no
symbol. It also keeps QtCore-only layers free of QtGui and QtWidgets headers,
which a server build of quillorn-list cannot provide.

  check-includes.py --root REPO [--qtcore DIR]

REPO is the source tree; DIR the QtCore header folder (the QtCore-only check
is left out without it). Exit 0 when every include keeps to the layers, else
1, with one line per fault naming the file, the line and the edge."""

import argparse
import os
import re
import sys

# Each layer and the layers it may include directly; what those include in
# turn is allowed too (the closure below). Lowest first.
DIRECT = {
    "core": [],
    # The engine's stages, each in a folder of its own below listing/; the
    # run, the views' interface and the state record are at its top.
    "listing/names": ["core"],
    "listing/publish": ["core"],
    "listing/read": ["listing/names"],
    "listing/format": ["listing/names", "listing/publish"],
    "listing/details": ["listing/format", "listing/read", "listing/publish"],
    "listing/sidecars": ["listing/details"],
    "listing/walk": ["listing/sidecars"],
    # The readings a watching process keeps between its walks: it hands
    # them to the walk through the read stage's ReadingStore.
    "listing/kept": ["listing/read"],
    "listing": ["listing/walk", "listing/kept"],
    "settings": ["listing"],
    "cli": ["settings"],
    # The pictures compiled into the desktop program, at the top of the tree.
    "resources": [],
    "gui/controls": ["settings", "resources"],
    "gui/options": ["gui/controls"],
    "gui/infowindows": ["gui/controls"],
    "gui/mainwindow": ["gui/options", "gui/infowindows"],
    "app": ["gui/mainwindow"],
}

# Headers at the top of listing/ that its stages share: the state record of
# a run and the program's name, which every stage reads; and the views'
# interface, which the walk implements and drives.
LISTING_SHARED = {
    "listing/MainFormState.h": None,
    "listing/ProgramInfo.h": None,
    "listing/ListViews.h": {"listing/walk"},
}

# Layers that link QtCore only: the engine and everything quillorn-list needs.
QTCORE_ONLY = {"core", "listing", "settings", "cli"} | {k for k in DIRECT if k.startswith("listing/")}

SOURCE_SUFFIXES = (".cpp", ".h")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def closure():
    allowed = {}

    def reach(layer, seen):
        for lower in DIRECT[layer]:
            if lower not in seen:
                seen.add(lower)
                reach(lower, seen)
        return seen

    for layer in DIRECT:
        allowed[layer] = reach(layer, set())
    return allowed


def layer_of_path(relative):
    """The layer of a path relative to src/ or the tree ("gui/options/x.h")."""
    parts = relative.split("/")
    if parts[0] in ("gui", "listing") and len(parts) > 2:
        return parts[0] + "/" + parts[1]
    if parts[0] in DIRECT and len(parts) > 1:
        return parts[0]
    return None


def sources(folder):
    for base, dirs, files in os.walk(folder):
        dirs.sort()
        for name in sorted(files):
            if name.endswith(SOURCE_SUFFIXES):
                yield os.path.join(base, name)


def includes(path):
    with open(path, encoding="utf-8", errors="replace") as f:
        for number, line in enumerate(f, 1):
            m = INCLUDE.match(line)
            if m:
                yield number, m.group(1), m.group(2)


class Check:
    def __init__(self, root, qtcore):
        self.root = root
        self.src = os.path.join(root, "src")
        self.tests = os.path.join(root, "tests")
        self.qtcore = qtcore
        self.allowed = closure()
        self.faults = []

    def fault(self, path, number, text):
        self.faults.append(f"{os.path.relpath(path, self.root)}:{number}: {text}")

    def project_header(self, name):
        """The layer of a quoted include qualified from src/ (or resources/ at
        the top), whether or not the file exists yet (a generated header)."""
        return layer_of_path(name)

    def edge(self, path, number, source_layer, name):
        target = self.project_header(name)
        if target is None or target == source_layer:
            return
        if target == "listing" and source_layer.startswith("listing/") and name in LISTING_SHARED:
            stages = LISTING_SHARED[name]
            if stages is None or source_layer in stages:
                return
        if target not in self.allowed[source_layer]:
            lower = ", ".join(sorted(self.allowed[source_layer]))
            may = f"may include only {lower}" if lower else "may include no other layer"
            self.fault(path, number,
                       f'{source_layer} -> {target} is not an allowed edge ("{name}"); {source_layer} {may}')

    def qt_header(self, path, number, layer, name):
        if self.qtcore is None or layer not in QTCORE_ONLY or not name.startswith("Q"):
            return
        module, _, header = name.rpartition("/")
        if module:
            if module.startswith("Qt") and module != "QtCore":
                self.fault(path, number, f"{layer} links QtCore only, but includes <{name}>")
        elif not os.path.exists(os.path.join(self.qtcore, header)):
            self.fault(path, number, f"{layer} links QtCore only, but <{name}> is not a QtCore header")

    def src_file(self, path):
        relative = os.path.relpath(path, self.src).replace(os.sep, "/")
        layer = layer_of_path(relative)
        if layer is None:
            self.fault(path, 0, "a source file outside every layer folder of src/")
            return
        for number, kind, name in includes(path):
            if kind == "<":
                if self.project_header(name) is not None and self.exists_in_tree(name):
                    self.fault(path, number, f'a project header in angle brackets: <{name}>, write "{name}"')
                self.qt_header(path, number, layer, name)
                continue
            if name.endswith(".moc"):
                continue
            if self.project_header(name) is None:
                self.fault(path, number,
                           f'"{name}" is not qualified by its layer from src/ (e.g. "listing/walk/DirList.h")')
                continue
            self.edge(path, number, layer, name)

    def exists_in_tree(self, name):
        return (os.path.exists(os.path.join(self.src, name))
                or os.path.exists(os.path.join(self.root, name)))

    def test_file(self, path):
        """Tests (and the benchmark and fuzz drivers) reach the project's headers by the same layer path as src/
        does, and their own fixtures by their path from tests/. Which layers
        a test may bring together is its own choice (a screenshot tool shows
        every window), so no edge is held against it."""
        here = os.path.dirname(path)
        for number, kind, name in includes(path):
            if kind == "<" or name.endswith(".moc"):
                continue
            if self.exists_in_tree(name) or os.path.exists(os.path.join(self.tests, name)):
                continue
            if os.path.exists(os.path.join(here, name)) or self.project_header(name) is None:
                self.fault(path, number,
                           f'"{name}" is not qualified from src/ or tests/ '
                           f'(e.g. "listing/walk/DirList.h", "support/TestTree.h")')

    def run(self):
        for path in sources(self.src):
            self.src_file(path)
        for folder in ("tests", "bench", "fuzz"):
            for path in sources(os.path.join(self.root, folder)):
                self.test_file(path)
        for path in sources(os.path.join(self.root, "resources")):
            for number, kind, name in includes(path):
                if kind == '"' and not name.startswith("resources/"):
                    self.fault(path, number, f'resources may include only its own headers, not "{name}"')
        return self.faults


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--root", required=True)
    parser.add_argument("--qtcore")
    args = parser.parse_args()
    if args.qtcore and not os.path.exists(os.path.join(args.qtcore, "QString")):
        sys.exit(f"check-includes: {args.qtcore} holds no QtCore headers")
    faults = Check(os.path.abspath(args.root), args.qtcore).run()
    for line in faults:
        print(line)
    if faults:
        print(f"{len(faults)} include(s) against the layers (allowed edges: "
              + "; ".join(f"{k} -> {', '.join(v) or '-'}" for k, v in DIRECT.items()) + ")")
        return 1
    print("every include keeps to the layers")
    return 0


if __name__ == "__main__":
    sys.exit(main())
