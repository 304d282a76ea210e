"""The commands a signed-on client sends, one function each."""

import time

from . import chat
from .connection import Violation
from .toctext import normalize, parse_args


def run(server, conn, text):
    words, problems = parse_args(text)
    for p in problems:
        server.log.warn(conn.label, p)
    if not words:
        server.log.warn(conn.label, "empty command ignored")
        return
    if conn.paused:
        server.log.warn(conn.label, "paused: %s ignored" % words[0])
        return
    handler = COMMANDS.get(words[0])
    if handler is None:
        server.log.warn(conn.label, "%s is not a command this server knows; ignored" % words[0])
        return
    handler(server, conn, words[1:])


def signon(server, conn, args):
    server.log.warn(conn.label, "toc_signon after sign-on ignored")


def init_done(server, conn, args):
    if conn.init_done:
        raise Violation("toc_init_done twice after one SIGN_ON")
    conn.init_done = True
    conn.online = True
    conn.cancel_timer()
    server.log.event(conn.label, "online")
    server.refresh(conn.account.key)
    server.notify()


def send_im(server, conn, args):
    if len(args) < 2:
        server.log.warn(conn.label, "toc_send_im needs a name and a message")
        return
    auto = len(args) >= 3 and args[2] == "auto"
    if len(args) > 3 or (len(args) == 3 and not auto):
        server.log.warn(conn.label, "toc_send_im: extra arguments ignored")
    dest, message = args[0], args[1]
    key = _recipient_key(server, dest)
    sender = conn.account
    target = server.current.get(key)
    if target is not None and target.online and target.allows(sender.key):
        target.send_message("IM_IN:%s:%s:%s" % (sender.name, "T" if auto else "F", message))
        return
    bot = server.virtuals.get(key)
    if bot is not None and bot.online:
        if bot.echo and not auto:
            conn.send_message("IM_IN:%s:F:%s" % (bot.name, message))
        return
    conn.send_message("ERROR:901:%s" % dest)


def _recipient_key(server, dest):
    """The key an IM's recipient is found by; None for no recipient at all.

    With --normalized-keys the name is the key exactly as written, as on a server that keeps
    its users under the normalized form only: "Dave" or "dave smith" finds nobody."""
    if server.options.normalized_keys:
        return dest if dest == normalize(dest) else None
    return normalize(dest)


def add_buddy(server, conn, args):
    for name in args:
        key = normalize(name)
        if key:
            conn.buddies[key] = name
            server.tell(conn, key, again=True)


def remove_buddy(server, conn, args):
    for name in args:
        key = normalize(name)
        conn.buddies.pop(key, None)
        conn.seen.pop(key, None)


def store_one_argument(server, conn, args, command, what, attribute):
    """Keeps the command's one quoted argument on the account (and in the state file)."""
    if not args:
        server.log.warn(conn.label, "%s without a %s ignored" % (command, what))
        return
    if len(args) > 1:
        server.log.warn(conn.label, "%s: %d words; the %s must be one quoted argument, only "
                      "the first is stored" % (command, len(args), what))
    setattr(conn.account, attribute, args[0])
    server.log.event(conn.label, "%s stored (%d bytes)" % (what, len(args[0])))
    server.save_state()


def set_config(server, conn, args):
    store_one_argument(server, conn, args, "toc_set_config", "configuration", "config")


def set_info(server, conn, args):
    store_one_argument(server, conn, args, "toc_set_info", "profile", "info")


# How much a warning adds to the warned user's level, in percent; an anonymous one counts less.
WARNING_STEP = {"norm": 10, "anon": 5}


def evil(server, conn, args):
    """toc_evil <name> norm|anon: the warned user hears EVILED with its new level (and who,
    unless anonymous); its watchers see the level in UPDATE_BUDDY. Nobody online by that name
    (or hiding from the warner): ERROR:902 to the warner."""
    if len(args) != 2 or args[1] not in WARNING_STEP:
        server.log.warn(conn.label, "toc_evil needs a name and norm or anon")
        return
    name, how = args
    key = normalize(name)
    step = WARNING_STEP[how]
    target = server.current.get(key)
    if target is not None and target.online and target.allows(conn.account.key):
        account = target.account
        account.evil = min(100, account.evil + step)
        target.send_message("EVILED:%d:%s" % (account.evil, "" if how == "anon" else conn.account.name))
        server.log.event(conn.label, "warned %s (%s): now %d%%" % (account.name, how, account.evil))
        server.save_state()
        server.refresh(key)
        return
    bot = server.virtuals.get(key)
    if bot is not None and bot.online:
        bot.evil = min(100, bot.evil + step)
        server.refresh(key)
        return
    conn.send_message("ERROR:902:%s" % name)


def set_away(server, conn, args):
    conn.away_message = args[0] if args else None
    server.log.event(conn.label, "away" if args else "back")
    server.refresh(conn.account.key)


def set_idle(server, conn, args):
    try:
        seconds = int(args[0]) if args else None
    except ValueError:
        seconds = None
    if seconds is None or seconds < 0:
        server.log.warn(conn.label, "toc_set_idle needs a number of seconds")
        return
    conn.idle_since = None if seconds == 0 else time.time() - seconds
    server.refresh(conn.account.key)


def _add_to_list(server, conn, args, mode, names, word):
    # From any other mode this starts an empty list: with no names, permit (deny) none.
    if conn.mode != mode:
        conn.mode = mode
        names.clear()
    names.update(k for k in map(normalize, args) if k)
    server.log.event(conn.label, "%s some: %s" % (word, " ".join(sorted(names))))
    server.refresh(conn.account.key)


def add_permit(server, conn, args):
    _add_to_list(server, conn, args, 3, conn.permit, "permit")


def add_deny(server, conn, args):
    _add_to_list(server, conn, args, 4, conn.deny, "deny")


COMMANDS = {
    "toc_signon": signon,
    "toc_init_done": init_done,
    "toc_send_im": send_im,
    "toc_add_buddy": add_buddy,
    "toc_remove_buddy": remove_buddy,
    "toc_set_config": set_config,
    "toc_set_away": set_away,
    "toc_set_idle": set_idle,
    "toc_set_info": set_info,
    "toc_evil": evil,
    "toc_add_permit": add_permit,
    "toc_add_deny": add_deny,
}

# The chat rooms' commands live with the rooms (chat.py).
COMMANDS.update(chat.COMMANDS)
