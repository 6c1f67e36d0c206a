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


def nginx_config(prefix, server, access_format=None):
    """A whole nginx.conf around one server block, for a prefix of the
    test's own (logs/ and temp/ in it), set up as Debian's nginx.conf sets
    up a site: the system's types, octet-stream for the rest. With
    access_format, the access log's lines are in that format."""
    temp = prefix + "/temp"
    if access_format:
        access = f"log_format test '{access_format}';\n    access_log {prefix}/logs/access.log test;"
    else:
        access = f"access_log {prefix}/logs/access.log;"
    return f"""
daemon off;
master_process on;
worker_processes 1;
pid {prefix}/nginx.pid;
error_log {prefix}/logs/error.log warn;
events {{ worker_connections 64; }}
http {{
    include /etc/nginx/mime.types;
    default_type application/octet-stream;
    {access}
    client_body_temp_path {temp}/body;
    proxy_temp_path {temp}/proxy;
    fastcgi_temp_path {temp}/fastcgi;
    uwsgi_temp_path {temp}/uwsgi;
    scgi_temp_path {temp}/scgi;
{server}
}}
"""
