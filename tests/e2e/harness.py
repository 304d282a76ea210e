"""Processes and sockets for the end-to-end tests: the built host program with its plug-in,
tools/tocd/tocd, IRC clients on real loopback sockets, and a relay that records a real IRC
client's lines in both directions.

The build directory comes from the environment: GATELINK_BIN is the host program
(build/gatelink). Everything listens on 127.0.0.1 on ports chosen free at run time.
"""

import os
import re
import signal
import socket
import subprocess
import tempfile
import threading
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
ROOT = os.path.dirname(os.path.dirname(HERE))
TOCD = os.path.join(ROOT, "tools", "tocd", "tocd")

# Long enough for a sign-on, whose buddy list is only complete 7 s after SIGN_ON.
LINE_TIMEOUT = 15.0


def keep_logs(test_id, **texts):
    """Writes each text to <GATELINK_E2E_LOGS>/<test id>.<name>.log, for a look after a run."""
    directory = os.environ.get("GATELINK_E2E_LOGS")
    if not directory:
        return
    os.makedirs(directory, exist_ok=True)
    for name, text in texts.items():
        with open(os.path.join(directory, "%s.%s.log" % (test_id, name)), "w") as f:
            f.write(text)


def gatelink_binary():
    path = os.environ.get("GATELINK_BIN")
    if not path:
        raise unittest.SkipTest("GATELINK_BIN is not set (run through ctest)")
    return path


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_taken(port):
    """True when something listens on the port: binding it fails then."""
    with socket.socket() as s:
        try:
            s.bind(("127.0.0.1", port))
        except OSError:
            return True
    return False


def wait_for_listener(port, timeout=10.0, process=None):
    """Waits until the port is taken without connecting to it: a probe connection would count
    as the gateway's one IRC client for a moment."""
    deadline = time.monotonic() + timeout
    while time.monotonic() < deadline:
        if process is not None and process.poll() is not None:
            raise AssertionError("process ended with %s before port %d opened" % (process.returncode, port))
        if port_taken(port):
            return
        time.sleep(0.05)
    raise AssertionError("nothing listens on port %d" % port)


