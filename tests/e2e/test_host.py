"""The host program itself: its command line, where it finds its settings, and a local port
that is taken."""

import os
import shutil
import signal
import socket
import subprocess
import tempfile
import time
import unittest

from harness import Gatelink, free_port, gatelink_binary, write_settings


class HostProgram(unittest.TestCase):
    def tmpdir(self):
        path = tempfile.mkdtemp(prefix="gatelink-host-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def run_host(self, *args, env=None):
        return subprocess.run([gatelink_binary(), *args], capture_output=True, text=True, timeout=30,
                              env=env)

    def test_help_says_how_to_run_it(self):
        result = self.run_host("--help")
        self.assertEqual(result.returncode, 0)
        for words in ("--settings-dir", "--plugin", "GATELINK.INI", "6667", "tray alert: TEXT",
                      "SIGTERM"):
            self.assertIn(words, result.stdout)

    def test_a_bad_command_line_or_plugin_fails_with_a_reason(self):
        result = self.run_host("--frobnicate")
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown argument: --frobnicate", result.stderr)
        result = self.run_host("--settings-dir")
        self.assertEqual(result.returncode, 2)
        missing = os.path.join(self.tmpdir(), "nothing.so")
        result = self.run_host("--settings-dir", self.tmpdir(), "--plugin", missing)
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot load the plug-in", result.stderr)

    def start_with_env(self, env, port):
        gatelink = Gatelink(env=env, wait_port=port)
        self.addCleanup(gatelink.kill)
        status, _ = gatelink.stop()
        self.assertEqual(status, 0)
        return gatelink

    def test_settings_come_from_the_xdg_config_directory_else_from_home(self):
        config = self.tmpdir()
        os.makedirs(os.path.join(config, "gatelink"))
        port = free_port()
        write_settings(os.path.join(config, "gatelink"), free_port(), port)
        env = dict(os.environ, XDG_CONFIG_HOME=config)
        gatelink = self.start_with_env(env, port)
        self.assertIn("settings in %s/gatelink/" % config, "\n".join(gatelink.stderr.lines()))

        home = self.tmpdir()
        os.makedirs(os.path.join(home, ".config", "gatelink"))
        port = free_port()
        write_settings(os.path.join(home, ".config", "gatelink"), free_port(), port)
        env = dict(os.environ, HOME=home)
        env.pop("XDG_CONFIG_HOME", None)
        gatelink = self.start_with_env(env, port)
        self.assertIn("settings in %s/.config/gatelink/" % home, "\n".join(gatelink.stderr.lines()))

    def test_stopping_leaves_the_settings_file_as_it_was(self):
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, free_port(), port, Checkbox2="0")
        path = os.path.join(settings, "GATELINK.INI")
        with open(path, "rb") as f:
            before = f.read()
        gatelink = Gatelink(settings, wait_port=port)
        self.addCleanup(gatelink.kill)
        status, _ = gatelink.stop(signal.SIGTERM)
        self.assertEqual(status, 0)
        with open(path, "rb") as f:
            self.assertEqual(f.read(), before)
        self.assertEqual(os.listdir(settings), ["GATELINK.INI"])

    def test_a_taken_local_port_is_reported_and_the_host_keeps_running(self):
        blocker = socket.socket()
        self.addCleanup(blocker.close)
        blocker.bind(("0.0.0.0", 0))
        blocker.listen(1)
        port = blocker.getsockname()[1]
        settings = self.tmpdir()
        write_settings(settings, free_port(), port)
        gatelink = Gatelink(settings)
        self.addCleanup(gatelink.kill)
        report = gatelink.stderr.wait_for(lambda l: "socket error" in l.lower() or "in use" in l.lower())
        self.assertIn("10048", report)
        time.sleep(0.3)
        self.assertIsNone(gatelink.process.poll())
        status, seconds = gatelink.stop(signal.SIGTERM)
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)


if __name__ == "__main__":
    unittest.main()
