"""irc-framework, the library under The Lounge and Kiwi IRC, against build/gatelink and
tools/tocd/tocd: capability negotiation and registration after CAP END, the 005 it reads, the
channel commands it sends without a colon, WHOIS of a buddy and of nobody, CTCP VERSION
answered by the gateway, and playback whose lines carry the time they were received.

The library comes from tests/e2e/node/package.json, installed by the test run into the build
directory (NODE_PATH names its node_modules); node is Debian's nodejs."""

import json
import os
import queue
import shutil
import subprocess
import tempfile
import threading
import time
import unittest
from datetime import datetime, timezone

from harness import HERE, LINE_TIMEOUT, Gatelink, Relay, Tocd, free_port, keep_logs, write_settings

DRIVER = os.path.join(HERE, "irc_framework_driver.js")


class IrcFramework:
    """One irc-framework client in node, driven by JSON lines both ways."""

    def __init__(self, port):
        self.process = subprocess.Popen(["node", DRIVER, str(port)], stdin=subprocess.PIPE,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
        self.events = queue.Queue()
        self.seen = []
        self._reader = threading.Thread(target=self._read, daemon=True)
        self._reader.start()

    def _read(self):
        for line in self.process.stdout:
            self.events.put(json.loads(line))

    def send(self, command, **fields):
        self.process.stdin.write(json.dumps(dict(command=command, **fields)) + "\n")
        self.process.stdin.flush()

    def wait(self, event, predicate=lambda e: True, timeout=LINE_TIMEOUT):
        """The first event of that kind the predicate accepts; the others are kept in seen."""
        deadline = time.monotonic() + timeout
        for e in self.seen:
            if e["event"] == event and predicate(e):
                self.seen.remove(e)
                return e
        while True:
            left = deadline - time.monotonic()
            if left <= 0:
                raise AssertionError("no %s event; seen:\n%s" % (event, "\n".join(map(str, self.seen))))
            try:
                e = self.events.get(timeout=left)
            except queue.Empty:
                continue
            if e["event"] == event and predicate(e):
                return e
            self.seen.append(e)

    def close(self):
        if self.process.poll() is None:
            self.process.kill()
        self.process.wait()
        for f in (self.process.stdin, self.process.stdout, self.process.stderr):
            f.close()


def utc_ms(text):
    return datetime.strptime(text, "%Y-%m-%dT%H:%M:%S.%fZ").replace(tzinfo=timezone.utc).timestamp() * 1000


class WithIrcFramework(unittest.TestCase):
    def setUp(self):
        self.tocd = Tocd()
        self.addCleanup(self.tocd.stop)
        settings = tempfile.mkdtemp(prefix="gatelink-e2e-")
        self.addCleanup(shutil.rmtree, settings, True)
        self.port = free_port()
        write_settings(settings, self.tocd.port, self.port)
        self.gatelink = Gatelink(settings, wait_port=self.port)
        self.addCleanup(self.gatelink.kill)
        self.relays = []
        self.addCleanup(lambda: keep_logs(
            self.id(), tocd=self.tocd.log_text(), gatelink="\n".join(self.gatelink.stderr.lines()),
            client="\n---\n".join("\n".join(r.from_client) for r in self.relays),
            server="\n---\n".join("\n".join(r.to_client_tagged) for r in self.relays)))

    def client(self):
        relay = Relay(self.port)
        self.addCleanup(relay.close)
        self.relays.append(relay)
        irc = IrcFramework(relay.port)
        self.addCleanup(irc.close)
        return relay, irc

    def test_registration_commands_whois_ctcp_and_playback(self):
        relay, irc = self.client()
        sent, got = relay.from_client, relay.to_client

        # The capabilities first, then the welcome: the library counts what was granted at 001.
        registered = irc.wait("registered")
        self.assertEqual(registered["nick"], "joe")
        for cap in ("server-time", "away-notify", "message-tags"):
            self.assertIn(cap, registered["caps"])
        welcome = relay.wait_for(got, lambda l: l.startswith(":Gatelink 001 "))
        ack = relay.wait_for(got, lambda l: l.startswith(":Gatelink CAP * ACK "))
        self.assertLess(got.index(ack), got.index(welcome))
        self.assertTrue(relay.to_client_tagged[got.index(welcome)].startswith("@time="))
        irc.wait("topic", lambda e: e["topic"] == "Not connected to AIM")
        users = irc.wait("userlist")["users"]
        self.assertEqual(sorted(users), [":joe", "o:Gatelink"])  # the user is no operator
        irc.send("network")
        network = irc.wait("network")
        self.assertEqual(network["name"], "AIM")
        self.assertEqual(network["casemapping"], "ascii")
        self.assertEqual(network["chantypes"], ["#"])
        for line in got:  # nothing a client shows as an error
            self.assertFalse(line.split(" ")[1] in ("318", "368", "315", "401"), line)

        # One-word commands go without a colon.
        irc.send("say", target="#CONTACT_LIST", message="HELP")
        relay.wait_for(sent, lambda l: l == "PRIVMSG #CONTACT_LIST HELP")
        irc.wait("privmsg", lambda e: e["message"] == "    DISCONNECT - Disconnect from AIM")

        irc.send("say", target="#CONTACT_LIST", message="CONNECT alice secret")
        self.assertEqual(self.tocd.command("wait alice online 20"), "ok online")
        irc.wait("join", lambda e: e["nick"] == "EchoBot-AIM")

        irc.send("whois", nick="EchoBot-AIM")
        whois = irc.wait("whois", lambda e: e["nick"] == "EchoBot-AIM")
        self.assertIsNone(whois["error"])
        self.assertEqual(whois["server"], "Gatelink")
        irc.send("whois", nick="nobody-AIM")
        self.assertEqual(irc.wait("whois", lambda e: e["nick"] == "nobody-AIM")["error"], "not_found")

        # VERSION is answered here, in the buddy's name, and AIM never sees it.
        irc.send("ctcp", target="EchoBot-AIM", type="VERSION")
        answer = irc.wait("ctcp response", lambda e: e["nick"] == "EchoBot-AIM")
        self.assertEqual(answer["type"], "VERSION")
        self.assertIn("Gatelink", answer["message"])
        irc.send("say", target="EchoBot-AIM", message="ping me")
        irc.wait("privmsg", lambda e: e["nick"] == "EchoBot-AIM" and e["message"] == "ping me")
        self.assertNotIn("VERSION", self.tocd.log_text())

        # Gone for a while: what came meanwhile is replayed with the time it came.
        irc.send("quit", message="bye")
        irc.wait("close")
        time.sleep(0.5)
        self.assertEqual(self.tocd.command("im alice EchoBot while you were out"), "ok")
        sent_at = time.time() * 1000
        time.sleep(1.5)
        back_at = time.time() * 1000
        relay, irc = self.client()
        kept = irc.wait("privmsg", lambda e: e["nick"] == "EchoBot-AIM" and "while you were out" in e["message"])
        self.assertEqual(kept["message"], "while you were out")  # no [Recvd:] stamp
        self.assertIsNotNone(kept["time"])
        self.assertGreater(kept["time"], sent_at - 1000)
        self.assertLess(kept["time"], back_at - 1000)
        line = relay.wait_for(relay.to_client_tagged, lambda l: "while you were out" in l)
        self.assertAlmostEqual(utc_ms(line.split(" ")[0][len("@time="):]), kept["time"], delta=1)

        irc.send("say", target="#CONTACT_LIST", message="DISCONNECT")
        relay.wait_for(relay.from_client, lambda l: l == "PRIVMSG #CONTACT_LIST DISCONNECT")
        self.assertEqual(self.tocd.command("wait alice offline 10"), "ok offline")


if __name__ == "__main__":
    unittest.main()
