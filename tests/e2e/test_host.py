"""The host program itself: its command line, where it finds its settings, a local port that
is taken, idling, the order of the host's events, and the preferences page in a window."""

import getpass
import os
import shutil
import signal
import socket
import subprocess
import sys
import tempfile
import time
import unittest

from harness import (ON_WINE, Gatelink, VirtualDisplay, app_data_dir, display_environment, free_port,
                     host_command, host_environment, host_path, keep_logs, port_taken, write_settings)


class HostProgram(unittest.TestCase):
    def tmpdir(self):
        path = tempfile.mkdtemp(prefix="gatelink-host-")
        self.addCleanup(shutil.rmtree, path, True)
        return path

    def run_host(self, *args, env=None):
        return subprocess.run(host_command(*args), capture_output=True, text=True, timeout=60,
                              env=host_environment(env))

    def test_help_says_how_to_run_it(self):
        result = self.run_host("--help")
        self.assertEqual(result.returncode, 0)
        for words in ("--settings-dir", "--plugin", "GATELINK.INI", "6667", "tray alert: TEXT",
                      "Ctrl-C" if ON_WINE else "SIGTERM", "--show-prefs", "For testing", "--events",
                      "pump:MS", "--trace-requests"):
            self.assertIn(words, result.stdout)

    def test_a_bad_command_line_or_plugin_fails_with_a_reason(self):
        result = self.run_host("--frobnicate")
        self.assertEqual(result.returncode, 2)
        self.assertIn("unknown argument: --frobnicate", result.stderr)
        self.assertIn("--help", result.stderr)
        self.assertNotIn("For testing", result.stderr)  # the reason, not the whole help
        result = self.run_host("--settings-dir")
        self.assertEqual(result.returncode, 2)
        missing = os.path.join(self.tmpdir(), "nothing.so")
        result = self.run_host("--settings-dir", host_path(self.tmpdir()), "--plugin", host_path(missing))
        self.assertEqual(result.returncode, 1)
        self.assertIn("cannot load the plug-in", result.stderr)

    def start_with_env(self, env, port):
        gatelink = Gatelink(env=env, wait_port=port)
        self.addCleanup(gatelink.kill)
        status, _ = gatelink.stop()
        self.assertEqual(status, 0)
        return gatelink

    @unittest.skipIf(ON_WINE, "posix only: under wine the settings live in %APPDATA%")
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

    @unittest.skipUnless(ON_WINE, "Windows only: on posix they follow XDG_CONFIG_HOME")
    def test_settings_come_from_the_application_data_folder(self):
        # Wine sets %APPDATA% to the user's folder in the prefix, whatever the environment says.
        roaming = app_data_dir()
        self.assertTrue(os.path.isdir(roaming), roaming)
        folder = os.path.join(roaming, "Gatelink")
        shutil.rmtree(folder, True)  # what an interrupted run may have left
        self.addCleanup(shutil.rmtree, folder, True)
        # Only a pump: the folder is made, nothing is loaded and no port is opened.
        gatelink = Gatelink(args=("--events", "pump:0"))
        self.addCleanup(gatelink.kill)
        deadline = time.monotonic() + 30
        while not os.path.isdir(folder) and time.monotonic() < deadline:
            time.sleep(0.05)
        self.assertEqual(gatelink.stop()[0], 0)
        self.assertTrue(os.path.isdir(folder))

        port = free_port()
        write_settings(folder, free_port(), port)
        gatelink = self.start_with_env(None, port)
        self.assertIn("settings in C:\\users\\%s\\AppData\\Roaming\\Gatelink\\" % getpass.getuser(),
                      "\n".join(gatelink.stderr.lines()))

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

    @unittest.skipUnless(ON_WINE, "Windows only: on Linux a taken port ends the program (test_linux)")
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
        # As the messenger shows it: a tray alert that names the port (and the page's status
        # line, tests/prefs_win32), not an error report on standard error.
        gatelink.stderr.wait_for(lambda l: l == "tray alert: Gate-link - Port %d is taken by another program" % port)
        time.sleep(0.3)
        self.assertIsNone(gatelink.process.poll())
        self.assertFalse([l for l in gatelink.stderr.lines() if "socket error" in l.lower()])
        status, seconds = gatelink.stop(signal.SIGTERM)
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)

    def test_idle_with_its_listener_open_the_host_uses_no_cpu_over_10_seconds(self):
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, free_port(), port)
        gatelink = Gatelink(settings, wait_port=port)
        self.addCleanup(gatelink.kill)
        time.sleep(0.5)  # past the start-up's own work
        before = gatelink.cpu_seconds()
        time.sleep(10)
        used = gatelink.cpu_seconds() - before
        report = "idle CPU over 10 s: %.3f s (%s)" % (used, "gatelink.exe under wine" if ON_WINE else "gatelink")
        print("\n" + report, file=sys.stderr)
        keep_logs(self.id(), cpu=report)
        self.assertLess(used, 0.1)
        self.assertEqual(gatelink.stop()[0], 0)

    def test_events_before_load_neither_read_the_settings_nor_count_as_a_registration(self):
        # The start-up's first tick falls in the pump, before "load" has named the settings
        # directory: the file in the current directory must not be read in its stead. The
        # "start" before "load" cannot ask the host anything; the one after it registers the page.
        settings, current = self.tmpdir(), self.tmpdir()
        port, wrong_port = free_port(), free_port()
        write_settings(settings, free_port(), port)
        write_settings(current, free_port(), wrong_port)
        gatelink = Gatelink(settings, cwd=current, wait_port=port,
                            args=("--trace-requests", "--events", "pump:300,start,load,initialLoad,start"))
        self.addCleanup(gatelink.kill)
        self.assertFalse(port_taken(wrong_port))
        self.assertEqual(gatelink.stop()[0], 0)
        trace = [l for l in gatelink.stderr.lines() if l.startswith(("event: ", "request: "))]
        self.assertEqual(trace, [
            "event: start",
            "event: load",
            "event: initialLoad",
            "event: start",
            'request: prefsInitialize option=1 top_name="Gate-link" sub_pages=0',
            "event: stop",
            "event: unload",
        ])

    def test_the_preferences_page_is_shown_in_a_window_and_taken_out_at_the_end(self):
        settings = self.tmpdir()
        port = free_port()
        write_settings(settings, free_port(), port)
        env = None
        if ON_WINE:
            if not VirtualDisplay.available():
                self.skipTest("Xvfb, xwininfo, import or xdotool missing (scripts/deps.sh installs them)")
            display = VirtualDisplay()
            self.addCleanup(display.stop)
            env = display_environment(display)
        gatelink = Gatelink(settings, env=env, wait_port=port, args=("--show-prefs", "--trace-requests"))
        self.addCleanup(gatelink.kill)
        added = gatelink.stderr.wait_for(lambda l: l.startswith("request: dialogAdd window="))
        window = added.split("=", 1)[1]
        if ON_WINE:
            # The page in a window of its own on the screen: a look at it is kept with the logs,
            # and a click on the frame's close button ends the program as Ctrl-C does.
            _, x, y, width, height = display.find_window("Gatelink preferences")
            self.assertGreaterEqual(width, 388 + 16)
            self.assertGreaterEqual(height, 406 + 16)
            logs = os.environ.get("GATELINK_E2E_LOGS")
            if logs:
                os.makedirs(logs, exist_ok=True)
                time.sleep(0.5)
                display.screenshot(os.path.join(logs, self.id() + ".png"))
            start = time.monotonic()
            display.click(x + width - 12, y + 11)
            status = gatelink.process.wait(10)
            seconds = time.monotonic() - start
            gatelink.stderr.join()
        else:
            status, seconds = gatelink.stop()
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)
        trace = [l for l in gatelink.stderr.lines() if l.startswith(("event: ", "request: "))]
        self.assertEqual(trace, [
            "event: load",
            "event: initialLoad",
            "event: start",
            'request: prefsInitialize option=1 top_name="Gate-link" sub_pages=0',
            "event: prefsShow",
            "request: dialogAdd window=" + window,
            "event: prefsAction",
            "request: dialogRemove window=" + window,
            "event: stop",
            "event: unload",
        ])
        self.assertEqual(gatelink.stderr.lines()[-1], "gatelink: stopped")


if __name__ == "__main__":
    unittest.main()
