# SPDX-License-Identifier: GPL-3.0-or-later
# What the tests that serve files over HTTP share: their verdicts, a free
# loopback port, and children that end with the test.
import ctypes
import signal
import socket
import sys

SKIP = 77


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def skip(message):
    print("SKIP: " + message, file=sys.stderr)
    sys.exit(SKIP)


def die_with_parent():
    # A child of this script ends when the script does, killed or not.
    libc = ctypes.CDLL(None, use_errno=True)
    PR_SET_PDEATHSIG = 1
    libc.prctl(PR_SET_PDEATHSIG, signal.SIGTERM)


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]
