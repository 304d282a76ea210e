"""The control channel: one command a line in, one reply line out.

Replies are "ok", "ok <information>" or "error <reason>". NAME is a screen
name (its signed-on connection) or "#<id>" (a connection by the id the log
shows). A word may be put in double quotes to hold spaces. TEXT is the rest
of the line, where \\n \\r \\t \\0 \\\\ and \\xHH stand for those bytes.
"""

import asyncio
import time

from . import chat_control, flap
from .chat_control import ChatControl
from .toctext import decode_escapes, encode_escapes, normalize

HELP = """\
connections                 list the open connections: #id:name:state
status NAME                 offline, signed-on, online or paused
wait NAME STATE [SECONDS]   reply when NAME reaches STATE (default 10 s)
pause NAME                  send PAUSE; the connection's commands are ignored
signon NAME [full]          send SIGN_ON (with full also CONFIG and NICK) after a pause
raw NAME TEXT               send TEXT as one DATA frame, exactly, no NUL added
frame NAME TYPE [HEX]       send a frame of any type with the data given in hex
bytes NAME HEX              send bytes unframed (partial or broken frames)
signoff NAME                send a SIGNOFF frame and close the connection
error NAME CODE [TEXT]      send ERROR:CODE or ERROR:CODE:TEXT
drop NAME                   close the connection
reset NAME                  abort the connection with a TCP reset
presence NAME online|offline|away|back|idle MINUTES   set a virtual buddy's presence
account NAME                what the server keeps of an account: warning, idle, info
im NAME FROM TEXT           deliver IM_IN:FROM:F:TEXT
autoim NAME FROM TEXT       deliver IM_IN:FROM:T:TEXT
shutdown                    stop the server
help                        this list"""

STATES = ("offline", "signed-on", "online", "paused")


class ControlError(ValueError):
    pass


def take_word(text):
    """The first word of text and what follows the one space after it."""
    text = text.lstrip(" ")
    if text.startswith('"'):
        end = text.find('"', 1)
        if end < 0:
            raise ControlError("unterminated quote")
        rest = text[end + 1:]
        return text[1:end], rest[1:] if rest.startswith(" ") else rest
    space = text.find(" ")
    if space < 0:
        return text, ""
    return text[:space], text[space + 1:]


def take_words(text, count):
    words = []
    for _ in range(count):
        word, text = take_word(text)
        if word == "" and not text:
            break
        words.append(word)
    return words, text


