#!/usr/bin/env python3
"""Checks the PE headers of Windows programs before they ship.

Every program must ask Windows for ASLR (DYNAMIC_BASE, with a relocation table to make it
possible), DEP (NX_COMPAT), on 64-bit HIGH_ENTROPY_VA and on 32-bit LARGE_ADDRESS_AWARE; carry
no link time stamp, no symbols and no debug sections (a .gnu_debuglink naming a separate file is
allowed); import only from DLLs that come with Windows; carry a manifest that runs it as the user
who starts it (asInvoker) and names every Windows it is made for; and, with --version, carry that
version in its version resource; with --max-bytes NAME=N, the program named NAME must be no
larger than N bytes; with --long-paths NAME, the manifest of the program named NAME must declare
it long-path aware. Prints one line per program and exits 1 if any check fails.

Reads the files with the standard library only, so it runs wherever Python does.
"""

import argparse
import struct
import sys
import xml.etree.ElementTree as ElementTree
from pathlib import Path

MACHINES = {"win64": 0x8664, "win32": 0x014C}
OPTIONAL_MAGIC = {"win64": 0x20B, "win32": 0x10B}

FILE_RELOCS_STRIPPED = 0x0001
FILE_LARGE_ADDRESS_AWARE = 0x0020
DLL_HIGH_ENTROPY_VA = 0x0020
DLL_DYNAMIC_BASE = 0x0040
DLL_NX_COMPAT = 0x0100

DIR_IMPORT, DIR_RESOURCE, DIR_BASERELOC, DIR_DEBUG, DIR_DELAY_IMPORT = 1, 2, 5, 6, 13
RT_VERSION = 16
RT_MANIFEST = 24

# The Windows versions both manifests name, by the identifiers Microsoft gave them: without one,
# that Windows runs the program as made for an older one.
SUPPORTED_OS = {
    "{e2011457-1546-43c5-a5fe-008deee3d3f0}": "Vista",
    "{35138b9a-5d96-4fbd-8e2d-a2440225f93a}": "7",
    "{4a2f28e3-53b9-4441-ba9c-d69d4a4a6e38}": "8",
    "{1f676c76-80e1-4239-95bb-83d0f6d0da78}": "8.1",
    "{8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a}": "10 and 11",
}
ASM_V3 = "{urn:schemas-microsoft-com:asm.v3}"
COMPATIBILITY = "{urn:schemas-microsoft-com:compatibility.v1}"
WINDOWS_SETTINGS_2016 = "{http://schemas.microsoft.com/SMI/2016/WindowsSettings}"

# DLLs that every supported Windows (7 and later) has in its system folder. The programs link
# their C and C++ runtimes statically, so msvcrt.dll, Windows' own C runtime, is the only one.
SYSTEM_DLLS = {
    "advapi32.dll", "comctl32.dll", "comdlg32.dll", "gdi32.dll", "imm32.dll", "kernel32.dll",
    "msvcrt.dll", "ntdll.dll", "ole32.dll", "oleaut32.dll", "shell32.dll", "shlwapi.dll",
    "user32.dll", "uxtheme.dll", "version.dll", "ws2_32.dll",
}

DEBUG_SECTION_PREFIXES = (".debug", ".zdebug", ".stab")


class PeError(Exception):
    """The file is not a PE image this script can read."""


