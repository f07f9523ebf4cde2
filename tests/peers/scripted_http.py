#!/usr/bin/python3
"""A scripted HTTP server for the exact-byte and misbehaving-server tests.

Listens on 127.0.0.1 on a port the system picks and prints that port on the
first line of standard output. Connections are served one after the other;
the path of each request picks the answer (see ROUTES). Requests in the
one-line form ("GET /path" and CR LF) get answers without a status line.

The server ends by itself after --lifetime seconds (a watchdog: no test can
leave it behind), or when its standard input closes.
"""
import argparse
import os
import select
import socket
import sys
import threading
import time

BASIC_USER_PASS = "Basic dXNlcjpwYXNz"  # user:pass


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


def header(request, name):
    for line in request.split(b"\r\n")[1:]:
        key, _, value = line.partition(b":")
        if key.strip().lower() == name.lower():
            return value.strip().decode("latin-1")
    return None


def response(status, headers, body=b""):
    lines = ["HTTP/1.0 %s" % status] + ["%s: %s" % h for h in headers]
    return ("\r\n".join(lines) + "\r\n\r\n").encode("latin-1") + body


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


def route_echo(conn, request, simple):
    if simple:
        conn.sendall(request)
    else:
        conn.sendall(response("200 OK", [("Content-Type", "text/plain"),
                                         ("Content-Length", len(request))], request))


def route_simple(conn, request, simple):
    conn.sendall(b"<TITLE>Old server</TITLE>\nHTTP is what this line says\n<P>The end.\n")


def route_simple_nul(conn, request, simple):
    conn.sendall(b"\0binary start\nmore\n")


def route_cut_status(conn, request, simple):
    conn.sendall(b"HTTP/1.0 20")


def route_empty(conn, request, simple):
    pass


def route_folded(conn, request, simple):
    conn.sendall(b"HTTP/1.0 200 OK\r\n"
                 b"Content-Type: text/html;\r\n"
                 b"  charset=iso-8859-1\r\n"
                 b"X-Folded: first\r\n"
                 b"\tsecond\r\n"
                 b"Location: /elsewhere\r\n"
                 b"\r\n"
                 b"<P>folded headers</P>\n")


def route_oversized_header(conn, request, simple):
    conn.sendall(b"HTTP/1.0 200 OK\r\nX-Huge: " + b"h" * 200000 + b"\r\n"
                 b"Content-Type: text/plain\r\n\r\nbody after a huge header\n")


def route_oversized_status(conn, request, simple):
    conn.sendall(b"HTTP/1.0 200 " + b"o" * 100000 + b"\r\n"
                 b"Content-Type: text/plain\r\n\r\nbody after a huge status line\n")


def route_bytewise(conn, request, simple):
    body = b"<P>one byte at a time</P>\n"
    send_slowly(conn, response("200 OK", [("Content-Type", "text/html"),
                                          ("Content-Length", len(body))], body), 0.002)


def route_drop(conn, request, simple):
    conn.sendall(response("200 OK", [("Content-Type", "text/plain"),
                                     ("Content-Length", 100000)], b"d" * 1000))
    time.sleep(0.2)
    # A reset instead of an orderly close: the body is cut off.
    conn.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, b"\1\0\0\0\0\0\0\0")


def route_close_after_body(conn, request, simple):
    body = bytes(i % 251 for i in range(1 << 20))
    conn.sendall(response("200 OK", [("Content-Type", "application/octet-stream")], body))
    conn.shutdown(socket.SHUT_RDWR)


def route_stall(conn, request, simple):
    conn.sendall(response("200 OK", [("Content-Type", "text/plain")], b"partial "))
    wait_for_close(conn, 60)


def route_stall_then_finish(conn, request, simple):
    conn.sendall(response("200 OK", [("Content-Type", "text/plain")], b"before "))
    time.sleep(float(os.environ.get("STALL_SECONDS", "5")))
    conn.sendall(b"after\n")


def route_auth(conn, request, simple):
    if header(request, b"Authorization") == BASIC_USER_PASS:
        route_echo(conn, request, simple)
    else:
        conn.sendall(response("401 Unauthorized",
                              [("WWW-Authenticate", 'Basic realm="Scripted Realm"'),
                               ("Content-Type", "text/html")], b"<P>no</P>\n"))


def route_auth_none(conn, request, simple):
    conn.sendall(response("401 Unauthorized", [("Content-Type", "text/html")], b"<P>no</P>\n"))


def route_auth_digest(conn, request, simple):
    conn.sendall(response("401 Unauthorized",
                          [("WWW-Authenticate", 'Digest realm="r", nonce="abc", qop="auth"'),
                           ("Content-Type", "text/html")], b"<P>digest only</P>\n"))


