#!/usr/bin/python3
"""Checks that a Markdown page names only files and folders that exist.

Usage: check_paths.py <repository root> <page>...

Every `backticked` token that looks like a path (only letters, digits and ". _ - /",
and either holding a '/' or ending in a source or document extension) must exist
relative to the repository root. A token that starts with '/' is a PDF name such as
/Prev, not a path of the repository. Fenced code blocks are skipped. Lists the missing
paths and exits 1; also fails when a page names no path at all, so that a page whose
paths all lost their backticks does not pass unchecked.
"""
import os
import re
import sys

EXTENSIONS = (".c", ".cc", ".cpp", ".h", ".hpp", ".py", ".cmake", ".txt", ".md", ".sh",
              ".map", ".html", ".qrc")
TOKEN = re.compile(r"`([^`\n]+)`")
PATH = re.compile(r"[A-Za-z0-9._\-/]+")


def named_paths(text):
    """The path-looking backticked tokens of text, with their line numbers."""
    in_fence = False
    for number, line in enumerate(text.splitlines(), 1):
        if line.lstrip().startswith("```"):
            in_fence = not in_fence
            continue
        if in_fence:
            continue
        for token in TOKEN.findall(line):
            if token.startswith("/") or not PATH.fullmatch(token):
                continue
            if "/" in token or token.endswith(EXTENSIONS):
                yield number, token


def main(argv):
    if len(argv) < 3:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = argv[1]
    failed = False
    for page in argv[2:]:
        with open(os.path.join(root, page), encoding="utf-8") as f:
            paths = list(named_paths(f.read()))
        if not paths:
            print(f"{page}: names no path")
            failed = True
        for number, path in paths:
            if not os.path.exists(os.path.join(root, path)):
                print(f"{page}:{number}: {path} does not exist")
                failed = True
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main(sys.argv))
