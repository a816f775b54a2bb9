"""THIRD-PARTY-NOTICES.txt of a release: the licences of the runtime code that the linker put
into the programs.

Each program is linked statically with parts of the MinGW-w64 runtime, winpthreads and GCC's
libgcc and libstdc++. Which parts, the linker's map of each program says; which Debian package
holds each of them, dpkg says; and the licence texts are those of the packages' copyright files,
so that the notices follow the toolchain that built the release. A linked library that no part
below covers stops the release rather than ship without its notice.
"""

import os
import re
import subprocess
import textwrap
from dataclasses import dataclass
from pathlib import Path

# GCC's copyright file refers to the system's copy of the licence that its exception amends.
GPL3 = Path("/usr/share/common-licenses/GPL-3")
# Lines of the notices' own text, as in the user guide.
WIDTH = 72


class NoticeError(Exception):
    pass


@dataclass(frozen=True)
class Part:
    title_ru: str
    title_en: str
    what_ru: str
    what_en: str
    # For a part of MinGW-w64, whose copyright file is in Debian's machine-readable form: the
    # sources whose paragraphs it takes ("*", the default, or a folder), and the folders it
    # leaves out.
    sources: tuple = ()
    left_out: tuple = ()


# Of MinGW-w64, the programs link the runtime and winpthreads built from these sources; not the
# profiling code of -pg, nor the test suites.
MINGW_W64 = Part(
    "Среда выполнения MinGW-w64",
    "The MinGW-w64 runtime",
    "код, с которого начинается программа, часть библиотеки C и вызовы библиотек самой Windows.",
    "the code that starts the program, part of the C library and the calls into Windows' own "
    "libraries.",
    ("*", "mingw-w64-crt/"), ("mingw-w64-crt/profile/", "mingw-w64-crt/testcases/"))
WINPTHREADS = Part(
    "Потоки winpthreads из MinGW-w64",
    "MinGW-w64's winpthreads",
    "потоки и блокировки, на которых стоит стандартная библиотека C++.",
    "the threads and locks under the C++ standard library.",
    ("mingw-w64-libraries/winpthreads/",), ("mingw-w64-libraries/winpthreads/tests_pthread/",))
GCC = Part(
    "libgcc и libstdc++ из GCC",
    "GCC's libgcc and libstdc++",
    "стандартная библиотека C++, исключения и вспомогательные функции компилятора.",
    "the C++ standard library, exceptions and the compiler's helper functions.")
PARTS = (MINGW_W64, WINPTHREADS, GCC)

# GCC's copyright file is prose: its statement of GCC's copyright and of the libraries under the
# runtime library exception, and the exception itself, each from its first line to the end of
# the paragraph that ends it.
GCC_PASSAGES = (("GCC is Copyright", " - libgcc ("),
                ("GCC RUNTIME LIBRARY EXCEPTION", "The availability of this Exception"))
GCC_LIBRARIES = {"libgcc.a", "libgcc_eh.a", "crtbegin.o", "crtend.o", "libstdc++.a",
                 "libsupc++.a"}


MAP_MEMBERS = "Archive member included to satisfy reference by file (symbol)\n"


def linked_files(map_text: str) -> set:
    """The files outside the build that the linker took code from: the archives it took members
    of, and the object files it loaded whole (the start-up code)."""
    if not map_text.startswith(MAP_MEMBERS):
        raise NoticeError("a program's link map is not one that GNU ld writes")
    members = re.split(r"\n(?:Allocating common symbols|Discarded input sections|"
                       r"Memory Configuration)\n", map_text, maxsplit=1)[0]
    files = set()
    for line in members.splitlines()[1:]:
        archive = re.match(r"(\S[^(]*)\(", line)
        if archive:
            files.add(archive.group(1))
    for loaded in re.findall(r"^LOAD (.+\.o(?:bj)?)$", map_text, re.MULTILINE):
        files.add(loaded)
    return {os.path.normpath(f) for f in files if os.path.isabs(f)}


