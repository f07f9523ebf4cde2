#!/usr/bin/env python3
"""An HTTP server whose pages arrive in two parts: the first part at once,
the rest only once the file RELEASE exists (or after 60 seconds). Prints
its port on standard output.

  held_page.py RELEASE

GET /held.html answers a page whose first part sets its title, a yellow
background and a paragraph, and whose second part adds a last paragraph."""
import http.server
import os
import sys
import time

RELEASE = sys.argv[1]
# Past the 1,024 bytes a reader may hold while it looks for a META charset.
FIRST = (b"<html><head><title>Held</title><!-- " + b"padding " * 160 + b"-->"
         b"</head><body bgcolor=#ffff00><h1>Arriving</h1><p>The first part of the page.\n")
REST = b"<p>The last part of the page.</body></html>\n"


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.0"

    def log_message(self, *args):
        pass

    def do_GET(self):
        if self.path != "/held.html":
            self.send_error(404)
            return
        self.send_response(200)
        self.send_header("Content-Type", "text/html")
        self.end_headers()
        try:
            self.wfile.write(FIRST)
            self.wfile.flush()
            deadline = time.monotonic() + 60
            while not os.path.exists(RELEASE) and time.monotonic() < deadline:
                time.sleep(0.05)
            self.wfile.write(REST)
        except (BrokenPipeError, ConnectionResetError):
            pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
print(server.server_address[1], flush=True)
server.serve_forever()
