"""The installed program: the tree `cmake --install` (or the Debian package) puts under a
prefix, and a session through the installed gatelink and gatelink-tocd alone, the library
found where the program looks for it by default.

GATELINK_INSTALLED names a tree installed already (the package unpacked into a scratch root,
GATELINK_INSTALLED_AS then being where the package puts it, /usr); otherwise the build in
GATELINK_BUILD_DIR is installed into a temporary prefix first."""

import os
import shutil
import subprocess
import tempfile
import unittest

from harness import IrcClient, Tocd, free_port, wait_for_listener, write_settings
from irc_lines import registration, topic


class InstalledProgram(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.prefix = os.environ.get("GATELINK_INSTALLED")
        if cls.prefix:
            cls.installed_as = os.environ.get("GATELINK_INSTALLED_AS", cls.prefix)
            return
        build = os.environ.get("GATELINK_BUILD_DIR")
        if not build:
            raise unittest.SkipTest("neither GATELINK_INSTALLED nor GATELINK_BUILD_DIR is set (run through ctest)")
        cls.scratch = tempfile.mkdtemp(prefix="gatelink-install-")
        cls.prefix = cls.installed_as = os.path.join(cls.scratch, "prefix")
        subprocess.run(["cmake", "--install", build, "--prefix", cls.prefix], check=True, capture_output=True,
                       timeout=120)

    @classmethod
    def tearDownClass(cls):
        if getattr(cls, "scratch", None):
            shutil.rmtree(cls.scratch, True)

    def path(self, *parts):
        return os.path.join(self.prefix, *parts)

    def test_the_install_tree(self):
        for parts in (("bin", "gatelink"), ("bin", "gatelink-tocd"), ("lib", "gatelink", "libgatelink.so"),
                      ("lib", "gatelink", "libgatelink_platform.so"), ("lib", "gatelink", "tocd", "tocd"),
                      ("lib", "systemd", "user", "gatelink.service"), ("share", "doc", "gatelink", "README.md"),
                      ("share", "doc", "gatelink", "README.tocd.md"), ("share", "doc", "gatelink", "LICENSE"),
                      ("share", "man", "man1", "gatelink.1"),
                      ("share", "doc", "gatelink", "docs", "prefs-disclaimer.png"),
                      ("share", "doc", "gatelink", "docs", "prefs-information.png")):
            self.assertTrue(os.path.isfile(self.path(*parts)), os.path.join(*parts))
        self.assertTrue(os.access(self.path("bin", "gatelink"), os.X_OK))
        self.assertEqual(os.readlink(self.path("bin", "gatelink-tocd")), "../lib/gatelink/tocd/tocd")
        with open(self.path("lib", "systemd", "user", "gatelink.service")) as f:
            unit = f.read()
        self.assertIn("\nExecStart=%s/bin/gatelink --verbose\n" % self.installed_as, unit)
        self.assertIn("\nWantedBy=default.target\n", unit)
        if shutil.which("systemd-analyze") and self.installed_as == self.prefix:
            verify = subprocess.run(["systemd-analyze", "verify", "--man=no",
                                     self.path("lib", "systemd", "user", "gatelink.service")],
                                    capture_output=True, text=True, timeout=60)
            self.assertEqual(verify.returncode, 0, verify.stderr)
        # Nothing of the build tree is left for the loader to find.
        dynamic = subprocess.run(["readelf", "-d", self.path("bin", "gatelink")], capture_output=True,
                                 text=True).stdout
        self.assertIn("[$ORIGIN/../lib/gatelink]", dynamic)
        self.assertNotIn(os.environ.get("GATELINK_BUILD_DIR", "/nonexistent"), dynamic)
        if shutil.which("man"):
            page = subprocess.run(["man", "-l", "-P", "cat", self.path("share", "man", "man1", "gatelink.1")],
                                  capture_output=True, text=True, env=dict(os.environ, MANWIDTH="80"))
            self.assertEqual(page.returncode, 0, page.stderr)
            self.assertIn("--irc-port", page.stdout.replace("\u2010", "-"))

    def test_a_prefix_in_the_home_directory_puts_the_unit_where_systemd_looks(self):
        build = os.environ.get("GATELINK_BUILD_DIR")
        if not build or os.environ.get("GATELINK_INSTALLED"):
            self.skipTest("installs from the build tree only")
        home = tempfile.mkdtemp(prefix="gatelink-home-")
        self.addCleanup(shutil.rmtree, home, True)
        prefix = os.path.join(home, ".local")
        subprocess.run(["cmake", "--install", build, "--prefix", prefix], check=True, capture_output=True,
                       timeout=120, env=dict(os.environ, HOME=home))
        self.assertTrue(os.path.isfile(os.path.join(prefix, "share", "systemd", "user", "gatelink.service")))
        self.assertFalse(os.path.exists(os.path.join(prefix, "lib", "systemd")))

    def test_a_session_through_the_installed_programs(self):
        result = subprocess.run([self.path("bin", "gatelink"), "--help"], capture_output=True, text=True, timeout=30)
        self.assertEqual(result.returncode, 0)
        self.assertIn("usage: gatelink", result.stdout)

        tocd = Tocd(program=self.path("bin", "gatelink-tocd"))
        self.addCleanup(tocd.stop)
        config = tempfile.mkdtemp(prefix="gatelink-installed-")
        self.addCleanup(shutil.rmtree, config, True)
        os.makedirs(os.path.join(config, "gatelink"))
        port = free_port()
        write_settings(os.path.join(config, "gatelink"), tocd.port, port)
        # No --plugin and no --settings-dir: the library from lib/gatelink/, the settings from
        # the XDG directory, as the user service runs it.
        gatelink = subprocess.Popen([self.path("bin", "gatelink"), "--verbose"], stdin=subprocess.DEVNULL,
                                    stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True,
                                    env=dict(os.environ, XDG_CONFIG_HOME=config))
        self.addCleanup(lambda: gatelink.poll() is None and gatelink.kill())
        wait_for_listener(port, process=gatelink)
        client = IrcClient(port)
        self.addCleanup(client.close)
        client.send("NICK joe")
        client.send("USER joe 0 * :Joe")
        self.assertEqual(client.lines(4), registration("joe"))
        client.send("PRIVMSG #CONTACT_LIST :CONNECT alice secret")
        while client.line() != topic("Connected to AIM as Alice"):
            pass
        client.send("PRIVMSG EchoBot-AIM :hello from the installed program")
        while client.line() != ":EchoBot-AIM!EchoBot@aim.toc.gatelink PRIVMSG joe :hello from the installed program":
            pass
        gatelink.terminate()
        _, stderr = gatelink.communicate(timeout=10)
        self.assertEqual(gatelink.returncode, 0, stderr)
        self.assertIn("%s/lib/gatelink/libgatelink.so loaded" % self.path("bin", ".."), stderr)
        self.assertIn("settings in %s/gatelink/" % config, stderr)


if __name__ == "__main__":
    unittest.main()
