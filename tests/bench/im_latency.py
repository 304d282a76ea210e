#!/usr/bin/env python3
"""Incoming instant messages end to end: a scripted TOC server sends IM_IN frames to the built
host program, which hands each to an IRC client as a PRIVMSG line, all over loopback. Printed
next to a baseline measured in the same run: the same messages over two loopback hops through
a plain relay process (sender -> relay -> receiver), which is the least any gateway between
two sockets can cost.

    tests/bench/im_latency.py [--bin build/gatelink] [--rate 1000] [--count 5000] [--burst 100000]

- latency: --count messages at --rate a second, each stamped when written; p50, p99 and the
  largest delay until its line is read on the other side;
- throughput: --burst messages in one write, until the last one is read.
Not a test: it prints figures and asserts nothing. It takes some 15 s (the gateway's buddy
list is complete 7 s after SIGN_ON, and the measurement starts after that).
"""

import argparse
import os
import socket
import struct
import subprocess
import sys
import tempfile
import shutil
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__))))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Gatelink, free_port, write_settings  # noqa: E402

RELAY = r"""
import select, socket, sys
listener = socket.socket(); listener.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
listener.bind(("127.0.0.1", 0)); listener.listen(1)
print(listener.getsockname()[1], flush=True)
target = int(sys.stdin.readline())
src, _ = listener.accept()
dst = socket.create_connection(("127.0.0.1", target))
for s in (src, dst): s.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
while True:
    data = src.recv(1 << 16)
    if not data: break
    dst.sendall(data)
"""


def frame(kind, seq, data):
    return struct.pack("!cBHH", b"*", kind, seq & 0xFFFF, len(data)) + data


class ScriptedTocServer:
    """Signs Alice on without checking anything, then sends what it is told to."""

    def __init__(self):
        self.listener = socket.create_server(("127.0.0.1", 0))
        self.port = self.listener.getsockname()[1]
        self.conn = None
        self.seq = 1
        self.ready = threading.Event()
        threading.Thread(target=self._serve, daemon=True).start()

    def _read_frame(self, buf):
        while True:
            if len(buf) >= 6:
                size = struct.unpack("!H", buf[4:6])[0]
                if len(buf) >= 6 + size:
                    return buf[6 + size:]
            data = self.conn.recv(1 << 16)
            if not data:
                raise EOFError
            buf += data

    def _serve(self):
        self.conn, _ = self.listener.accept()
        self.conn.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        buf = b""
        while b"\r\n\r\n" not in buf:
            buf += self.conn.recv(1 << 16)
        buf = buf.split(b"\r\n\r\n", 1)[1]
        self.send(frame(1, 0, b"\0\0\0\1"))
        buf = self._read_frame(buf)  # the client's SIGNON
        buf = self._read_frame(buf)  # toc_signon
        self.send(self.data(b"SIGN_ON:TOC1.0") + self.data(b"NICK:Alice") + self.data(b"CONFIG:m 1\n"))
        self.ready.set()
        try:
            while self.conn.recv(1 << 16):
                pass
        except OSError:
            pass

    def data(self, text):
        self.seq += 1
        return frame(2, self.seq, text)

    def send(self, data):
        self.conn.sendall(data)


class LineReader:
    """Collects the arrival time of every line that carries one of our stamps."""

    def __init__(self, sock, marker):
        self.sock = sock
        self.marker = marker
        self.arrived = {}
        self.lines = []
        self.cond = threading.Condition()
        threading.Thread(target=self._read, daemon=True).start()

    def _read(self):
        buf = b""
        while True:
            try:
                data = self.sock.recv(1 << 16)
            except OSError:
                return
            if not data:
                return
            now = time.perf_counter_ns()
            buf += data
            *complete, buf = buf.split(b"\n")
            with self.cond:
                for line in complete:
                    at = line.find(self.marker)
                    if at >= 0:
                        self.arrived[int(line[at + len(self.marker):].split()[0])] = now
                    else:
                        self.lines.append(line)
                self.cond.notify_all()

    def wait(self, predicate, timeout=60):
        with self.cond:
            return self.cond.wait_for(lambda: predicate(self), timeout)


def paced(send, count, rate, message):
    """Sends `count` messages on an absolute schedule; returns when each was written."""
    sent = {}
    start = time.perf_counter_ns()
    interval = 1e9 / rate
    for i in range(count):
        due = start + int(i * interval)
        while True:
            left = due - time.perf_counter_ns()
            if left <= 0:
                break
            time.sleep(left / 1e9)
        sent[i] = time.perf_counter_ns()
        send(message(i))
    return sent


