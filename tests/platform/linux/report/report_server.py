#!/usr/bin/env python3
"""A report service for tests: HTTPS on 127.0.0.1, a free port.

report_server.py CERT KEY RECORD_DIR STATUS PORT_FD
Writes the port on PORT_FD, then answers every POST with STATUS after keeping the request in
RECORD_DIR (request.json, body.bin). STATUS "silent" reads the request and never answers;
"slow" answers 200 with a body that trickles in, one byte every tenth of a second for two
seconds: a slow line on which data still flows.
"""
import http.server
import json
import os
import ssl
import sys
import threading
import time

cert, key, record, status, port_fd = sys.argv[1:6]


class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"

    def do_POST(self):
        body = self.rfile.read(int(self.headers.get("Content-Length", "0")))
        keep = {"method": self.command, "path": self.path, "headers": self.headers.items()}
        for name, data in (("body.bin", body), ("request.json", json.dumps(keep).encode())):
            with open(os.path.join(record, name + ".part"), "wb") as out:
                out.write(data)
            os.replace(os.path.join(record, name + ".part"), os.path.join(record, name))
        if status == "silent":
            threading.Event().wait()
        if status == "slow":
            self.send_response(200)
            self.send_header("Content-Length", "20")
            self.end_headers()
            for _ in range(20):
                self.wfile.write(b".")
                self.wfile.flush()
                time.sleep(0.1)
            return
        self.send_response(int(status))
        self.send_header("Content-Length", "2")
        self.end_headers()
        self.wfile.write(b"ok")

    def log_message(self, *args):
        pass


server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), Handler)
server.daemon_threads = True
context = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
context.load_cert_chain(cert, key)
server.socket = context.wrap_socket(server.socket, server_side=True)
with os.fdopen(int(port_fd), "w") as out:
    out.write("%d\n" % server.server_address[1])
server.serve_forever()
