"""tocd driven as a client drives it: a real process on free ports."""

import os
import random
import re
import struct
import subprocess
import tempfile
import time
import unittest

from .tocclient import Closed, Tocd, quote, roast

# UPDATE_BUDDY:<name>:<T/F>:<evil>:<signon time>:<idle minutes>:<class>
UPDATE = re.compile(r"^UPDATE_BUDDY:([^:]*):([TF]):(\d+):(\d+):(\d+):(.*)$")


def update(text):
    m = UPDATE.match(text)
    assert m, "not an UPDATE_BUDDY: %r" % text
    name, flag, evil, signon, idle, uc = m.groups()
    return name, flag, int(evil), int(signon), int(idle), uc


class TocdCase(unittest.TestCase):
    ARGS = ("--demo", "--account", "Carol Ann:pw3:Bob")

    def setUp(self):
        self.tocd = Tocd(*self.ARGS)
        self.addCleanup(self.tocd.stop)

    def signed_on(self, name, password="secret", init_done=True):
        return self.tocd.signed_on(name, password, init_done)


class ProgramNameTest(unittest.TestCase):
    def test_help_names_the_program_as_it_was_started(self):
        script = os.path.join(os.path.dirname(os.path.dirname(os.path.abspath(__file__))), "tocd")
        for name in ("tocd", "gatelink-tocd"):
            with tempfile.TemporaryDirectory() as d:
                link = os.path.join(d, name)
                os.symlink(script, link)
                out = subprocess.run([link, "--help"], capture_output=True, text=True, check=True).stdout
            self.assertTrue(out.startswith("usage: %s " % name), out[:80])


class SignOnTest(TocdCase):
    def test_good_sign_on_sends_sign_on_config_nick(self):
        c = self.tocd.client()
        got = c.signon("Carol Ann", "pw3")
        self.assertEqual(got, ["SIGN_ON:TOC1.0", "CONFIG:m 1\ng Buddies\nb Bob\n", "NICK:Carol Ann"])
        self.assertEqual(self.tocd.ctl("status carolann"), "signed-on")
        c.send("toc_init_done")
        self.assertEqual(self.tocd.ctl("wait carolann online"), "online")

    def test_refusals_get_error_980_and_a_closed_connection(self):
        cases = [("alice", "wrong", None), ("nobody", "secret", None), ("alice", "secret", "bob")]
        for name, password, flap_name in cases:
            with self.subTest(name=name, password=password, flap_name=flap_name):
                c = self.tocd.client()
                self.assertEqual(c.signon(name, password, flap_name), ["ERROR:980"])
                self.assertEqual(c.expect_closed(), [])
        self.assertEqual(self.tocd.ctl("status alice"), "offline")

    def test_password_must_be_roasted_and_may_use_capital_hex(self):
        c = self.tocd.client()
        c.flapon("alice")
        c.send("toc_signon host 5190 alice secret english x")
        self.assertEqual(c.recv(), "ERROR:980")
        c = self.tocd.client()
        c.flapon("alice")
        c.send("toc_signon host 5190 alice %s english x" % roast("secret").upper().replace("0X", "0x"))
        self.assertEqual(c.recv(), "SIGN_ON:TOC1.0")

    def test_sequence_numbers_count_up_from_a_start_and_wrap(self):
        tocd = Tocd("--demo", "--seq-start", "65534")
        self.addCleanup(tocd.stop)
        c = tocd.client()
        c.send_bytes(b"FLAPON\r\n\r\n")
        seqs = [c.recv_frame()[1]]
        c.send_frame(1, b"\0\0\0\1\0\1\0\5alice")
        c.send("toc_signon h 1 alice %s english v" % roast("secret"))
        seqs += [c.recv_frame()[1] for _ in range(3)]
        self.assertEqual(seqs, [65534, 65535, 0, 1])

    def test_commands_before_sign_on_are_ignored(self):
        c = self.tocd.client()
        c.flapon("alice")
        c.send("toc_init_done")
        c.send("toc_signon h 1 alice %s english v" % roast("secret"))
        self.assertEqual(c.recv(), "SIGN_ON:TOC1.0")

    def test_second_sign_on_signs_the_first_off(self):
        bob = self.signed_on("Bob")
        bob.send("toc_add_buddy alice")
        first = self.signed_on("Alice")
        self.assertEqual(update(bob.recv())[:2], ("Alice", "T"))
        second = self.signed_on("alice", init_done=False)
        frames = first.expect_closed()
        self.assertEqual([(t, d) for t, _, d in frames if t != 5], [(4, b"")])
        self.assertEqual(update(bob.recv())[:2], ("Alice", "F"))
        second.send("toc_init_done")
        self.assertEqual(update(bob.recv())[:2], ("Alice", "T"))
        self.assertEqual(self.tocd.ctl("connections").count("alice"), 1)


