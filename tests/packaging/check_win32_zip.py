#!/usr/bin/env python3
"""Checks the Windows download that `cmake --build --preset win32 --target package` makes:
gatelink-<version>-win32.zip in the build directory (default build-win32), with the version
the build was configured with, holds exactly the DLL, the program, the README and the
licence in one folder; the two binaries are 32-bit Windows files whose version resource
names the product and that version; the texts have CR LF line ends and say what a user
needs.

    tests/packaging/check_win32_zip.py [BUILD_DIR]
"""
import re
import struct
import sys
import zipfile


def configured_version(build_dir):
    with open(build_dir + "/CMakeCache.txt", encoding="utf-8") as f:
        for line in f:
            if line.startswith("CMAKE_PROJECT_VERSION:"):
                return line.split("=", 1)[1].strip()
    raise SystemExit("no project version in %s/CMakeCache.txt" % build_dir)


def pe_machine(data):
    """The machine field of a PE file's header; None for anything else."""
    if data[:2] != b"MZ" or len(data) < 0x40:
        return None
    offset = struct.unpack_from("<I", data, 0x3C)[0]
    if data[offset:offset + 4] != b"PE\0\0":
        return None
    return struct.unpack_from("<H", data, offset + 4)[0]


def version_string(data, key):
    """A value of the version resource's string table: the key and its value are UTF-16
    texts, the value aligned to 4 bytes after the key's NUL."""
    needle = (key + "\0").encode("utf-16-le")
    at = data.find(needle)
    if at < 0:
        return None
    at += len(needle)
    at += -at % 4
    end = at
    while data[end:end + 2] != b"\0\0":
        end += 2
    return data[at:end].decode("utf-16-le")


def check(build_dir):
    version = configured_version(build_dir)
    folder = "gatelink-%s-win32" % version
    path = "%s/%s.zip" % (build_dir, folder)
    failures = []

    def expect(condition, what):
        if not condition:
            failures.append(what)

    with zipfile.ZipFile(path) as archive:
        files = sorted(n for n in archive.namelist() if not n.endswith("/"))
        wanted = sorted(folder + "/" + n for n in ("gatelink.dll", "gatelink.exe", "README.txt", "LICENSE.txt"))
        expect(files == wanted, "the zip holds %s, not %s" % (files, wanted))
        read = {n.split("/", 1)[1]: archive.read(n) for n in files if "/" in n}

    for name, description in (("gatelink.dll", "plug-in"), ("gatelink.exe", "host")):
        data = read.get(name, b"")
        expect(pe_machine(data) == 0x14C, "%s is not a 32-bit Windows file" % name)
        expect(version_string(data, "ProductName") == "Gatelink", "%s: ProductName" % name)
        expect(version_string(data, "ProductVersion") == version, "%s: ProductVersion is not %s" % (name, version))
        expect(version_string(data, "FileVersion") == version, "%s: FileVersion is not %s" % (name, version))
        expect(version_string(data, "OriginalFilename") == name, "%s: OriginalFilename" % name)
        expect(description in (version_string(data, "FileDescription") or ""), "%s: FileDescription" % name)

    for name in ("README.txt", "LICENSE.txt"):
        text = read.get(name, b"")
        expect(text and b"\n" not in text.replace(b"\r\n", b""), "%s has lines that do not end in CR LF" % name)
    licence = read.get("LICENSE.txt", b"").decode("ascii", "replace")
    expect(licence.startswith("MIT License\r\n"), "LICENSE.txt is not the MIT licence")
    with open(sys.path[0] + "/../../LICENSE", "rb") as f:
        expect(licence.replace("\r\n", "\n") == f.read().decode("ascii"), "LICENSE.txt is not the repository's LICENSE")
    readme = read.get("README.txt", b"").decode("ascii", "replace")
    for words in ("Gatelink %s" % version, "plug-in folder", "GATELINK.INI", "settings directory", "port 6667",
                  "gatelink.exe --show-prefs", "IRC client", "127.0.0.1"):
        expect(words in re.sub(r"\s+", " ", readme), "README.txt does not say %r" % words)

    for failure in failures:
        print("check_win32_zip: " + failure, file=sys.stderr)
    if failures:
        return 1
    print("%s: %s" % (path, ", ".join(sorted(read))))
    return 0


if __name__ == "__main__":
    sys.exit(check(sys.argv[1] if len(sys.argv) > 1 else "build-win32"))
