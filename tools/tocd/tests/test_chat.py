"""tocd's chat rooms, driven as clients drive them: join, members, talk, whisper, invite,
leave, the room bot and the control channel's room commands."""

import unittest

from .tocclient import Tocd, quote

LOBBY = "1001"  # --demo makes Lobby first, for RoomBot
GREETING = "Welcome to Lobby, %s! Say something and I will say it again."


class ChatCase(unittest.TestCase):
    def setUp(self):
        self.tocd = Tocd("--demo", "--closed-room", "Secret Den")
        self.addCleanup(self.tocd.stop)

    def signed_on(self, name):
        return self.tocd.signed_on(name)

    def in_lobby(self, name):
        c = self.signed_on(name)
        c.send("toc_chat_join 4 %s" % quote("lobby"))
        c.sync()
        return c


class JoinTalkLeave(ChatCase):
    def test_join_lists_everybody_inside_and_the_bot_greets(self):
        alice = self.signed_on("alice")
        alice.send('toc_chat_join 4 "lobby"')
        self.assertEqual(alice.sync(), [
            "CHAT_JOIN:%s:Lobby" % LOBBY,
            "CHAT_UPDATE_BUDDY:%s:T:RoomBot:Alice" % LOBBY,
            "CHAT_IN:%s:RoomBot:F:%s" % (LOBBY, GREETING % "Alice"),
        ])
        bob = self.signed_on("bob")
        bob.send('toc_chat_join 4 "LOBBY"')
        self.assertEqual(bob.sync(), [
            "CHAT_JOIN:%s:Lobby" % LOBBY,
            "CHAT_UPDATE_BUDDY:%s:T:RoomBot:Alice:Bob" % LOBBY,
            "CHAT_IN:%s:RoomBot:F:%s" % (LOBBY, GREETING % "Bob"),
        ])
        self.assertEqual(alice.sync(), [
            "CHAT_UPDATE_BUDDY:%s:T:Bob" % LOBBY,
            "CHAT_IN:%s:RoomBot:F:%s" % (LOBBY, GREETING % "Bob"),
        ])
        self.assertEqual(self.tocd.ctl("rooms"), "%s:Lobby:RoomBot,Alice,Bob" % LOBBY)

    def test_a_message_reaches_everybody_inside_and_the_bot_says_it_again(self):
        alice, bob = self.in_lobby("alice"), self.in_lobby("bob")
        alice.sync()
        bob.send("toc_chat_send %s %s" % (LOBBY, quote("hi <b>all</b> $5")))
        said = ["CHAT_IN:%s:Bob:F:hi <b>all</b> $5" % LOBBY,
                "CHAT_IN:%s:RoomBot:F:Bob said: hi <b>all</b> $5" % LOBBY]
        self.assertEqual(bob.sync(), said)
        self.assertEqual(alice.sync(), said)

    def test_a_whisper_reaches_one_member_and_the_bot_whispers_back(self):
        alice, bob = self.in_lobby("alice"), self.in_lobby("bob")
        alice.sync()
        alice.send('toc_chat_whisper %s bob "psst"' % LOBBY)
        self.assertEqual(bob.sync(), ["CHAT_IN:%s:Alice:T:psst" % LOBBY])
        self.assertEqual(alice.sync(), [])
        alice.send('toc_chat_whisper %s roombot "hello bot"' % LOBBY)
        self.assertEqual(alice.sync(), ["CHAT_IN:%s:RoomBot:T:You whispered: hello bot" % LOBBY])

    def test_leaving_and_closing_tell_the_others(self):
        alice, bob = self.in_lobby("alice"), self.in_lobby("bob")
        alice.sync()
        bob.send("toc_chat_leave %s" % LOBBY)
        self.assertEqual(bob.sync(), ["CHAT_LEFT:%s" % LOBBY])
        self.assertEqual(alice.sync(), ["CHAT_UPDATE_BUDDY:%s:F:Bob" % LOBBY])
        # Messages to a room left are not delivered.
        bob.send("toc_chat_send %s \"still here?\"" % LOBBY)
        self.assertEqual(alice.sync(), [])
        self.in_lobby("bob").close()
        self.tocd.wait_connections(1)
        self.assertEqual(alice.sync(), ["CHAT_UPDATE_BUDDY:%s:T:Bob" % LOBBY,
                                        "CHAT_IN:%s:RoomBot:F:%s" % (LOBBY, GREETING % "Bob"),
                                        "CHAT_UPDATE_BUDDY:%s:F:Bob" % LOBBY])

    def test_rooms_that_cannot_be_joined_get_error_950(self):
        alice = self.signed_on("alice")
        for command, error in [('toc_chat_join 5 "lobby"', "ERROR:950:lobby"),
                               ('toc_chat_join 4 "secret  den"', "ERROR:950:secret  den"),
                               ('toc_chat_join 4 ""', "ERROR:950:"),
                               ("toc_chat_accept %s" % LOBBY, "ERROR:950:%s" % LOBBY)]:
            with self.subTest(command=command):
                alice.send(command)
                self.assertEqual(alice.sync(), [error])