class PresenceTest(TocdCase):
    def test_buddy_shows_up_after_init_done_and_leaves_at_close(self):
        alice = self.signed_on("Alice", init_done=False)
        alice.send("toc_add_buddy Bob EchoBot")
        name, flag, evil, signon, idle, uc = update(alice.recv())
        self.assertEqual((name, flag, evil, idle, uc), ("EchoBot", "T", 0, 0, " O"))
        self.assertLess(abs(signon - time.time()), 60)
        alice.send("toc_init_done")
        bob = self.signed_on("Bob", init_done=False)
        self.assertEqual(alice.sync(), [])  # Bob is signed on, not yet online
        bob.send("toc_add_buddy alice")
        self.assertEqual(update(bob.recv())[:2], ("Alice", "T"))
        bob.send("toc_init_done")
        name, flag, _, signon, idle, uc = update(alice.recv())
        self.assertEqual((name, flag, idle, uc), ("Bob", "T", 0, " O"))
        self.assertGreater(signon, 0)
        bob.close()
        self.assertEqual(alice.recv(), "UPDATE_BUDDY:Bob:F:0:0:0: O")

    def test_away_idle_and_back(self):
        alice = self.signed_on("Alice")
        alice.send("toc_add_buddy bob")
        bob = self.signed_on("Bob")
        self.assertEqual(update(alice.recv())[5], " O")
        bob.send('toc_set_away "Out to <b>lunch</b> \\$\\$"')
        self.assertEqual(update(alice.recv())[5], " OU")
        bob.send("toc_set_away")
        self.assertEqual(update(alice.recv())[5], " O")
        bob.send("toc_set_idle 600")
        self.assertEqual(update(alice.recv())[4], 10)
        bob.send("toc_set_idle 0")
        self.assertEqual(update(alice.recv())[4], 0)

    def test_removed_buddy_is_no_longer_reported(self):
        alice = self.signed_on("Alice")
        alice.send("toc_add_buddy bob")
        bob = self.signed_on("Bob")
        update(alice.recv())
        alice.send("toc_remove_buddy BOB")
        self.assertEqual(alice.sync(), [])
        bob.send("toc_set_away gone")
        bob.close()
        self.tocd.ctl("wait bob offline")
        self.assertEqual(alice.sync(), [])

    def test_buddies_compare_normalized_and_report_the_formatted_name(self):
        bob = self.signed_on("Bob")
        bob.send('toc_add_buddy "carol ann"')
        self.signed_on("CarolAnn", "pw3")
        self.assertEqual(update(bob.recv())[:2], ("Carol Ann", "T"))


class FormattedNamesTest(TocdCase):
    ARGS = ("--demo", "--formatted-names", "--account", "Dana:pw4:erinq,EchoBot,nobody Here",
            "--echo", "Erin Q")

    def test_config_update_buddy_im_in_and_nick_carry_formatted_names(self):
        c = self.tocd.client()
        got = c.signon("dana", "pw4")
        self.assertEqual(got, ["SIGN_ON:TOC1.0",
                               "CONFIG:m 1\ng Buddies\nb Erin Q\nb EchoBot\nb nobody Here\n",
                               "NICK:Dana"])
        c.send("toc_add_buddy erinq")
        c.send("toc_init_done")
        self.assertEqual(update(c.recv())[:2], ("Erin Q", "T"))
        c.send('toc_send_im erinq "hi"')
        self.assertEqual(c.recv(), "IM_IN:Erin Q:F:hi")

    def test_without_the_option_config_is_as_stored(self):
        plain = Tocd("--account", "Dana:pw4:erinq", "--echo", "Erin Q")
        self.addCleanup(plain.stop)
        got = plain.client().signon("Dana", "pw4")
        self.assertEqual(got[1], "CONFIG:m 1\ng Buddies\nb erinq\n")


