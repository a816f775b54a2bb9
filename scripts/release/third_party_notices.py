"""THIRD-PARTY-NOTICES.txt of a release: the licences of the code not ours that the build put
into what ships.

The Windows programs are linked statically with parts of the MinGW-w64 runtime, winpthreads and
GCC's libgcc and libstdc++. Which parts, the linker's map of each program says; which Debian
package holds each of them, dpkg says; and the licence texts are those of the packages' copyright
files, so that the notices follow the toolchain that built the release.

The web page holds the JavaScript runtime that Emscripten writes beside the WebAssembly, and in
the WebAssembly members of the libraries of Debian's emscripten package. Which members, the
link's trace says; which source file of Emscripten each was compiled from, its debug
information says; and the paragraph of the package's copyright file that covers that file gives
its notice.

A linked library that no part below covers stops the release rather than ship without its
notice.
"""

import os
import posixpath
import re
import subprocess
import textwrap
from dataclasses import dataclass
from pathlib import Path

# GCC's copyright file refers to the system's copy of the licence that its exception amends.
GPL3 = Path("/usr/share/common-licenses/GPL-3")
# The licences that a copyright file names by reference rather than by text.
COMMON_LICENCES = Path("/usr/share/common-licenses")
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
    # For a part whose copyright file is in Debian's machine-readable form: the sources it
    # covers ("*", the default, a file, or a folder ending in "/"), and the folders and files it
    # leaves out.
    sources: tuple = ()
    left_out: tuple = ()

    def covers(self, source: str) -> bool:
        return (any(source == s or s.endswith("/") and source.startswith(s)
                    for s in self.sources)
                and not any(source.startswith(out) for out in self.left_out))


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

# Of Emscripten's source tree, the parts by the files the page holds. The runtime is written
# from the scripts of src/; a few of them are other projects', which only settings the page does
# not use put into it: base64 decoding for SINGLE_FILE, the matrices of the legacy GL emulation
# and the Promise polyfill for old browsers. Emscripten's own code in the WebAssembly is what
# the copyright file's paragraph for all its files covers.
EMSCRIPTEN = Part(
    "Emscripten",
    "Emscripten",
    "среда выполнения на JavaScript, которую компилятор Emscripten пишет рядом с WebAssembly, "
    "и его собственные части библиотеки C.",
    "the JavaScript runtime that the Emscripten compiler writes beside the WebAssembly, and its "
    "own parts of the C library.",
    ("src/",), ("src/base64Utils.js", "src/gl-matrix.js", "src/polyfill/"))
MUSL = Part(
    "Библиотека C musl",
    "The musl C library",
    "функции библиотеки C: строки, память, числа в тексте и текст в числах.",
    "the C library's functions: strings, memory, numbers into text and text into numbers.",
    ("system/lib/libc/musl/",))
LIBCXX = Part(
    "libc++ и libc++abi из LLVM",
    "LLVM's libc++ and libc++abi",
    "стандартная библиотека C++ и исключения.",
    "the C++ standard library and exceptions.",
    ("system/lib/libcxx/", "system/lib/libcxxabi/"))
COMPILER_RT = Part(
    "compiler-rt из LLVM",
    "LLVM's compiler-rt",
    "вспомогательные функции компилятора: действия над 128-битными числами, стек.",
    "the compiler's helper functions: 128-bit arithmetic, the stack.",
    ("system/lib/compiler-rt/",))
DLMALLOC = Part(
    "dlmalloc Дуга Ли",
    "Doug Lea's dlmalloc",
    "выделение памяти.",
    "memory allocation.",
    ("system/lib/dlmalloc.c",))
WEB_PARTS = (EMSCRIPTEN, MUSL, LIBCXX, COMPILER_RT, DLMALLOC)

EMSCRIPTEN_PACKAGE = "emscripten"
EMSCRIPTEN_ROOT = Path("/usr/share/emscripten")
# Of the LLVM that Debian's Emscripten compiles with.
DWARFDUMP = "llvm-dwarfdump-14"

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


