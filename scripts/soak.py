#!/usr/bin/env python3
"""A long run of the built host between tools/tocd and one IRC client, to see whether the host
keeps its memory and descriptors flat under a steady stream of instant messages.

    scripts/soak.py [--count N] [--bin build/gatelink]

Alice signs on through the gateway. Two streams then run at the same time until each has
carried N messages (100,000 by default):
  - in:  tocd's control channel delivers "in N" from Bob, pipelined;
  - out: the client sends "out N" to EchoBot, one message per TCP write, the next as soon as
         the echo of the last one is back (so every read of the gateway holds one line and
         its pacing never grows); EchoBot's echo proves the server got each one.
With --rate R both streams are instead steady, R messages a second each, the outgoing one
without waiting for its echoes, and the script says how far the echoes fell behind.
Every message must arrive exactly once and in order. RSS and the open descriptors of the host
are sampled every second and printed as a table at the end. Not part of CI: it takes minutes.
"""

import argparse
import os
import re
import socket
import sys
import tempfile
import shutil
import threading
import time

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
sys.path.insert(0, os.path.join(ROOT, "tests", "e2e"))

from harness import Gatelink, Tocd, free_port, write_settings  # noqa: E402
from irc_lines import topic  # noqa: E402

BUDDY_LINE = re.compile(r"^:(\S+?)-AIM!\S+ PRIVMSG joe :(in|out) (\d+)$")


class Soak:
    def __init__(self, count):
        self.count = count
        self.cond = threading.Condition()
        self.next_in = 0
        self.next_out = 0
        self.faults = []
        self.other_lines = []
        self.closed = False

    def fault(self, text):
        with self.cond:
            if len(self.faults) < 20:
                self.faults.append(text)
            self.cond.notify_all()

    # --- the IRC client's reader: every buddy line is checked against what comes next ---
    def read_client(self, sock):
        buffer = b""
        while True:
            try:
                data = sock.recv(1 << 16)
            except OSError:
                data = b""
            if not data:
                with self.cond:
                    self.closed = True
                    self.cond.notify_all()
                return
            buffer += data
            *lines, buffer = buffer.split(b"\r\n")
            for raw in lines:
                self.take_line(raw.decode("latin-1"))

    def take_line(self, line):
        m = BUDDY_LINE.match(line)
        if not m:
            with self.cond:
                self.other_lines.append(line)
                self.cond.notify_all()
            return
        sender, kind, number = m.group(1), m.group(2), int(m.group(3))
        with self.cond:
            if kind == "in":
                if sender != "Bob" or number != self.next_in:
                    self.fault("in: expected %d from Bob, got %r" % (self.next_in, line))
                self.next_in = number + 1
            else:
                if sender != "EchoBot" or number != self.next_out:
                    self.fault("out: expected %d from EchoBot, got %r" % (self.next_out, line))
                self.next_out = number + 1
            self.cond.notify_all()

    def wait(self, predicate, timeout):
        deadline = time.monotonic() + timeout
        with self.cond:
            while not predicate():
                left = deadline - time.monotonic()
                if left <= 0 or self.closed or self.faults:
                    return predicate()
                self.cond.wait(left)
            return True


def paced(rate, start, n):
    """Sleeps until message n of a stream of `rate` a second is due."""
    due = start + n / rate
    delay = due - time.monotonic()
    if delay > 0:
        time.sleep(delay)


def control_stream(tocd, soak, window, rate):
    """Sends "im alice Bob in N" for every N over a control connection of its own, at most
    `window` commands ahead of their replies (one at a time, `rate` a second, with a rate)."""
    sock = socket.create_connection(("127.0.0.1", tocd.control_port), timeout=60)
    replies = sock.makefile("r", encoding="latin-1", newline="\n")
    sent = 0
    answered = 0
    start = time.monotonic()
    if rate:
        window = 1
    try:
        while answered < soak.count and not soak.faults:
            if rate:
                paced(rate, start, sent)
            batch = []
            while sent < soak.count and sent - answered < window:
                batch.append("im alice Bob in %d\n" % sent)
                sent += 1
            if batch:
                sock.sendall("".join(batch).encode("latin-1"))
            reply = replies.readline().rstrip("\n")
            if reply != "ok":
                soak.fault("tocd refused an im: %r" % reply)
                return
            answered += 1
    finally:
        replies.close()
        sock.close()