class Image:
    def __init__(self, data: bytes):
        self.data = data
        if data[:2] != b"MZ":
            raise PeError("no MZ header")
        pe = self.u32(0x3C)
        if data[pe:pe + 4] != b"PE\0\0":
            raise PeError("no PE signature")
        (self.machine, count, self.timestamp, self.symbol_table, self.symbol_count,
         optional_size, self.characteristics) = struct.unpack_from("<HHIIIHH", data, pe + 4)
        optional = pe + 24
        self.magic = self.u16(optional)
        if self.magic not in (0x10B, 0x20B):
            raise PeError(f"unknown optional header magic {self.magic:#x}")
        wide = self.magic == 0x20B
        self.dll_characteristics = self.u16(optional + 70)
        directory_count = self.u32(optional + (108 if wide else 92))
        first_directory = optional + (112 if wide else 96)
        self.directories = [struct.unpack_from("<II", data, first_directory + 8 * i)
                            for i in range(min(directory_count, 16))]
        self.directories += [(0, 0)] * (16 - len(self.directories))
        self.sections = []
        table = optional + optional_size
        for i in range(count):
            at = table + 40 * i
            raw_name = data[at:at + 8].rstrip(b"\0").decode("latin-1")
            virtual_size, rva, raw_size, raw_offset = struct.unpack_from("<IIII", data, at + 8)
            self.sections.append((self.section_name(raw_name), rva,
                                  max(virtual_size, raw_size), raw_offset, raw_size))

    def u16(self, offset: int) -> int:
        return struct.unpack_from("<H", self.data, offset)[0]

    def u32(self, offset: int) -> int:
        return struct.unpack_from("<I", self.data, offset)[0]

    def section_name(self, raw: str) -> str:
        # A name longer than 8 characters is "/offset" into the string table that follows the
        # symbol table.
        if not raw.startswith("/") or not raw[1:].isdigit() or self.symbol_table == 0:
            return raw
        at = self.symbol_table + 18 * self.symbol_count + int(raw[1:])
        end = self.data.find(b"\0", at)
        return self.data[at:end].decode("latin-1") if 0 <= at < end else raw

    def offset(self, rva: int) -> int:
        for _, start, size, raw_offset, raw_size in self.sections:
            if start <= rva < start + size and rva - start < raw_size:
                return raw_offset + rva - start
        raise PeError(f"address {rva:#x} is in no section")

    def c_string(self, rva: int) -> str:
        at = self.offset(rva)
        return self.data[at:self.data.index(b"\0", at)].decode("latin-1")

    def imported_dlls(self) -> list:
        names = []
        rva, size = self.directories[DIR_IMPORT]
        if size:
            at = self.offset(rva)
            while True:
                name_rva = self.u32(at + 12)
                if name_rva == 0:
                    break
                names.append(self.c_string(name_rva))
                at += 20
        rva, size = self.directories[DIR_DELAY_IMPORT]
        if size:
            at = self.offset(rva)
            while self.u32(at + 4):
                names.append(self.c_string(self.u32(at + 4)))
                at += 32
        return names

    def resource(self, kind: int):
        """The bytes of the first resource of that type, or None."""
        rva, size = self.directories[DIR_RESOURCE]
        if not size:
            return None
        root = self.offset(rva)

        def entries(directory):
            named, numbered = struct.unpack_from("<HH", self.data, directory + 12)
            for i in range(named + numbered):
                ident, target = struct.unpack_from("<II", self.data, directory + 16 + 8 * i)
                yield ident, target

        for ident, target in entries(root):
            if ident != kind:
                continue
            node = target
            while node & 0x80000000:  # down the first name and the first language
                node = next(entries(root + (node & 0x7FFFFFFF)))[1]
            data_rva, data_size = struct.unpack_from("<II", self.data, root + node)
            at = self.offset(data_rva)
            return self.data[at:at + data_size]
        return None

    def version_info(self):
        """The version resource's fixed file and product versions and its string values."""
        block = self.resource(RT_VERSION)
        return None if block is None else parse_version_block(block)


def parse_version_block(block: bytes):
    def aligned(n):
        return (n + 3) & ~3

    def read(at):
        length, value_length, kind = struct.unpack_from("<HHH", block, at)
        key_end = at + 6
        while block[key_end:key_end + 2] != b"\0\0":
            key_end += 2
        key = block[at + 6:key_end].decode("utf-16-le")
        value_at = aligned(key_end + 2)
        # A text value's length counts UTF-16 units, a binary one's bytes.
        value_bytes = value_length * 2 if kind == 1 else value_length
        value = block[value_at:value_at + value_bytes]
        children = []
        child = aligned(value_at + value_bytes)
        while child < at + length:
            node = read(child)
            children.append(node)
            child = aligned(child + node["length"])
        return {"length": length, "key": key, "kind": kind, "value": value, "children": children}

    top = read(0)
    fixed = top["value"]
    if top["key"] != "VS_VERSION_INFO" or struct.unpack_from("<I", fixed, 0)[0] != 0xFEEF04BD:
        raise PeError("the version resource has no VS_FIXEDFILEINFO")
    file_ms, file_ls, product_ms, product_ls = struct.unpack_from("<IIII", fixed, 8)

    def numbers(ms, ls):
        return (ms >> 16, ms & 0xFFFF, ls >> 16, ls & 0xFFFF)

    strings = {}
    for child in top["children"]:
        if child["key"] == "StringFileInfo":
            for table in child["children"]:
                for entry in table["children"]:
                    strings[entry["key"]] = entry["value"].decode("utf-16-le").rstrip("\0")
    return numbers(file_ms, file_ls), numbers(product_ms, product_ls), strings


