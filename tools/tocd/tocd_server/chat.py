"""Chat rooms: joined by name on exchange 4, their members, messages to everybody inside,
whispers, invitations, leaving; and room bots, which sit in a room and talk.

    toc_chat_join <exchange> <room name>      CHAT_JOIN:<id>:<name>, then
                                              CHAT_UPDATE_BUDDY:<id>:T:<everybody inside>
    toc_chat_send <id> <message>              CHAT_IN:<id>:<sender>:F:<message> to everybody
                                              inside, the sender too
    toc_chat_whisper <id> <user> <message>    CHAT_IN:<id>:<sender>:T:<message> to the user
    toc_chat_invite <id> <message> <buddy>... CHAT_INVITE:<name>:<id>:<sender>:<message>
    toc_chat_accept <id>                      as a join, for a room one was invited to
    toc_chat_leave <id>                       CHAT_LEFT:<id>; the others get
                                              CHAT_UPDATE_BUDDY:<id>:F:<name>

A room that cannot be joined (another exchange, an empty or closed name, an accept without
an invitation) gets ERROR:950:<the room as asked for>.
"""

import itertools

from .toctext import normalize

PUBLIC_EXCHANGE = "4"
FIRST_ROOM_ID = 1001


def room_key(name):
    """Room names compare without case, runs of spaces as one."""
    return " ".join(name.lower().split())


class RoomBot:
    """A member with no connection behind it. It greets whoever comes in, says again what the
    others say, whispers back what is whispered to it, and follows invitations. Virtual buddies follow
    invitations too, as quiet members."""

    def __init__(self, name):
        self.name = name
        self.key = normalize(name)

    def greeting(self, room, newcomer):
        return "Welcome to %s, %s! Say something and I will say it again." % (room.name, newcomer)

    def answer(self, sender, message):
        return "%s said: %s" % (sender, message)

    def whisper_answer(self, message):
        return "You whispered: %s" % message


class Quiet:
    """A member the control channel put in, who says only what it is told to."""

    def __init__(self, name):
        self.name = name
        self.key = normalize(name)


class Room:
    def __init__(self, rid, name):
        self.id = rid
        self.name = name
        self.members = {}   # key -> Connection, RoomBot or Quiet, in the order they came
        self.invited = set()


def member_name(member):
    return member.account.name if hasattr(member, "account") else member.name


def is_connection(member):
    return hasattr(member, "send_message")


class Chat:
    def __init__(self, server):
        self.server = server
        self.rooms = {}      # id -> Room
        self._ids = itertools.count(FIRST_ROOM_ID)
        self.bots = {}       # key -> RoomBot
        self.closed = set()  # room keys that refuse every join

    # ---- the rooms

    def find(self, name):
        key = room_key(name)
        for room in self.rooms.values():
            if room_key(room.name) == key:
                return room
        return None

    def room(self, name):
        """The room of that name, made when there is none."""
        room = self.find(name)
        if room is None:
            room = Room(str(next(self._ids)), name)
            self.rooms[room.id] = room
        return room

    def by_id(self, rid):
        return self.rooms.get(rid)

    def add_bot(self, name, room_name):
        bot = self.bots.get(normalize(name)) or RoomBot(name)
        self.bots[bot.key] = bot
        self.enter(self.room(room_name), bot)

    # ---- members coming and going

    def enter(self, room, member):
        key = member.key if not is_connection(member) else member.account.key
        if key in room.members:
            return
        name = member_name(member)
        room.members[key] = member
        room.invited.discard(key)
        self.server.log.event("chat", "%s entered %s (%s)" % (name, room.name, room.id))
        if is_connection(member):
            member.send_message("CHAT_JOIN:%s:%s" % (room.id, room.name))
            member.send_message("CHAT_UPDATE_BUDDY:%s:T:%s" % (
                room.id, ":".join(member_name(m) for m in room.members.values())))
        for other_key, other in list(room.members.items()):
            if other_key != key and is_connection(other):
                other.send_message("CHAT_UPDATE_BUDDY:%s:T:%s" % (room.id, name))
        for bot in self._bots_in(room):
            if bot is not member:
                self.say(room, bot, bot.greeting(room, name))

    def leave(self, room, key, tell=True):
        member = room.members.pop(key, None)
        if member is None:
            return
        name = member_name(member)
        self.server.log.event("chat", "%s left %s (%s)" % (name, room.name, room.id))
        if tell and is_connection(member):
            member.send_message("CHAT_LEFT:%s" % room.id)
        for other in list(room.members.values()):
            if is_connection(other):
                other.send_message("CHAT_UPDATE_BUDDY:%s:F:%s" % (room.id, name))
        if not room.members:
            del self.rooms[room.id]

    def close(self, room):
        for key in list(room.members):
            self.leave(room, key)
        self.rooms.pop(room.id, None)

    def connection_closed(self, conn):
        if conn.account is None:
            return
        for room in list(self.rooms.values()):
            if room.members.get(conn.account.key) is conn:
                self.leave(room, conn.account.key, tell=False)

    # ---- talking

    def say(self, room, member, message):
        sender = member_name(member)
        for other in list(room.members.values()):
            if is_connection(other):
                other.send_message("CHAT_IN:%s:%s:F:%s" % (room.id, sender, message))
        if isinstance(member, RoomBot):
            return
        for bot in self._bots_in(room):
            self.say(room, bot, bot.answer(sender, message))

    def whisper(self, room, member, dest_key, message):
        target = room.members.get(dest_key)
        sender = member_name(member)
        if target is None:
            return False
        if is_connection(target):
            target.send_message("CHAT_IN:%s:%s:T:%s" % (room.id, sender, message))
        elif isinstance(target, RoomBot) and is_connection(member):
            member.send_message("CHAT_IN:%s:%s:T:%s" % (
                room.id, target.name, target.whisper_answer(message)))
        return True

    def invite(self, room, sender, key, message):
        """Invites key; False when nobody of that name can be invited."""
        conn = self.server.current.get(key)
        if conn is not None and conn.online:
            room.invited.add(key)
            conn.send_message("CHAT_INVITE:%s:%s:%s:%s" % (room.name, room.id, sender, message))
            return True
        bot = self.bots.get(key)
        if bot is not None:
            self.enter(room, bot)
            return True
        # A virtual buddy follows an invitation too, and then sits there quietly.
        buddy = self.server.virtuals.get(key)
        if buddy is not None and buddy.online:
            self.enter(room, Quiet(buddy.name))
            return True
        return False

    def _bots_in(self, room):
        return [m for m in list(room.members.values()) if isinstance(m, RoomBot)]