class UserClassOptionsTest(TocdCase):
    ARGS = ("--demo", "--class-width", "3", "--keep-signon-time")

    def test_three_character_class_and_kept_signon_time(self):
        alice = self.signed_on("Alice")
        alice.send("toc_add_buddy bob")
        bob = self.signed_on("Bob")
        _, _, _, signon, _, uc = update(alice.recv())
        self.assertEqual(uc, " O ")
        bob.send("toc_set_away gone")
        self.assertEqual(update(alice.recv())[5], " OU")
        bob.close()
        self.assertEqual(update(alice.recv()), ("Bob", "F", 0, signon, 0, " O "))


class InstantMessageTest(TocdCase):
    def test_both_ways_with_the_text_exactly_as_sent(self):
        alice = self.signed_on("Alice")
        bob = self.signed_on("Bob")
        text = 'Hi: <b>"there"</b> $5 [x] (y) {z} \\ \xe9 a:b::c'
        alice.send("toc_send_im bob %s" % quote(text))
        self.assertEqual(bob.recv(), "IM_IN:Alice:F:" + text)
        bob.send('toc_send_im alice "back at you" auto')
        self.assertEqual(alice.recv(), "IM_IN:Bob:T:back at you")
        bob.send('toc_send_im "A L I C E" "quoted auto" "auto"')
        self.assertEqual(alice.recv(), "IM_IN:Bob:T:quoted auto")

    def test_offline_or_unknown_recipient_gets_error_901(self):
        alice = self.signed_on("Alice")
        alice.send('toc_send_im Bob "anyone?"')
        self.assertEqual(alice.recv(), "ERROR:901:Bob")
        alice.send('toc_send_im nobody "hello"')
        self.assertEqual(alice.recv(), "ERROR:901:nobody")
        bob = self.signed_on("Bob", init_done=False)
        alice.send('toc_send_im bob "not yet"')
        self.assertEqual(alice.recv(), "ERROR:901:bob")
        bob.send("toc_init_done")
        self.tocd.ctl("wait bob online")
        alice.send('toc_send_im bob "now"')
        self.assertEqual(bob.recv(), "IM_IN:Alice:F:now")

    def test_echobot_echoes_but_not_automatic_responses(self):
        alice = self.signed_on("Alice")
        alice.send('toc_send_im echobot "ping <i>1</i>"')
        self.assertEqual(alice.recv(), "IM_IN:EchoBot:F:ping <i>1</i>")
        alice.send('toc_send_im echobot "I am away" auto')
        self.assertEqual(alice.sync(), [])


class NormalizedKeysTest(TocdCase):
    """A server that keeps its users under their normalized names only."""
    ARGS = ("--demo", "--normalized-keys")

    def test_only_a_normalized_recipient_is_found(self):
        alice = self.signed_on("Alice")
        bob = self.signed_on("Bob")
        for written in ("Bob", "BOB", " bob", "b ob"):
            with self.subTest(written):
                alice.send("toc_send_im %s %s" % (quote(written), quote("hi")))
                self.assertEqual(alice.recv(), "ERROR:901:" + written)
        self.assertEqual(alice.sync(), [])
        self.assertEqual(bob.sync(), [])
        alice.send('toc_send_im bob "found"')
        self.assertEqual(bob.recv(), "IM_IN:Alice:F:found")
        # Virtual buddies too.
        alice.send('toc_send_im EchoBot "x"')
        self.assertEqual(alice.recv(), "ERROR:901:EchoBot")


class MaxCommandTest(TocdCase):
    ARGS = ("--demo", "--max-command", "100")

    def test_a_command_of_the_limit_passes_one_byte_more_closes(self):
        alice = self.signed_on("Alice")
        head = 'toc_send_im echobot "'
        fits = "x" * (100 - len(head) - 2)  # the closing quote and the NUL
        alice.send(head + fits + '"')
        self.assertEqual(alice.recv(), "IM_IN:EchoBot:F:" + fits)
        alice.send(head + fits + 'x"')
        alice.expect_closed()
        self.tocd.ctl("wait alice offline")


