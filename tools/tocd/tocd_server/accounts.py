"""Accounts, their stored configuration, and the virtual buddies."""

import time

from .toctext import normalize

DEFAULT_GROUP = "Buddies"


class AccountError(ValueError):
    pass


def make_config(buddies, group=DEFAULT_GROUP, mode=1):
    """A stored configuration in TOC's line format: mode, one group, its buddies."""
    lines = ["m %d" % mode, "g %s" % group] + ["b %s" % b for b in buddies]
    return "".join(line + "\n" for line in lines)


class Account:
    """A screen name that can sign on.

    `name` is the formatted name (capitals and spaces as the owner likes
    them), `key` the normalized one every comparison uses, `config` the
    stored configuration that CONFIG hands out and toc_set_config replaces,
    `info` the profile of toc_set_info, `evil` the warning level in percent.
    """

    def __init__(self, name, password, config):
        self.name = name
        self.key = normalize(name)
        self.password = password  # bytes
        self.config = config
        self.info = ""
        self.evil = 0


class VirtualBuddy:
    """A buddy with no connection behind it, whose presence the server or the
    control channel sets. An echoing one answers every non-automatic IM with
    the same text."""

    def __init__(self, name, echo=False):
        self.name = name
        self.key = normalize(name)
        self.echo = echo
        self.online = True
        self.away = False
        self.idle_since = None
        self.signon_time = int(time.time())
        self.evil = 0


def parse_account(entry):
    """One account from "name:password" or "name:password:buddy,buddy,..."."""
    parts = entry.split(":")
    if len(parts) < 2 or len(parts) > 3:
        raise AccountError("account %r is not name:password[:buddy,...]" % entry)
    name = parts[0].strip()
    if not normalize(name):
        raise AccountError("account %r has an empty screen name" % entry)
    buddies = []
    if len(parts) == 3:
        buddies = [b.strip() for b in parts[2].split(",") if b.strip()]
    return Account(name, parts[1].encode("latin-1"), make_config(buddies))


def load_accounts_file(path):
    """Accounts from a file: one "name:password[:buddy,...]" a line; blank
    lines and lines starting with # are skipped."""
    accounts = []
    with open(path, encoding="latin-1") as f:
        for number, line in enumerate(f, 1):
            line = line.rstrip("\r\n")
            if not line.strip() or line.lstrip().startswith("#"):
                continue
            try:
                accounts.append(parse_account(line))
            except AccountError as e:
                raise AccountError("%s:%d: %s" % (path, number, e)) from None
    return accounts


def demo_set():
    """Alice and Bob, buddies of each other and of EchoBot; all passwords "secret"."""
    accounts = [
        Account("Alice", b"secret", make_config(["Bob", "EchoBot"])),
        Account("Bob", b"secret", make_config(["Alice", "EchoBot"])),
    ]
    return accounts, [VirtualBuddy("EchoBot", echo=True)]