# ---- the client's commands (commands.run calls them with the words after the command)

def _member_room(server, conn, rid, command):
    room = server.chat.by_id(rid)
    if room is None or room.members.get(conn.account.key) is not conn:
        server.log.warn(conn.label, "%s: not in a room %s" % (command, rid))
        return None
    return room


def chat_join(server, conn, args):
    if len(args) < 2:
        server.log.warn(conn.label, "toc_chat_join needs an exchange and a room name")
        return
    exchange, name = args[0], args[1]
    chat = server.chat
    if exchange != PUBLIC_EXCHANGE or not room_key(name) or room_key(name) in chat.closed:
        conn.send_message("ERROR:950:%s" % name)
        return
    chat.enter(chat.room(name), conn)


def chat_accept(server, conn, args):
    rid = args[0] if args else ""
    room = server.chat.by_id(rid)
    if room is None or conn.account.key not in room.invited:
        conn.send_message("ERROR:950:%s" % rid)
        return
    server.chat.enter(room, conn)


def chat_send(server, conn, args):
    if len(args) < 2:
        server.log.warn(conn.label, "toc_chat_send needs a room id and a message")
        return
    room = _member_room(server, conn, args[0], "toc_chat_send")
    if room is not None:
        server.chat.say(room, conn, args[1])


def chat_whisper(server, conn, args):
    if len(args) < 3:
        server.log.warn(conn.label, "toc_chat_whisper needs a room id, a user and a message")
        return
    room = _member_room(server, conn, args[0], "toc_chat_whisper")
    if room is not None and not server.chat.whisper(room, conn, normalize(args[1]), args[2]):
        server.log.warn(conn.label, "toc_chat_whisper: %s is not in %s" % (args[1], room.name))


def chat_invite(server, conn, args):
    if len(args) < 3:
        server.log.warn(conn.label, "toc_chat_invite needs a room id, a message and a buddy")
        return
    room = _member_room(server, conn, args[0], "toc_chat_invite")
    if room is None:
        return
    for buddy in args[2:]:
        if not server.chat.invite(room, conn.account.name, normalize(buddy), args[1]):
            conn.send_message("ERROR:901:%s" % buddy)


def chat_leave(server, conn, args):
    room = _member_room(server, conn, args[0] if args else "", "toc_chat_leave")
    if room is not None:
        server.chat.leave(room, conn.account.key)


COMMANDS = {
    "toc_chat_join": chat_join,
    "toc_chat_accept": chat_accept,
    "toc_chat_send": chat_send,
    "toc_chat_whisper": chat_whisper,
    "toc_chat_invite": chat_invite,
    "toc_chat_leave": chat_leave,
}


# ---- the command line

DEMO_BOT = ("RoomBot", "Lobby")


def add_arguments(parser):
    parser.add_argument("--room-bot", action="append", default=[], metavar="NAME@ROOM",
                        help="a room bot NAME that sits in ROOM (made on exchange 4) and talks; "
                             "--demo has RoomBot@Lobby")
    parser.add_argument("--closed-room", action="append", default=[], metavar="ROOM",
                        help="a room name every join of which gets ERROR:950")


def configure(server, args):
    bots = [DEMO_BOT] if args.demo else []
    for entry in args.room_bot:
        name, at, room = entry.partition("@")
        if not at or not normalize(name) or not room_key(room):
            raise ValueError("--room-bot %r is not NAME@ROOM" % entry)
        bots.append((name, room))
    for name, room in bots:
        server.chat.add_bot(name, room)
    server.chat.closed.update(room_key(r) for r in args.closed_room)
