#!/usr/bin/env python3
"""Writes the web page as one file: the page's HTML with its style, its script, the worker's
script (the core's loader, then web/worker.js) and the core's WebAssembly in it.

The worker's script and the core ride in script elements that the browser does not run; the page
starts the worker from the one and compiles the other. The page's policy names its own style and
script by their hashes, so that nothing else runs in it.
"""

import argparse
import base64
import hashlib
import re
import sys
from pathlib import Path


def csp_hash(text: str) -> str:
    digest = hashlib.sha256(text.encode("utf-8")).digest()
    return "'sha256-" + base64.b64encode(digest).decode("ascii") + "'"


def main() -> int:
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    for name in ("html", "style", "script", "worker", "loader", "wasm", "output"):
        parser.add_argument(f"--{name}", type=Path, required=True)
    parser.add_argument("--version", required=True)
    args = parser.parse_args()

    read = lambda path: path.read_text(encoding="utf-8")
    style = read(args.style)
    script = read(args.script)
    worker = read(args.loader) + "\n" + read(args.worker)
    for name, text in (("style", style), ("script", script), ("worker", worker)):
        # Either would end the element that holds the text before its end.
        if re.search(r"</(script|style)|<!--", text, re.IGNORECASE):
            print(f"assemble_page: the {name} holds text that would end its element",
                  file=sys.stderr)
            return 1
    parts = {
        "@STYLE_HASH@": csp_hash(style),
        "@SCRIPT_HASH@": csp_hash(script),
        "@VERSION@": args.version,
        "@STYLE@": style,
        "@SCRIPT@": script,
        "@WORKER@": worker,
        "@CORE@": base64.b64encode(args.wasm.read_bytes()).decode("ascii"),
    }
    page = re.sub("|".join(map(re.escape, parts)), lambda m: parts[m.group(0)], read(args.html))
    args.output.write_text(page, encoding="utf-8", newline="\n")
    return 0


if __name__ == "__main__":
    sys.exit(main())
