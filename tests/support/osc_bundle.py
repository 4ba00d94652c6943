#!/usr/bin/env python3
"""Sends OSC bundles with a time tag, as a station's automation does: plain sockets, no library.

    osc_bundle.py PORT SECONDS COUNT MESSAGE...

Sends COUNT bundles to PORT on the loopback, each tagged SECONDS from now on the wall clock
(negative: in the past), each holding the MESSAGEs. A message is its address, its type tags and
its arguments, space-separated ("/selvio/press i 3"); an argument is a Python expression of n,
the bundle's number from 0, written without spaces ("(n+1)/10"). Prints the first bundle's tag,
NTP seconds and fraction, on a line once everything is sent.
"""
import socket
import struct
import sys
import time

NTP_TO_UNIX = 2_208_988_800


def padded(text):
    data = text.encode() + b"\0"
    return data + b"\0" * (-len(data) % 4)


def message(spec, n):
    parts = spec.split()
    address, types, arguments = parts[0], parts[1] if len(parts) > 1 else "", parts[2:]
    data = padded(address) + padded("," + types)
    for kind, argument in zip(types, arguments):
        value = eval(argument, {}, {"n": n})  # the test's own expressions
        data += struct.pack(">i", int(value)) if kind == "i" else struct.pack(">f", value)
    return data


def main():
    port, seconds, count = int(sys.argv[1]), float(sys.argv[2]), int(sys.argv[3])
    specs = sys.argv[4:]
    ns = time.time_ns() + round(seconds * 1e9)
    tag = ((ns // 10**9 + NTP_TO_UNIX) % 2**32, ((ns % 10**9) << 32) // 10**9)
    with socket.socket(socket.AF_INET, socket.SOCK_DGRAM) as sender:
        for n in range(count):
            bundle = b"#bundle\0" + struct.pack(">II", *tag)
            for spec in specs:
                element = message(spec, n)
                bundle += struct.pack(">i", len(element)) + element
            sender.sendto(bundle, ("127.0.0.1", port))
    print(*tag, flush=True)


if __name__ == "__main__":
    main()
