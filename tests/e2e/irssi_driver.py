"""irssi, the terminal IRC client from Debian, run headless on a pseudo-terminal and typed at."""

import os
import pty
import shutil
import signal
import struct
import subprocess
import tempfile
import termios
import threading
import time

import fcntl

CONFIG = """settings = {{
  core = {{
    real_name = "Joe";
    user_name = "joe";
    nick = "joe";
    settings_autosave = "no";
  }};
  "fe-common/core" = {{
    autolog = "yes";
    autolog_path = "{logs}/$0.log";
    autolog_level = "ALL";
  }};
}};
"""


def available():
    return shutil.which("irssi") is not None


class Irssi:
    def __init__(self, port, nick="joe"):
        self.home = tempfile.mkdtemp(prefix="gatelink-irssi-")
        self.logs = os.path.join(self.home, "logs")
        os.makedirs(self.logs)
        with open(os.path.join(self.home, "config"), "w") as f:
            f.write(CONFIG.format(logs=self.logs))
        master, slave = pty.openpty()
        fcntl.ioctl(slave, termios.TIOCSWINSZ, struct.pack("HHHH", 40, 120, 0, 0))
        env = dict(os.environ, TERM="xterm", HOME=self.home, LANG="C.UTF-8")
        self.process = subprocess.Popen(
            ["irssi", "--home=" + self.home, "-n", nick, "-c", "127.0.0.1", "-p", str(port)],
            stdin=slave, stdout=slave, stderr=slave, env=env, start_new_session=True,
            close_fds=True)
        os.close(slave)
        self._master = master
        self.screen = bytearray()
        self._reader = threading.Thread(target=self._drain, daemon=True)
        self._reader.start()

    def _drain(self):
        while True:
            try:
                data = os.read(self._master, 65536)
            except OSError:
                return
            if not data:
                return
            self.screen += data

    def type(self, text):
        """Types a line into irssi's input, as a user at the keyboard would."""
        os.write(self._master, text.encode() + b"\r")

    def log_status_window(self):
        """Logs the status window too, where replies about other windows' things are shown."""
        self.type("/window 1")
        self.type("/window log on %s/status.log" % self.logs)

    def logged(self, needle):
        """The autolog line holding the text, in any window's log; None when there is none."""
        for name in os.listdir(self.logs):
            with open(os.path.join(self.logs, name), errors="replace") as f:
                for line in f:
                    if needle in line:
                        return name, line.rstrip("\n")
        return None

    def wait_logged(self, needle, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.logged(needle)
            if found:
                return found
            time.sleep(0.1)
        raise AssertionError("irssi logged no line with %r; logs: %s" % (needle, os.listdir(self.logs)))

    def quit(self, timeout=10.0):
        if self.process.poll() is None:
            self.type("/quit")
            try:
                self.process.wait(timeout)
            except subprocess.TimeoutExpired:
                pass
        self.close()
        return self.process.returncode

    def close(self):
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        try:
            os.close(self._master)
        except OSError:
            pass
        self._reader.join(2)
        shutil.rmtree(self.home, True)
