#!/usr/bin/env python3
"""Checks the relative links of every Markdown file tracked by git.

    python3 tools/check_links.py [REPO]

Every inline link and image ([text](target), ![alt](target)) and every
reference definition ([id]: target) outside code is checked: a relative
target must name a tracked file or a folder holding one, and an anchor
(#name, alone or after a Markdown file) must name a heading of that file as
the web view makes its anchors. Links with a scheme (https:, mailto:) are
not followed. Prints each broken link with its file and line; exits 1 when
there is one.
"""

import re
import subprocess
import sys
from pathlib import PurePosixPath

INLINE = re.compile(r"!?\[(?:[^\[\]]|\[[^\[\]]*\])*\]\(\s*(<[^>]*>|[^)\s]+)(?:\s+\"[^\"]*\")?\s*\)")
REFERENCE = re.compile(r"^\s{0,3}\[[^\]]+\]:\s*(<[^>]*>|\S+)")
SCHEME = re.compile(r"^[A-Za-z][A-Za-z0-9+.-]*:")
FENCE = re.compile(r"^\s{0,3}(```|~~~)")
CODE_SPAN = re.compile(r"(`+)(?:(?!\1).)+?\1")
LIST = re.compile(r"^\s{0,3}([-*+]|\d+[.)])\s")
HEADING = re.compile(r"^\s{0,3}(#{1,6})\s+(.*?)\s*#*\s*$")


def tracked_markdown_and_paths(repo):
    out = subprocess.run(["git", "-C", repo, "ls-files", "-z"], check=True, capture_output=True).stdout
    files = {name for name in out.decode("utf-8").split("\0") if name}
    folders = {""}
    for name in files:
        for parent in PurePosixPath(name).parents:
            folders.add("" if str(parent) == "." else str(parent))
    return files, folders


def slug(text):
    """The anchor the web view gives a heading: lower case, markup and
    punctuation dropped, spaces as hyphens."""
    text = re.sub(r"!?\[([^\]]*)\]\([^)]*\)", r"\1", text)  # links keep their text
    text = text.replace("`", "").lower()
    text = re.sub(r"[^\w\- ]", "", text)
    return text.replace(" ", "-")


def lines_outside_code(text):
    """(line number, line with its code spans blanked, line as written) of
    the lines outside code blocks."""
    in_fence = None
    previous_blank, in_indented, in_list = True, False, False
    for number, line in enumerate(text.splitlines(), start=1):
        fence = FENCE.match(line)
        if fence:
            if in_fence is None:
                in_fence = fence.group(1)
            elif fence.group(1) == in_fence:
                in_fence = None
            continue
        if in_fence is not None:
            continue
        blank = not line.strip()
        if LIST.match(line):
            in_list = True
        elif not blank and not line.startswith(" "):
            in_list = False
        # An indented code block: four spaces after a blank line (or more of
        # the block), unless it goes on with a list item.
        in_indented = line.startswith("    ") and (previous_blank or in_indented) and not in_list
        previous_blank = blank
        if in_indented:
            continue
        yield number, CODE_SPAN.sub(lambda m: " " * len(m.group(0)), line), line


def anchors_of(text):
    seen = {}
    anchors = set()
    for _, _, line in lines_outside_code(text):
        match = HEADING.match(line)
        if not match:
            continue
        base = slug(match.group(2))
        count = seen.get(base, 0)
        seen[base] = count + 1
        anchors.add(base if count == 0 else f"{base}-{count}")
    return anchors


def check(repo):
    files, folders = tracked_markdown_and_paths(repo)
    texts = {}

    def text_of(name):
        if name not in texts:
            with open(f"{repo}/{name}", encoding="utf-8") as handle:
                texts[name] = handle.read()
        return texts[name]

    broken = []
    for source in sorted(name for name in files if name.endswith(".md")):
        here = PurePosixPath(source).parent
        for number, line, _ in lines_outside_code(text_of(source)):
            targets = [m.group(1) for m in INLINE.finditer(line)]
            reference = REFERENCE.match(line)
            if reference:
                targets.append(reference.group(1))
            for target in targets:
                target = target.strip("<>")
                if SCHEME.match(target) or target.startswith("//"):
                    continue
                path, _, anchor = target.partition("#")
                if path.startswith("/"):
                    resolved = path.lstrip("/")
                else:
                    parts = []
                    for part in (here / path).parts if path else here.parts:
                        if part == "..":
                            if not parts:
                                parts = None
                                break
                            parts.pop()
                        elif part != ".":
                            parts.append(part)
                    resolved = None if parts is None else "/".join(parts)
                    if not path:
                        resolved = source
                if resolved is None or (resolved not in files and resolved.rstrip("/") not in folders):
                    broken.append(f"{source}:{number}: {target}: no tracked file or folder")
                    continue
                if anchor and resolved.endswith(".md") and resolved in files:
                    if anchor.lower() not in anchors_of(text_of(resolved)):
                        broken.append(f"{source}:{number}: {target}: no heading with that anchor")
    return broken


def main():
    repo = sys.argv[1] if len(sys.argv) > 1 else "."
    broken = check(repo)
    for entry in broken:
        print(entry)
    if broken:
        print(f"{len(broken)} broken link(s)")
        return 1
    print("links: every relative link resolves")
    return 0


if __name__ == "__main__":
    sys.exit(main())
