"""Processes and sockets for the end-to-end tests: the built host program with its plug-in,
tools/tocd/tocd, IRC clients on real loopback sockets, and a relay that records a real IRC
client's lines in both directions.

The build directory comes from the environment: GATELINK_BIN is the host program
(build/gatelink, or gatelink.exe). With GATELINK_WINE set (the wine program), the host is
gatelink.exe run under wine in the prefix WINEPREFIX (default: wineprefix in the host's
directory), made once with wineboot; tocd and the clients run natively. Everything listens on
127.0.0.1 on ports chosen free at run time.
"""

import fcntl
import getpass
import os
import re
import shutil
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


WINE = os.environ.get("GATELINK_WINE")
ON_WINE = bool(WINE)
# Wine starts a program in a fraction of a second once its server runs, but the first start
# in a prefix can take several.
START_TIMEOUT = 60.0 if ON_WINE else 10.0
# Wine turns SIGINT into the console's Ctrl-C; SIGTERM would simply end the process.
STOP_SIGNAL = signal.SIGINT if ON_WINE else signal.SIGTERM


def wine_prefix():
    return os.environ.get("WINEPREFIX") or os.path.join(os.path.dirname(os.path.abspath(gatelink_binary())),
                                                        "wineprefix")


def wine_environment(env=None):
    env = dict(os.environ if env is None else env)
    env.setdefault("WINEPREFIX", wine_prefix())
    env.setdefault("WINEDEBUG", "-all")
    env.setdefault("WINEDLLOVERRIDES", "mscoree,mshtml=")
    return env


_prefixes_ready = set()


def prepare_wine(env):
    """Makes the environment's prefix once (the suites may run at the same time: a lock file
    keeps them from making it twice)."""
    prefix = env["WINEPREFIX"]
    if prefix in _prefixes_ready:
        return
    os.makedirs(prefix, exist_ok=True)
    with open(prefix.rstrip("/") + ".lock", "w") as lock:
        fcntl.flock(lock, fcntl.LOCK_EX)
        if not os.path.exists(os.path.join(prefix, "system.reg")):
            subprocess.run([WINE, "wineboot", "-i"], env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=300, check=True)
        # No window manager runs on the tests' virtual display. Wine would wait for one (two
        # seconds) each time a window it lets the manager handle goes away; for gatelink.exe
        # alone it draws the frames itself.
        subprocess.run([WINE, "reg", "add", r"HKCU\Software\Wine\AppDefaults\gatelink.exe\X11 Driver",
                        "/v", "Managed", "/d", "N", "/f"], env=env, stdin=subprocess.DEVNULL,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, timeout=60, check=True)
    _prefixes_ready.add(prefix)


def display_environment(display):
    """The environment for gatelink.exe with windows on the display. A wine session keeps the
    display its first program found, so the display's programs get a prefix of their own whose
    server ends with them (and the one of an earlier display is waited for)."""
    env = wine_environment(dict(os.environ, DISPLAY=display.name,
                                WINEPREFIX=wine_prefix().rstrip("/") + "-display"))
    subprocess.run([os.path.join(os.path.dirname(WINE), "wineserver"), "-w"], env=env,
                   stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL,
                   timeout=60)
    return env


def host_path(path):
    """A path as the host program takes it: under wine the Z: drive, which is the Unix root."""
    if not ON_WINE:
        return path
    return "Z:" + os.path.abspath(path).replace("/", "\\")


def host_command(*args):
    """The command that starts the host program with the arguments."""
    if ON_WINE:
        return [WINE, gatelink_binary(), *args]
    return [gatelink_binary(), *args]


def host_environment(env=None):
    """The host program's environment: under wine with its prefix, made when missing."""
    if not ON_WINE:
        return env
    env = wine_environment(env)
    prepare_wine(env)
    return env


def app_data_dir():
    """Under wine: the Unix path of the user's %APPDATA% in the prefix."""
    return os.path.join(wine_prefix(), "drive_c", "users", getpass.getuser(), "AppData", "Roaming")


def free_port():
    with socket.socket() as s:
        s.bind(("127.0.0.1", 0))
        return s.getsockname()[1]