def traced_members(trace_text: str) -> set:
    """The members of archives outside the build that wasm-ld's --trace names, as (archive,
    member), and the object files outside it, as (file, None). The build's own files it names
    by paths relative to the build."""
    lines = trace_text.splitlines()
    if not any(re.search(r"\.o\)?$", line) for line in lines):
        raise NoticeError("the page's link trace names no object file: it is not one that "
                          "wasm-ld writes with --trace")
    members = set()
    for line in filter(None, lines):
        found = re.fullmatch(r"(.+?)(?:\(([^()]+)\))?", line)
        if os.path.isabs(found.group(1)):
            members.add((os.path.normpath(found.group(1)), found.group(2)))
    return members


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


def member_name(file: str, member) -> str:
    return f"{file}({member})" if member else file


def compiled_sources(members) -> dict:
    """(archive, member) -> the file of Emscripten's source tree it was compiled from, as its
    debug information names it. An assembly file has none; it is found by its name."""
    by_file = {}
    for file, member in members:
        by_file.setdefault(file, set()).add(member)
    sources = {}
    for file, wanted in sorted(by_file.items()):
        dump = subprocess.run([DWARFDUMP, "--debug-info", "--recurse-depth=0", file], check=True,
                              capture_output=True, text=True).stdout
        # One compile unit a member: its name, then the folder it was compiled in.
        for unit in re.split(r"\n(?=\S.*:\tfile format )", dump):
            header = re.match(r"(.+?)(?:\(([^()]+)\))?:\tfile format ", unit)
            name = re.search(r"^\s+DW_AT_name\t\(\"(.*)\"\)$", unit, re.MULTILINE)
            folder = re.search(r"^\s+DW_AT_comp_dir\t\(\"(.*)\"\)$", unit, re.MULTILINE)
            if header and header.group(2) in wanted and name and folder:
                source = posixpath.relpath(posixpath.join(folder.group(1), name.group(1)),
                                           folder.group(1))
                if source.split("/")[0] == "..":
                    raise NoticeError(f"{member_name(file, header.group(2))} was compiled "
                                      f"from {name.group(1)}, outside Emscripten's sources")
                sources[(file, header.group(2))] = source
        for member in wanted:
            if (file, member) not in sources:
                sources[(file, member)] = source_by_name(file, member)
    return sources


def source_by_name(file: str, member) -> str:
    stem = os.path.splitext(member or os.path.basename(file))[0]
    found = [p for p in (EMSCRIPTEN_ROOT / "system/lib").rglob(f"{stem}.*")
             if p.suffix in (".s", ".S", ".c", ".cpp")]
    if len(found) != 1:
        raise NoticeError(f"{member_name(file, member)} names no source file of Emscripten, and "
                          f"{len(found)} of its files have the name {stem}")
    return found[0].relative_to(EMSCRIPTEN_ROOT).as_posix()


def dep5_paragraphs(text: str) -> list:
    """The paragraphs of a machine-readable copyright file, each a dict of field -> lines; a
    field's first line is its value, the rest its continuation lines as written. A field given
    twice goes on with the second's lines."""
    paragraphs = []
    for block in re.split(r"\n[ \t]*\n", text.strip("\n")):
        fields = {}
        name = None
        for line in block.splitlines():
            if line[:1] in (" ", "\t") and name:
                fields[name].append(line)
            else:
                name, _, value = line.partition(":")
                if name in fields:
                    fields[name] += [" " + value.strip()] if value.strip() else []
                else:
                    fields[name] = [value.strip()]
        paragraphs.append(fields)
    return paragraphs


def patterns_of(paragraph: dict) -> list:
    return [p for line in paragraph["Files"] for p in line.split()]


def dep5_matches(pattern: str, path: str) -> bool:
    """Whether a Files pattern names the path: * stands for any text, / included, ? for one
    character."""
    wanted = "".join(".*" if c == "*" else "." if c == "?" else re.escape(c) for c in pattern)
    return re.fullmatch(wanted, path, re.DOTALL) is not None


def covering_paragraph(paragraphs: list, path: str) -> dict:
    """The paragraph whose licence a file is under: the last one whose Files name it."""
    covering = [p for p in paragraphs
                if "Files" in p and any(dep5_matches(x, path) for x in patterns_of(p))]
    if not covering:
        raise NoticeError(f"the copyright file names no licence of {path}")
    return covering[-1]


