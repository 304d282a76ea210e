"""A whole session over loopback: build/gatelink between tools/tocd/tocd and a line-exact IRC
client, from registration to DISCONNECT, and the host program's signals."""

import re
import shutil
import signal
import tempfile
import time
import unittest

from harness import Gatelink, IrcClient, Tocd, free_port, keep_logs, write_settings
from irc_lines import (PLAYBACK_END, PLAYBACK_START, buddy, buddy_action, buddy_join, buddy_part,
                       from_buddy, notice, registration, topic, welcome_not_signed_on,
                       welcome_signed_on)


class SessionCase(unittest.TestCase):
    """The host between a tocd started with TOCD_ARGS and a line-exact client."""
    TOCD_ARGS = ()

    def setUp(self):
        self.tocd = Tocd(*self.TOCD_ARGS)
        self.addCleanup(self.tocd.stop)
        self.dir = tempfile.mkdtemp(prefix="gatelink-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.port = free_port()
        write_settings(self.dir, self.tocd.port, self.port)
        self.gatelink = Gatelink(self.dir, wait_port=self.port)
        self.addCleanup(self.gatelink.kill)
        self.addCleanup(lambda: keep_logs(self.id(), tocd=self.tocd.log_text(),
                                          gatelink="\n".join(self.gatelink.stderr.lines())))

    def register(self, nick="joe"):
        client = IrcClient(self.port)
        self.addCleanup(client.close)
        client.send("NICK " + nick)
        client.send("USER %s 0 * :Joe" % nick)
        self.assertEqual(client.lines(4), registration(nick))
        return client

    def expect(self, client, lines):
        got = []
        try:
            for _ in lines:
                got.append(client.line())
        except AssertionError as e:
            self.fail("%s\nafter:\n%s" % (e, "\n".join(got)))
        self.assertEqual(got, lines)

    def connect(self, client, login):
        """CONNECT: the topic while the socket opens, then the server's address."""
        client.send("PRIVMSG #CONTACT_LIST :CONNECT %s secret" % login)
        self.assertEqual(client.line(), topic("Connecting to 127.0.0.1 on port %d..." % self.tocd.port))
        self.assertRegex(client.line(), "^" + re.escape(notice("Connected to: ")) + r"\S+$")

    def sign_on(self, client):
        """CONNECT as Alice: the server's buddies join once the list is in; the buddy list is
        complete 7 s after SIGN_ON."""
        self.connect(client, "alice")
        self.expect(client, [
            notice("Successfully logged into AIM via TOC, waiting for server buddy list..."),
            notice("Adding server buddies: Bob EchoBot  "),
            buddy_join("EchoBot"),
            notice("Buddylist update complete, welcome to AIM."),
            topic("Connected to AIM as Alice"),
        ])
        self.assertEqual(self.tocd.command("status alice"), "ok online")


class Session(SessionCase):
    def test_connect_talk_go_away_come_back_and_disconnect(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.sign_on(client)

        # The client goes while a message arrives: the message waits for the next client.
        client.close()
        time.sleep(0.5)  # the gateway notices the close before the messages arrive
        self.assertEqual(self.tocd.command("im alice EchoBot while you were gone"), "ok")
        self.assertEqual(self.tocd.command("im alice Bob /me waves"), "ok")
        time.sleep(0.5)  # and handles them before the next client comes
        again = self.register()
        self.expect(again, welcome_signed_on("joe", "Alice") + [buddy_join("EchoBot"), PLAYBACK_START])
        self.assertRegex(again.line(), "^" + re.escape(from_buddy("EchoBot", "joe", "while you were gone"))
                         + r" \[Recvd:[^\]]+\]$")
        self.assertRegex(again.line(), "^" + re.escape(buddy("Bob")) + r" PRIVMSG joe :\x01ACTION waves"
                         + r" \[Recvd:[^\]]+\]\x01$")
        self.assertEqual(again.line(), PLAYBACK_END)

        # Messages both ways, HTML taken out on the way in.
        again.send("PRIVMSG EchoBot-AIM :hello there")
        self.assertEqual(again.line(), from_buddy("EchoBot", "joe", "hello there"))
        self.assertEqual(self.tocd.command("im alice Bob <b>hi</b> joe<br>second line"), "ok")
        self.expect(again, [from_buddy("Bob", "joe", "hi joe"), from_buddy("Bob", "joe", "second line")])

        # A buddy going away and coming back.
        self.assertEqual(self.tocd.command("presence echobot away"), "ok")
        self.assertEqual(again.line(), buddy_action("EchoBot", "is away."))
        self.assertEqual(self.tocd.command("presence echobot back"), "ok")
        self.assertEqual(again.line(), buddy_action("EchoBot", "is back."))

        # The user goes away: the server hears of it, and the away message answers a buddy.
        again.send("AWAY :out for lunch")
        self.assertEqual(again.line(), ":Gatelink 306 joe :You have been marked as being away")
        self.assertEqual(self.tocd.command("im alice EchoBot are you there?"), "ok")
        self.assertEqual(again.line(), from_buddy("EchoBot", "joe", "are you there?"))
        again.send("AWAY")
        self.assertEqual(again.line(), ":Gatelink 305 joe :You have no longer marked as being away")
        self.tocd.wait_log(r'alice <- DATA .*"toc_set_away "out for lunch"')
        self.tocd.wait_log(r'alice <- DATA .*"toc_send_im echobot "out for lunch" "?auto')

        # Idle, the host uses no CPU to speak of.
        before = self.gatelink.cpu_seconds()
        self.assertTrue(again.nothing_within(1.5))
        self.assertLess(self.gatelink.cpu_seconds() - before, 0.1)

        # DISCONNECT ends the TOC connection and tells the client.
        again.send("PRIVMSG #CONTACT_LIST :DISCONNECT")
        self.assertEqual(again.line(), buddy_part("EchoBot"))
        self.assertEqual(again.line(), topic("Not connected to AIM"))
        self.assertRegex(again.line(), "^" + re.escape(notice("Disconnected: ")) + r"\S+$")
        self.assertEqual(self.tocd.command("wait alice offline 5"), "ok offline")

        status, seconds = self.gatelink.stop(signal.SIGTERM)
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)
        self.assertEqual(self.gatelink.tray_alerts(), [
            "Gate-link - Not connected to AIM",
            "Gate-link - Connecting to 127.0.0.1 on port %d..." % self.tocd.port,
            "Gate-link - Connected to AIM as Alice",
            "Gate-link - Connected to AIM as Alice",
            "Gate-link - Not connected to AIM",
        ])
        self.assertTrue(again.closed_by_peer())

    def test_a_client_that_leaves_right_after_a_message_gets_what_came_meanwhile(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.sign_on(client)

        # Both lines in one read, and the client goes at once: the AWAY is answered while the
        # message waits its turn for the server, then EchoBot's answer and another message
        # arrive. All of it is kept, in the order it came.
        client.sock.sendall(b"PRIVMSG EchoBot-AIM :x\r\nAWAY :y\r\n")
        client.close()
        time.sleep(0.3)
        self.assertEqual(self.tocd.command("im alice EchoBot late"), "ok")
        self.tocd.wait_log(r'alice <- DATA .*"toc_set_away "y"')
        # Sent is not yet received: the gateway takes it in before the client comes back (the
        # owner check of a new connection blocks for a while under wine, and a line that comes
        # meanwhile goes to the connection that has not registered yet).
        time.sleep(0.5)
        again = self.register()
        self.expect(again, welcome_signed_on("joe", "Alice") + [buddy_join("EchoBot"), PLAYBACK_START,
                                                                  ":Gatelink 306 joe :You have been marked as being away"])
        self.assertRegex(again.line(), "^" + re.escape(from_buddy("EchoBot", "joe", "x")) + r" \[Recvd:[^\]]+\]$")
        # The other message was kept too, unless it reached the gateway only once the client was
        # back: then it comes right after the playback.
        line = again.line()
        if line == PLAYBACK_END:
            self.expect(again, [from_buddy("EchoBot", "joe", "late")])
        else:
            self.assertRegex(line, "^" + re.escape(from_buddy("EchoBot", "joe", "late")) + r" \[Recvd:[^\]]+\]$")
            self.expect(again, [PLAYBACK_END])

    def test_a_second_client_is_refused_while_one_is_connected(self):
        first = self.register()
        self.expect(first, welcome_not_signed_on("joe"))
        second = IrcClient(self.port)
        self.addCleanup(second.close)
        self.assertTrue(second.closed_by_peer())
        first.send("PRIVMSG #CONTACT_LIST :HELP")
        self.assertTrue(first.line().startswith(notice("")))

    def test_sigint_while_signed_on_stops_the_host_quietly_within_2_seconds(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        client.send("PRIVMSG #CONTACT_LIST :CONNECT alice secret")
        self.assertEqual(self.tocd.command("wait alice signed-on 10"), "ok signed-on")
        status, seconds = self.gatelink.stop(signal.SIGINT)
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)
        self.assertEqual(self.gatelink.stderr.lines()[-1], "gatelink: stopped")
        # The library was really unloaded, so its shutdown ran.
        self.assertFalse([l for l in self.gatelink.stderr.lines() if "stayed loaded" in l])
        # Nothing was said on the way out: the client's connection simply ends, and so does the
        # TOC connection, with no SIGNOFF.
        received = []
        try:
            while True:
                received.append(client.line(timeout=5))
        except AssertionError:
            pass
        self.assertNotIn(topic("Not connected to AIM"), received)
        self.assertEqual(self.tocd.command("wait alice offline 5"), "ok offline")

    def test_sigterm_during_a_pastes_pauses_ends_the_host_within_2_seconds(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.sign_on(client)
        # Eight messages in one read: paced out in full, the pauses between them would take
        # most of a minute. The stop comes while the gateway sits in the first one.
        client.sock.sendall(b"".join(b"PRIVMSG EchoBot-AIM :line %d\r\n" % i for i in range(8)))
        self.tocd.wait_log(r'alice <- DATA .*"toc_send_im echobot "line 0"')
        status, seconds = self.gatelink.stop(signal.SIGTERM)
        self.assertEqual(status, 0)
        self.assertLess(seconds, 2.0)
        self.assertEqual(self.gatelink.stderr.lines()[-1], "gatelink: stopped")
        # What was not sent when the stop came is dropped.
        self.assertNotIn("line 7", self.tocd.log_text())



class OutgoingMessages(SessionCase):
    """Against a server that drops a command over 2,048 bytes and finds a recipient only by
    its normalized name: what the user types reaches the buddy as typed, however long."""
    TOCD_ARGS = ("--max-command", "2048", "--normalized-keys")

    def test_long_html_and_capitalized_messages_arrive_as_typed(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.sign_on(client)

        # 3,000 characters: a command of its own would end the session. EchoBot sends each
        # piece back, and the pieces make up the text.
        text = " ".join("word%03d" % i for i in range(376))[:3000]
        self.assertEqual(len(text), 3000)
        client.send("PRIVMSG EchoBot-AIM :" + text)
        echoed = []
        while len("".join(echoed)) < len(text):
            line = client.line()
            prefix = from_buddy("EchoBot", "joe", "")
            self.assertTrue(line.startswith(prefix), line)
            echoed.append(line[len(prefix):])
        self.assertEqual("".join(echoed), text)
        self.assertEqual(len(echoed), 2)
        for m in re.finditer(r"alice <- DATA seq=\d+ len=(\d+) \"toc_send_im ", self.tocd.log_text()):
            self.assertLessEqual(int(m.group(1)), 2048)

        # HTML's own characters, typed: the buddy reads them, not tags.
        client.send("PRIVMSG EchoBot-AIM :1 < 2 & 3 > 0")
        self.assertEqual(client.line(), from_buddy("EchoBot", "joe", "1 < 2 & 3 > 0"))

        # A nick that is no buddy reaches nobody at all.
        client.send("PRIVMSG EchoBot :hi")
        self.assertEqual(client.line(), ":Gatelink 401 joe EchoBot :No such nick/channel")

        # The session is still up, and a capitalized target is still found.
        self.assertEqual(self.tocd.command("status alice"), "ok online")
        client.send("PRIVMSG ECHOBOT-aim :still here")
        self.assertEqual(client.line(), from_buddy("EchoBot", "joe", "still here"))
        self.assertNotIn("ERROR:901", self.tocd.log_text())
        self.assertNotIn("closed", self.tocd.log_text().split("signed on as Alice", 1)[1])


class FormattedNames(SessionCase):
    """A server that writes screen names as their owners formatted them, spaces and all."""

    TOCD_ARGS = ("--formatted-names", "--account", "Dana Lee:secret:erinq", "--echo", "Erin Q")

    def test_a_buddy_whose_name_has_a_space_is_one_nick_both_ways(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.connect(client, "danalee")
        # The stored "erinq" comes back as "Erin Q": one name in the list the server is sent,
        # one nick in the channel. Our own name is text in the topic, and keeps its space.
        self.expect(client, [
            notice("Successfully logged into AIM via TOC, waiting for server buddy list..."),
            notice("Adding server buddies: ErinQ  "),
            buddy_join("ErinQ"),
            notice("Buddylist update complete, welcome to AIM."),
            topic("Connected to AIM as Dana Lee"),
        ])
        # Her echo is an IM from "Erin Q": it reaches the client from the nick it knows, so a
        # reply to that nick reaches her, however the client spells it.
        client.send("PRIVMSG ErinQ-AIM :hello Erin")
        self.assertEqual(client.line(), from_buddy("ErinQ", "joe", "hello Erin"))
        self.tocd.wait_log(r'danalee <- DATA .*"toc_send_im (?i:erinq) "hello Erin"')
        client.send("PRIVMSG erinq-AIM :again")
        self.assertEqual(client.line(), from_buddy("ErinQ", "joe", "again"))
        client.send("ISON erinq-AIM")
        self.assertEqual(client.line(), ":Gatelink 303 joe : ErinQ-AIM")


if __name__ == "__main__":
    unittest.main()
