"""irssi and weechat against build/gatelink and tools/tocd/tocd with Charset=UTF-8: /names and
/who list the buddies, and an é typed in the client reaches AIM as Windows-1252 and comes back
from EchoBot as UTF-8. A relay between the client and the gateway records the lines both ways
(as Latin-1 text, so UTF-8 shows as its two bytes)."""

import unittest

import irssi_driver
import weechat_driver
from harness import start_relayed_session

ECHOBOT = ":EchoBot-AIM!EchoBot@aim.toc.gatelink"
CAFE_UTF8_AS_LATIN1 = "caf\u00c3\u00a9"  # the two bytes of é, as the relay records them


class ClientSession:
    def start(self):
        start_relayed_session(self, Charset="UTF-8")

    def run_session(self, client, names_shown, who_shown, asks_names=True):
        sent, got = self.relay.from_client, self.relay.to_client
        self.relay.wait_for(got, lambda l: l == ":joe!user@localhost JOIN #CONTACT_LIST")
        client.type("/msg #CONTACT_LIST CONNECT alice secret")
        self.assertEqual(self.tocd.command("wait alice online 20"), "ok online")
        self.relay.wait_for(got, lambda l: l == ECHOBOT + " JOIN #CONTACT_LIST")

        client.type("/names #CONTACT_LIST")
        if asks_names:  # irssi lists the nicks it keeps, from the welcome and the JOINs
            self.relay.wait_for(sent, lambda l: l.upper() == "NAMES #CONTACT_LIST")
            self.relay.wait_for(
                got, lambda l: l == ":Gatelink 353 joe @ #CONTACT_LIST :joe @Gatelink EchoBot-AIM")
        client.wait_logged(names_shown)

        if hasattr(client, "log_status_window"):
            client.log_status_window()  # where irssi shows the WHO replies
        client.type("/who #CONTACT_LIST")
        self.relay.wait_for(got, lambda l: l == ":Gatelink 352 joe #CONTACT_LIST EchoBot aim.toc.gatelink "
                                           "Gatelink EchoBot-AIM H :0 AIM Buddy")
        self.relay.wait_for(got, lambda l: l == ":Gatelink 315 joe #CONTACT_LIST :End")
        client.wait_logged(who_shown)

        client.type("/msg EchoBot-AIM caf\u00e9 ok")
        self.relay.wait_for(sent, lambda l: l == "PRIVMSG EchoBot-AIM :%s ok" % CAFE_UTF8_AS_LATIN1)
        # AIM got the one byte of Windows-1252, and the echo came back as UTF-8.
        self.tocd.wait_log(r"caf(\\xe9|\\xE9|\u00e9) ok")
        self.relay.wait_for(got, lambda l: l == ECHOBOT + " PRIVMSG joe :%s ok" % CAFE_UTF8_AS_LATIN1)
        client.wait_logged("caf\u00e9 ok")
        # An unknown command is answered, as the client negotiated capabilities.
        client.type("/quote FROBNICATE")
        self.relay.wait_for(got, lambda l: l == ":Gatelink 421 joe FROBNICATE :Unknown command")


@unittest.skipUnless(irssi_driver.available(), "irssi is not installed (scripts/deps.sh installs it)")
class WithIrssi(ClientSession, unittest.TestCase):
    def test_names_who_and_utf8(self):
        self.start()
        irssi = irssi_driver.Irssi(self.relay.port)
        self.addCleanup(irssi.close)
        self.run_session(irssi, names_shown="[@Gatelink] [ EchoBot-AIM] [ joe]",
                         who_shown="EchoBot-AIM H   0  EchoBot@aim.toc.gatelink [AIM Buddy]",
                         asks_names=False)


@unittest.skipUnless(weechat_driver.available(),
                     "weechat-headless is not installed (scripts/deps.sh installs it)")
class WithWeechat(ClientSession, unittest.TestCase):
    def test_names_who_and_utf8(self):
        self.start()
        weechat = weechat_driver.Weechat(self.relay.port)
        self.addCleanup(weechat.close)
        self.run_session(weechat, names_shown="Nicks #CONTACT_LIST: [@Gatelink EchoBot-AIM joe]",
                         who_shown="[#CONTACT_LIST] EchoBot-AIM (EchoBot@aim.toc.gatelink) H 0 (AIM Buddy)")


if __name__ == "__main__":
    unittest.main()