def licence_body(lines: list) -> str:
    """A licence's text from its continuation lines: one space of indentation off, and the
    lone full stop that stands for an empty line emptied."""
    body = []
    for line in lines:
        line = line[1:]
        body.append("" if line.strip() == "." else line)
    return "\n".join("    " + line if line else "" for line in body)


def referred_licence(paragraph: dict) -> Path:
    """The system's copy of a licence that a stand-alone paragraph gives by reference."""
    reference = Path(paragraph.get("Reference", [""])[0])
    if reference.parent != COMMON_LICENCES or not reference.is_file():
        raise NoticeError(f"the copyright file has no text of the licence "
                          f"{paragraph['License'][0]}")
    return reference


def dep5_notice(paragraphs: list, chosen) -> tuple:
    """The chosen paragraphs of a machine-readable copyright file, each with the files it names
    that chosen(paragraph) gives, and then the texts of the licences they name without giving
    them; and the system's licence files those texts came from."""
    standalone = {p["License"][0]: p for p in paragraphs if "License" in p and "Files" not in p}
    out = []
    named = []
    for paragraph in paragraphs:
        if "Files" not in paragraph:
            continue
        patterns = chosen(paragraph)
        if not patterns:
            continue
        licence = paragraph["License"][0]
        copyright_lines = [c.strip() for c in paragraph["Copyright"] if c.strip()]
        lines = [textwrap.fill("Files: " + ", ".join(patterns), WIDTH, subsequent_indent=" " * 7,
                               break_long_words=False, break_on_hyphens=False)]
        lines += [f"Copyright: {copyright_lines[0]}"]
        lines += ["           " + c for c in copyright_lines[1:]]
        if "License-Grant" in paragraph:
            lines += ["License-Grant:", licence_body(paragraph["License-Grant"][1:])]
        lines += [f"License: {licence}"]
        body = paragraph["License"][1:]
        if body:
            lines += [licence_body(body)]
            # Such a paragraph gives the exception; the licence it amends stands alone.
            names = re.findall(r"^(.+?) with .+ exception$", licence)
        else:
            names = re.split(r"\s+(?:and|or)\s+|,\s*", licence)
        for name in names:
            if name not in standalone:
                raise NoticeError(f"the copyright file has no text of the licence {name}")
            if name not in named:
                named.append(name)
        out.append("\n".join(lines))
    references = []
    for name in named:
        paragraph = standalone[name]
        if paragraph["License"][1:]:
            out.append(f"License: {name}\n{licence_body(paragraph['License'][1:])}")
        else:
            reference = referred_licence(paragraph)
            references.append(reference)
            licence_text = reference.read_text(encoding="utf-8").strip("\n")
            out.append(f"License: {name}\n\n{licence_text}")
    return "\n\n".join(out), references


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


def package_versions(packages: list) -> list:
    return subprocess.run(
        ["dpkg-query", "--show", "--showformat=${Package} ${Version}\\n", *packages],
        check=True, capture_output=True, text=True).stdout.splitlines()


def section(number: int, part: Part, where: str, packages: list, sources: list,
            body: str) -> str:
    """A part's notice: what it is, where it is, and its texts, as the Debian packages give
    them."""
    return "\n".join([
        heading(f"{number}. {part.title_ru} / {part.title_en}"),
        "",
        paragraph(f"Что это: {part.what_ru}"),
        paragraph(f"What it is: {part.what_en}"),
        where,
        "Пакеты Debian / Debian packages:",
        *[f"    {v}" for v in package_versions(packages)],
        "Текст ниже взят из / The text below is from:",
        *[f"    {source}" for source in sources],
        "",
        "",
        body,
    ])


def document(version: str, intro_ru: str, intro_en: str, parts: list, sections: list) -> str:
    contents = [f"  {n}. {part.title_ru} / {part.title_en}" for n, part in enumerate(parts, 1)]
    intro = "\n".join([
        f"МОРВЕЛИН {version}",
        "Сторонние компоненты / Third-party notices",
        "",
        paragraph(intro_ru),
        "",
        paragraph(intro_en),
        "",
        *contents,
    ])
    return "\n\n\n".join([intro] + sections) + "\n"


