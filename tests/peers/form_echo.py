#!/usr/bin/env python3
"""A WSGI endpoint behind Python's own HTTP server that tells the test what
each request carried: one line per request on standard output, the method,
path, query, content type and the body in hexadecimal, separated by tabs.
The first line is the port it listens on (127.0.0.1). A request for
/redirect answers 303 to /landed; /index without a query is a searchable
page; /private wants Basic credentials user:secret."""
import sys
from wsgiref.simple_server import WSGIRequestHandler, make_server


class Quiet(WSGIRequestHandler):
    def log_message(self, *args):
        pass


def app(environ, start_response):
    length = int(environ.get("CONTENT_LENGTH") or 0)
    body = environ["wsgi.input"].read(length) if length else b""
    fields = [environ["REQUEST_METHOD"], environ["PATH_INFO"], environ.get("QUERY_STRING", ""),
              environ.get("CONTENT_TYPE", ""), body.hex()]
    print("\t".join(fields), flush=True)
    if environ["PATH_INFO"] == "/private" and \
            environ.get("HTTP_AUTHORIZATION") != "Basic dXNlcjpzZWNyZXQ=":  # user:secret
        start_response("401 Unauthorized", [("WWW-Authenticate", 'Basic realm="members"'),
                                            ("Content-Type", "text/html")])
        return [b"<title>Who are you</title>"]
    if environ["PATH_INFO"] == "/redirect":
        start_response("303 See Other", [("Location", "/landed"), ("Content-Type", "text/html")])
        return [b"<title>Moved</title>"]
    start_response("200 OK", [("Content-Type", "text/html")])
    if environ["PATH_INFO"] == "/index" and not environ.get("QUERY_STRING"):
        return [b"<title>Index</title><isindex><p>Search me"]
    return [b"<title>Echo</title><p>received " + environ["REQUEST_METHOD"].encode()]


def main():
    server = make_server("127.0.0.1", 0, app, handler_class=Quiet)
    print(server.server_port, flush=True)
    server.serve_forever()


if __name__ == "__main__":
    sys.exit(main())
