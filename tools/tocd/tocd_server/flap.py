"""FLAP framing as TOC uses it, and a printable rendering of raw bytes for the log."""

import struct

FLAPON = b"FLAPON\r\n\r\n"
START = 0x2A  # "*"
HEADER_SIZE = 6

SIGNON = 1
DATA = 2
ERROR = 3
SIGNOFF = 4
KEEPALIVE = 5

TYPE_NAMES = {SIGNON: "SIGNON", DATA: "DATA", ERROR: "ERROR", SIGNOFF: "SIGNOFF",
              KEEPALIVE: "KEEP_ALIVE"}

# Data of the server's SIGNON frame: the FLAP version, 1.
FLAP_VERSION = b"\x00\x00\x00\x01"
MAX_DATA = 0xFFFF


def type_name(frame_type):
    return TYPE_NAMES.get(frame_type, "TYPE%d" % frame_type)


def build_frame(frame_type, seq, data=b""):
    if len(data) > MAX_DATA:
        raise ValueError("FLAP data longer than 65535 bytes")
    return struct.pack("!BBHH", START, frame_type & 0xFF, seq & 0xFFFF, len(data)) + data


def parse_header(header):
    """Returns (start byte, type, sequence number, data length) of a 6-byte header."""
    return struct.unpack("!BBHH", header)


def parse_client_signon(data):
    """Takes the client's SIGNON frame data apart.

    Returns (version, tlv tag, name) or None when the data does not have the
    layout version(4) tag(2) length(2) name(length) with nothing after the name.
    """
    if len(data) < 8:
        return None
    version, tag, length = struct.unpack("!IHH", data[:8])
    name = data[8:]
    if len(name) != length:
        return None
    return version, tag, name


def visible(data):
    """Bytes as one printable line: control and high bytes become \\xHH."""
    out = []
    for b in data:
        if b == 0x5C:
            out.append("\\\\")
        elif 0x20 <= b < 0x7F:
            out.append(chr(b))
        else:
            out.append("\\x%02x" % b)
    return "".join(out)
