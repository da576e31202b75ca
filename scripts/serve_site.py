#!/usr/bin/env python3
# SPDX-License-Identifier: MIT
# Serves a static folder on 127.0.0.1 only (PORT 0: a free one) and prints the URL of each page.
#   serve_site.py FOLDER [PORT]
import functools
import http.server
import sys


class Handler(http.server.SimpleHTTPRequestHandler):
    extensions_map = {**http.server.SimpleHTTPRequestHandler.extensions_map,
                      ".wasm": "application/wasm", ".js": "text/javascript"}

    def log_message(self, format, *args):  # quiet: the URL is what matters
        pass


def main():
    if len(sys.argv) not in (2, 3) or not sys.argv[-1].isdigit() and len(sys.argv) == 3:
        print("usage: serve_site.py FOLDER [PORT]", file=sys.stderr)
        return 2
    folder = sys.argv[1]
    port = int(sys.argv[2]) if len(sys.argv) == 3 else 0
    handler = functools.partial(Handler, directory=folder)
    with http.server.ThreadingHTTPServer(("127.0.0.1", port), handler) as server:
        base = f"http://127.0.0.1:{server.server_address[1]}/"
        print(f"{base}index.html  the program\n{base}lab.html    the lab\n"
              f"{base}sweep.html  the sweep", flush=True)
        try:
            server.serve_forever()
        except KeyboardInterrupt:
            pass
    return 0


if __name__ == "__main__":
    sys.exit(main())