class NulTerminateTest(TocdCase):
    ARGS = ("--demo", "--nul-terminate")

    def test_every_message_ends_in_nul(self):
        c = self.tocd.client()
        c.flapon("alice")
        c.send("toc_signon h 1 alice %s english v" % roast("secret"))
        frames = [c.recv_frame() for _ in range(3)]
        self.assertEqual([d for _, _, d in frames],
                         [b"SIGN_ON:TOC1.0\0", b"CONFIG:m 1\ng Buddies\nb Bob\nb EchoBot\n\0",
                          b"NICK:Alice\0"])


class PermitDenyTest(TocdCase):
    def setUp(self):
        super().setUp()
        self.alice = self.signed_on("Alice")
        self.carol = self.signed_on("Carol Ann", "pw3")
        self.bob = self.signed_on("Bob")
        for watcher in (self.alice, self.carol):
            watcher.send("toc_add_buddy bob")
            self.assertEqual(update(watcher.recv())[:2], ("Bob", "T"))

    def flags(self):
        self.bob.sync()
        return [[update(t)[1] for t in w.sync()] for w in (self.alice, self.carol)]

    def test_deny_hides_presence_and_blocks_messages(self):
        self.bob.send("toc_add_deny alice")
        self.assertEqual(self.flags(), [["F"], []])
        self.alice.send('toc_send_im bob "hello?"')
        self.assertEqual(self.alice.recv(), "ERROR:901:bob")
        self.carol.send('toc_send_im bob "hi"')
        self.assertEqual(self.bob.recv(), "IM_IN:Carol Ann:F:hi")

    def test_permit_some_and_permit_none(self):
        self.bob.send("toc_add_permit")  # from permit-all: permit none
        self.assertEqual(self.flags(), [["F"], ["F"]])
        self.bob.send("toc_add_permit Alice")
        self.assertEqual(self.flags(), [["T"], []])
        self.carol.send('toc_send_im bob "hi"')
        self.assertEqual(self.carol.recv(), "ERROR:901:bob")
        self.bob.send("toc_add_deny")  # from permit mode: deny none
        self.assertEqual(self.flags(), [[], ["T"]])


class ConfigTest(TocdCase):
    def test_accounts_file_and_stored_config(self):
        fd, path = tempfile.mkstemp(suffix=".txt")
        self.addCleanup(os.unlink, path)
        with os.fdopen(fd, "w") as f:
            f.write("# comment\n\nDave Smith:pw:Alice, Echo Bot\n")
        tocd = Tocd("--accounts", path, "--echo", "Echo Bot")
        self.addCleanup(tocd.stop)
        c = tocd.client()
        self.assertEqual(c.signon("davesmith", "pw"),
                         ["SIGN_ON:TOC1.0", "CONFIG:m 1\ng Buddies\nb Alice\nb Echo Bot\n",
                          "NICK:Dave Smith"])
        c.send('toc_set_config "m 4\nd bob\ng Friends\nb Alice\n"')
        c.send('toc_send_im echobot "stored"')
        self.assertEqual(c.recv(), "IM_IN:Echo Bot:F:stored")
        c.close()
        c = tocd.client()
        self.assertEqual(c.signon("davesmith", "pw")[1], "CONFIG:m 4\nd bob\ng Friends\nb Alice\n")