def percentiles(sent, arrived):
    delays = sorted((arrived[i] - sent[i]) / 1e6 for i in sent if i in arrived)
    if not delays:
        return None
    pick = lambda q: delays[min(len(delays) - 1, int(q * len(delays)))]
    return pick(0.50), pick(0.99), delays[-1], len(delays)


def burst(send, count, message, reader):
    payload = b"".join(message(i) for i in range(count))
    start = time.perf_counter_ns()
    send(payload)
    reader.wait(lambda r: len(r.arrived) >= count)
    last = max(reader.arrived.values())
    return count / ((last - start) / 1e9)


def measure_gateway(binary, rate, count, burst_count):
    toc = ScriptedTocServer()
    irc_port = free_port()
    settings = tempfile.mkdtemp(prefix="gatelink-bench-")
    write_settings(settings, toc.port, irc_port)
    os.environ["GATELINK_BIN"] = binary
    host = Gatelink(settings, wait_port=irc_port)
    try:
        client = socket.create_connection(("127.0.0.1", irc_port))
        reader = LineReader(client, b"PRIVMSG joe :m")
        client.sendall(b"NICK joe\r\nUSER joe 0 * :joe\r\nPRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n")
        if not toc.ready.wait(20):
            raise SystemExit("the gateway did not sign on")
        if not reader.wait(lambda r: any(b"Buddylist update complete" in l for l in r.lines), 20):
            raise SystemExit("the buddy list never completed")
        message = lambda i: toc.data(b"IM_IN:Bob:F:<HTML>m%d stamp</HTML>" % i)
        sent = paced(toc.send, count, rate, message)
        reader.wait(lambda r: len(r.arrived) >= count, 30)
        latency = percentiles(sent, reader.arrived)
        cpu_before = host.cpu_seconds()
        reader.arrived.clear()
        throughput = burst(toc.send, burst_count, message, reader)
        cpu = host.cpu_seconds() - cpu_before
        client.close()
        return latency, throughput, cpu
    finally:
        host.stop()
        shutil.rmtree(settings, ignore_errors=True)


def measure_relay(rate, count, burst_count):
    receiver_listener = socket.create_server(("127.0.0.1", 0))
    relay = subprocess.Popen([sys.executable, "-c", RELAY], stdin=subprocess.PIPE, stdout=subprocess.PIPE,
                             text=True)
    try:
        relay_port = int(relay.stdout.readline())
        relay.stdin.write("%d\n" % receiver_listener.getsockname()[1])
        relay.stdin.flush()
        sender = socket.create_connection(("127.0.0.1", relay_port))
        sender.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        receiver, _ = receiver_listener.accept()
        reader = LineReader(receiver, b"PRIVMSG joe :m")
        message = lambda i: b":Bob-AIM!Bob@aim.toc.gatelink PRIVMSG joe :m%d stamp\r\n" % i
        sent = paced(sender.sendall, count, rate, message)
        reader.wait(lambda r: len(r.arrived) >= count, 30)
        latency = percentiles(sent, reader.arrived)
        reader.arrived.clear()
        throughput = burst(sender.sendall, burst_count, message, reader)
        sender.close()
        return latency, throughput
    finally:
        relay.kill()
        relay.wait()


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "gatelink"))
    parser.add_argument("--rate", type=int, default=1000)
    parser.add_argument("--count", type=int, default=5000)
    parser.add_argument("--burst", type=int, default=100000)
    args = parser.parse_args()

    base_latency, base_throughput = measure_relay(args.rate, args.count, args.burst)
    latency, throughput, cpu = measure_gateway(args.bin, args.rate, args.count, args.burst)
    print("incoming IMs at %d/s, %d messages; burst of %d in one write" % (args.rate, args.count, args.burst))
    print("%-22s %9s %9s %9s %14s" % ("", "p50 ms", "p99 ms", "max ms", "burst msg/s"))
    print("%-22s %9.3f %9.3f %9.3f %14.0f" % ("two-hop relay", *base_latency[:3], base_throughput))
    print("%-22s %9.3f %9.3f %9.3f %14.0f" % ("gatelink", *latency[:3], throughput))
    print("p99 ratio gatelink / relay: %.2f; burst CPU of the host: %.2f us per message"
          % (latency[1] / base_latency[1], cpu * 1e6 / args.burst))
    if latency[3] < args.count:
        print("lost: %d of %d" % (args.count - latency[3], args.count))


if __name__ == "__main__":
    main()