class StderrLines:
    """Collects a process's standard error, line by line, on a thread."""

    def __init__(self, stream):
        self._lines = []
        self._cond = threading.Condition()
        self._thread = threading.Thread(target=self._pump, args=(stream,), daemon=True)
        self._thread.start()

    def _pump(self, stream):
        for raw in iter(stream.readline, b""):
            with self._cond:
                self._lines.append(raw.decode("latin-1").rstrip("\n"))
                self._cond.notify_all()
        stream.close()

    def lines(self):
        with self._cond:
            return list(self._lines)

    def wait_for(self, predicate, timeout=LINE_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in self._lines:
                    if predicate(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("not on stderr: wanted line; got:\n" + "\n".join(self._lines))
                self._cond.wait(left)

    def join(self, timeout=5.0):
        self._thread.join(timeout)


class Tocd:
    """tools/tocd/tocd --demo on free ports, with its control channel."""

    def __init__(self, *extra):
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [TOCD, "--demo", "--port", "0", "--control-port", "0", *extra],
            stdout=subprocess.PIPE, stderr=self.log, text=True)
        self.port = int(self._header("port"))
        self.control_port = int(self._header("control-port"))
        self._control = socket.create_connection(("127.0.0.1", self.control_port), timeout=30)
        self._control_file = self._control.makefile("rw", encoding="latin-1", newline="\n")

    def _header(self, name):
        words = self.process.stdout.readline().split()
        if len(words) != 2 or words[0] != name:
            raise AssertionError("tocd said %r instead of %s N" % (words, name))
        return words[1]

    def command(self, line):
        self._control_file.write(line + "\n")
        self._control_file.flush()
        return self._control_file.readline().rstrip("\n")

    def log_text(self):
        self.log.seek(0)
        return self.log.read().decode("latin-1")

    def wait_log(self, pattern, timeout=LINE_TIMEOUT):
        """The first match of the regular expression in the log, waiting for it to appear."""
        deadline = time.monotonic() + timeout
        while True:
            match = re.search(pattern, self.log_text())
            if match:
                return match
            if time.monotonic() > deadline:
                raise AssertionError("not in tocd's log: %s\n%s" % (pattern, self.log_text()))
            time.sleep(0.05)

    def stop(self):
        try:
            self._control_file.close()
            self._control.close()
        except OSError:
            pass
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(5)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()
        self.process.stdout.close()
        self.log.close()


def write_settings(directory, toc_port, local_port, **more):
    values = {"Edit1": "127.0.0.1", "Edit2": str(toc_port), "Edit3": str(local_port),
              "Checkbox1": "1", "Checkbox2": "1"}
    values.update(more)
    with open(os.path.join(directory, "GATELINK.INI"), "w", newline="\r\n") as f:
        f.write("[Settings]\n")
        for key, value in values.items():
            f.write("%s=%s\n" % (key, value))


class Gatelink:
    """build/gatelink, started with a settings directory; its stderr collected."""

    def __init__(self, settings_dir=None, env=None, args=(), wait_port=None):
        cmd = [gatelink_binary()]
        if settings_dir is not None:
            cmd += ["--settings-dir", settings_dir]
        cmd += list(args)
        self.process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=env)
        self.stderr = StderrLines(self.process.stderr)
        if wait_port is not None:
            wait_for_listener(wait_port, process=self.process)

    def tray_alerts(self):
        return [l[len("tray alert: "):] for l in self.stderr.lines() if l.startswith("tray alert: ")]

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self.process.pid) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

    def stop(self, sig=signal.SIGTERM):
        """Sends the signal; returns (exit status, seconds until the process ended)."""
        if self.process.poll() is not None:
            return self.process.returncode, 0.0
        start = time.monotonic()
        self.process.send_signal(sig)
        try:
            status = self.process.wait(10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
            raise AssertionError("gatelink did not stop on signal %d" % sig)
        elapsed = time.monotonic() - start
        self.stderr.join()
        return status, elapsed

    def kill(self):
        if self.process.poll() is None:
            self.process.kill()
            self.process.wait()
        self.stderr.join()


class IrcClient:
    """A line-exact IRC client: sends lines, reads the gateway's lines one by one."""

    def __init__(self, port):
        self.sock = socket.create_connection(("127.0.0.1", port), timeout=LINE_TIMEOUT)
        self._buffer = b""

    def send(self, line):
        self.sock.sendall(line.encode("latin-1") + b"\r\n")

    def line(self, timeout=LINE_TIMEOUT):
        """The next whole line, its CR LF taken off."""
        self.sock.settimeout(timeout)
        while b"\r\n" not in self._buffer:
            try:
                data = self.sock.recv(65536)
            except socket.timeout:
                raise AssertionError("no line within %.1f s; pending %r" % (timeout, self._buffer))
            if not data:
                raise AssertionError("connection closed; pending %r" % self._buffer)
            self._buffer += data
        line, self._buffer = self._buffer.split(b"\r\n", 1)
        return line.decode("latin-1")

    def lines(self, count, timeout=LINE_TIMEOUT):
        return [self.line(timeout) for _ in range(count)]

    def nothing_within(self, seconds):
        """True when no byte arrives for this long."""
        if self._buffer:
            return False
        self.sock.settimeout(seconds)
        try:
            data = self.sock.recv(65536)
        except socket.timeout:
            return True
        self._buffer += data
        return False

    def closed_by_peer(self, timeout=5.0):
        self.sock.settimeout(timeout)
        try:
            while True:
                data = self.sock.recv(65536)
                if not data:
                    return True
                self._buffer += data
        except (socket.timeout, ConnectionResetError):
            return False

    def close(self):
        self.sock.close()


class Relay:
    """Sits between a real IRC client and the gateway and records every line both ways."""

    def __init__(self, target_port):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(1)
        self.port = self._listener.getsockname()[1]
        self._target = target_port
        self._cond = threading.Condition()
        self.from_client = []
        self.to_client = []
        self._sockets = []
        self._threads = [threading.Thread(target=self._accept, daemon=True)]
        self._threads[0].start()

    def _accept(self):
        try:
            client, _ = self._listener.accept()
        except OSError:
            return
        server = socket.create_connection(("127.0.0.1", self._target))
        self._sockets += [client, server]
        for src, dst, record in ((client, server, self.from_client), (server, client, self.to_client)):
            t = threading.Thread(target=self._pump, args=(src, dst, record), daemon=True)
            t.start()
            self._threads.append(t)

    def _pump(self, src, dst, record):
        pending = b""
        try:
            while True:
                data = src.recv(65536)
                if not data:
                    break
                dst.sendall(data)
                pending += data
                while b"\n" in pending:
                    raw, pending = pending.split(b"\n", 1)
                    with self._cond:
                        record.append(raw.rstrip(b"\r").decode("latin-1"))
                        self._cond.notify_all()
        except OSError:
            pass
        finally:
            for s in (src, dst):
                try:
                    s.shutdown(socket.SHUT_RDWR)
                except OSError:
                    pass

    def wait_for(self, record, predicate, timeout=LINE_TIMEOUT):
        deadline = time.monotonic() + timeout
        with self._cond:
            while True:
                for line in record:
                    if predicate(line):
                        return line
                left = deadline - time.monotonic()
                if left <= 0:
                    raise AssertionError("not relayed; got:\n" + "\n".join(record))
                self._cond.wait(left)

    def close(self):
        self._listener.close()
        for s in self._sockets:
            try:
                s.shutdown(socket.SHUT_RDWR)
            except OSError:
                pass
        for t in self._threads:
            t.join(2)
        for s in self._sockets:
            s.close()
