"""weechat, the IRC client from Debian, run as weechat-headless: commands go in through its
FIFO, and what it shows is read from its logger's files."""

import glob
import os
import shutil
import signal
import subprocess
import tempfile
import time


def available():
    return shutil.which("weechat-headless") is not None


class Weechat:
    def __init__(self, port, nick="joe"):
        self.home = tempfile.mkdtemp(prefix="gatelink-weechat-")
        self.logs = os.path.join(self.home, "logs")
        self.fifo = os.path.join(self.home, "fifo")
        setup = [
            "/set fifo.file.path %s" % self.fifo,
            "/fifo enable",
            "/set logger.file.path %s" % self.logs,
            "/set logger.file.auto_log on",
            "/set logger.level.irc 9",
            "/set logger.file.flush_delay 0",
            "/set irc.look.buffer_switch_autojoin off",
            "/server add gl 127.0.0.1/%d -notls" % port,
            "/set irc.server.gl.nicks %s" % nick,
            "/set irc.server.gl.username %s" % nick,
            "/set irc.server.gl.realname Joe",
            "/set irc.server.gl.autojoin \"\"",
            "/connect gl",
        ]
        env = dict(os.environ, HOME=self.home, LANG="C.UTF-8")
        self.process = subprocess.Popen(
            ["weechat-headless", "--dir", self.home, "--run-command", ";".join(setup)],
            stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
            env=env, start_new_session=True, close_fds=True)
        deadline = time.monotonic() + 15
        while not os.path.exists(self.fifo):
            if time.monotonic() > deadline or self.process.poll() is not None:
                raise AssertionError("weechat made no FIFO at %s" % self.fifo)
            time.sleep(0.1)

    def type(self, text, buffer="irc.server.gl"):
        """A command or a line of text, as typed into the buffer named."""
        with open(self.fifo, "w", encoding="utf-8") as f:
            f.write("%s *%s\n" % (buffer, text))

    def logged(self, needle):
        for name in glob.glob(os.path.join(self.logs, "*.weechatlog")):
            with open(name, encoding="utf-8", errors="replace") as f:
                for line in f:
                    if needle in line:
                        return os.path.basename(name), line.rstrip("\n")
        return None

    def wait_logged(self, needle, timeout=15.0):
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            found = self.logged(needle)
            if found:
                return found
            time.sleep(0.1)
        raise AssertionError("weechat logged no line with %r; logs: %s" % (
            needle, os.listdir(self.logs) if os.path.isdir(self.logs) else "none"))

    def close(self):
        if self.process.poll() is None:
            try:
                self.type("/quit")
                self.process.wait(5)
            except (OSError, subprocess.TimeoutExpired):
                pass
        if self.process.poll() is None:
            os.killpg(self.process.pid, signal.SIGKILL)
            self.process.wait()
        shutil.rmtree(self.home, True)