def owning_packages(paths) -> dict:
    """Path -> the Debian package that installed it (without its architecture)."""
    paths = sorted(paths)
    if not paths:
        return {}
    found = subprocess.run(["dpkg-query", "--search", *paths], capture_output=True, text=True)
    owners = {}
    for line in found.stdout.splitlines():
        if line.startswith("diversion "):
            continue
        packages, path = line.split(": ", 1)
        owners[path] = packages.split(", ")[0].split(":")[0]
    missing = [p for p in paths if p not in owners]
    if missing:
        raise NoticeError(f"no Debian package holds {', '.join(missing)}: its licence is unknown")
    return owners


def part_of(path: str, package: str) -> Part:
    """The part whose notice covers a linked file of the toolchain."""
    name = os.path.basename(path)
    if re.fullmatch(r"mingw-w64-[a-z0-9-]+-dev", package):
        return WINPTHREADS if name in ("libpthread.a", "libwinpthread.a") else MINGW_W64
    if re.fullmatch(r"g(cc|\+\+)-mingw-w64-[a-z0-9-]+", package) and name in GCC_LIBRARIES:
        return GCC
    raise NoticeError(f"{path} (Debian package {package}) is linked into a program, and "
                      "THIRD-PARTY-NOTICES.txt has no notice for it")


def dep5_paragraphs(text: str) -> list:
    """The paragraphs of a machine-readable copyright file, each a dict of field -> lines; a
    field's first line is its value, the rest its continuation lines as written."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = {}
        name = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name].append(line)
            else:
                name, _, value = line.partition(":")
                fields[name] = [value.strip()]
        paragraphs.append(fields)
    return paragraphs


def licence_body(lines: list) -> str:
    """A licence's text from its continuation lines: one space of indentation off, and the
    lone full stop that stands for an empty line emptied."""
    body = []
    for line in lines:
        line = line[1:]
        body.append("" if line.strip() == "." else line)
    return "\n".join("    " + line if line else "" for line in body)


def dep5_notice(text: str, part: Part) -> str:
    """The part's paragraphs of a machine-readable copyright file, each with the files of the
    part it names, and then the texts of the licences they name without giving them."""

    def ours(pattern):
        return (any(pattern == s or s.endswith("/") and pattern.startswith(s)
                    for s in part.sources)
                and not any(pattern.startswith(folder) for folder in part.left_out))

    paragraphs = dep5_paragraphs(text)
    standalone = {p["License"][0]: p["License"][1:]
                  for p in paragraphs if "License" in p and "Files" not in p}
    out = []
    named = []
    for paragraph in paragraphs:
        if "Files" not in paragraph:
            continue
        patterns = [p for line in paragraph["Files"] for p in line.split()]
        patterns = [p for p in patterns if ours(p)]
        if not patterns:
            continue
        licence = paragraph["License"][0]
        lines = [textwrap.fill("Files: " + ", ".join(patterns), WIDTH, subsequent_indent=" " * 7,
                               break_long_words=False, break_on_hyphens=False)]
        lines += [f"Copyright: {paragraph['Copyright'][0]}"]
        lines += ["           " + c.strip() for c in paragraph["Copyright"][1:]]
        lines += [f"License: {licence}"]
        body = paragraph["License"][1:]
        if body:
            lines += [licence_body(body)]
        else:
            for name in re.split(r"\s+(?:and|or)\s+|,\s*", licence):
                if name not in standalone:
                    raise NoticeError(f"the copyright file has no text of the licence {name}")
                if name not in named:
                    named.append(name)
        out.append("\n".join(lines))
    for name in named:
        out.append(f"License: {name}\n{licence_body(standalone[name])}")
    return "\n\n".join(out)


def passage(text: str, first: str, last: str) -> str:
    """From the line that starts with first to the end of the paragraph that starts with last."""
    start = re.search(rf"^{re.escape(first)}", text, re.MULTILINE)
    end = start and re.search(rf"^{re.escape(last)}.*?(?=\n[ \t]*\n|\Z)", text[start.start():],
                              re.MULTILINE | re.DOTALL)
    if not end:
        raise NoticeError(f"GCC's copyright file has no passage from {first!r} to {last!r}")
    return text[start.start():start.start() + end.end()]


def gcc_notice(text: str) -> str:
    passages = [passage(text, first, last) for first, last in GCC_PASSAGES]
    gpl = GPL3.read_text(encoding="utf-8").strip("\n")
    return "\n\n\n".join(passages + [gpl])


def paragraph(text: str) -> str:
    return textwrap.fill(text, WIDTH, break_on_hyphens=False)


def heading(title: str) -> str:
    return f"{title}\n{'=' * len(title)}"


def copyright_text(packages: list) -> tuple:
    """The one copyright file of a part's packages (the GCC ones share theirs), and its text."""
    files = {}
    for package in packages:
        path = Path("/usr/share/doc") / package / "copyright"
        files.setdefault(path.read_text(encoding="utf-8"), path)
    if len(files) != 1:
        raise NoticeError(f"the packages {', '.join(packages)} differ in their copyright files")
    (text, path), = files.items()
    return path, text