class Control(ChatControl):
    def __init__(self, server):
        self.server = server
        self._tcp = None

    async def start(self, port):
        self._tcp = await asyncio.start_server(self._accept, "127.0.0.1", port)

    @property
    def port(self):
        return self._tcp.sockets[0].getsockname()[1]

    def stop(self):
        if self._tcp is not None:
            self._tcp.close()

    async def _accept(self, reader, writer):
        log = self.server.log
        try:
            while True:
                try:
                    line = await reader.readline()
                except ValueError:
                    writer.write(b"error line too long\n")
                    break
                if not line:
                    break
                text = line.decode("latin-1").rstrip("\r\n")
                if not text.strip():
                    continue
                log.line("control", "<- " + text)
                reply = await self.execute(text)
                log.line("control", "-> " + reply)
                writer.write(reply.encode("latin-1", "replace") + b"\n")
                await writer.drain()
                if reply == "ok shutdown":
                    self.server.stop()
                    break
        except (ConnectionError, OSError):
            pass
        finally:
            try:
                writer.close()
            except (OSError, RuntimeError):
                pass

    async def execute(self, text):
        command, rest = take_word(text)
        handler = getattr(self, "do_" + command.replace("-", "_"), None)
        if handler is None or not command:
            return "error unknown command %r (try help)" % command
        try:
            result = handler(rest)
            if asyncio.iscoroutine(result):
                result = await result
        except ControlError as e:
            return "error %s" % e
        except ValueError as e:
            return "error %s" % e
        return "ok" if not result else "ok " + result

    def _conn(self, name):
        conn = self.server.find(name)
        if conn is None or conn.closed:
            raise ControlError("no connection for %s" % name)
        return conn

    def _signed_on(self, name):
        conn = self._conn(name)
        if conn.account is None:
            raise ControlError("%s has not signed on" % name)
        return conn

    def do_help(self, rest):
        return (HELP + "\n" + chat_control.HELP).replace("\n", " | ")

    def do_connections(self, rest):
        return " ".join("#%d:%s:%s" % (c.id, c.account.key if c.account else "-", c.status())
                        for c in self.server.connections.values())

    def do_status(self, rest):
        (name,), _ = self._need(rest, 1, "status NAME")
        return self.server.status(name)

    async def do_wait(self, rest):
        words, _ = take_words(rest, 3)
        if len(words) < 2:
            raise ControlError("usage: wait NAME STATE [SECONDS]")
        name, state = words[0], words[1]
        if state not in STATES:
            raise ControlError("state is one of %s" % ", ".join(STATES))
        seconds = float(words[2]) if len(words) > 2 else 10.0
        if await self.server.wait_until(lambda: self.server.status(name) == state, seconds):
            return state
        raise ControlError("timeout: %s is %s" % (name, self.server.status(name)))

    def do_pause(self, rest):
        (name,), _ = self._need(rest, 1, "pause NAME")
        self.server.pause(self._signed_on(name))

    def do_signon(self, rest):
        words, _ = take_words(rest, 2)
        if not words:
            raise ControlError("usage: signon NAME [full]")
        self.server.resume(self._signed_on(words[0]), full=len(words) > 1 and words[1] == "full")

    def do_raw(self, rest):
        (name,), text = self._need(rest, 1, "raw NAME TEXT")
        self._conn(name).send_frame(flap.DATA, decode_escapes(text).encode("latin-1"))

    def do_frame(self, rest):
        words, _ = take_words(rest, 3)
        if len(words) < 2:
            raise ControlError("usage: frame NAME TYPE [HEX]")
        frame_type = int(words[1], 0)
        if not 0 <= frame_type <= 255:
            raise ControlError("frame type is 0 to 255")
        self._conn(words[0]).send_frame(frame_type, self._hex(words[2] if len(words) > 2 else ""))

    def do_bytes(self, rest):
        (name, digits), _ = self._need(rest, 2, "bytes NAME HEX")
        self._conn(name).send_bytes(self._hex(digits))

    def do_signoff(self, rest):
        (name,), _ = self._need(rest, 1, "signoff NAME")
        conn = self._conn(name)
        conn.send_frame(flap.SIGNOFF)
        conn.close("SIGNOFF from the control channel")

    def do_error(self, rest):
        (name, code), text = self._need(rest, 2, "error NAME CODE [TEXT]")
        if not code.isdigit():
            raise ControlError("the error code is a number")
        text = decode_escapes(text)
        self._conn(name).send_message("ERROR:%s" % code + (":" + text if text else ""))

    def do_drop(self, rest):
        (name,), _ = self._need(rest, 1, "drop NAME")
        self._conn(name).close("dropped from the control channel")

    def do_reset(self, rest):
        (name,), _ = self._need(rest, 1, "reset NAME")
        self._conn(name).close("reset from the control channel", reset=True)

    def do_presence(self, rest):
        words, _ = take_words(rest, 3)
        if len(words) < 2:
            raise ControlError("usage: presence NAME online|offline|away|back|idle MINUTES")
        minutes = 0
        if words[1] == "idle":
            if len(words) < 3:
                raise ControlError("usage: presence NAME idle MINUTES")
            minutes = int(words[2])
        self.server.set_presence(words[0], words[1], minutes)

    def do_account(self, rest):
        (name,), _ = self._need(rest, 1, "account NAME")
        account = self.server.accounts.get(normalize(name))
        if account is None:
            raise ControlError("no account %s" % name)
        conn = self.server.current.get(account.key)
        idle = "-"
        if conn is not None and conn.idle_since is not None:
            idle = "%d" % max(0, int(time.time() - conn.idle_since))
        return "warning=%d idle=%s info=%s" % (account.evil, idle, encode_escapes(account.info))

    def do_im(self, rest, auto=False):
        (name, sender), text = self._need(rest, 2, "im NAME FROM TEXT")
        conn = self._signed_on(name)
        conn.send_message("IM_IN:%s:%s:%s" % (sender, "T" if auto else "F", decode_escapes(text)))

    def do_autoim(self, rest):
        return self.do_im(rest, auto=True)

    def do_shutdown(self, rest):
        return "shutdown"

    @staticmethod
    def _need(rest, count, usage):
        words, text = take_words(rest, count)
        if len(words) < count:
            raise ControlError("usage: " + usage)
        return words, text

    @staticmethod
    def _hex(digits):
        try:
            return bytes.fromhex(digits)
        except ValueError:
            raise ControlError("not hex digits: %r" % digits) from None