class Invitations(ChatCase):
    def test_an_invitation_is_delivered_and_accepted_once(self):
        alice, bob = self.signed_on("alice"), self.signed_on("bob")
        alice.send('toc_chat_join 4 "Den"')
        den = alice.sync()[0].split(":")[1]
        alice.send('toc_chat_invite %s "come in" bob carol' % den)
        self.assertEqual(alice.sync(), ["ERROR:901:carol"])
        self.assertEqual(bob.sync(), ["CHAT_INVITE:Den:%s:Alice:come in" % den])
        bob.send("toc_chat_accept %s" % den)
        self.assertEqual(bob.sync(), ["CHAT_JOIN:%s:Den" % den,
                                      "CHAT_UPDATE_BUDDY:%s:T:Alice:Bob" % den])
        bob.send("toc_chat_leave %s" % den)
        bob.send("toc_chat_accept %s" % den)
        self.assertEqual(bob.sync(), ["CHAT_LEFT:%s" % den, "ERROR:950:%s" % den])

    def test_bots_and_virtual_buddies_follow_an_invitation(self):
        alice = self.signed_on("alice")
        alice.send('toc_chat_join 4 "Den"')
        den = alice.sync()[0].split(":")[1]
        alice.send('toc_chat_invite %s "join us" RoomBot EchoBot' % den)
        self.assertEqual(alice.sync(), ["CHAT_UPDATE_BUDDY:%s:T:RoomBot" % den,
                                        "CHAT_UPDATE_BUDDY:%s:T:EchoBot" % den,
                                        "CHAT_IN:%s:RoomBot:F:Welcome to Den, EchoBot! Say "
                                        "something and I will say it again." % den])


class ControlChannel(ChatCase):
    def test_room_commands(self):
        alice = self.in_lobby("alice")
        ctl = self.tocd.ctl
        self.assertEqual(ctl('room-enter lobby "Carol Ann"'), LOBBY)
        ctl('room-say lobby "Carol Ann" hi\\tthere')
        ctl("room-whisper lobby roombot alice a secret")
        self.assertEqual(alice.sync(), [
            "CHAT_UPDATE_BUDDY:%s:T:Carol Ann" % LOBBY,
            "CHAT_IN:%s:RoomBot:F:%s" % (LOBBY, GREETING % "Carol Ann"),
            "CHAT_IN:%s:Carol Ann:F:hi\tthere" % LOBBY,
            "CHAT_IN:%s:RoomBot:F:Carol Ann said: hi\tthere" % LOBBY,
            "CHAT_IN:%s:RoomBot:T:a secret" % LOBBY,
        ])
        den = ctl('room-invite alice "Den" Bob let us talk')
        self.assertEqual(alice.sync(), ["CHAT_INVITE:Den:%s:Bob:let us talk" % den])
        ctl('room-leave lobby "carol ann"')
        ctl("room-close lobby")
        self.assertEqual(alice.sync(), ["CHAT_UPDATE_BUDDY:%s:F:Carol Ann" % LOBBY,
                                        "CHAT_UPDATE_BUDDY:%s:F:RoomBot" % LOBBY,
                                        "CHAT_LEFT:%s" % LOBBY])
        for line in ("room-say nowhere x y", "room-say den nobody y", "room-leave den nobody"):
            with self.subTest(line=line):
                self.assertTrue(self.tocd.ctl_raw(line).startswith("error "))


if __name__ == "__main__":
    unittest.main()
