"""A bare TOC client and a tocd process for the tests.

Written apart from the server's own modules on purpose, from the protocol
alone, so that the tests check the server rather than share its mistakes.
"""

import os
import random
import socket
import struct
import subprocess
import sys
import tempfile
import time

TOCD = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tocd")
TIMEOUT = 5.0


def roast(password):
    key = b"Tic/Toc"
    return "0x" + "".join("%02x" % (b ^ key[i % 7]) for i, b in enumerate(password.encode()))


def quote(text):
    out = ['"']
    for c in text:
        if c in '"$()[]\\{}':
            out.append("\\")
        out.append(c)
    out.append('"')
    return "".join(out)


class Closed(Exception):
    pass


class TocClient:
    def __init__(self, port, server=None):
        self.server = server
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=TIMEOUT)
        self.sock.setsockopt(socket.IPPROTO_TCP, socket.TCP_NODELAY, 1)
        self.buf = b""
        self.seq = random.randint(0, 0xFFFF)

    def close(self):
        try:
            self.sock.close()
        except OSError:
            pass

    # -- sending

    def send_bytes(self, data):
        self.sock.sendall(data)

    def send_frame(self, frame_type, data, seq=None):
        if seq is None:
            self.seq = (self.seq + 1) & 0xFFFF
            seq = self.seq
        self.sock.sendall(struct.pack("!BBHH", 0x2A, frame_type, seq, len(data)) + data)

    def send(self, command):
        self.send_frame(2, command.encode("latin-1") + b"\0")

    # -- receiving

    def _fill(self, deadline):
        remaining = deadline - time.monotonic()
        if remaining <= 0:
            raise TimeoutError(self._why("timed out waiting for data"))
        self.sock.settimeout(remaining)
        try:
            chunk = self.sock.recv(65536)
        except socket.timeout:
            raise TimeoutError(self._why("timed out waiting for data")) from None
        except ConnectionResetError:
            chunk = b""
        if not chunk:
            raise Closed(self._why("connection closed"))
        self.buf += chunk

    def _why(self, text):
        if self.server is not None:
            return text + "\n--- server log ---\n" + self.server.log_text()
        return text

    def recv_frame(self, timeout=TIMEOUT):
        """(type, seq, data) of the next frame."""
        deadline = time.monotonic() + timeout
        while len(self.buf) < 6:
            self._fill(deadline)
        start, frame_type, seq, length = struct.unpack("!BBHH", self.buf[:6])
        assert start == 0x2A, "frame starts with %r" % self.buf[:1]
        while len(self.buf) < 6 + length:
            self._fill(deadline)
        data = self.buf[6:6 + length]
        self.buf = self.buf[6 + length:]
        return frame_type, seq, data

    def recv(self, timeout=TIMEOUT):
        """Text of the next DATA frame, keep-alives skipped."""
        while True:
            frame_type, _, data = self.recv_frame(timeout)
            if frame_type == 5:
                continue
            assert frame_type == 2, "expected DATA, got frame type %d %r" % (frame_type, data)
            return data.decode("latin-1")

    def expect_closed(self, timeout=TIMEOUT):
        """Reads until the server closes; returns the texts of the frames before."""
        seen = []
        try:
            while True:
                seen.append(self.recv_frame(timeout))
        except Closed:
            return seen

    def sync(self, token="sync"):
        """Messages that arrive before the echo of token; the server handles commands in order."""
        self.send("toc_send_im echobot %s" % quote(token))
        before = []
        while True:
            text = self.recv()
            if text == "IM_IN:EchoBot:F:" + token:
                return before
            before.append(text)

    # -- sign-on

    def flapon(self, name):
        self.send_bytes(b"FLAPON\r\n\r\n")
        frame_type, _, data = self.recv_frame()
        assert (frame_type, data) == (1, b"\x00\x00\x00\x01"), (frame_type, data)
        raw = name.encode("latin-1")
        self.send_frame(1, b"\x00\x00\x00\x01\x00\x01" + struct.pack("!H", len(raw)) + raw)

    def signon(self, name, password, flap_name=None):
        """Signs on; returns the messages up to NICK (or the ERROR)."""
        normal = name.replace(" ", "").lower()
        self.flapon(flap_name if flap_name is not None else normal)
        self.send('toc_signon login.oscar.aol.com 5190 %s %s english "TIC:\\$Revision: 1.0 \\$"'
                  % (normal, roast(password)))
        got = [self.recv()]
        if got[0].startswith("ERROR:"):
            return got
        while not got[-1].startswith("NICK:"):
            got.append(self.recv())
        return got


class Tocd:
    """A tocd process on free ports, its log kept in a file."""

    def __init__(self, *args):
        self.logfile = tempfile.TemporaryFile(mode="w+", encoding="latin-1")
        self.proc = subprocess.Popen(
            [sys.executable, TOCD, "--port", "0", "--control-port", "0", "--keepalive", "0"]
            + list(args),
            stdout=subprocess.PIPE, stderr=self.logfile, text=True)
        self.port = self._read_port("port")
        self.control_port = self._read_port("control-port")
        self.control = socket.create_connection(("127.0.0.1", self.control_port), timeout=TIMEOUT)
        self.control_file = self.control.makefile("r", encoding="latin-1", newline="\n")
        self.clients = []

    def _read_port(self, word):
        line = self.proc.stdout.readline()
        parts = line.split()
        if len(parts) != 2 or parts[0] != word:
            self.stop()
            raise RuntimeError("tocd printed %r\n%s" % (line, self.log_text()))
        return int(parts[1])

    def log_text(self):
        self.logfile.flush()
        self.logfile.seek(0)
        text = self.logfile.read()
        self.logfile.seek(0, 2)
        return text

    def wait_log(self, text, timeout=TIMEOUT):
        """Waits until the server has logged text; for what no reply shows."""
        deadline = time.monotonic() + timeout
        while text not in self.log_text():
            if time.monotonic() > deadline:
                raise AssertionError("tocd never logged %r\n%s" % (text, self.log_text()))
            time.sleep(0.01)

    def wait_connections(self, count, timeout=TIMEOUT):
        """Waits until exactly count connections are open."""
        deadline = time.monotonic() + timeout
        while len(self.ctl("connections").split()) != count:
            if time.monotonic() > deadline:
                raise AssertionError("connections: %s\n%s" % (self.ctl("connections"), self.log_text()))
            time.sleep(0.01)

    def client(self):
        c = TocClient(self.port, self)
        self.clients.append(c)
        return c

    def signed_on(self, name, password="secret", init_done=True):
        c = self.client()
        got = c.signon(name, password)
        assert got[0] == "SIGN_ON:TOC1.0", got
        if init_done:
            c.send("toc_init_done")
            self.ctl('wait "%s" online' % name)
        return c

    def ctl(self, line):
        self.control.sendall(line.encode("latin-1") + b"\n")
        reply = self.control_file.readline().rstrip("\n")
        assert reply.startswith("ok"), "%s -> %s\n%s" % (line, reply, self.log_text())
        return reply[3:]

    def ctl_raw(self, line):
        self.control.sendall(line.encode("latin-1") + b"\n")
        return self.control_file.readline().rstrip("\n")

    def stop(self):
        for c in self.clients:
            c.close()
        if self.proc.poll() is None:
            self.proc.terminate()
            try:
                self.proc.wait(timeout=TIMEOUT)
            except subprocess.TimeoutExpired:
                self.proc.kill()
                self.proc.wait()
        for f in (getattr(self, "control_file", None), getattr(self, "control", None)):
            if f is not None:
                f.close()
        self.proc.stdout.close()
        self.logfile.close()
