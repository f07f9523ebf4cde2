#!/usr/bin/python3
"""A scripted HTTP server for the exact-byte and misbehaving-server tests.

Listens on 127.0.0.1 (or the --address given, such as ::1) on a port the system picks and prints that port on the
first line of standard output. The test hands it, on standard input, the
exact bytes to answer each request with; the server keeps every request it
got so the test can compare them with what it expected.

Commands on standard input (answers on standard output):

  reply PATH HOW LENGTH LF, then LENGTH bytes    -> "ok"
      The answer to the next request for PATH (without its query; a proxy
      request counts by the path of the address it names). Each reply
      answers one connection; several for one path answer in turn. HOW is
      what happens around the bytes:
        once      the bytes, then the connection closes
        bytewise  the bytes one at a time, 2 ms apart, then it closes
        reset     the bytes, a pause, then a reset instead of a close
        hold      the bytes, then the connection stays open until the
                  client closes it
        endless   the bytes, then filler until the client goes away
        cut       the bytes, then a close (over TLS without the closing
                  message, as a connection cut by someone else ends)
  requests PATH LF   -> their count, then each as LENGTH LF and its bytes
      The requests for PATH since the last look, oldest first.
  forget LF          -> how many replies no request asked for
      Drops every reply handed over and every request kept.

A request for a path with no reply waiting gets a 404 that says so. The one
exception is /stall-then-finish, for scripts/compare-http-fetch: a 200 whose
body stops for $STALL_SECONDS (default 5) in the middle.

With --tls CERT KEY the server speaks TLS: "once" then ends the session
properly (the closing message, then the close), "reset" cuts it without one.

The server ends by itself after --lifetime seconds (a watchdog: no test can
leave it behind), or when its standard input closes.
"""
import argparse
import collections
import os
import select
import socket
import ssl
import sys
import threading
import time

lock = threading.Lock()
replies = {}   # path -> deque of (how, bytes)
requests = {}  # path -> list of request bytes


def read_request(conn):
    """The whole request: header block, then Content-length bytes, then up to
    two more bytes (the line end that follows a POST body)."""
    data = b""
    conn.settimeout(10)
    while True:
        if b"\r\n\r\n" in data:
            break
        first_end = data.find(b"\r\n")
        if first_end >= 0 and b" HTTP/" not in data[:first_end]:
            break  # the one-line form ends with its first line
        chunk = conn.recv(65536)
        if not chunk:
            return data
        data += chunk
    if b"\r\n\r\n" not in data:
        return data
    head, _, rest = data.partition(b"\r\n\r\n")
    length = None
    for line in head.split(b"\r\n")[1:]:
        name, _, value = line.partition(b":")
        if name.strip().lower() == b"content-length":
            length = int(value.strip() or b"0")
    if length is None and not head.startswith(b"POST "):
        return head + b"\r\n\r\n" + rest
    length = length or 0
    # The body, then (briefly) the line end the client sends after it.
    while len(rest) < length + 2:
        ready, _, _ = select.select([conn], [], [], 0.3 if len(rest) >= length else 10)
        if not ready:
            break
        chunk = conn.recv(65536)
        if not chunk:
            break
        rest += chunk
    return head + b"\r\n\r\n" + rest


def send_slowly(conn, data, delay):
    for i in range(len(data)):
        conn.sendall(data[i:i + 1])
        time.sleep(delay)


def wait_for_close(conn, seconds):
    """Holds the connection open until the client closes it (or time is up)."""
    conn.settimeout(seconds)
    try:
        while conn.recv(4096):
            pass
    except OSError:
        pass


def send_endlessly(conn, start):
    """start, then filler until the client goes away (64 MiB at most)."""
    conn.sendall(start)
    filler = b"x" * 65536
    for _ in range(1024):
        conn.sendall(filler)


def send_then_reset(conn, data):
    conn.sendall(data)
    time.sleep(0.2)
    # A reset instead of an orderly close: whatever follows is cut off.
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")


