"""TOC's text conventions: screen names, password roasting, command arguments.

Text is handled as latin-1 decoded str throughout, so that every byte the
client sends maps to exactly one character and back.
"""

import string

ROASTING_STRING = b"Tic/Toc"

# Characters the client must escape with a backslash inside arguments. Quotes
# and backslashes are handled by the parser itself; a bare one of these is
# accepted but reported, since a strict server would misread it.
ESCAPE_REQUIRED = set("$[](){}")


def normalize(name):
    """Screen names compare without case and without spaces."""
    return name.replace(" ", "").lower()


def roast(password):
    """The roasted form of a password (bytes), as a client sends it."""
    key = ROASTING_STRING
    return "0x" + "".join("%02x" % (b ^ key[i % len(key)]) for i, b in enumerate(password))


def unroast(roasted):
    """The password (bytes) behind a roasted text, or None if it is not one.

    The hex digits may be in either case.
    """
    if len(roasted) < 2 or roasted[:2].lower() != "0x":
        return None
    digits = roasted[2:]
    if len(digits) % 2 or any(c not in string.hexdigits for c in digits):
        return None
    raw = bytes.fromhex(digits)
    key = ROASTING_STRING
    return bytes(b ^ key[i % len(key)] for i, b in enumerate(raw))


def parse_args(text):
    """Splits a client command into its words.

    Words are separated by spaces; double quotes group a word that holds
    spaces; a backslash takes the next character literally, inside quotes or
    not. Returns (words, problems): problems lists what a stricter server
    would have refused (an unterminated quote, an unescaped special
    character, a trailing backslash).
    """
    words = []
    problems = []
    i = 0
    n = len(text)
    while True:
        while i < n and text[i] == " ":
            i += 1
        if i >= n:
            break
        word = []
        quoted = False
        while i < n and (quoted or text[i] != " "):
            c = text[i]
            if c == "\\":
                if i + 1 < n:
                    word.append(text[i + 1])
                    i += 2
                else:
                    problems.append("trailing backslash")
                    word.append(c)
                    i += 1
                continue
            if c == '"':
                quoted = not quoted
            else:
                if c in ESCAPE_REQUIRED:
                    problems.append("unescaped %r" % c)
                word.append(c)
            i += 1
        if quoted:
            problems.append("unterminated quote")
        words.append("".join(word))
    return words, problems


def encode_escapes(text):
    """The inverse of decode_escapes: line ends, tabs, NULs, backslashes and other control
    bytes as escapes, so that any text stays on one reply line."""
    out = []
    named = {"\n": "\\n", "\r": "\\r", "\t": "\\t", "\0": "\\0", "\\": "\\\\"}
    for c in text:
        if c in named:
            out.append(named[c])
        elif ord(c) < 0x20 or ord(c) == 0x7F:
            out.append("\\x%02x" % ord(c))
        else:
            out.append(c)
    return "".join(out)


def decode_escapes(text):
    """Backslash escapes of the control channel: \\n \\r \\t \\0 \\\\ \\xHH."""
    out = []
    i = 0
    n = len(text)
    simple = {"n": "\n", "r": "\r", "t": "\t", "0": "\0", "\\": "\\"}
    while i < n:
        c = text[i]
        if c == "\\" and i + 1 < n:
            nxt = text[i + 1]
            if nxt in simple:
                out.append(simple[nxt])
                i += 2
                continue
            digits = text[i + 2:i + 4]
            if nxt == "x" and len(digits) == 2 and all(ch in string.hexdigits for ch in digits):
                out.append(chr(int(digits, 16)))
                i += 4
                continue
        out.append(c)
        i += 1
    return "".join(out)
