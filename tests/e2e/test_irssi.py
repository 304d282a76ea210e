"""A real IRC client, irssi, against build/gatelink and tools/tocd/tocd: it negotiates
capabilities, registers, lands in #CONTACT_LIST, signs on to AIM with CONNECT and talks to
EchoBot. A relay between irssi and the gateway records the lines both ways."""

import unittest

import irssi_driver
from harness import ON_WINE, start_relayed_session


@unittest.skipUnless(irssi_driver.available(), "irssi is not installed (scripts/deps.sh installs it)")
class WithIrssi(unittest.TestCase):
    def setUp(self):
        start_relayed_session(self)

    def test_irssi_registers_signs_on_and_talks_to_echobot(self):
        irssi = irssi_driver.Irssi(self.relay.port)
        self.addCleanup(irssi.close)
        sent, got = self.relay.from_client, self.relay.to_client

        # Capabilities first, then registration, then the welcome into the channel.
        self.assertEqual(self.relay.wait_for(sent, lambda l: l.startswith("CAP ")), "CAP LS 302")
        self.relay.wait_for(got, lambda l: l.startswith(":Gatelink CAP "))
        self.relay.wait_for(sent, lambda l: l == "NICK joe")
        self.relay.wait_for(got, lambda l: l == ":Gatelink 003 joe :Welcome to the TOC gateway to AIM")
        self.relay.wait_for(got, lambda l: l == ":joe!user@localhost JOIN #CONTACT_LIST")
        irssi.wait_logged("Not connected to AIM")

        # Typed into irssi, the CONNECT reaches the gateway and signs Alice on.
        irssi.type("/msg #CONTACT_LIST CONNECT alice secret")
        self.relay.wait_for(sent, lambda l: l == "PRIVMSG #CONTACT_LIST :CONNECT alice secret")
        self.assertEqual(self.tocd.command("wait alice online 20"), "ok online")
        self.relay.wait_for(got, lambda l: l == ":EchoBot-AIM!EchoBot@aim.toc.gatelink JOIN #CONTACT_LIST")
        self.relay.wait_for(got, lambda l: l == ":Gatelink TOPIC #CONTACT_LIST :Connected to AIM as Alice")

        irssi.type("/msg EchoBot-AIM hello from irssi")
        self.relay.wait_for(sent, lambda l: l == "PRIVMSG EchoBot-AIM :hello from irssi")
        self.relay.wait_for(got, lambda l: l == ":EchoBot-AIM!EchoBot@aim.toc.gatelink PRIVMSG joe :hello from irssi")
        # irssi shows the echo as a message from EchoBot-AIM.
        window, line = irssi.wait_logged("<EchoBot-AIM> hello from irssi")
        self.assertIn("echobot-aim", window.lower())

        # irssi writes UTF-8 and the gateway's default on Linux reads it so: the buddy gets the
        # one Windows-1252 byte of the letter, and the echo comes back as UTF-8. The Windows
        # plug-in converts nothing: the bytes go and come back as they are.
        irssi.type("/msg EchoBot-AIM caf\u00e9")
        self.relay.wait_for(sent, lambda l: l == "PRIVMSG EchoBot-AIM :caf\u00e9".encode().decode("latin-1"))
        self.tocd.wait_log(r'alice <- DATA .*"toc_send_im echobot "caf\\x%s"' % (r"c3\\xa9" if ON_WINE else "e9"))
        self.relay.wait_for(got, lambda l: l == (":EchoBot-AIM!EchoBot@aim.toc.gatelink PRIVMSG joe :caf\u00e9"
                                                 .encode().decode("latin-1")))

        irssi.quit()
        self.relay.wait_for(sent, lambda l: l.startswith("QUIT"))
        self.assertIn("tray alert: Gate-link - Connected to AIM as Alice", self.gatelink.stderr.lines())
        status, seconds = self.gatelink.stop()
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)


if __name__ == "__main__":
    unittest.main()
