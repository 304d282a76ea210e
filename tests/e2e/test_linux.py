"""The Linux program as people run it: this run's options, the log, the clear failures and
the stored sign-on, each through the built program between tools/tocd and an IRC client."""

import os
import re
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness import (ON_WINE, Gatelink, IrcClient, Tocd, free_port, gatelink_binary, keep_logs, port_taken,
                     write_settings)
from irc_lines import VERSION, notice, registration, topic

# An hour's worth of timestamp: "2026-05-01 14:03:07.250 ".
STAMP = r"^\d{4}-\d\d-\d\d \d\d:\d\d:\d\d\.\d{3} "


@unittest.skipIf(ON_WINE, "the Linux program's own options")
class LinuxProgram(unittest.TestCase):
    def tmpdir(self):
        path = tempfile.mkdtemp(prefix="gatelink-linux-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def run_host(self, *args, timeout=30):
        return subprocess.run([gatelink_binary(), *args], capture_output=True, text=True, timeout=timeout,
                              stdin=subprocess.DEVNULL)

    def tocd(self, *extra):
        tocd = Tocd(*extra)
        self.addCleanup(tocd.stop)
        return tocd

    def gatelink(self, settings, *args, wait_port=None):
        gatelink = Gatelink(settings, args=args, wait_port=wait_port)
        self.addCleanup(gatelink.kill)
        self.addCleanup(lambda: keep_logs(self.id(), gatelink="\n".join(gatelink.stderr.lines())))
        return gatelink

    def register(self, port, nick="joe"):
        client = IrcClient(port)
        self.addCleanup(client.close)
        client.send("NICK " + nick)
        client.send("USER %s 0 * :Joe" % nick)
        self.assertEqual(client.lines(4), registration(nick))
        return client

    def wait_line(self, client, wanted, timeout=20):
        seen = []
        deadline = time.monotonic() + timeout
        while time.monotonic() < deadline:
            line = client.line(timeout=max(0.1, deadline - time.monotonic()))
            seen.append(line)
            # A line that waited for the client comes with the time it was received.
            if line == wanted or line.startswith(wanted + " [Recvd:"):
                return seen
        self.fail("no %r; got:\n%s" % (wanted, "\n".join(seen)))

    # --- the command line ---

    def test_version_and_a_help_written_for_users(self):
        result = self.run_host("--version")
        self.assertEqual((result.returncode, result.stdout), (0, "gatelink %s\n" % VERSION))
        result = self.run_host("--help")
        self.assertEqual(result.returncode, 0)
        user_part = result.stdout.split("For testing:")[0]
        for words in ("IRC client", "127.0.0.1", "CONNECT <screen name> <password>", "--irc-port N",
                      "--toc-host HOST", "--toc-port N", "--no-listen", "-v, --verbose", "--log-file PATH",
                      "--version", "GATELINK.INI", "[Account]", "chmod 600", "$XDG_CONFIG_HOME/gatelink/"):
            self.assertIn(words, user_part)
        # The plug-in's inner workings stay in the testing part.
        for words in ("plugin_main", "initialLoad", "prefsShow", "--events", "--trace-requests"):
            self.assertNotIn(words, user_part)
        result = self.run_host("--irc-port", "99999")
        self.assertEqual(result.returncode, 2)
        self.assertIn("--irc-port needs a port number from 1 to 65535", result.stderr)
        missing = os.path.join(self.tmpdir(), "no", "such", "dir", "gatelink.log")
        result = self.run_host("--settings-dir", self.tmpdir(), "--log-file", missing)
        self.assertEqual(result.returncode, 1)
        self.assertIn("gatelink: cannot open the log file %s: No such file or directory" % missing,
                      result.stderr.splitlines())

    def test_this_runs_ports_and_host_are_used_and_never_saved(self):
        tocd = self.tocd()
        settings = self.tmpdir()
        file_port = free_port()
        # The file names a host that does not exist and other ports.
        write_settings(settings, free_port(), file_port, Edit1="toc.invalid")
        path = os.path.join(settings, "GATELINK.INI")
        with open(path, "rb") as f:
            before = f.read()
        port = free_port()
        gatelink = self.gatelink(settings, "--irc-port", str(port), "--toc-host", "127.0.0.1",
                                 "--toc-port", str(tocd.port), wait_port=port)
        self.assertFalse(port_taken(file_port))
        client = self.register(port)
        client.send("PRIVMSG #CONTACT_LIST :CONNECT alice secret")
        self.wait_line(client, topic("Connecting to 127.0.0.1 on port %d..." % tocd.port))
        self.wait_line(client, topic("Connected to AIM as Alice"))
        self.assertEqual(gatelink.stop()[0], 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)

    def test_no_listen_leaves_the_port_closed(self):
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, free_port(), port)
        gatelink = self.gatelink(settings, "--no-listen", "-v")
        gatelink.stderr.wait_for(lambda l: "loaded" in l)
        time.sleep(1.0)
        self.assertFalse(port_taken(port))
        self.assertIsNone(gatelink.process.poll())
        self.assertEqual(gatelink.stop()[0], 0)
        self.assertFalse(any("listening" in l for l in gatelink.stderr.lines()))

    # --- clear failures ---

    def test_an_irc_port_that_cannot_be_opened_ends_the_program_with_one_line(self):
        blocker = socket.socket()
        self.addCleanup(blocker.close)
        blocker.bind(("0.0.0.0", 0))
        blocker.listen(1)
        taken = blocker.getsockname()[1]
        cases = [("taken", taken, [], "gatelink: port %d is already in use" % taken),
                 ("out of range", 70000, [], "gatelink: port 70000 is out of range (1 to 65535)")]
        if os.geteuid() == 0 and shutil.which("setpriv"):
            cases.append(("no permission", 1, ["setpriv", "--reuid=65534", "--regid=65534", "--clear-groups"],
                          "gatelink: port 1 needs privileges this user does not have (ports below 1024 do)"))
        elif os.geteuid() != 0:
            cases.append(("no permission", 1, [], "gatelink: port 1 needs privileges this user does not have "
                                                  "(ports below 1024 do)"))
        for name, port, prefix, line in cases:
            with self.subTest(name):
                settings = self.tmpdir()
                os.chmod(settings, 0o777)
                write_settings(settings, free_port(), port)
                result = subprocess.run(prefix + [gatelink_binary(), "--settings-dir", settings], capture_output=True,
                                        text=True, timeout=30, stdin=subprocess.DEVNULL)
                self.assertEqual(result.returncode, 1, result.stderr)
                self.assertIn(line, result.stderr.splitlines())
                # One line for it: not the socket layer's report as well.
                self.assertNotIn("socket error", result.stderr.lower())

    def test_the_settings_file_gets_one_warning_per_problem_and_the_defaults_apply(self):
        settings = self.tmpdir()
        port = free_port()
        with open(os.path.join(settings, "GATELINK.INI"), "w") as f:
            f.write("[Settings]\nEdit1=127.0.0.1\nEdit2=5x\nEdit3=%d\nColour=blue\n[Extra]\nA=1\n" % port)
        path = os.path.join(settings, "GATELINK.INI")
        gatelink = self.gatelink(settings, wait_port=port)
        self.assertEqual(gatelink.stop()[0], 0)
        warnings = [l for l in gatelink.stderr.lines() if l.startswith("gatelink: warning: ")]
        self.assertEqual(warnings, [
            "gatelink: warning: %s line 3: the value of Edit2 is not a number; the default 5190 applies" % path,
            "gatelink: warning: %s line 5: unknown key Colour; it is not used" % path,
            "gatelink: warning: %s line 6: unknown section [Extra]; its keys are not used" % path,
        ])

        # A file that cannot be read: a directory in its place (root reads any file).
        settings = self.tmpdir()
        os.mkdir(os.path.join(settings, "GATELINK.INI"))
        gatelink = self.gatelink(settings, "--irc-port", str(free_port()))
        gatelink.stderr.wait_for(lambda l: "loaded" in l)
        self.assertEqual(gatelink.stop()[0], 0)
        self.assertIn("gatelink: warning: %s/GATELINK.INI: cannot be read (Is a directory); the defaults apply"
                      % settings, gatelink.stderr.lines())

    # --- the log ---

    def test_verbose_tells_what_happens_with_time_stamps(self):
        tocd = self.tocd()
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, tocd.port, port)
        gatelink = self.gatelink(settings, "-v", wait_port=port)
        client = self.register(port)
        second = socket.create_connection(("127.0.0.1", port))
        self.addCleanup(second.close)
        client.send("PRIVMSG #CONTACT_LIST :CONNECT alice secret")
        self.wait_line(client, topic("Connected to AIM as Alice"))
        tocd.command("drop alice")
        self.wait_line(client, topic("Not connected to AIM"))
        client.close()
        gatelink.stderr.wait_for(lambda l: "disconnected" in l)
        self.assertEqual(gatelink.stop()[0], 0)
        log = [l for l in gatelink.stderr.lines() if re.match(STAMP, l)]
        events = [re.sub(STAMP, "", l) for l in log]
        expected = [
            "listening for the IRC client on port %d" % port,
            "IRC client connected from 127.0.0.1",
            "IRC client from 127.0.0.1 registered as joe",
            "refused an IRC client from 127.0.0.1: another client is connected",
            "connecting to the TOC server 127.0.0.1 port %d" % tocd.port,
            "connected to the TOC server at 127.0.0.1",
            "signing on as alice",
            "signed on to AIM as alice",
            "TOC connection ended: the server closed the connection",
            # Closed with lines unread, the client's socket may reset the connection.
            "IRC client from 127.0.0.1 disconnected: ",
            "stopped listening on port %d" % port,
            "stopped",
        ]
        at = 0
        for line in expected:
            found = [i for i in range(at, len(events)) if events[i].startswith(line)]
            self.assertTrue(found, "%s\n%s" % (line, "\n".join(events)))
            at = found[0]
        # -v shows no traffic.
        self.assertFalse(any(e.startswith(("irc ", "toc ")) for e in events))

    def test_vv_in_a_log_file_shows_every_line_and_frame_but_no_password(self):
        tocd = self.tocd("--account", "Dave:s3cr3tpw:EchoBot")
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, tocd.port, port)
        log_path = os.path.join(self.tmpdir(), "gatelink.log")
        gatelink = self.gatelink(settings, "-vv", "--log-file", log_path, wait_port=port)
        client = self.register(port)
        client.send("PRIVMSG #CONTACT_LIST :CONNECT dave s3cr3tpw")
        self.wait_line(client, topic("Connected to AIM as Dave"))
        client.send("PRIVMSG EchoBot-AIM :hello there")
        tocd.wait_log(r"toc_send_im echobot")
        time.sleep(0.5)
        self.assertEqual(gatelink.stop()[0], 0)
        with open(log_path, "rb") as f:
            raw = f.read()
        text = raw.decode("latin-1")
        self.assertNotIn(b"s3cr3tpw", raw)
        roasted = "0x" + "".join("%02X" % (ord(c) ^ ord("Tic/Toc"[i % 7])) for i, c in enumerate("s3cr3tpw"))
        self.assertNotIn(roasted.encode(), raw.upper())
        self.assertNotIn(roasted[2:].encode(), raw.upper())
        events = [re.sub(STAMP, "", l) for l in text.splitlines()]
        self.assertTrue(all(re.match(STAMP, l) for l in text.splitlines()), text)
        for wanted in ("irc <- NICK joe", "irc <- PRIVMSG #CONTACT_LIST :CONNECT dave ***",
                       "irc -> :Gatelink 003 joe", "toc -> FLAPON", "toc <- SIGNON 1 seq",
                       "toc -> SIGNON 1 seq", "toc <- DATA 2 seq", "irc <- PRIVMSG EchoBot-AIM :hello there"):
            self.assertTrue(any(e.startswith(wanted) for e in events), "%s\n%s" % (wanted, text))
        self.assertTrue(any(re.match(r"toc -> DATA 2 seq \d+: toc_signon \S+ \d+ dave \*\*\* english", e)
                            for e in events), text)
        self.assertTrue(any(re.match(r'toc -> DATA 2 seq \d+: toc_send_im echobot "hello there"', e) for e in events), text)
        # The file holds the log; standard error only what the program always says.
        self.assertFalse(any(re.match(STAMP, l) for l in gatelink.stderr.lines()))

    def test_vv_shows_no_password_of_any_connect_form_the_gateway_takes(self):
        tocd = self.tocd("--account", "Dave:s3cr3tpw:EchoBot")
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, tocd.port, port)
        log_path = os.path.join(self.tmpdir(), "gatelink.log")
        gatelink = self.gatelink(settings, "-vv", "--log-file", log_path, wait_port=port)
        client = self.register(port)
        forms = ["CONNECT dave s3cr3tpw", "CONNECT\tdave s3cr3tpw", "CONNECT:dave s3cr3tpw",
                 "CONNECT  dave s3cr3tpw", "connect dave s3cr3tpw", "CONNECT\r dave s3cr3tpw",
                 "CONN\0ECT dave s3cr3tpw", "CONNECT dave s3cr3tpw two more"]
        connecting = ":Gatelink TOPIC #CONTACT_LIST :Connecting to 127.0.0.1 on port %d..." % tocd.port
        for form in forms:
            client.sock.sendall(b"PRIVMSG #CONTACT_LIST :" + form.encode("latin-1") + b"\r\n")
            # Two spaces leave no screen name before the second: refused, and said why. Once
            # signed on, a CONNECT keeps the connection and says so.
            if "  " in form:
                self.wait_line(client, notice("Not signing on: type CONNECT, your screen name and your password."))
            elif form == forms[0]:
                self.wait_line(client, connecting)
                self.wait_line(client, topic("Connected to AIM as Dave"))
            else:
                self.wait_line(client, topic("Connected to AIM as Dave"))
        time.sleep(0.5)
        self.assertEqual(gatelink.stop()[0], 0)
        with open(log_path, "rb") as f:
            raw = f.read()
        self.assertNotIn(b"s3cr3tpw", raw)
        roasted = "".join("%02X" % (ord(c) ^ ord("Tic/Toc"[i % 7])) for i, c in enumerate("s3cr3tpw"))
        self.assertNotIn(roasted.encode(), raw.upper())
        # Each form is in the log, as the dispatcher took it.
        text = raw.decode("latin-1")
        for shown in ("CONNECT dave ***", "CONNECT\\x09dave ***", "CONNECT:dave ***", "connect dave ***"):
            self.assertIn("irc <- PRIVMSG #CONTACT_LIST :" + shown, text)

    # --- who may connect ---

    def as_nobody(self, port, lines):
        """What a client run as the user nobody hears, sending `lines`, until it is closed."""
        read_end, write_end = os.pipe()
        child = os.fork()
        if child == 0:
            status = 1
            try:
                os.close(read_end)
                os.setgroups([])
                os.setgid(65534)
                os.setuid(65534)
                s = socket.create_connection(("127.0.0.1", port), timeout=10)
                s.sendall("".join(l + "\r\n" for l in lines).encode("latin-1"))
                while True:
                    try:
                        data = s.recv(65536)
                    except ConnectionResetError:  # closed with the client's lines unread
                        break
                    if not data:
                        break
                    os.write(write_end, data)
                status = 0
            finally:
                os._exit(status)
        os.close(write_end)
        heard = b""
        while True:
            data = os.read(read_end, 65536)
            if not data:
                break
            heard += data
        os.close(read_end)
        self.assertEqual(os.waitpid(child, 0)[1], 0)
        return heard.decode("latin-1")

    @unittest.skipUnless(os.geteuid() == 0, "a client of another user needs root to start")
    def test_a_client_of_another_user_is_refused_and_the_owners_is_served(self):
        tocd = self.tocd()
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, tocd.port, port)
        gatelink = self.gatelink(settings, "-v", wait_port=port)
        self.assertEqual(self.as_nobody(port, ["NICK eve", "PRIVMSG #CONTACT_LIST :CONNECT alice secret"]),
                         "ERROR :Closing link: only the user who runs the gateway may connect\r\n")
        gatelink.stderr.wait_for(lambda l: "refused an IRC client" in l)
        self.assertTrue(any(l.endswith("refused an IRC client from 127.0.0.1: only the user who runs the gateway "
                                       "may connect (uid 65534)") for l in gatelink.stderr.lines()),
                        "\n".join(gatelink.stderr.lines()))
        self.assertEqual(tocd.command("status alice"), "ok offline")
        self.register(port)

    @unittest.skipUnless(os.geteuid() == 0, "a client of another user needs root to start")
    def test_the_irc_password_is_asked_of_every_client_and_lets_another_user_in(self):
        tocd = self.tocd()
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, tocd.port, port, IrcPassword="open sesame")
        os.chmod(os.path.join(settings, "GATELINK.INI"), 0o600)
        gatelink = self.gatelink(settings, wait_port=port)
        refused = ":Gatelink 464 eve :Password incorrect\r\nERROR :Closing link: a wrong or missing password\r\n"
        self.assertEqual(self.as_nobody(port, ["NICK eve"]), refused)
        self.assertEqual(self.as_nobody(port, ["PASS open", "NICK eve"]), refused)
        heard = self.as_nobody(port, ["PASS :open sesame", "NICK eve", "QUIT :bye"])
        self.assertTrue(heard.startswith(":Gatelink 003 eve :Welcome"), heard)
        client = IrcClient(port)
        self.addCleanup(client.close)
        client.send("PASS :open sesame")
        client.send("NICK joe")
        self.assertEqual(client.lines(4), registration("joe"))
        self.assertEqual(gatelink.stop()[0], 0)

    def test_an_irc_password_others_can_read_lets_nobody_in(self):
        tocd = self.tocd()
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, tocd.port, port, IrcPassword="open sesame")
        path = os.path.join(settings, "GATELINK.INI")
        os.chmod(path, 0o644)
        gatelink = self.gatelink(settings, wait_port=port)
        client = IrcClient(port)
        self.addCleanup(client.close)
        client.send("PASS :open sesame")
        client.send("NICK joe")
        self.assertEqual(client.lines(2), [":Gatelink 464 joe :Password incorrect",
                                           "ERROR :Closing link: a wrong or missing password"])
        self.assertTrue(any("its IRC password is not used and no client is served" in l
                            for l in gatelink.stderr.lines()), "\n".join(gatelink.stderr.lines()))
        self.assertEqual(gatelink.stop()[0], 0)

    # --- the stored sign-on ---

    def account_settings(self, tocd, port, mode):
        settings = self.tmpdir()
        write_settings(settings, tocd.port, port)
        path = os.path.join(settings, "GATELINK.INI")
        with open(path, "a", newline="\r\n") as f:
            f.write("[Account]\nScreenName=Alice\nPassword=secret\nAutoConnect=1\n")
        os.chmod(path, mode)
        return settings, path

    def test_a_stored_account_signs_on_at_start_and_again_after_a_drop(self):
        tocd = self.tocd()
        port = free_port()
        settings, _ = self.account_settings(tocd, port, 0o600)
        log_path = os.path.join(self.tmpdir(), "gatelink.log")
        gatelink = self.gatelink(settings, "-vv", "--log-file", log_path, wait_port=port)
        self.assertEqual(tocd.command("wait alice online 15"), "ok online")
        client = self.register(port)
        self.wait_line(client, topic("Connected to AIM as Alice"))
        tocd.command("drop alice")
        self.wait_line(client, notice("Connection to AIM lost: signing on again in 10 s."))
        dropped = time.monotonic()
        self.wait_line(client, notice("Signing on again as Alice (try 1)..."), timeout=15)
        self.assertGreater(time.monotonic() - dropped, 9.0)
        self.wait_line(client, topic("Connected to AIM as Alice"))
        self.assertEqual(tocd.command("status alice"), "ok online")

        # A sign-on elsewhere is not fought over.
        tocd.command("signoff alice")
        self.wait_line(client, notice("This screen name signed on elsewhere: not signing on again."))
        time.sleep(11.0)
        self.assertEqual(tocd.command("status alice"), "ok offline")
        self.assertEqual(gatelink.stop()[0], 0)
        with open(log_path, "rb") as f:
            self.assertNotIn(b"secret", f.read())

    def test_a_stored_password_others_can_read_is_not_used(self):
        tocd = self.tocd()
        port = free_port()
        settings, path = self.account_settings(tocd, port, 0o644)
        gatelink = self.gatelink(settings, wait_port=port)
        line = gatelink.stderr.wait_for(lambda l: "mode 0644" in l)
        self.assertEqual(line, "gatelink: warning: %s can be read by others than its owner (mode 0644): its "
                               "stored password is not used; make it private with chmod 600 %s" % (path, path))
        time.sleep(1.0)
        self.assertEqual(tocd.command("status alice"), "ok offline")
        client = self.register(port)
        self.wait_line(client, notice("No stored password to sign on as Alice (the settings file must be "
                                      "readable by its owner alone). Type CONNECT to sign on."))
        self.assertEqual(gatelink.stop()[0], 0)


if __name__ == "__main__":
    unittest.main()