def port_taken(port):
    """True when something listens on the port: binding it fails then. SO_REUSEADDR lets the
    bind past connections of other tests that left the port in TIME_WAIT, not past a
    listener."""
    with socket.socket() as s:
        s.setsockopt(socket.SOL_SOCKET, socket.SO_REUSEADDR, 1)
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
                # Windows' C library ends its text lines with CR LF.
                self._lines.append(raw.decode("latin-1").rstrip("\n").rstrip("\r"))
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

    def __init__(self, *extra, program=TOCD):
        self.log = tempfile.TemporaryFile()
        self.process = subprocess.Popen(
            [program, "--demo", "--port", "0", "--control-port", "0", *extra],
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
    """build/gatelink (or gatelink.exe under wine), started with a settings directory; its
    stderr collected."""

    def __init__(self, settings_dir=None, env=None, args=(), wait_port=None, cwd=None):
        cmd = []
        if settings_dir is not None:
            cmd += ["--settings-dir", host_path(settings_dir)]
        cmd = host_command(*cmd, *args)
        self.process = subprocess.Popen(cmd, stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
                                        stderr=subprocess.PIPE, env=host_environment(env), cwd=cwd)
        self.stderr = StderrLines(self.process.stderr)
        if wait_port is not None:
            try:
                wait_for_listener(wait_port, timeout=START_TIMEOUT, process=self.process)
            except AssertionError as e:
                self.stderr.join(2)
                raise AssertionError("%s; its stderr:\n%s" % (e, "\n".join(self.stderr.lines())))

    def tray_alerts(self):
        return [l[len("tray alert: "):] for l in self.stderr.lines() if l.startswith("tray alert: ")]

    def _program_pid(self):
        """The process running the host program: under wine the one whose command line ends
        in gatelink.exe (wine's loader runs the program in the process it was started as, and
        gives it the program's own arguments)."""
        if not ON_WINE:
            return self.process.pid
        for pid in [self.process.pid] + [int(p) for p in os.listdir("/proc") if p.isdigit()]:
            try:
                with open("/proc/%d/cmdline" % pid, "rb") as f:
                    program = f.read().split(b"\0", 1)[0]
                with open("/proc/%d/stat" % pid) as f:
                    parent = int(f.read().rsplit(")", 1)[1].split()[1])
            except (OSError, ValueError, IndexError):
                continue
            if program.lower().endswith(b"gatelink.exe") and self.process.pid in (pid, parent):
                return pid
        raise AssertionError("no process runs gatelink.exe")

    def cpu_seconds(self):
        with open("/proc/%d/stat" % self._program_pid()) as f:
            fields = f.read().rsplit(")", 1)[1].split()
        ticks = os.sysconf("SC_CLK_TCK")
        return (int(fields[11]) + int(fields[12])) / ticks  # utime + stime

    def stop(self, sig=None):
        """Sends the signal (by default the one that asks the host to stop); returns (exit
        status, seconds until the process ended). Under wine SIGINT stands for SIGTERM."""
        if self.process.poll() is not None:
            return self.process.returncode, 0.0
        if sig is None or ON_WINE:
            sig = STOP_SIGNAL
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


def untagged(line):
    """The line without its IRCv3 tags (the "@...": server-time and the like) and their space."""
    if not line.startswith("@"):
        return line
    space = line.find(" ")
    return "" if space < 0 else line[space + 1:].lstrip(" ")


class Relay:
    """Sits between a real IRC client and the gateway and records every line both ways. The
    lines to the client are kept twice: in to_client without their tags, so that a test reads
    the same line whatever the client negotiated, and whole in to_client_tagged."""

    def __init__(self, target_port):
        self._listener = socket.socket()
        self._listener.bind(("127.0.0.1", 0))
        self._listener.listen(1)
        self.port = self._listener.getsockname()[1]
        self._target = target_port
        self._cond = threading.Condition()
        self.from_client = []
        self.to_client = []
        self.to_client_tagged = []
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
                        line = raw.rstrip(b"\r").decode("latin-1")
                        if record is self.to_client:
                            self.to_client_tagged.append(line)
                            line = untagged(line)
                        record.append(line)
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


def start_relayed_session(case, **settings_values):
    """tools/tocd, build/gatelink with the given settings and a Relay in front of it, all
    stopped at the test's end; the logs of all three are kept when the test fails."""
    case.tocd = Tocd()
    case.addCleanup(case.tocd.stop)
    settings = tempfile.mkdtemp(prefix="gatelink-e2e-")
    case.addCleanup(shutil.rmtree, settings, True)
    port = free_port()
    write_settings(settings, case.tocd.port, port, **settings_values)
    case.gatelink = Gatelink(settings, wait_port=port)
    case.addCleanup(case.gatelink.kill)
    case.relay = Relay(port)
    case.addCleanup(case.relay.close)
    case.addCleanup(lambda: keep_logs(
        case.id(), tocd=case.tocd.log_text(), gatelink="\n".join(case.gatelink.stderr.lines()),
        client="\n".join(case.relay.from_client), server="\n".join(case.relay.to_client)))


class VirtualDisplay:
    """An X server without a screen (Xvfb) for the host program's windows under wine."""

    def __init__(self, size="1024x768x24"):
        read_end, write_end = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write_end), "-screen", "0", size, "-nolisten", "tcp"],
            pass_fds=(write_end,), stdin=subprocess.DEVNULL, stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL)
        os.close(write_end)
        with os.fdopen(read_end) as numbers:
            number = numbers.readline().strip()
        if not number:
            self.process.kill()
            raise AssertionError("Xvfb did not start")
        self.name = ":" + number

    @staticmethod
    def available():
        return all(shutil.which(tool) for tool in ("Xvfb", "xwininfo", "import", "xdotool"))

    def _run(self, *cmd):
        return subprocess.run(list(cmd), env=dict(os.environ, DISPLAY=self.name), capture_output=True,
                              text=True, timeout=30)

    def find_window(self, title, timeout=START_TIMEOUT):
        """(id, x, y, width, height) of the mapped top-level window with the title."""
        deadline = time.monotonic() + timeout
        while True:
            tree = self._run("xwininfo", "-root", "-tree").stdout
            for line in tree.splitlines():
                match = re.match(r'\s*(0x[0-9a-f]+) "%s":.*\s(\d+)x(\d+)\+(-?\d+)\+(-?\d+)' % re.escape(title),
                                 line)
                if match:
                    window = match.group(1)
                    info = self._run("xwininfo", "-id", window).stdout
                    if "IsViewable" in info:
                        numbers = {key: int(re.search(r"%s:\s+(-?\d+)" % key, info).group(1))
                                   for key in ("Absolute upper-left X", "Absolute upper-left Y", "Width",
                                               "Height")}
                        return (window, numbers["Absolute upper-left X"], numbers["Absolute upper-left Y"],
                                numbers["Width"], numbers["Height"])
            if time.monotonic() > deadline:
                raise AssertionError("no window %r on the display:\n%s" % (title, tree))
            time.sleep(0.2)

    def screenshot(self, path, window="root"):
        self._run("import", "-window", window, path)
        return path

    def click(self, x, y):
        self._run("xdotool", "mousemove", str(x), str(y), "click", "1")

    def stop(self):
        if self.process.poll() is None:
            self.process.terminate()
            self.process.wait(10)
