"""One client connection: its state, its frames out, its end."""

import asyncio
import collections
import socket
import struct

from . import flap

# TOC sends at most 8 KB of message text to a client.
MAX_TO_CLIENT = 8192
# A client that stops reading is cut off before its backlog eats the memory.
WRITE_BACKLOG_LIMIT = 1 << 20


class Closing(Exception):
    """Ends the connection; the text is the reason logged."""


class Violation(Closing):
    """The client broke the protocol."""


View = collections.namedtuple("View", "online signon idle_since away evil")
OFFLINE = View(False, 0, None, False, 0)

# Phases of a connection.
AWAIT_FLAPON = "flapon"
AWAIT_SIGNON_FRAME = "signon-frame"
AWAIT_TOC_SIGNON = "toc-signon"
SIGNED_ON = "signed-on"
CLOSED = "closed"


class Connection:
    def __init__(self, server, cid, reader, writer):
        self.server = server
        self.id = cid
        self.reader = reader
        self.writer = writer
        self.account = None
        self.flap_name = ""
        self.phase = AWAIT_FLAPON
        self.paused = False
        # Seen by others: set by toc_init_done, kept through a PAUSE.
        self.online = False
        # toc_init_done has come since the last SIGN_ON.
        self.init_done = False
        self.buddies = {}   # normalized name -> name as the client wrote it
        self.seen = {}      # normalized name -> View last sent to this client
        self.mode = 1       # 1 permit all, 2 deny all, 3 permit some, 4 deny some
        self.permit = set()
        self.deny = set()
        self.away_message = None
        self.idle_since = None
        self.signon_time = 0
        self.next_seq = server.first_seq()
        self.client_seq = None
        self.timer = None
        self.closed = False

    @property
    def label(self):
        return "#%d %s" % (self.id, self.account.key if self.account else "-")

    def allows(self, viewer_key):
        if self.mode == 2:
            return False
        if self.mode == 3:
            return viewer_key in self.permit
        if self.mode == 4:
            return viewer_key not in self.deny
        return True

    def status(self):
        if self.closed:
            return "offline"
        if self.phase != SIGNED_ON:
            return self.phase
        if self.paused:
            return "paused"
        return "online" if self.init_done else "signed-on"

    def send_frame(self, frame_type, data=b""):
        if self.closed:
            return
        seq = self.next_seq
        self.next_seq = (seq + 1) & 0xFFFF
        self.server.log.frame(self.label, "->", frame_type, seq, data)
        self.writer.write(flap.build_frame(frame_type, seq, data))
        if self.writer.transport.get_write_buffer_size() > WRITE_BACKLOG_LIMIT:
            self.close("client is not reading its data")

    def send_message(self, text):
        data = text.encode("latin-1")
        room = MAX_TO_CLIENT - (1 if self.server.options.nul_terminate else 0)
        if len(data) > room:
            self.server.log.warn(self.label, "message cut to the %d-byte limit" % MAX_TO_CLIENT)
            data = data[:room]
        if self.server.options.nul_terminate:
            data += b"\0"
        self.send_frame(flap.DATA, data)

    def send_bytes(self, data):
        """Unframed bytes, for the control channel's broken-stream tests."""
        if self.closed:
            return
        self.server.log.raw(self.label, "->", "BYTES", data)
        self.writer.write(data)

    def arm_timer(self, seconds, reason):
        self.cancel_timer()
        if seconds and seconds > 0:
            loop = asyncio.get_running_loop()
            self.timer = loop.call_later(seconds, self.close, "timeout: " + reason)

    def cancel_timer(self):
        if self.timer is not None:
            self.timer.cancel()
            self.timer = None

    def close(self, reason, reset=False):
        if self.closed:
            return
        self.closed = True
        self.phase = CLOSED
        self.cancel_timer()
        self.server.log.event(self.label, "closed: " + reason)
        self.server.connection_closed(self)
        try:
            if reset:
                sock = self.writer.get_extra_info("socket")
                if sock is not None:
                    sock.setsockopt(socket.SOL_SOCKET, socket.SO_LINGER, struct.pack("ii", 1, 0))
                self.writer.transport.abort()
            else:
                self.writer.close()
        except (OSError, RuntimeError):
            pass
