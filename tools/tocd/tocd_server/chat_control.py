"""The control channel's commands about chat rooms. ROOM is a room's name (in double quotes
when it holds spaces); a room named that does not exist yet is made."""

from .chat import Quiet, member_name
from .toctext import decode_escapes, normalize

HELP = """\
rooms                       list the rooms: id:name:member,member...
room-enter ROOM NAME        a member with no connection, NAME, comes into ROOM
room-say ROOM NAME TEXT     NAME, a member of ROOM, says TEXT there
room-whisper ROOM NAME TO TEXT   NAME whispers TEXT to TO in ROOM
room-leave ROOM NAME        NAME leaves ROOM
room-invite NAME ROOM FROM [TEXT]   send NAME an invitation to ROOM from FROM
room-close ROOM             everybody leaves ROOM (each connection gets CHAT_LEFT)"""


class ChatControl:
    """Mixed into Control: each do_ method is one command."""

    def _room(self, name, make=False):
        chat = self.server.chat
        room = chat.room(name) if make else chat.find(name)
        if room is None:
            raise ValueError("no room %s" % name)
        return room

    def _room_member(self, room, name):
        member = room.members.get(normalize(name))
        if member is None:
            raise ValueError("%s is not in %s" % (name, room.name))
        return member

    def do_rooms(self, rest):
        return " ".join("%s:%s:%s" % (r.id, r.name, ",".join(member_name(m) for m in r.members.values()))
                        for r in self.server.chat.rooms.values())

    def do_room_enter(self, rest):
        (room_name, name), _ = self._need(rest, 2, "room-enter ROOM NAME")
        chat = self.server.chat
        chat.enter(self._room(room_name, make=True), chat.bots.get(normalize(name)) or Quiet(name))
        return self._room(room_name).id

    def do_room_say(self, rest):
        (room_name, name), text = self._need(rest, 2, "room-say ROOM NAME TEXT")
        room = self._room(room_name)
        self.server.chat.say(room, self._room_member(room, name), decode_escapes(text))

    def do_room_whisper(self, rest):
        (room_name, name, to), text = self._need(rest, 3, "room-whisper ROOM NAME TO TEXT")
        room = self._room(room_name)
        if not self.server.chat.whisper(room, self._room_member(room, name), normalize(to),
                                        decode_escapes(text)):
            raise ValueError("%s is not in %s" % (to, room.name))

    def do_room_leave(self, rest):
        (room_name, name), _ = self._need(rest, 2, "room-leave ROOM NAME")
        room = self._room(room_name)
        self._room_member(room, name)
        self.server.chat.leave(room, normalize(name))

    def do_room_invite(self, rest):
        (name, room_name, sender), text = self._need(rest, 3, "room-invite NAME ROOM FROM [TEXT]")
        conn = self._signed_on(name)
        room = self._room(room_name, make=True)
        room.invited.add(conn.account.key)
        conn.send_message("CHAT_INVITE:%s:%s:%s:%s" % (room.name, room.id, sender,
                                                       decode_escapes(text)))
        return room.id

    def do_room_close(self, rest):
        (room_name,), _ = self._need(rest, 1, "room-close ROOM")
        self.server.chat.close(self._room(room_name))
