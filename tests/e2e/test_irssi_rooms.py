"""irssi in an AIM chat room, against build/gatelink and tools/tocd/tocd --demo (RoomBot sits in
Lobby): it joins, sees who is inside, talks, whispers, invites a buddy, is invited, and leaves.
A relay between irssi and the gateway records the lines both ways."""

import unittest

import irssi_driver
from harness import start_relayed_session

BOT = ":RoomBot-AIM!RoomBot@aim.toc.gatelink"


@unittest.skipUnless(irssi_driver.available(), "irssi is not installed (scripts/deps.sh installs it)")
class IrssiInARoom(unittest.TestCase):
    def setUp(self):
        start_relayed_session(self)

    def test_join_see_talk_whisper_invite_be_invited_leave(self):
        irssi = irssi_driver.Irssi(self.relay.port)
        self.addCleanup(irssi.close)
        sent, got = self.relay.from_client, self.relay.to_client
        wait_sent = lambda line: self.relay.wait_for(sent, lambda l: l == line)
        wait_got = lambda line: self.relay.wait_for(got, lambda l: l == line)

        wait_got(":joe!user@localhost JOIN #CONTACT_LIST")
        irssi.type("/msg #CONTACT_LIST CONNECT alice secret")
        self.assertEqual(self.tocd.command("wait alice online 20"), "ok online")

        # In: the topic, then who is inside (RoomBot, and joe), and RoomBot's greeting.
        irssi.type("/join #Lobby")
        wait_sent("JOIN #Lobby")
        wait_got(":joe!user@localhost JOIN #Lobby")
        wait_got(":Gatelink 332 joe #Lobby :AIM chat room Lobby on exchange 4")
        wait_got(":Gatelink 353 joe = #Lobby :joe RoomBot-AIM")
        # In a channel irssi writes the nick behind a column for its mode: "< RoomBot-AIM>".
        irssi.wait_logged("RoomBot-AIM> Welcome to Lobby, Alice!")
        self.assertEqual(self.tocd.command("rooms"), "ok 1001:Lobby:RoomBot,Alice")

        # Somebody comes in and talks; what joe types reaches the room and RoomBot says it again.
        self.assertEqual(self.tocd.command("room-enter Lobby Carol"), "ok 1001")
        wait_got(":Carol-AIM!Carol@aim.toc.gatelink JOIN #Lobby")
        self.tocd.command("room-say Lobby Carol hi <b>joe</b>")
        irssi.wait_logged("Carol-AIM> hi joe")
        irssi.type("hello room & all")
        wait_sent("PRIVMSG #Lobby :hello room & all")
        irssi.wait_logged("RoomBot-AIM> Alice said: hello room & all")

        # A whisper both ways.
        irssi.type("/msg #Lobby /whisper RoomBot psst")
        wait_sent("PRIVMSG #Lobby :/whisper RoomBot psst")
        wait_got(BOT + " PRIVMSG joe :[whispered in #Lobby] You whispered: psst")

        # joe invites a buddy, who follows.
        irssi.type("/invite EchoBot-AIM #Lobby")
        wait_got(":Gatelink 341 joe EchoBot-AIM #Lobby")
        wait_got(":EchoBot-AIM!EchoBot@aim.toc.gatelink JOIN #Lobby")

        # joe is invited, and /join takes the invitation up.
        self.assertTrue(self.tocd.command("room-invite alice Den Bob come over").startswith("ok "))
        wait_got(":Bob-AIM!Bob@aim.toc.gatelink INVITE joe :#Den")
        irssi.type("/join #Den")
        wait_sent("JOIN #Den")
        wait_got(":joe!user@localhost JOIN #Den")
        self.assertIn("toc_chat_accept", self.tocd.log_text())

        # Out again: PART is answered once the server has let us out.
        irssi.type("/part #Lobby")
        self.relay.wait_for(sent, lambda l: l.startswith("PART #Lobby"))
        wait_got(":joe!user@localhost PART #Lobby :Left the chat room")
        self.assertEqual(self.tocd.command("rooms").split()[1], "1001:Lobby:RoomBot,Carol,EchoBot")

        irssi.quit()
        status, _ = self.gatelink.stop()
        self.assertEqual(status, 0)


if __name__ == "__main__":
    unittest.main()