class AccountStateTest(TocdCase):
    def test_warnings_reach_the_warned_user_and_its_watchers(self):
        alice = self.signed_on("Alice")
        bob = self.signed_on("Bob")
        alice.send("toc_add_buddy bob")
        self.assertEqual(update(alice.recv())[2], 0)
        alice.send("toc_evil Bob norm")
        self.assertEqual(bob.recv(), "EVILED:10:Alice")
        self.assertEqual(update(alice.recv())[:3], ("Bob", "T", 10))
        alice.send("toc_evil bob anon")
        self.assertEqual(bob.recv(), "EVILED:15:")
        self.assertEqual(update(alice.recv())[2], 15)
        for _ in range(10):
            alice.send("toc_evil bob norm")
        self.assertEqual([bob.recv() for _ in range(10)][-1], "EVILED:100:Alice")
        self.assertEqual([update(m)[2] for m in alice.sync()][-1], 100)
        self.assertEqual(self.tocd.ctl("account bob").split()[0], "warning=100")
        # Nobody by that name online, or a word other than norm and anon.
        alice.send("toc_evil carolann norm")
        self.assertEqual(alice.recv(), "ERROR:902:carolann")
        alice.send("toc_evil bob loud")
        self.tocd.wait_log("toc_evil needs a name and norm or anon")
        self.assertEqual(bob.sync(), [])

    def test_a_user_hidden_by_deny_cannot_be_warned(self):
        alice = self.signed_on("Alice")
        bob = self.signed_on("Bob")
        bob.send("toc_add_deny alice")
        alice.send("toc_evil bob norm")
        self.assertEqual(alice.recv(), "ERROR:902:bob")
        self.assertEqual(bob.sync(), [])

    def test_profile_and_idle_are_kept(self):
        alice = self.signed_on("Alice")
        self.assertEqual(self.tocd.ctl("account alice"), "warning=0 idle=- info=")
        alice.send('toc_set_info "<b>Hi</b>\n\\{x\\}"')
        alice.send("toc_set_idle 120")
        alice.sync()
        self.assertEqual(self.tocd.ctl("account alice"), "warning=0 idle=120 info=<b>Hi</b>\\n{x}")

    def test_state_file_keeps_configuration_profile_and_warning_across_restarts(self):
        fd, path = tempfile.mkstemp(suffix=".json")
        os.close(fd)
        os.unlink(path)
        self.addCleanup(lambda: os.path.exists(path) and os.unlink(path))
        tocd = Tocd("--demo", "--state", path)
        alice = tocd.signed_on("Alice")
        bob = tocd.signed_on("Bob")
        alice.send('toc_set_config "m 1\ng Buddies\nb Bob\nb Carol\n"')
        alice.send('toc_set_info "me"')
        bob.send("toc_evil alice norm")
        self.assertEqual(alice.recv(), "EVILED:10:Bob")
        tocd.stop()
        tocd = Tocd("--demo", "--state", path)
        self.addCleanup(tocd.stop)
        c = tocd.client()
        self.assertEqual(c.signon("alice", "secret")[1], "CONFIG:m 1\ng Buddies\nb Bob\nb Carol\n")
        self.assertEqual(tocd.ctl("account alice"), "warning=10 idle=- info=me")
        # Bob's configuration was never set: it is his starting one.
        d = tocd.client()
        self.assertEqual(d.signon("bob", "secret")[1], "CONFIG:m 1\ng Buddies\nb Alice\nb EchoBot\n")


