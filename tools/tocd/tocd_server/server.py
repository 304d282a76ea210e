"""The TOC 1.0 server: accepting, the sign-on, presence, and what the control channel drives."""

import asyncio
import itertools
import random
import time
import traceback

from . import commands, flap, state
from .chat import Chat
from .accounts import AccountError, VirtualBuddy
from .connection import (AWAIT_SIGNON_FRAME, AWAIT_TOC_SIGNON, OFFLINE, SIGNED_ON, Closing,
                         Connection, View, Violation)
from .log import Log
from .toctext import normalize, parse_args, unroast

PROTOCOL_VERSION = "TOC1.0"
# The version string of toc_signon must stay below this length.
VERSION_LIMIT = 50


class Options:
    """Server behaviour; the command line fills it in."""

    def __init__(self, **kw):
        self.port = 5190
        self.nul_terminate = False
        self.class_width = 2
        self.keep_signon_time = False
        self.keepalive = 60.0
        self.init_timeout = 30.0
        self.max_command = 2048
        self.normalized_keys = False
        self.seq_start = None
        self.formatted_names = False
        self.state_file = None
        for k, v in kw.items():
            if not hasattr(self, k):
                raise TypeError("unknown option %s" % k)
            setattr(self, k, v)


class Server:
    def __init__(self, options, accounts, virtuals, log=None):
        self.options = options
        self.log = log or Log()
        self.accounts = {}
        for a in accounts:
            if a.key in self.accounts:
                raise AccountError("screen name %r given twice" % a.name)
            self.accounts[a.key] = a
        self.virtuals = {}
        for v in virtuals:
            if v.key in self.accounts or v.key in self.virtuals:
                raise AccountError("screen name %r given twice" % v.name)
            self.virtuals[v.key] = v
        self._state_kept = {}
        if options.state_file:
            self._state_kept = state.load(options.state_file, self.accounts)
        self.connections = {}   # id -> Connection, every open one
        self.current = {}       # account key -> its signed-on Connection
        self._ids = itertools.count(1)
        self._waiters = set()
        self._tcp = None
        self._keepalive_task = None
        self.stopped = None
        self.chat = Chat(self)

    # ---- life of the server

    async def start(self):
        self.stopped = asyncio.get_running_loop().create_future()
        self._tcp = await asyncio.start_server(self._accept, "127.0.0.1", self.options.port)
        if self.options.keepalive and self.options.keepalive > 0:
            self._keepalive_task = asyncio.create_task(self._keepalive())

    @property
    def port(self):
        return self._tcp.sockets[0].getsockname()[1]

    def stop(self):
        if self._tcp is not None:
            self._tcp.close()
        if self._keepalive_task is not None:
            self._keepalive_task.cancel()
        for c in list(self.connections.values()):
            c.close("server shutting down")
        if self.stopped is not None and not self.stopped.done():
            self.stopped.set_result(None)

    def first_seq(self):
        if self.options.seq_start is not None:
            return self.options.seq_start & 0xFFFF
        return random.randint(1, 0xFFFF)

    async def _keepalive(self):
        while True:
            await asyncio.sleep(self.options.keepalive)
            for c in list(self.connections.values()):
                if c.phase in (AWAIT_SIGNON_FRAME, AWAIT_TOC_SIGNON, SIGNED_ON):
                    c.send_frame(flap.KEEPALIVE)

    # ---- waiting for state changes (control channel)

    def notify(self):
        for f in self._waiters:
            if not f.done():
                f.set_result(None)
        self._waiters.clear()

    async def wait_until(self, predicate, timeout):
        loop = asyncio.get_running_loop()
        deadline = loop.time() + timeout
        while not predicate():
            remaining = deadline - loop.time()
            if remaining <= 0:
                return False
            f = loop.create_future()
            self._waiters.add(f)
            try:
                await asyncio.wait_for(f, remaining)
            except asyncio.TimeoutError:
                pass
        return True

    # ---- one connection

    async def _accept(self, reader, writer):
        conn = Connection(self, next(self._ids), reader, writer)
        self.connections[conn.id] = conn
        peer = writer.get_extra_info("peername")
        self.log.event(conn.label, "connection from %s:%s" % (peer[0], peer[1]) if peer else "connection")
        reason = "connection ended"
        try:
            await self._serve(conn)
        except asyncio.IncompleteReadError as e:
            if conn.closed:
                reason = "closed"
            elif e.partial:
                reason = ("client closed the connection in the middle of a read (%d of %d bytes)"
                          % (len(e.partial), e.expected))
            else:
                reason = "client closed the connection"
        except Violation as e:
            reason = "protocol violation: %s" % e
        except Closing as e:
            reason = str(e)
        except (ConnectionError, OSError) as e:
            reason = "socket error: %s" % e
        except asyncio.CancelledError:
            conn.close("cancelled")
            raise
        except Exception:
            for line in traceback.format_exc().splitlines():
                self.log.warn(conn.label, line)
            reason = "internal error"
        finally:
            conn.close(reason)

    async def _serve(self, conn):
        conn.arm_timer(self.options.init_timeout, "no sign-on")
        opening = await conn.reader.readexactly(len(flap.FLAPON))
        self.log.raw(conn.label, "<-", "FLAPON", opening)
        if opening != flap.FLAPON:
            raise Violation("expected FLAPON CR LF CR LF")
        conn.phase = AWAIT_SIGNON_FRAME
        conn.send_frame(flap.SIGNON, flap.FLAP_VERSION)

        frame_type, data = await self._next_frame(conn)
        if frame_type != flap.SIGNON:
            raise Violation("expected a SIGNON frame, got %s" % flap.type_name(frame_type))
        parsed = flap.parse_client_signon(data)
        if parsed is None:
            raise Violation("SIGNON frame is not version, TLV tag, name length, name")
        version, tag, name = parsed
        if version != 1:
            self.log.warn(conn.label, "SIGNON frame has FLAP version %d, not 1" % version)
        if tag != 1:
            self.log.warn(conn.label, "SIGNON frame has TLV tag %d, not 1" % tag)
        conn.flap_name = name.decode("latin-1")
        conn.phase = AWAIT_TOC_SIGNON

        while True:
            frame_type, data = await self._next_frame(conn)
            if frame_type != flap.DATA:
                raise Violation("expected a DATA frame with toc_signon, got %s"
                                % flap.type_name(frame_type))
            words, problems = parse_args(self._command_text(conn, data))
            for p in problems:
                self.log.warn(conn.label, "toc_signon: " + p)
            if not words or words[0] != "toc_signon":
                self.log.warn(conn.label, "ignored before sign-on: %s" % (words[0] if words else "(empty)"))
                continue
            if not self._sign_on(conn, words[1:]):
                return
            break

        while True:
            frame_type, data = await self._next_frame(conn)
            if frame_type != flap.DATA:
                raise Violation("unexpected %s frame after sign-on" % flap.type_name(frame_type))
            commands.run(self, conn, self._command_text(conn, data))

    async def _next_frame(self, conn):
        """The next frame from the client other than a keep-alive."""
        while True:
            header = await conn.reader.readexactly(flap.HEADER_SIZE)
            start, frame_type, seq, length = flap.parse_header(header)
            if start != flap.START:
                self.log.raw(conn.label, "<-", "HEADER", header)
                raise Violation("frame starts with 0x%02x, not '*'" % start)
            if length > self.options.max_command:
                self.log.raw(conn.label, "<-", "HEADER", header)
                raise Violation("frame of %d bytes is over the %d-byte limit"
                                % (length, self.options.max_command))
            data = await conn.reader.readexactly(length)
            self.log.frame(conn.label, "<-", frame_type, seq, data)
            expected = None if conn.client_seq is None else (conn.client_seq + 1) & 0xFFFF
            if expected is not None and seq != expected:
                self.log.warn(conn.label, "sequence number %d, expected %d" % (seq, expected))
            conn.client_seq = seq
            if frame_type == flap.KEEPALIVE:
                continue
            if frame_type == flap.SIGNOFF:
                raise Closing("client sent SIGNOFF")
            return frame_type, data

    def _command_text(self, conn, data):
        if not data.endswith(b"\0"):
            raise Violation("DATA frame does not end in a NUL byte")
        body = data[:-1]
        if b"\0" in body:
            self.log.warn(conn.label, "NUL inside the command; the text after it is ignored")
            body = body.split(b"\0", 1)[0]
        return body.decode("latin-1")

    def _sign_on(self, conn, args):
        if len(args) != 6:
            self.log.warn(conn.label, "toc_signon has %d arguments, expected 6" % len(args))
        if len(args) >= 6 and len(args[5]) >= VERSION_LIMIT:
            self.log.warn(conn.label, "toc_signon version string is %d characters, limit %d"
                          % (len(args[5]), VERSION_LIMIT - 1))
        name = args[2] if len(args) > 2 else ""
        roasted = args[3] if len(args) > 3 else ""
        key = normalize(name)
        account = self.accounts.get(key)
        password = unroast(roasted)
        refusal = None
        if key != normalize(conn.flap_name):
            refusal = "SIGNON frame name %r differs from toc_signon name %r" % (conn.flap_name, name)
        elif account is None:
            refusal = "no account %r" % name
        elif password is None:
            refusal = "password %r is not roasted (0x and hex digits)" % roasted
        elif password != account.password:
            refusal = "wrong password for %r" % name
        if refusal is not None:
            self.log.warn(conn.label, "sign-on refused: " + refusal)
            conn.send_message("ERROR:980")
            conn.close("sign-on refused")
            return False

        old = self.current.get(key)
        if old is not None:
            old.send_frame(flap.SIGNOFF)
            old.close("signed on again on #%d" % conn.id)
        conn.account = account
        self.current[key] = conn
        conn.phase = SIGNED_ON
        conn.signon_time = int(time.time())
        self.log.event(conn.label, "signed on as %s" % account.name)
        conn.send_message("SIGN_ON:" + PROTOCOL_VERSION)
        conn.send_message("CONFIG:" + self.config_text(account))
        conn.send_message("NICK:" + account.name)
        conn.arm_timer(self.options.init_timeout, "no toc_init_done")
        self.notify()
        return True

    def save_state(self):
        """Writes what --state keeps; a file that cannot be written is logged, not fatal."""
        if not self.options.state_file:
            return
        try:
            self._state_kept = state.save(self.options.state_file, self._state_kept, self.accounts)
        except OSError as e:
            self.log.warn("tocd", "state not saved to %s: %s" % (self.options.state_file, e))

    def connection_closed(self, conn):
        self.connections.pop(conn.id, None)
        self.chat.connection_closed(conn)
        if conn.account is not None and self.current.get(conn.account.key) is conn:
            del self.current[conn.account.key]
            self.refresh(conn.account.key)
        self.notify()

    # ---- presence

    def view_of(self, key, viewer_key):
        c = self.current.get(key)
        if c is not None and c.online and c.allows(viewer_key):
            return View(True, c.signon_time, c.idle_since, c.away_message is not None,
                        c.account.evil)
        bot = self.virtuals.get(key)
        if bot is not None and bot.online:
            return View(True, bot.signon_time, bot.idle_since, bot.away, bot.evil)
        return OFFLINE

    def display_name(self, key, fallback):
        if key in self.accounts:
            return self.accounts[key].name
        if key in self.virtuals:
            return self.virtuals[key].name
        return fallback

    def config_text(self, account):
        """The stored configuration as CONFIG hands it out. With --formatted-names every buddy
        line names a known screen name as its owner formatted it ("b Erin Q" for a stored
        "b erinq"), as servers that keep the formatted name do; otherwise it is as stored."""
        if not self.options.formatted_names:
            return account.config
        lines = []
        for line in account.config.split("\n"):
            if line.startswith("b "):
                name = line[2:]
                line = "b " + self.display_name(normalize(name), name)
            lines.append(line)
        return "\n".join(lines)

    def update_buddy_text(self, name, view, previous):
        present = " O " if self.options.class_width == 3 else " O"
        if view.online:
            idle = 0 if view.idle_since is None else max(0, int((time.time() - view.idle_since) // 60))
            return "UPDATE_BUDDY:%s:T:%d:%d:%d:%s" % (name, view.evil, view.signon, idle,
                                                     " OU" if view.away else present)
        signon = previous.signon if self.options.keep_signon_time else 0
        return "UPDATE_BUDDY:%s:F:0:%d:0:%s" % (name, signon, present)

    def tell(self, conn, key, again=False):
        """Sends conn the presence of key if it changed, or, with again, whenever it is online."""
        view = self.view_of(key, conn.account.key)
        previous = conn.seen.get(key, OFFLINE)
        if view != previous or (again and view.online):
            name = self.display_name(key, conn.buddies.get(key, key))
            conn.send_message(self.update_buddy_text(name, view, previous))
        conn.seen[key] = view

    def refresh(self, key):
        """Tells every watcher of key what changed about it."""
        for c in list(self.connections.values()):
            if c.phase == SIGNED_ON and key in c.buddies:
                self.tell(c, key)

    # ---- operations of the control channel

    def find(self, who):
        """A connection by "#id" or by screen name."""
        if who.startswith("#"):
            try:
                return self.connections.get(int(who[1:]))
            except ValueError:
                return None
        return self.current.get(normalize(who))

    def status(self, name):
        c = self.current.get(normalize(name))
        return c.status() if c is not None else "offline"

    def pause(self, conn):
        conn.send_message("PAUSE")
        conn.paused = True
        self.notify()

    def resume(self, conn, full=False):
        """SIGN_ON after a PAUSE: the client starts over with its lists and toc_init_done."""
        conn.paused = False
        conn.init_done = False
        conn.buddies.clear()
        conn.seen.clear()
        conn.mode = 1
        conn.permit.clear()
        conn.deny.clear()
        conn.send_message("SIGN_ON:" + PROTOCOL_VERSION)
        if full:
            conn.send_message("CONFIG:" + self.config_text(conn.account))
            conn.send_message("NICK:" + conn.account.name)
        conn.arm_timer(self.options.init_timeout, "no toc_init_done")
        self.refresh(conn.account.key)
        self.notify()

    def set_presence(self, name, state, minutes=0):
        key = normalize(name)
        if key in self.accounts:
            raise ValueError("%s is an account; its connection decides its presence" % name)
        if not key:
            raise ValueError("empty screen name")
        bot = self.virtuals.get(key)
        if bot is None:
            bot = self.virtuals[key] = VirtualBuddy(name)
            bot.online = False
        if state in ("online", "away", "back", "idle") and not bot.online:
            bot.online = True
            bot.signon_time = int(time.time())
        if state == "online":
            bot.away = False
            bot.idle_since = None
        elif state == "offline":
            bot.online = False
            bot.away = False
            bot.idle_since = None
        elif state == "away":
            bot.away = True
        elif state == "back":
            bot.away = False
        elif state == "idle":
            bot.idle_since = None if minutes <= 0 else time.time() - minutes * 60
        else:
            raise ValueError("unknown presence %r" % state)
        self.refresh(key)
