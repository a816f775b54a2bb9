#!/usr/bin/env python3
"""Assembles the release from the programs scripts/package built.

For each target: takes Morvelin.exe and morvelin-cli.exe from its build folder, moves their debug
information into files of their own beside the zips (each program keeps a .gnu_debuglink to
its file), checks the PE headers of what ships, and writes Morvelin-<version>-<target>.zip with
the two programs, the user guide, the licence and the notices of the runtime libraries linked
into the programs (from the linker's map beside each). With --web, Morvelin-<version>-web.zip
holds the web page of that WebAssembly build, the guide, the licence and the notices of
Emscripten's runtime and libraries in the page (from the link's trace beside it). Then writes
SHA256SUMS for the zips.

Everything that ends up in the output is a function of the sources and SOURCE_DATE_EPOCH: the
entries of a zip are in a fixed order, with the commit's time and fixed permissions.
"""

import argparse
import hashlib
import os
import re
import shutil
import subprocess
import sys
import time
import zipfile
from pathlib import Path

import third_party_notices

CHECK_PE = Path(__file__).resolve().parent / "check_pe.py"
ROOT = Path(__file__).resolve().parents[2]
TRIPLES = {"win64": "x86_64-w64-mingw32", "win32": "i686-w64-mingw32"}
PROGRAMS = (("Morvelin", "app/Morvelin.exe"), ("morvelin-cli", "cli/morvelin-cli.exe"))
# The window program's size limit, as tests/release checks it on the builds the tests run.
MAX_WINDOW_PROGRAM_BYTES = 400_000
GUIDE = ROOT / "docs/guide/README.txt.in"
LICENSE = ROOT / "LICENSE"
BOM = b"\xef\xbb\xbf"


def project_version(build: Path) -> str:
    header = (build / "generated/morvelin_version.h").read_text(encoding="utf-8")
    return re.search(r'#define MORVELIN_VERSION_TEXT "([^"]+)"', header).group(1)


def windows_text(text: bytes) -> bytes:
    """UTF-8 with a byte-order mark and CR LF breaks, which every Notepad shows right."""
    if text.startswith(BOM):
        text = text[len(BOM):]
    return BOM + text.replace(b"\r\n", b"\n").replace(b"\n", b"\r\n")


def split_debug_info(triple: str, built: Path, shipped: Path, debug: Path) -> None:
    # Binutils stamp the PE header of what they write with SOURCE_DATE_EPOCH, or with the time
    # of day without it; 0 keeps the header as the linker wrote it, with no time stamp.
    env = dict(os.environ, SOURCE_DATE_EPOCH="0")

    def run(tool, *args):
        subprocess.run([f"{triple}-{tool}", *map(str, args)], check=True, env=env)

    run("objcopy", "--only-keep-debug", built, debug)
    run("strip", "--strip-all", "-o", shipped, built)
    # The link names the file, not its folder: the debugger looks for it beside the program.
    run("objcopy", f"--add-gnu-debuglink={debug}", shipped)
    debug.chmod(0o644)


def zip_entry(name: str, epoch: int, executable: bool) -> zipfile.ZipInfo:
    # DOS times start at 1980 and carry no zone: the commit's time in UTC.
    stamp = time.gmtime(max(epoch, 315532800))[:6]
    entry = zipfile.ZipInfo(name, date_time=stamp)
    entry.create_system = 3  # permissions in the Unix form, the same on every host
    entry.external_attr = (0o100755 if executable else 0o100644) << 16
    entry.compress_type = zipfile.ZIP_DEFLATED
    return entry


def write_zip(path: Path, files: list, epoch: int) -> None:
    with zipfile.ZipFile(path, "w") as archive:
        for name, content in files:
            archive.writestr(zip_entry(name, epoch, name.endswith(".exe")), content,
                             compresslevel=9)


def write_web_zip(dist: Path, build: Path, version: str, notices: str, epoch: int) -> Path:
    """The single-file page, which works opened from disk, with the guide, the licence and the
    notices."""
    guide = windows_text(GUIDE.read_bytes().replace(b"@VERSION@", version.encode()))
    files = [("Morvelin.html", (build / "web/Morvelin.html").read_bytes()),
             ("README.txt", guide), ("LICENSE.txt", windows_text(LICENSE.read_bytes())),
             ("THIRD-PARTY-NOTICES.txt", windows_text(notices.encode()))]
    archive = dist / f"Morvelin-{version}-web.zip"
    write_zip(archive, files, epoch)
    return archive


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("--dist", type=Path, required=True)
    parser.add_argument("--web", type=Path, metavar="WASM_BUILD_DIR")
    parser.add_argument("builds", nargs="*", metavar="TARGET=BUILD_DIR")
    args = parser.parse_args()
    if not args.builds and not args.web:
        parser.error("nothing to package: give a Windows build, --web, or both")
    epoch = int(os.environ["SOURCE_DATE_EPOCH"])

    args.dist.mkdir(parents=True, exist_ok=True)
    staging = args.dist / ".staging"
    shutil.rmtree(staging, ignore_errors=True)
    zips = []
    for target_and_build in args.builds:
        target, build = target_and_build.split("=", 1)
        build = Path(build)
        version = project_version(build)
        stem = f"Morvelin-{version}-{target}"
        stage = staging / target
        stage.mkdir(parents=True)
        shipped = []
        for program, built in PROGRAMS:
            exe = stage / Path(built).name
            debug = args.dist / f"{stem}-{program}.debug"
            split_debug_info(TRIPLES[target], build / built, exe, debug)
            shipped.append(exe)
        checked = subprocess.run(
            [sys.executable, str(CHECK_PE), "--arch", target, "--version", version,
             "--max-bytes", f"Morvelin.exe={MAX_WINDOW_PROGRAM_BYTES}",
             "--long-paths", "morvelin-cli.exe", *map(str, shipped)])
        if checked.returncode != 0:
            print(f"package: {target}: the programs fail the PE checks", file=sys.stderr)
            return 1

        maps = {Path(built).name: build / f"{built}.map" for _, built in PROGRAMS}
        try:
            notices = third_party_notices.notices_text(version, maps)
        except (OSError, third_party_notices.NoticeError) as error:
            print(f"package: {target}: third-party notices: {error}", file=sys.stderr)
            return 1

        guide = windows_text(GUIDE.read_bytes().replace(b"@VERSION@", version.encode()))
        files = [(exe.name, exe.read_bytes()) for exe in shipped]
        files += [("README.txt", guide), ("LICENSE.txt", windows_text(LICENSE.read_bytes())),
                  ("THIRD-PARTY-NOTICES.txt", windows_text(notices.encode()))]
        archive = args.dist / f"{stem}.zip"
        write_zip(archive, files, epoch)
        zips.append(archive)
    if staging.exists():
        shutil.rmtree(staging)
    if args.web:
        version = project_version(args.web)
        try:
            notices = third_party_notices.page_notices_text(
                version, "Morvelin.html", args.web / "web/morvelin_page_core.trace")
        except (OSError, subprocess.CalledProcessError, third_party_notices.NoticeError) as error:
            print(f"package: web: third-party notices: {error}", file=sys.stderr)
            return 1
        zips.append(write_web_zip(args.dist, args.web, version, notices, epoch))

    sums = "".join(f"{hashlib.sha256(z.read_bytes()).hexdigest()}  {z.name}\n" for z in zips)
    (args.dist / "SHA256SUMS").write_text(sums, encoding="ascii")
    print(sums, end="")
    return 0


if __name__ == "__main__":
    sys.exit(main())
