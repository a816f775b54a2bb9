#!/usr/bin/env python3
"""The release zip carries THIRD-PARTY-NOTICES.txt, and the file holds, whole, every licence of
the runtime code that the linker puts into the programs, as the copyright files of the Debian
packages give them; a linked library that no notice covers stops the release.

Usage: third_party_notices_test.py --arch win64|win32 --build BUILD_DIR
"""

import argparse
import os
import re
import subprocess
import sys
import tempfile
import unittest
import zipfile
from pathlib import Path

ROOT = Path(__file__).resolve().parents[2]
sys.path.insert(0, str(ROOT / "scripts/release"))
import third_party_notices  # noqa: E402

ARGS = None
TRIPLES = {"win64": "x86_64-w64-mingw32", "win32": "i686-w64-mingw32"}
DEBIAN_ARCH = {"win64": "x86-64", "win32": "i686"}
PROGRAMS = ("Morvelin.exe", "morvelin-cli.exe")

# The licences of what the programs link from MinGW-w64, with the holder each names: the
# runtime's own code, the public-domain start-up code, gdtoa and the printf of floating point,
# and winpthreads with its header.
MINGW_W64_LICENCES = (
    ("ZPL-2.1", "2009-2016 the mingw-w64 project"),
    ("public-domain", None),
    ("Lucent", "1997-2001 Lucent Technologies"),
    ("Keith-Marshall", "Keith Marshall"),
    ("expat", "2011-2016 mingw-w64 project"),
    ("BSD-3-clause-Lockless", "2010 Lockless Inc."),
)
# GCC's copyright file: GCC's statement of its copyright, the list of the libraries under the
# runtime library exception, and the exception, each from its first line to its last words.
GCC_PASSAGES = (
    ("GCC is Copyright (C)", "Free Software Foundation, Inc."),
    ("The following runtime libraries are licensed", "- libvtv"),
    ("GCC RUNTIME LIBRARY EXCEPTION", "requirements of the license of GCC."),
)


def words(text: str) -> str:
    """Text as its words alone: the notices may indent, wrap and break lines differently."""
    return " ".join(text.split())


def dep5_licence(text: str, name: str) -> str:
    """A licence's text in a machine-readable copyright file, the lone full stops that stand for
    empty lines left out."""
    found = re.search(rf"^License: {re.escape(name)}\n((?:[ \t].*\n?)+)", text, re.MULTILINE)
    assert found, f"the copyright file has no text of {name}"
    return "\n".join(line for line in found.group(1).splitlines() if line.strip() != ".")


def between(text: str, first: str, last: str) -> str:
    start = text.index(first)
    return text[start:text.index(last, start) + len(last)]


def copyright_file(package: str) -> str:
    return (Path("/usr/share/doc") / package / "copyright").read_text(encoding="utf-8")


class ShippedNotices(unittest.TestCase):
    """What the zip of this build carries."""

    @classmethod
    def setUpClass(cls):
        cls.dist = tempfile.TemporaryDirectory()
        env = dict(os.environ, SOURCE_DATE_EPOCH="315532800")
        subprocess.run([sys.executable, str(ROOT / "scripts/release/package.py"),
                        "--dist", cls.dist.name, f"{ARGS.arch}={ARGS.build}"],
                       check=True, env=env, stdout=subprocess.DEVNULL)
        archive, = Path(cls.dist.name).glob("*.zip")
        with zipfile.ZipFile(archive) as z:
            cls.raw = z.read("THIRD-PARTY-NOTICES.txt")
        cls.text = words(cls.raw.decode("utf-8-sig"))

    @classmethod
    def tearDownClass(cls):
        cls.dist.cleanup()

    def test_is_windows_text(self):
        self.assertTrue(self.raw.startswith(b"\xef\xbb\xbf"), "no byte-order mark")
        self.assertNotIn(b"\n", self.raw.replace(b"\r\n", b""), "a line break other than CR LF")

    def test_mingw_w64_licences_whole(self):
        source = copyright_file(f"mingw-w64-{DEBIAN_ARCH[ARGS.arch]}-dev")
        for licence, holder in MINGW_W64_LICENCES:
            with self.subTest(licence):
                self.assertIn(words(dep5_licence(source, licence)), self.text)
                if holder:
                    self.assertIn(f"Copyright: {holder}", self.text)

    def test_gcc_runtime_exception_and_gpl_whole(self):
        source = copyright_file(f"gcc-mingw-w64-{DEBIAN_ARCH[ARGS.arch]}-posix")
        for first, last in GCC_PASSAGES:
            with self.subTest(first):
                self.assertIn(words(between(source, first, last)), self.text)
        with self.subTest("GPL-3"):
            gpl = Path("/usr/share/common-licenses/GPL-3").read_text(encoding="utf-8")
            self.assertIn(words(gpl), self.text)

    def test_each_part_names_both_programs(self):
        # The programs' maps are read right: each links all three parts.
        self.assertEqual(self.text.count(f"In: {', '.join(PROGRAMS)}"), 3)


class Coverage(unittest.TestCase):
    """Which linked files the notices cover, through a map that names one of them."""

    def notices_for(self, linked: str) -> str:
        with tempfile.TemporaryDirectory() as folder:
            link_map = Path(folder) / "x.exe.map"
            link_map.write_text("Archive member included to satisfy reference by file (symbol)\n\n"
                                f"{linked}(member.o)\n                              main.o (f)\n\n"
                                "Discarded input sections\n")
            return third_party_notices.notices_text("1.0", {"x.exe": link_map})

    def toolchain_file(self, name: str) -> str:
        compiler = f"{TRIPLES[ARGS.arch]}-gcc-posix"
        return subprocess.run([compiler, f"-print-file-name={name}"], check=True,
                              capture_output=True, text=True).stdout.strip()

    def test_cases(self):
        with tempfile.NamedTemporaryFile(suffix=".a") as stray:
            cases = (
                # name, linked file, what the error says (None: covered)
                ("the C++ library", self.toolchain_file("libstdc++.a"), None),
                ("winpthreads", self.toolchain_file("libpthread.a"), None),
                ("a GCC library under another licence", self.toolchain_file("libquadmath.a"),
                 "libquadmath.a"),
                ("a library of no package", stray.name, "no Debian package holds"),
            )
            for name, linked, error in cases:
                with self.subTest(name):
                    if error is None:
                        self.assertIn("In: x.exe", self.notices_for(linked))
                    else:
                        with self.assertRaisesRegex(third_party_notices.NoticeError,
                                                    re.escape(error)):
                            self.notices_for(linked)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--arch", choices=sorted(TRIPLES), required=True)
    parser.add_argument("--build", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
