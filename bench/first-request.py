#!/usr/bin/env python3
"""Time from starting a program to its first HTTP request arriving on a loopback listener.

    first-request.py [--tls CERT KEY] -- PROGRAM ARGS...

"{url}" in the arguments is replaced by the listener's base URL (http:// or https://). Prints the
milliseconds from just before the program is started (process start included) to the moment the
request head has been read (decrypted, for TLS). The program is then stopped.
"""
import os
import signal
import socket
import ssl
import subprocess
import sys
import time


def main():
    args = sys.argv[1:]
    tls = None
    if args[:1] == ["--tls"]:
        tls = ssl.SSLContext(ssl.PROTOCOL_TLS_SERVER)
        tls.load_cert_chain(args[1], args[2])
        args = args[3:]
    if args[:1] == ["--"]:
        args = args[1:]
    listener = socket.socket()
    listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
    listener.bind(("127.0.0.1", 0))
    listener.listen(16)
    url = ("https" if tls else "http") + "://127.0.0.1:%d" % listener.getsockname()[1]
    command = [a.replace("{url}", url) for a in args]
    listener.settimeout(30)

    start = time.monotonic()
    program = subprocess.Popen(command, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                               start_new_session=True)
    try:
        connection, _ = listener.accept()
        connection.settimeout(30)
        if tls:
            connection = tls.wrap_socket(connection, server_side=True)
        head = b""
        while b"\r\n\r\n" not in head:
            chunk = connection.recv(65536)
            if not chunk:
                break
            head += chunk
        arrived = time.monotonic()
        if b"\r\n\r\n" not in head:
            print("no request", file=sys.stderr)
            return 1
        connection.sendall(b"HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\nConnection: close\r\n\r\n")
        connection.close()
        print("%.1f" % ((arrived - start) * 1000.0))
        return 0
    finally:
        if program.poll() is None:
            os.killpg(program.pid, signal.SIGKILL)
        program.wait()


if __name__ == "__main__":
    sys.exit(main())
