"""The lines the gateway sends, as the IRC client sees them."""

import os
import re

CHANNEL = "#CONTACT_LIST"
# The version is written once, in the project() line of the top CMakeLists.txt.
with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "CMakeLists.txt")) as _top:
    VERSION = re.search(r"project\(Gatelink VERSION ([0-9.]+)", _top.read()).group(1)


def notice(text):
    return ":Gatelink!Gatelink@localhost PRIVMSG %s :%s" % (CHANNEL, text)


def topic(text):
    return ":Gatelink TOPIC %s :%s" % (CHANNEL, text)


def buddy(name):
    return ":%s-AIM!%s@aim.toc.gatelink" % (name, name)


def buddy_join(name):
    return buddy(name) + " JOIN " + CHANNEL


def buddy_part(name):
    return buddy(name) + " PART " + CHANNEL


def buddy_action(name, text):
    return buddy(name) + " PRIVMSG %s :\x01ACTION %s\x01" % (CHANNEL, text)


def from_buddy(name, to, text):
    return buddy(name) + " PRIVMSG %s :%s" % (to, text)


def registration(nick):
    return [
        ":Gatelink 003 %s :Welcome to the TOC gateway to AIM" % nick,
        ":Gatelink 004 %s Gatelink  v%s Gatelink-TOC-%s" % (nick, VERSION, VERSION),
        ":Gatelink 376 %s :END" % nick,
        ":Gatelink 318 %s %s :End" % (nick, CHANNEL),
    ]


def welcome_head(nick):
    return [
        ":%s!user@localhost JOIN %s" % (nick, CHANNEL),
        ":Gatelink 353 %s @ %s :@%s @Gatelink" % (nick, CHANNEL, nick),
        ":Gatelink 366 %s %s :End" % (nick, CHANNEL),
        ":Gatelink 368 %s %s :End" % (nick, CHANNEL),
        ":Gatelink 315 %s %s :End" % (nick, CHANNEL),
        notice('Welcome to your "Contact list".'),
        notice('Your buddies will "join" this channel when they log into AIM and will "part" '
               'when they sign off.'),
    ]


def welcome_not_signed_on(nick):
    return welcome_head(nick) + [
        topic("Not connected to AIM"),
        notice('Please type: "CONNECT <aimusername> <aimpassword>" to log into AIM.'),
        notice('Type "HELP" for a listing of commands.'),
    ]


def welcome_signed_on(nick, aim_name):
    return welcome_head(nick) + [
        topic("Connected to AIM as " + aim_name),
        notice('Type "HELP" for a listing of commands.'),
    ]


PLAYBACK_START = notice("Welcome back, heres what happened while you were disconnected:")
PLAYBACK_END = notice("End of playback.")
