"""Command line of tocd."""

import argparse
import asyncio
import os
import signal
import sys

from . import chat
from .accounts import AccountError, VirtualBuddy, demo_set, load_accounts_file, parse_account
from .control import Control
from .log import Log
from .server import Options, Server


def _bytes_arg(text):
    # Screen names and passwords are bytes on the wire; take argv's bytes as they are.
    return os.fsencode(text).decode("latin-1")


def build_parser():
    # Named as it was started: the package installs it as gatelink-tocd.
    p = argparse.ArgumentParser(
        prog=os.path.basename(sys.argv[0]) or "tocd",
        description="A small TOC 1.0 server on 127.0.0.1 for trials and end-to-end tests.")
    p.add_argument("--port", type=int, default=5190,
                   help="TOC port (default 5190; 0 picks a free one). Printed as 'port N' on "
                        "the first line of standard output")
    p.add_argument("--control-port", type=int, default=None,
                   help="open the control channel on this port (0 picks a free one); printed "
                        "as 'control-port N' on the next line")
    p.add_argument("--account", action="append", default=[], metavar="NAME:PASSWORD[:BUDDY,...]",
                   type=_bytes_arg, help="an account; may be given several times")
    p.add_argument("--accounts", metavar="FILE",
                   help="accounts from a file, one NAME:PASSWORD[:BUDDY,...] a line")
    p.add_argument("--virtual", action="append", default=[], metavar="NAME", type=_bytes_arg,
                   help="an always-online virtual buddy")
    p.add_argument("--echo", action="append", default=[], metavar="NAME", type=_bytes_arg,
                   help="an always-online virtual buddy that echoes every IM")
    p.add_argument("--demo", action="store_true",
                   help="accounts Alice/secret and Bob/secret, buddies of each other, and EchoBot")
    p.add_argument("--nul-terminate", action="store_true",
                   help="end every DATA message to the client with a NUL byte")
    p.add_argument("--class-width", type=int, choices=(2, 3), default=2,
                   help="user class width for a present buddy: ' O' (2, default) or ' O ' (3)")
    p.add_argument("--keep-signon-time", action="store_true",
                   help="keep the sign-on time in the UPDATE_BUDDY of a buddy going offline")
    p.add_argument("--keepalive", type=float, default=60.0, metavar="SECONDS",
                   help="interval of keep-alive frames (default 60; 0 sends none)")
    p.add_argument("--init-timeout", type=float, default=30.0, metavar="SECONDS",
                   help="close a connection that has not signed on, or not sent toc_init_done, "
                        "this long after it started or signed on (default 30; 0 never)")
    p.add_argument("--max-command", type=int, default=2048, metavar="BYTES",
                   help="largest frame accepted from a client; larger ones close the "
                        "connection (default 2048)")
    p.add_argument("--normalized-keys", action="store_true",
                   help="find an IM's recipient only by its normalized name as written: "
                        "'Dave' gets ERROR:901")
    p.add_argument("--formatted-names", action="store_true",
                   help="CONFIG names every known buddy as its owner formatted the name "
                        "(capitals and spaces), whatever spelling the configuration stores")
    p.add_argument("--state", metavar="FILE", default=None,
                   help="keep each account's stored configuration, profile and warning level "
                        "in this JSON file across restarts (default: in memory only)")
    p.add_argument("--seq-start", type=int, default=None, metavar="N",
                   help="sequence number of the first frame on each connection (default random)")
    chat.add_arguments(p)
    return p


def make_server(args, log):
    accounts, virtuals = [], []
    if args.demo:
        accounts, virtuals = demo_set()
    if args.accounts:
        accounts += load_accounts_file(args.accounts)
    accounts += [parse_account(entry) for entry in args.account]
    virtuals += [VirtualBuddy(n) for n in args.virtual]
    virtuals += [VirtualBuddy(n, echo=True) for n in args.echo]
    options = Options(port=args.port, nul_terminate=args.nul_terminate,
                      class_width=args.class_width, keep_signon_time=args.keep_signon_time,
                      keepalive=args.keepalive, init_timeout=args.init_timeout,
                      max_command=args.max_command, seq_start=args.seq_start,
                      normalized_keys=args.normalized_keys,
                      formatted_names=args.formatted_names, state_file=args.state)
    server = Server(options, accounts, virtuals, log)
    chat.configure(server, args)
    return server


async def run(args):
    log = Log()
    server = make_server(args, log)
    await server.start()
    control = None
    print("port %d" % server.port, flush=True)
    if args.control_port is not None:
        control = Control(server)
        await control.start(args.control_port)
        print("control-port %d" % control.port, flush=True)
    log.event("tocd", "listening on 127.0.0.1:%d with %d accounts, %d virtual buddies"
              % (server.port, len(server.accounts), len(server.virtuals)))
    loop = asyncio.get_running_loop()
    for sig in (signal.SIGINT, signal.SIGTERM):
        try:
            loop.add_signal_handler(sig, server.stop)
        except (NotImplementedError, RuntimeError):
            pass
    await server.stopped
    if control is not None:
        control.stop()
    # Let the closing connections flush their last frames.
    await asyncio.sleep(0.05)
    log.event("tocd", "stopped")


def main(argv=None):
    args = build_parser().parse_args(argv)
    if args.seq_start is not None and not 0 <= args.seq_start <= 0xFFFF:
        print("tocd: --seq-start is 0 to 65535", file=sys.stderr)
        return 2
    if args.max_command < 1:
        print("tocd: --max-command must be positive", file=sys.stderr)
        return 2
    try:
        asyncio.run(run(args))
    except (AccountError, OSError, ValueError) as e:
        print("tocd: %s" % e, file=sys.stderr)
        return 1
    except KeyboardInterrupt:
        pass
    return 0
