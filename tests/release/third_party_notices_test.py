#!/usr/bin/env python3
"""The release zip carries THIRD-PARTY-NOTICES.txt, and the file holds, whole, every licence of
the code not ours that the build puts into what ships (the runtime libraries in the programs,
Emscripten's runtime and libraries in the web page), as the copyright files of the Debian
packages give them; a linked library that no notice covers stops the release.

Usage: third_party_notices_test.py --target win64|win32|web --build BUILD_DIR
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
EMSCRIPTEN_LIBRARIES = Path("/usr/share/emscripten/cache/sysroot/lib/wasm32-emscripten")
APACHE2 = Path("/usr/share/common-licenses/Apache-2.0")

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
# The licences of what the page holds from Emscripten, with the first holder each names:
# Emscripten's own code and its runtime's scripts, musl, libc++, libc++abi and compiler-rt (the
# exception to Apache-2.0 that LLVM's libraries are under).
EMSCRIPTEN_LICENCES = (
    ("NCSA~Mozilla", "2010-2022 The Emscripten Authors"),
    ("Expat", "2010-2021 The Emscripten Authors"),
    ("Expat", "2005-2014 Alex Dowad"),
    ("Apache-2.0 with LLVM exception", "Saleem Abdulrasool <compnerd@compnerd.org>"),
    ("Apache-2.0 with LLVM exception", "Aaron Ballman <aaron@aaronballman.com>"),
    ("Apache-2.0 with LLVM exception", "Craig van Vliet <cvanvliet@auroraux.org>"),
)
# Emscripten, musl, libc++ with libc++abi, compiler-rt and dlmalloc.
WEB_PARTS = 5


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


class ShippedZip:
    """What the zip of this build carries, for the targets the class names."""

    targets = ()

    @classmethod
    def setUpClass(cls):
        if ARGS.target not in cls.targets:
            raise unittest.SkipTest(f"not a zip of {ARGS.target}")
        cls.dist = tempfile.TemporaryDirectory()
        env = dict(os.environ, SOURCE_DATE_EPOCH="315532800")
        build = ["--web", ARGS.build] if ARGS.target == "web" else [f"{ARGS.target}={ARGS.build}"]
        subprocess.run([sys.executable, str(ROOT / "scripts/release/package.py"),
                        "--dist", cls.dist.name, *build],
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


class ShippedProgramNotices(ShippedZip, unittest.TestCase):
    targets = tuple(TRIPLES)

    def test_mingw_w64_licences_whole(self):
        source = copyright_file(f"mingw-w64-{DEBIAN_ARCH[ARGS.target]}-dev")
        for licence, holder in MINGW_W64_LICENCES:
            with self.subTest(licence):
                self.assertIn(words(dep5_licence(source, licence)), self.text)
                if holder:
                    self.assertIn(f"Copyright: {holder}", self.text)

    def test_gcc_runtime_exception_and_gpl_whole(self):
        source = copyright_file(f"gcc-mingw-w64-{DEBIAN_ARCH[ARGS.target]}-posix")
        for first, last in GCC_PASSAGES:
            with self.subTest(first):
                self.assertIn(words(between(source, first, last)), self.text)
        with self.subTest("GPL-3"):
            gpl = Path("/usr/share/common-licenses/GPL-3").read_text(encoding="utf-8")
            self.assertIn(words(gpl), self.text)

    def test_each_part_names_both_programs(self):
        # The programs' maps are read right: each links all three parts.
        self.assertEqual(self.text.count(f"In: {', '.join(PROGRAMS)}"), 3)


class ShippedPageNotices(ShippedZip, unittest.TestCase):
    targets = ("web",)

    def test_emscripten_licences_whole(self):
        source = copyright_file("emscripten")
        for licence, holder in EMSCRIPTEN_LICENCES:
            with self.subTest(holder):
                self.assertIn(words(dep5_licence(source, licence)), self.text)
                self.assertIn(f"Copyright: {holder}", self.text)
        with self.subTest("dlmalloc"):
            self.assertIn(words(between(source, "This is a version (aka dlmalloc)",
                                        "<dl@cs.oswego.edu>")), self.text)
        with self.subTest("Apache-2.0"):
            self.assertIn(words(APACHE2.read_text(encoding="utf-8")), self.text)

    def test_each_part_names_the_page(self):
        # The link's trace is read right: the page holds every part.
        self.assertEqual(self.text.count("In: Morvelin.html"), WEB_PARTS)


class Coverage(unittest.TestCase):
    """Which linked files the notices cover, through a map or a trace that names one of them."""

    def notices_for(self, linked: str) -> str:
        with tempfile.TemporaryDirectory() as folder:
            if ARGS.target == "web":
                trace = Path(folder) / "x.trace"
                trace.write_text(f"x.o\n{linked}\n")
                return third_party_notices.page_notices_text("1.0", "x.html", trace)
            link_map = Path(folder) / "x.exe.map"
            link_map.write_text("Archive member included to satisfy reference by file (symbol)\n\n"
                                f"{linked}(member.o)\n                              main.o (f)\n\n"
                                "Discarded input sections\n")
            return third_party_notices.notices_text("1.0", {"x.exe": link_map})

    def toolchain_file(self, name: str) -> str:
        compiler = f"{TRIPLES[ARGS.target]}-gcc-posix"
        return subprocess.run([compiler, f"-print-file-name={name}"], check=True,
                              capture_output=True, text=True).stdout.strip()

    def cases(self, stray: str) -> tuple:
        # name, linked file, what the notices then hold or what the error says (None: no error)
        if ARGS.target == "web":
            def library(member):
                return str(EMSCRIPTEN_LIBRARIES / member)
            return (
                ("the C++ library's run-time support", library("libc++abi.a(private_typeinfo.o)"),
                 "LLVM's libc++ and libc++abi", None),
                ("a file of musl under a licence of its own", library("libc.a(__cos.o)"),
                 "License: FSFULLR~Sun", None),
                ("a library of Emscripten with no notice, and no debug information",
                 library("libunwind.a(Unwind-wasm.o)"), None, "has no notice for it"),
                ("a library of no package", stray, None, "no Debian package holds"),
            )
        return (
            ("the C++ library", self.toolchain_file("libstdc++.a"), "In: x.exe", None),
            ("winpthreads", self.toolchain_file("libpthread.a"), "In: x.exe", None),
            ("a GCC library under another licence", self.toolchain_file("libquadmath.a"), None,
             "libquadmath.a"),
            ("a library of no package", stray, None, "no Debian package holds"),
        )

    def test_cases(self):
        with tempfile.NamedTemporaryFile(suffix=".a") as stray:
            for name, linked, held, error in self.cases(stray.name):
                with self.subTest(name):
                    if error is None:
                        self.assertIn(held, self.notices_for(linked))
                    else:
                        with self.assertRaisesRegex(third_party_notices.NoticeError,
                                                    re.escape(error)):
                            self.notices_for(linked)


if __name__ == "__main__":
    parser = argparse.ArgumentParser()
    parser.add_argument("--target", choices=[*sorted(TRIPLES), "web"], required=True)
    parser.add_argument("--build", type=Path, required=True)
    ARGS, rest = parser.parse_known_args()
    unittest.main(argv=[sys.argv[0], *rest])