class ControlTest(TocdCase):
    def test_pause_then_sign_on_starts_the_session_over(self):
        alice = self.signed_on("Alice")
        alice.send("toc_add_buddy echobot")
        update(alice.recv())
        self.tocd.ctl("pause alice")
        self.assertEqual(alice.recv(), "PAUSE")
        self.assertEqual(self.tocd.ctl("status alice"), "paused")
        alice.send('toc_send_im echobot "lost"')
        self.tocd.wait_log("paused: toc_send_im ignored")
        self.tocd.ctl("signon alice")
        self.assertEqual(alice.recv(), "SIGN_ON:TOC1.0")  # no echo of "lost"
        self.assertEqual(self.tocd.ctl("status alice"), "signed-on")
        self.tocd.ctl("presence echobot away")
        alice.send("toc_add_buddy echobot")
        self.assertEqual(update(alice.recv())[5], " OU")
        alice.send("toc_init_done")
        self.assertEqual(self.tocd.ctl("wait alice online 5"), "online")
        self.tocd.ctl("pause alice")
        self.tocd.ctl("signon alice full")
        self.assertEqual([alice.recv() for _ in range(4)],
                         ["PAUSE", "SIGN_ON:TOC1.0", "CONFIG:m 1\ng Buddies\nb Bob\nb EchoBot\n",
                          "NICK:Alice"])

    def test_raw_frames_errors_and_injected_ims(self):
        alice = self.signed_on("Alice")
        self.tocd.ctl(r"raw alice GOTO_URL:x:http://a\x00b")
        self.assertEqual(alice.recv_frame()[::2], (2, b"GOTO_URL:x:http://a\0b"))
        self.tocd.ctl("frame alice 9 0a0b")
        self.assertEqual(alice.recv_frame()[::2], (9, b"\n\x0b"))
        self.tocd.ctl("frame #%s 5" % self.tocd.ctl("connections").split(":")[0][1:])
        self.assertEqual(alice.recv_frame()[::2], (5, b""))
        self.tocd.ctl("error alice 901 Bob")
        self.assertEqual(alice.recv(), "ERROR:901:Bob")
        self.tocd.ctl("error alice 983")
        self.assertEqual(alice.recv(), "ERROR:983")
        self.tocd.ctl('im alice "Zed Q" hello: there')
        self.assertEqual(alice.recv(), "IM_IN:Zed Q:F:hello: there")
        self.tocd.ctl("autoim alice Bob I am away")
        self.assertEqual(alice.recv(), "IM_IN:Bob:T:I am away")
        self.tocd.ctl("bytes alice 2a02")
        self.tocd.ctl("bytes alice 0001000141")
        self.assertEqual(alice.recv(), "A")

    def test_signoff_drop_and_reset_end_the_connection(self):
        for command, frames in (("signoff", [(4, b"")]), ("drop", []), ("reset", [])):
            with self.subTest(command=command):
                alice = self.signed_on("Alice")
                self.tocd.ctl("%s alice" % command)
                self.assertEqual([(t, d) for t, _, d in alice.expect_closed()], frames)
                self.assertEqual(self.tocd.ctl("wait alice offline"), "offline")

    def test_virtual_buddy_presence(self):
        alice = self.signed_on("Alice")
        alice.send("toc_add_buddy echobot Zed")
        self.assertEqual(update(alice.recv())[:2], ("EchoBot", "T"))
        steps = [("presence echobot away", ("T", 0, " OU")),
                 ("presence echobot idle 7", ("T", 7, " OU")),
                 ("presence echobot online", ("T", 0, " O")),
                 ("presence echobot offline", ("F", 0, " O"))]
        for command, (flag, idle, uc) in steps:
            self.tocd.ctl(command)
            _, got_flag, _, _, got_idle, got_uc = update(alice.recv())
            self.assertEqual((got_flag, got_idle, got_uc), (flag, idle, uc), command)
        alice.send('toc_send_im echobot "there?"')
        self.assertEqual(alice.recv(), "ERROR:901:echobot")
        self.tocd.ctl("presence Zed online")  # a new virtual buddy
        self.assertEqual(update(alice.recv())[:2], ("Zed", "T"))

    def test_bad_control_commands_get_an_error_line(self):
        for line in ("nonsense", "pause nobody", "frame alice x", "bytes alice 0g",
                     "presence alice online", "presence zed sideways", "wait alice online 0.1",
                     "error alice abc"):
            with self.subTest(line=line):
                self.assertTrue(self.tocd.ctl_raw(line).startswith("error "))
        self.assertTrue(self.tocd.ctl("help"))

    def test_shutdown_stops_the_server(self):
        alice = self.signed_on("Alice")
        self.assertEqual(self.tocd.ctl("shutdown"), "shutdown")
        alice.expect_closed()
        self.assertEqual(self.tocd.proc.wait(timeout=5), 0)


