#!/usr/bin/env python3
"""The PE check finds each fault it is there for: every row puts one fault into a copy of a built
program and expects the check to name it, and the program as built passes.

Usage: check_pe_test.py --arch win64|win32 --version VERSION PROGRAM
"""

import argparse
import struct
import sys
import unittest
from pathlib import Path

sys.path.insert(0, str(Path(__file__).resolve().parents[2] / "scripts/release"))
import check_pe  # noqa: E402

ARGS = None


def headers(data: bytes):
    """Offsets of the file header, the optional header and the section table."""
    pe = struct.unpack_from("<I", data, 0x3C)[0]
    optional_size = struct.unpack_from("<H", data, pe + 20)[0]
    return pe + 4, pe + 24, pe + 24 + optional_size


def set_u16(data, at, value):
    struct.pack_into("<H", data, at, value)


def set_u32(data, at, value):
    struct.pack_into("<I", data, at, value)


def clear_dll_flag(flag):
    def apply(data):
        _, optional, _ = headers(data)
        set_u16(data, optional + 70, struct.unpack_from("<H", data, optional + 70)[0] & ~flag)
    return apply


def clear_file_flag(flag):
    def apply(data):
        file_header, _, _ = headers(data)
        set_u16(data, file_header + 18,
                struct.unpack_from("<H", data, file_header + 18)[0] & ~flag)
    return apply


def set_timestamp(data):
    file_header, _, _ = headers(data)
    set_u32(data, file_header + 4, 1700000000)


def add_symbols(data):
    file_header, _, _ = headers(data)
    set_u32(data, file_header + 12, 42)


def drop_relocations(data):
    _, optional, _ = headers(data)
    wide = struct.unpack_from("<H", data, optional)[0] == 0x20B
    directory = optional + (112 if wide else 96) + 8 * check_pe.DIR_BASERELOC
    set_u32(data, directory + 4, 0)


def rename_section(old, new):
    def apply(data):
        _, _, table = headers(data)
        at = bytes(data).index(old.encode().ljust(8, b"\0"), table)
        data[at:at + 8] = new.encode().ljust(8, b"\0")
    return apply


def rename_import(old, new):
    # A DLL that does not come with Windows, as a shared C or C++ runtime would be.
    def apply(data):
        image = check_pe.Image(bytes(data))
        rva, _ = image.directories[check_pe.DIR_IMPORT]
        descriptor = image.offset(rva)
        while image.c_string(image.u32(descriptor + 12)) != old:
            descriptor += 20
        at = image.offset(image.u32(descriptor + 12))
        data[at:at + len(new)] = new.encode()
    return apply


def retype_resource(old, new):
    # The resource stays, under a type Windows does not look for.
    def apply(data):
        image = check_pe.Image(bytes(data))
        root = image.offset(image.directories[check_pe.DIR_RESOURCE][0])
        named, numbered = struct.unpack_from("<HH", data, root + 12)
        for i in range(named + numbered):
            at = root + 16 + 8 * i
            if struct.unpack_from("<I", data, at)[0] == old:
                set_u32(data, at, new)
    return apply


def replace_bytes(old, new):
    # The same length, so that the resource's size stays right.
    def apply(data):
        at = bytes(data).index(old)
        data[at:at + len(old)] = new.ljust(len(old))
    return apply


ROWS = [
    ("NoDynamicBase", clear_dll_flag(check_pe.DLL_DYNAMIC_BASE), "no DYNAMIC_BASE"),
    ("NoNxCompat", clear_dll_flag(check_pe.DLL_NX_COMPAT), "no NX_COMPAT"),
    ("NoRelocations", drop_relocations, "no base relocations"),
    ("LinkTimeStamp", set_timestamp, "link time stamp 1700000000"),
    ("Symbols", add_symbols, "42 symbols"),
    ("DebugSection", rename_section(".CRT", ".debug_x"), "debug sections .debug_x"),
    ("ForeignDll", rename_import("msvcrt.dll", "libgcc.dll"), "not Windows' own: libgcc.dll"),
    ("NoManifest", retype_resource(check_pe.RT_MANIFEST, 0x7F00), "no manifest"),
    ("Elevated", replace_bytes(b'asInvoker" uiAccess="false"', b'highestAvailable"'),
     "requested execution level ['highestAvailable']"),
    ("OlderWindowsOnly", replace_bytes(b"8e0f7a12-bfb3-4fe8-b9a5-48fd50a15a9a",
                                       b"00000000-bfb3-4fe8-b9a5-48fd50a15a9a"),
     "does not name Windows 10 and 11"),
]


class CheckPeTest(unittest.TestCase):
    def problems(self, data, version=None, max_bytes=None):
        return check_pe.problems(check_pe.Image(bytes(data)), ARGS.arch, version or ARGS.version,
                                 max_bytes)

    def test_built_program_passes(self):
        self.assertEqual(self.problems(ARGS.program.read_bytes()), [])

    def test_a_program_larger_than_its_limit_is_named(self):
        data = ARGS.program.read_bytes()
        self.assertEqual(self.problems(data, max_bytes=len(data)), [])
        self.assertEqual(self.problems(data, max_bytes=len(data) - 1),
                         [f"{len(data):,} bytes, more than {len(data) - 1:,}"])

    def test_each_fault_is_named(self):
        rows = list(ROWS)
        if ARGS.arch == "win64":
            rows.append(("NoHighEntropyVa", clear_dll_flag(check_pe.DLL_HIGH_ENTROPY_VA),
                         "no HIGH_ENTROPY_VA"))
        else:
            rows.append(("NotLargeAddressAware",
                         clear_file_flag(check_pe.FILE_LARGE_ADDRESS_AWARE),
                         "no LARGE_ADDRESS_AWARE"))
        for name, fault, expected in rows:
            with self.subTest(name):
                data = bytearray(ARGS.program.read_bytes())
                fault(data)
                found = self.problems(data)
                self.assertEqual(len(found), 1, found)
                self.assertIn(expected, found[0])

    def test_a_program_that_must_take_long_paths_is_named(self):
        # The window program's manifest has no longPathAware.
        image = check_pe.Image(ARGS.program.read_bytes())
        found = check_pe.problems(image, ARGS.arch, ARGS.version, long_paths=True)
        self.assertEqual(found, ["the manifest does not declare longPathAware"])

    def test_other_version_is_named(self):
        found = self.problems(ARGS.program.read_bytes(), version="9.8.7")
        self.assertEqual(len(found), 4, found)
        self.assertIn("FILEVERSION", found[0])
        self.assertIn("(9, 8, 7, 0)", found[0])

    def test_other_machine_is_named(self):
        other = "win32" if ARGS.arch == "win64" else "win64"
        image = check_pe.Image(ARGS.program.read_bytes())
        found = check_pe.problems(image, other, ARGS.version)
        self.assertTrue(any(f.startswith("machine") for f in found), found)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", choices=sorted(check_pe.MACHINES), required=True)
    parser.add_argument("--version", required=True)
    parser.add_argument("program", type=Path)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest], verbosity=2)
