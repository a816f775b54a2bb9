#!/usr/bin/env python3
"""The user guide as Notepad shows it: every heading underlined to its full length, counted in
characters (the Cyrillic letters are two bytes each in the file)."""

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


if __name__ == "__main__":
    unittest.main()