def part_patterns(part: Part):
    """For dep5_notice: the patterns of a paragraph that name the part's sources."""
    return lambda paragraph: [x for x in patterns_of(paragraph) if part.covers(x)]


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
            body, _ = dep5_notice(dep5_paragraphs(text), part_patterns(part))
            sources = (copyright_file,)
        where = f"В программах / In: {', '.join(programs_of[part])}"
        sections.append(section(number, part, where, packages, sources, body))

    return document(
        version,
        "Сам Морвелин распространяется по лицензии MIT (файл LICENSE.txt). Но в "
        f"{' и '.join(maps)} при сборке вошли части библиотек, которые поставляются "
        "с компилятором MinGW-w64 GCC. Ниже — их уведомления об авторских правах и "
        "лицензии, как их приводят пакеты Debian, которыми собран этот выпуск.",
        "Morvelin itself is under the MIT licence (LICENSE.txt). Built into "
        f"{' and '.join(maps)} are parts of the libraries that come with the "
        "MinGW-w64 GCC compiler. Their copyright notices and licences follow, as the "
        "Debian packages that built this release state them.",
        present, sections)


def web_part_of(linked: str, source: str, covering: dict) -> Part:
    """The part whose notice covers a file of Emscripten's sources that the page holds."""
    for part in WEB_PARTS:
        if part is not EMSCRIPTEN and part.covers(source):
            return part
    if patterns_of(covering) == ["*"]:
        return EMSCRIPTEN
    raise NoticeError(f"{linked} (from {source} of Emscripten) is linked into the page, and "
                      "THIRD-PARTY-NOTICES.txt has no notice for it")


def page_notices_text(version: str, page: str, trace: Path) -> str:
    """The notices, as text with LF breaks, for the web page whose link wrote the trace."""
    members = traced_members(trace.read_text(encoding="utf-8", errors="replace"))
    owners = owning_packages({file for file, _ in members})
    for file, member in sorted(members, key=str):
        if owners[file] != EMSCRIPTEN_PACKAGE:
            raise NoticeError(f"{member_name(file, member)} (Debian package {owners[file]}) is "
                              "linked into the page, and THIRD-PARTY-NOTICES.txt has no notice "
                              "for it")
    copyright_file, text = copyright_text([EMSCRIPTEN_PACKAGE])
    paragraphs = dep5_paragraphs(text)

    # The runtime is made from Emscripten's scripts whatever the WebAssembly holds.
    runtime = sorted(p.relative_to(EMSCRIPTEN_ROOT).as_posix()
                     for p in (EMSCRIPTEN_ROOT / "src").rglob("*.js"))
    sources_of = {EMSCRIPTEN: [s for s in runtime if EMSCRIPTEN.covers(s)]}
    for (file, member), source in sorted(compiled_sources(members).items(), key=str):
        part = web_part_of(member_name(file, member), source,
                           covering_paragraph(paragraphs, source))
        sources_of.setdefault(part, []).append(source)

    present = [part for part in WEB_PARTS if part in sources_of]
    sections = []
    for number, part in enumerate(present, 1):
        covered = {}
        for source in sources_of[part]:
            covered.setdefault(id(covering_paragraph(paragraphs, source)), []).append(source)

        def chosen(p, covered=covered):
            return [x for x in patterns_of(p)
                    if any(dep5_matches(x, s) for s in covered.get(id(p), ()))]

        body, references = dep5_notice(paragraphs, chosen)
        sections.append(section(number, part, f"В файле / In: {page}", [EMSCRIPTEN_PACKAGE],
                                [copyright_file, *references], body))

    return document(
        version,
        f"Сам Морвелин распространяется по лицензии MIT (файл LICENSE.txt). Но в {page} при "
        "сборке вошли среда выполнения, которую пишет компилятор Emscripten, и части "
        "библиотек, которые поставляются с ним. Ниже — их уведомления об авторских правах и "
        "лицензии, как их приводит пакет Debian, которым собран этот выпуск.",
        f"Morvelin itself is under the MIT licence (LICENSE.txt). Built into {page} are the "
        "runtime that the Emscripten compiler writes and parts of the libraries that come with "
        "it. Their copyright notices and licences follow, as the Debian package that built this "
        "release states them.",
        present, sections)