def route_auth_kerberos(conn, request, simple):
    conn.sendall(response("401 Unauthorized",
                          [("WWW-Authenticate", "KerberosV4 realm=k"),
                           ("Content-Type", "text/html")], b"<P>tickets only</P>\n"))


def route_no_blank_line(conn, request, simple):
    conn.sendall(b"HTTP/1.0 200 OK\r\nContent-Type: text/html\r\n<P>no blank line</P>\n")


def route_short_body(conn, request, simple):
    conn.sendall(response("200 OK", [("Content-Type", "text/plain"),
                                     ("Content-Length", 100000)], b"b" * 80))


def route_lying_length(conn, request, simple):
    conn.sendall(response("200 OK", [("Content-Type", "text/plain"),
                                     ("Content-Length", 2147483648)], b"fourteen bytes"))


def send_endlessly(conn, start):
    """start, then filler until the client goes away (64 MiB at most)."""
    conn.sendall(start)
    filler = b"x" * 65536
    for _ in range(1024):
        conn.sendall(filler)


def route_endless_header(conn, request, simple):
    send_endlessly(conn, b"HTTP/1.0 200 OK\r\nContent-Type: text/plain\r\nX-Endless: ")


def route_endless_status(conn, request, simple):
    send_endlessly(conn, b"HTTP/1.0 200 ")


def route_not_modified(conn, request, simple):
    conn.sendall(b"HTTP/1.0 304 Not Modified\r\n\r\n")


def route_nested_mime(conn, request, simple):
    conn.sendall(response("200 OK", [("Content-Type", "www/mime")],
                          b"Content-Type: www/mime\r\n\r\n" * 100000 +
                          b"Content-Type: text/plain\r\n\r\ndeep"))


def route_redirect_no_location(conn, request, simple):
    conn.sendall(response("302 Found", [("Content-Type", "text/html")], b"<P>moved</P>\n"))


def route_not_found(conn, request, simple):
    conn.sendall(response("404 Not Found", [("Content-Type", "text/html")],
                          b"<P>scripted 404</P>\n"))


def route_server_error(conn, request, simple):
    conn.sendall(response("500 Internal Server Error", [("Content-Type", "text/html")],
                          b"<P>scripted 500</P>\n"))


ROUTES = {
    "/echo": route_echo,
    "/simple": route_simple,
    "/simple-nul": route_simple_nul,
    "/cut-status": route_cut_status,
    "/empty": route_empty,
    "/folded": route_folded,
    "/oversized-header": route_oversized_header,
    "/oversized-status": route_oversized_status,
    "/bytewise": route_bytewise,
    "/drop": route_drop,
    "/close-after-body": route_close_after_body,
    "/stall": route_stall,
    "/stall-then-finish": route_stall_then_finish,
    "/auth": route_auth,
    "/auth-none": route_auth_none,
    "/auth-digest": route_auth_digest,
    "/auth-kerberos": route_auth_kerberos,
    "/no-blank-line": route_no_blank_line,
    "/short-body": route_short_body,
    "/lying-length": route_lying_length,
    "/endless-header": route_endless_header,
    "/endless-status": route_endless_status,
    "/not-modified": route_not_modified,
    "/nested-mime": route_nested_mime,
    "/redirect-no-location": route_redirect_no_location,
    "/not-found": route_not_found,
    "/server-error": route_server_error,
}


def path_of(request):
    first = request.split(b"\r\n", 1)[0].decode("latin-1")
    parts = first.split(" ")
    target = parts[1] if len(parts) > 1 else "/"
    if "://" in target:  # a proxy request names the whole address
        target = "/" + target.split("://", 1)[1].partition("/")[2]
    return target.split("?", 1)[0], len(parts) < 3


def serve(conn):
    with conn:
        request = read_request(conn)
        if not request:
            return
        path, simple = path_of(request)
        route = ROUTES.get(path)
        try:
            if route:
                route(conn, request, simple)
            else:
                route_not_found(conn, request, simple)
        except OSError:
            pass


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--lifetime", type=float, default=120)
    args = parser.parse_args()
    listener = socket.socket(socket.AF_INET, socket.SOCK_STREAM)
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    print(listener.getsockname()[1], flush=True)
    deadline = time.monotonic() + args.lifetime

    def watch_stdin():
        try:
            sys.stdin.buffer.read()
        finally:
            os._exit(0)
    threading.Thread(target=watch_stdin, daemon=True).start()

    while time.monotonic() < deadline:
        ready, _, _ = select.select([listener], [], [], 0.5)
        if ready:
            conn, _ = listener.accept()
            threading.Thread(target=serve, args=(conn,), daemon=True).start()
    os._exit(0)


if __name__ == "__main__":
    main()
