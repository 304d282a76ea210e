"""The account as tools/tocd keeps it, through build/gatelink: a buddy added in one session is
in the list of the next, warnings both ways, and the profile from the settings."""

import re
import shutil
import tempfile
import unittest

from harness import Gatelink, Tocd, free_port, keep_logs, write_settings
from irc_lines import buddy_join, buddy_part, notice, topic, welcome_not_signed_on
from test_session import SessionCase


class Account(SessionCase):
    SETTINGS = {"Profile": "<b>Alice</b> {here}"}

    def setUp(self):
        # As SessionCase, with the settings above.
        self.tocd = Tocd(*self.TOCD_ARGS)
        self.addCleanup(self.tocd.stop)
        self.dir = tempfile.mkdtemp(prefix="gatelink-e2e-")
        self.addCleanup(shutil.rmtree, self.dir, True)
        self.port = free_port()
        write_settings(self.dir, self.tocd.port, self.port, **self.SETTINGS)
        self.gatelink = Gatelink(self.dir, wait_port=self.port)
        self.addCleanup(self.gatelink.kill)
        self.addCleanup(lambda: keep_logs(self.id(), tocd=self.tocd.log_text(),
                                          gatelink="\n".join(self.gatelink.stderr.lines())))

    def sign_off(self, client, online):
        client.send("PRIVMSG #CONTACT_LIST :DISCONNECT")
        self.expect(client, [buddy_part(name) for name in online] + [topic("Not connected to AIM")])
        self.assertRegex(client.line(), "^" + re.escape(notice("Disconnected: ")) + r"\S+$")
        self.assertEqual(self.tocd.command("wait alice offline 5"), "ok offline")

    def test_a_buddy_added_in_one_session_is_in_the_list_of_the_next(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.sign_on(client)
        client.send("PRIVMSG #CONTACT_LIST :ADDBUDDY Dave")
        self.assertEqual(client.line(), notice("Adding buddy: Dave"))
        self.tocd.wait_log(r"alice \*\* configuration stored")
        self.sign_off(client, ["EchoBot"])

        self.connect(client, "alice")
        self.expect(client, [
            notice("Successfully logged into AIM via TOC, waiting for server buddy list..."),
            notice("Adding server buddies: Bob EchoBot Dave  "),
            buddy_join("EchoBot"),
            notice("Buddylist update complete, welcome to AIM."),
            topic("Connected to AIM as Alice"),
        ])
        # The server watches Dave for this session too: he comes online, he joins.
        self.assertEqual(self.tocd.command("presence Dave online"), "ok")
        self.assertEqual(client.line(), buddy_join("Dave"))
        client.send("PRIVMSG #CONTACT_LIST :BUDDIES")
        self.expect(client, [
            notice("Buddy list saved on the server:"),
            notice("  Buddies (2 of 3 online):"),
            notice("    Bob"),
            notice("    EchoBot (online)"),
            notice("    Dave (online)"),
            notice("Permit/deny mode: permit all (everybody sees you)"),
            notice("Permit list: (none)"),
            notice("Deny list: (none)"),
        ])

    def test_warnings_and_the_profile(self):
        client = self.register()
        self.expect(client, welcome_not_signed_on("joe"))
        self.sign_on(client)
        self.assertEqual(self.tocd.command("account alice"),
                         "ok warning=0 idle=- info=<b>Alice</b> {here}")
        # Bob is not on: the server says so.
        client.send("PRIVMSG #CONTACT_LIST :WARN bob")
        self.expect(client, [notice("Warning bob."),
                             notice("TOC Error: [ERROR: 902:bob] Warning of user not currently available")])
        # A warning as the server hands it to the warned user.
        self.assertEqual(self.tocd.command("raw alice EVILED:10:Bob"), "ok")
        self.assertEqual(client.line(),
                         notice("You were warned by Bob. Your warning level is now 10%."))


if __name__ == "__main__":
    unittest.main()