def manifest_problems(manifest, long_paths: bool) -> list:
    if manifest is None:
        return ["no manifest"]
    try:
        root = ElementTree.fromstring(manifest)
    except ElementTree.ParseError as error:
        return [f"the manifest is no XML: {error}"]
    found = []
    levels = [e.get("level") for e in root.iter(ASM_V3 + "requestedExecutionLevel")]
    if levels != ["asInvoker"]:
        found.append(f"requested execution level {levels} is not ['asInvoker']")
    named = {e.get("Id", "").lower() for e in root.iter(COMPATIBILITY + "supportedOS")}
    missing = [name for guid, name in SUPPORTED_OS.items() if guid not in named]
    if missing:
        found.append("the manifest does not name Windows " + ", ".join(missing))
    aware = [(e.text or "").strip().lower()
             for e in root.iter(WINDOWS_SETTINGS_2016 + "longPathAware")]
    if long_paths and aware != ["true"]:
        found.append("the manifest does not declare longPathAware")
    return found


def expected_numbers(version: str):
    parts = [int(p) for p in version.split(".")]
    return tuple(parts + [0] * (4 - len(parts)))


def problems(image: Image, arch: str, version, max_bytes=None, long_paths=False) -> list:
    found = []

    def need(condition, message):
        if not condition:
            found.append(message)

    need(image.machine == MACHINES[arch], f"machine {image.machine:#x} is not {arch}")
    need(image.magic == OPTIONAL_MAGIC[arch], f"optional header {image.magic:#x} is not {arch}")
    need(image.timestamp == 0, f"link time stamp {image.timestamp} is not 0")
    need(max_bytes is None or len(image.data) <= max_bytes,
         f"{len(image.data):,} bytes, more than {max_bytes or 0:,}")
    dll = image.dll_characteristics
    need(dll & DLL_DYNAMIC_BASE, "no DYNAMIC_BASE (ASLR)")
    need(dll & DLL_NX_COMPAT, "no NX_COMPAT (DEP)")
    need(not image.characteristics & FILE_RELOCS_STRIPPED and image.directories[DIR_BASERELOC][1],
         "no base relocations, so ASLR cannot move the image")
    if arch == "win64":
        need(dll & DLL_HIGH_ENTROPY_VA, "no HIGH_ENTROPY_VA")
    else:
        need(image.characteristics & FILE_LARGE_ADDRESS_AWARE, "no LARGE_ADDRESS_AWARE")
    need(image.symbol_count == 0, f"{image.symbol_count} symbols")
    debug_sections = [s[0] for s in image.sections if s[0].startswith(DEBUG_SECTION_PREFIXES)]
    need(not debug_sections, "debug sections " + " ".join(debug_sections))
    need(not image.directories[DIR_DEBUG][1], "a debug directory")
    foreign = sorted({n for n in image.imported_dlls() if n.lower() not in SYSTEM_DLLS})
    need(not foreign, "imports from DLLs that are not Windows' own: " + " ".join(foreign))
    found += manifest_problems(image.resource(RT_MANIFEST), long_paths)
    if version is not None:
        info = image.version_info()
        if info is None:
            found.append("no version resource")
        else:
            file_version, product_version, strings = info
            want = expected_numbers(version)
            need(file_version == want, f"FILEVERSION {file_version} is not {want}")
            need(product_version == want, f"PRODUCTVERSION {product_version} is not {want}")
            for key in ("FileVersion", "ProductVersion"):
                need(strings.get(key) == version,
                     f"{key} {strings.get(key)!r} is not {version!r}")
    return found


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--arch", choices=sorted(MACHINES), required=True)
    parser.add_argument("--version", help="the version the version resource must carry")
    parser.add_argument("--max-bytes", action="append", default=[], metavar="NAME=N",
                        help="the largest size of the program whose file name is NAME")
    parser.add_argument("--long-paths", action="append", default=[], metavar="NAME",
                        help="a program, by file name, that must be long-path aware")
    parser.add_argument("programs", nargs="+", type=Path)
    args = parser.parse_args()
    limits = {}
    for limit in args.max_bytes:
        name, _, size = limit.rpartition("=")
        if not name or not size.isdigit():
            parser.error(f"--max-bytes {limit!r} is not NAME=N")
        limits[name] = int(size)

    failed = False
    for program in args.programs:
        data = program.read_bytes()
        try:
            found = problems(Image(data), args.arch, args.version, limits.get(program.name),
                             program.name in args.long_paths)
        except (PeError, struct.error, ValueError, UnicodeDecodeError) as error:
            found = [f"unreadable: {error}"]
        if found:
            failed = True
            for message in found:
                print(f"{program}: {message}")
        else:
            print(f"{program}: ok, {len(data):,} bytes")
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