def send_then_hold(conn, data):
    conn.sendall(data)
    wait_for_close(conn, 60)


DELIVERIES = {
    "once": lambda conn, data: conn.sendall(data),
    "bytewise": lambda conn, data: send_slowly(conn, data, 0.002),
    "reset": send_then_reset,
    "hold": send_then_hold,
    "endless": send_endlessly,
    "cut": lambda conn, data: conn.sendall(data),
}


def stall_then_finish(conn):
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\n\r\nbefore ")
    time.sleep(float(os.environ.get("STALL_SECONDS", "5")))
    conn.sendall(b"after\n")


def path_of(request):
    first = request.split(b"\r\n", 1)[0].decode("latin-1")
    parts = first.split(" ")
    target = parts[1] if len(parts) > 1 else "/"
    if "://" in target:  # a proxy request names the whole address
        target = "/" + target.split("://", 1)[1].partition("/")[2]
    return target.split("?", 1)[0]


tls_context = None


def serve(conn):
    if tls_context:
        try:
            conn = tls_context.wrap_socket(conn, server_side=True)
        except (OSError, ssl.SSLError):
            conn.close()
            return
    with conn:
        request = read_request(conn)
        if not request:
            return
        path = path_of(request)
        with lock:
            requests.setdefault(path, []).append(request)
            waiting = replies.get(path)
            reply = waiting.popleft() if waiting else None
        try:
            if reply:
                how, data = reply
                DELIVERIES[how](conn, data)
                if tls_context and how == "once":
                    conn.unwrap()
            elif path == "/stall-then-finish":
                stall_then_finish(conn)
            else:
                conn.sendall(b"HTTP/1.0 404 Not Found\r\nContent-Type: text/plain\r\n\r\n"
                             b"no reply was handed over for " + path.encode("latin-1") + b"\n")
        except (OSError, ssl.SSLError):
            pass


def answer(*parts):
    out = sys.stdout.buffer
    for part in parts:
        out.write(part if isinstance(part, bytes) else (str(part) + "\n").encode("latin-1"))
    out.flush()


def take_commands():
    """Reads the test's commands until its end of standard input."""
    source = sys.stdin.buffer
    while True:
        line = source.readline()
        if not line.endswith(b"\n"):
            return
        words = line.decode("latin-1").split()
        if not words:
            continue
        if words[0] == "reply" and len(words) == 4 and words[2] in DELIVERIES:
            data = source.read(int(words[3]))
            if len(data) != int(words[3]):
                return
            with lock:
                replies.setdefault(words[1], collections.deque()).append((words[2], data))
            answer("ok")
        elif words[0] == "requests" and len(words) == 2:
            with lock:
                got = requests.pop(words[1], [])
            answer(len(got), *[part for r in got for part in (len(r), r)])
        elif words[0] == "forget":
            with lock:
                unused = sum(len(waiting) for waiting in replies.values())
                replies.clear()
                requests.clear()
            answer(unused)
        else:
            answer("unknown command: " + line.decode("latin-1").strip())


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=120)
    parser.add_argument("--address", default="127.0.0.1")
    parser.add_argument("--tls", nargs=2, metavar=("CERT", "KEY"))
    args = parser.parse_args()
    if args.tls:
        global tls_context
        tls_context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls_context.load_cert_chain(args.tls[0], args.tls[1])
    family = socket.AF_INET6 if ":" in args.address else socket.AF_INET
    listener = socket.socket(family, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind((args.address, 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    deadline = time.monotonic() + args.lifetime

    def commands_until_eof():
        try:
            take_commands()
        finally:
            os._exit(0)
    threading.Thread(target=commands_until_eof, daemon=True).start()

    while time.monotonic() < deadline:
        ready, _, _ = select.select([listener], [], [], 0.5)
        if ready:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    os._exit(0)


if __name__ == "__main__":
    main()
