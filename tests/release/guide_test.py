#!/usr/bin/env python3
"""The user guide as Notepad shows it: every heading underlined to its full length, counted in
characters (the Cyrillic letters are two bytes each in the file), and the contents at its top
naming every numbered section in order."""

import re
import unittest
from pathlib import Path

GUIDE = Path(__file__).resolve().parents[2] / "docs/guide/README.txt.in"


class Headings(unittest.TestCase):
    def test_underlines_are_as_long_as_their_headings(self):
        lines = GUIDE.read_text(encoding="utf-8-sig").splitlines()
        underlined = [(number, heading, underline)
                      for number, (heading, underline) in enumerate(zip(lines, lines[1:]), 1)
                      if len(underline) > 1 and set(underline) <= set("=-")]
        self.assertTrue(underlined, "no underlined heading found")
        for number, heading, underline in underlined:
            with self.subTest(heading):
                self.assertEqual(len(underline), len(heading), f"line {number + 1}")


class Contents(unittest.TestCase):
    def test_contents_name_the_sections_in_order(self):
        lines = GUIDE.read_text(encoding="utf-8-sig").splitlines()
        # The contents are the numbered lines before the first heading, in the headings' words.
        first_heading = next(n for n, line in enumerate(lines) if set(line) == {"="}) - 1
        contents = [f"{m[1]}. {m[2].upper()}" for line in lines[:first_heading]
                    if (m := re.fullmatch(r" *(\d+)\. (.+)", line))]
        headings = [heading for heading, underline in zip(lines, lines[1:])
                    if set(underline) == {"="} and re.match(r"\d+\. ", heading)]
        self.assertTrue(contents, "no contents found")
        self.assertEqual(contents, headings)


if __name__ == "__main__":
    unittest.main()
