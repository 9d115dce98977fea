#!/usr/bin/env python3
"""A local client of the desktop program's server, written with plain
sockets so that the records it sends do not come from our own JSON writer.

local_client.py SOCKET [--uid N] [--pause MS] [--hold MS] PIECE...
Each PIECE is sent in turn ("@FILE" sends the file's bytes, "#N" sends N
bytes of "x"), with --pause milliseconds between pieces; the connection then
stays open --hold milliseconds before it closes. --uid switches to that user
first (needs root). Exit code 0 when every byte was sent, 1 when the server
closed the connection first."""
import os
import socket
import sys
import time


def main(argv):
    path = argv[1]
    uid, pause, hold, pieces = None, 0, 0, []
    args = iter(argv[2:])
    for arg in args:
        if arg == "--uid":
            uid = int(next(args))
        elif arg == "--pause":
            pause = int(next(args))
        elif arg == "--hold":
            hold = int(next(args))
        elif arg.startswith("@"):
            with open(arg[1:], "rb") as f:
                pieces.append(f.read())
        elif arg.startswith("#"):
            pieces.append(b"x" * int(arg[1:]))
        else:
            pieces.append(arg.encode("utf-8"))
    if uid is not None:
        os.setgid(uid)
        os.setuid(uid)
    s = socket.socket(socket.AF_UNIX, socket.SOCK_STREAM)
    s.connect(path)
    try:
        for i, piece in enumerate(pieces):
            if i and pause:
                time.sleep(pause / 1000)
            s.sendall(piece)
        if hold:
            time.sleep(hold / 1000)
    except (BrokenPipeError, ConnectionResetError):
        return 1
    finally:
        s.close()
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