class BadInputTest(TocdCase):
    def assert_still_serving(self, bystander):
        bystander.send('toc_send_im echobot "alive"')
        self.assertEqual(bystander.recv(), "IM_IN:EchoBot:F:alive")
        other = self.signed_on("Carol Ann", "pw3")
        other.close()

    def test_violations_close_only_the_offending_connection(self):
        bystander = self.signed_on("Bob")
        cases = {
            "garbage instead of FLAPON": lambda c: c.send_bytes(b"GET / HTTP/1.0\r\n\r\n"),
            "DATA instead of SIGNON frame": lambda c: (c.send_bytes(b"FLAPON\r\n\r\n"),
                                                       c.send("toc_signon")),
            "malformed SIGNON frame": lambda c: (c.send_bytes(b"FLAPON\r\n\r\n"),
                                                 c.send_frame(1, b"\0\0\0\1\0\1\0\x09ab")),
            "frame not starting with *": lambda c: (c.flapon("alice"),
                                                    c.send_bytes(b"+\x02\0\1\0\1\0")),
            "oversized frame": lambda c: (c.flapon("alice"),
                                          c.send_bytes(b"*\x02\0\1\x08\x01")),
            "toc_signon without NUL": lambda c: (c.flapon("alice"),
                                                 c.send_frame(2, b"toc_signon a b c d")),
            "SIGNON frame after sign-on": lambda c: (
                c.signon("alice", "secret"), c.send_frame(1, b"\0\0\0\1\0\1\0\5alice")),
            "ERROR frame after sign-on": lambda c: (c.signon("alice", "secret"),
                                                    c.send_frame(3, b"")),
            "command without NUL": lambda c: (c.signon("alice", "secret"),
                                              c.send_frame(2, b"toc_init_done")),
            "toc_init_done twice": lambda c: (c.signon("alice", "secret"),
                                              c.send("toc_init_done"), c.send("toc_init_done")),
            "client SIGNOFF": lambda c: (c.signon("alice", "secret"), c.send_frame(4, b"")),
        }
        for what, act in cases.items():
            with self.subTest(what):
                c = self.tocd.client()
                act(c)
                c.expect_closed()
                self.tocd.ctl("wait alice offline")
        self.assert_still_serving(bystander)

    def test_a_client_that_closes_at_any_byte(self):
        bystander = self.signed_on("Bob")
        handshake = (b"FLAPON\r\n\r\n" + b"*\x01\0\1\0\x0d\0\0\0\1\0\1\0\5alice"
                     + b"*\x02\0\2" + struct.pack("!H", 0))
        command = ("toc_signon h 1 alice %s english v" % roast("secret")).encode() + b"\0"
        handshake = handshake[:-2] + struct.pack("!H", len(command)) + command
        handshake += b"*\x02\0\3\0\x0etoc_init_done\0"
        for cut in range(len(handshake)):
            c = self.tocd.client()
            c.send_bytes(handshake[:cut])
            c.close()
        self.tocd.wait_connections(1)
        c = self.tocd.client()
        c.send_bytes(handshake)
        self.assertEqual(self.tocd.ctl("wait alice online"), "online")
        self.assert_still_serving(bystander)

    def test_unknown_and_malformed_commands_get_nothing(self):
        alice = self.signed_on("Alice")
        for command in ("toc_get_info bob", "no_such_command", "", "   ", "toc_send_im",
                        "toc_send_im bob", "toc_set_idle soon", 'toc_add_buddy "no body',
                        "toc_set_config", "toc_signon a b c d e f", "toc_add_buddy"):
            alice.send(command)
        self.assertEqual(alice.sync(), [])

    def test_random_frames_never_crash_the_server(self):
        bystander = self.signed_on("Bob")
        rng = random.Random(4)
        for _ in range(30):
            c = self.tocd.client()
            if rng.random() < 0.5:
                c.signon("alice", "secret")
            junk = bytes(rng.randrange(256) for _ in range(rng.randrange(1, 300)))
            if rng.random() < 0.5:
                junk = b"*" + bytes([rng.randrange(7)]) + junk
            try:
                c.send_bytes(junk)
            except OSError:
                pass
            c.close()
        self.assert_still_serving(bystander)


class TimersTest(TocdCase):
    ARGS = ("--demo", "--init-timeout", "0.3")

    def test_keep_alive_frames(self):
        tocd = Tocd("--demo", "--keepalive", "0.1")
        self.addCleanup(tocd.stop)
        c = tocd.signed_on("Alice")
        frame_type, _, data = c.recv_frame()
        self.assertEqual((frame_type, data), (5, b""))

    def test_no_init_done_closes_the_connection(self):
        c = self.signed_on("Alice", init_done=False)
        c.expect_closed()
        self.assertEqual(self.tocd.ctl("status alice"), "offline")

    def test_idle_opening_is_closed(self):
        c = self.tocd.client()
        with self.assertRaises(Closed):
            c.recv_frame()


if __name__ == "__main__":
    unittest.main()