def sample(pid):
    with open("/proc/%d/status" % pid) as f:
        rss = next(int(l.split()[1]) for l in f if l.startswith("VmRSS:"))
    return rss, len(os.listdir("/proc/%d/fd" % pid))


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("--count", type=int, default=100000, help="messages in each direction")
    parser.add_argument("--bin", default=os.path.join(ROOT, "build", "gatelink"), help="the host program")
    parser.add_argument("--window", type=int, default=64, help="incoming commands ahead of tocd's replies")
    parser.add_argument("--rate", type=float, default=0,
                        help="a steady stream of this many messages a second each way, instead of as fast as they go")
    parser.add_argument("--rows", type=int, default=20, help="rows of the table, about")
    args = parser.parse_args()
    os.environ["GATELINK_BIN"] = args.bin

    soak = Soak(args.count)
    tocd = Tocd("--init-timeout", "0")
    settings = tempfile.mkdtemp(prefix="gatelink-soak-")
    gatelink = None
    client = None
    samples = []
    try:
        port = free_port()
        write_settings(settings, tocd.port, port, Checkbox2="0")
        gatelink = Gatelink(settings, wait_port=port)
        client = socket.create_connection(("127.0.0.1", port), timeout=60)
        client.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        client.settimeout(None)
        threading.Thread(target=soak.read_client, args=(client,), daemon=True).start()
        client.sendall(b"NICK joe\r\nUSER joe 0 * :Joe\r\n")
        client.sendall(b"PRIVMSG #CONTACT_LIST :CONNECT alice secret\r\n")
        signed_on = topic("Connected to AIM as Alice")
        if not soak.wait(lambda: signed_on in soak.other_lines, 30):
            raise SystemExit("no sign-on; the client got:\n" + "\n".join(soak.other_lines))

        pid = gatelink.process.pid
        start = time.monotonic()
        max_lag = 0
        stop_sampling = threading.Event()

        def sampler():
            while not stop_sampling.is_set():
                rss, fds = sample(pid)
                with soak.cond:
                    samples.append((time.monotonic() - start, soak.next_in, soak.next_out, rss, fds))
                stop_sampling.wait(1.0)

        sampling = threading.Thread(target=sampler, daemon=True)
        sampling.start()
        incoming = threading.Thread(target=control_stream, args=(tocd, soak, args.window, args.rate), daemon=True)
        incoming.start()

        for n in range(args.count):
            if args.rate:
                # Open loop: the message goes when it is due, whatever is still on its way.
                paced(args.rate, start, n)
                client.sendall(b"PRIVMSG EchoBot-AIM :out %d\r\n" % n)
                with soak.cond:
                    max_lag = max(max_lag, n - soak.next_out)
                continue
            client.sendall(b"PRIVMSG EchoBot-AIM :out %d\r\n" % n)
            if not soak.wait(lambda: soak.next_out > n, 30):
                soak.fault("out: no echo of %d within 30 s" % n)
                break
        soak.wait(lambda: soak.next_out >= args.count, 120)
        soak.wait(lambda: soak.next_in >= args.count, 120)
        incoming.join(10)
        elapsed = time.monotonic() - start
        stop_sampling.set()
        sampling.join(5)
        rss, fds = sample(pid)
        samples.append((elapsed, soak.next_in, soak.next_out, rss, fds))

        client.sendall(b"PRIVMSG #CONTACT_LIST :DISCONNECT\r\n")
        time.sleep(0.5)
        status, stop_seconds = gatelink.stop()
    finally:
        if client is not None:
            client.close()
        if gatelink is not None:
            gatelink.kill()
        tocd.stop()
        shutil.rmtree(settings, True)

    step = max(1, -(-len(samples) // args.rows))
    shown = samples[::step]
    if shown[-1] is not samples[-1]:
        shown.append(samples[-1])
    print("%8s %9s %9s %10s %5s" % ("seconds", "in", "out", "RSS KB", "fds"))
    for t, got_in, got_out, rss, fds in shown:
        print("%8.0f %9d %9d %10d %5d" % (t, got_in, got_out, rss, fds))
    rss_values = [s[3] for s in samples]
    fd_values = [s[4] for s in samples]
    print("RSS KB: first %d, min %d, max %d, last %d; fds: min %d, max %d" %
          (rss_values[0], min(rss_values), max(rss_values), rss_values[-1], min(fd_values), max(fd_values)))
    print("%d in and %d out in %.0f s; host stopped with %s in %.2f s" %
          (soak.next_in, soak.next_out, elapsed, status, stop_seconds))
    if args.rate:
        print("at %g a second each way: at most %d outgoing messages were on their way at once" %
              (args.rate, max_lag))
    ok = not soak.faults and soak.next_in == args.count and soak.next_out == args.count and status == 0
    for f in soak.faults:
        print("FAULT: " + f)
    print("PASS" if ok else "FAIL")
    return 0 if ok else 1


if __name__ == "__main__":
    sys.exit(main())