def notices_text(version: str, maps: dict) -> str:
    """The notices, as text with LF breaks, for the programs whose link maps are given
    (program file name -> its map)."""
    linked = {program: linked_files(Path(m).read_text(encoding="utf-8", errors="replace"))
              for program, m in maps.items()}
    owners = owning_packages(set().union(*linked.values()))
    programs_of = {part: [] for part in PARTS}
    packages_of = {part: set() for part in PARTS}
    for program, files in linked.items():
        for path in sorted(files):
            part = part_of(path, owners[path])
            if program not in programs_of[part]:
                programs_of[part].append(program)
            packages_of[part].add(owners[path])

    present = [part for part in PARTS if programs_of[part]]
    sections = []
    for number, part in enumerate(present, 1):
        packages = sorted(packages_of[part])
        copyright_file, text = copyright_text(packages)
        if part is GCC:
            body, sources = gcc_notice(text), (copyright_file, GPL3)
        else:
            body, sources = dep5_notice(text, part), (copyright_file,)
        versions = subprocess.run(
            ["dpkg-query", "--show", "--showformat=${Package} ${Version}\\n", *packages],
            check=True, capture_output=True, text=True).stdout.splitlines()
        where = ", ".join(programs_of[part])
        sections.append("\n".join([
            heading(f"{number}. {part.title_ru} / {part.title_en}"),
            "",
            paragraph(f"Что это: {part.what_ru}"),
            paragraph(f"What it is: {part.what_en}"),
            f"В программах / In: {where}",
            "Пакеты Debian / Debian packages:",
            *[f"    {v}" for v in versions],
            "Текст ниже взят из / The text below is from:",
            *[f"    {source}" for source in sources],
            "",
            "",
            body,
        ]))

    contents = [f"  {n}. {part.title_ru} / {part.title_en}" for n, part in enumerate(present, 1)]
    intro = "\n".join([
        f"МОРВЕЛИН {version}",
        "Сторонние компоненты / Third-party notices",
        "",
        paragraph("Сам Морвелин распространяется по лицензии MIT (файл LICENSE.txt). Но в "
                  f"{' и '.join(maps)} при сборке вошли части библиотек, которые поставляются "
                  "с компилятором MinGW-w64 GCC. Ниже — их уведомления об авторских правах и "
                  "лицензии, как их приводят пакеты Debian, которыми собран этот выпуск."),
        "",
        paragraph("Morvelin itself is under the MIT licence (LICENSE.txt). Built into "
                  f"{' and '.join(maps)} are parts of the libraries that come with the "
                  "MinGW-w64 GCC compiler. Their copyright notices and licences follow, as the "
                  "Debian packages that built this release state them."),
        "",
        *contents,
    ])
    return "\n\n\n".join([intro] + sections) + "\n"
