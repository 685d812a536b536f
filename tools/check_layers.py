#!/usr/bin/env python3
"""Checks the arrows between the repository's layers against tools/layers.txt.

    python3 tools/check_layers.py [--layers FILE] [BUILD_DIR]
                                  (default: tools/layers.txt and build)

Two graphs of a configured build are checked:
- includes: every quoted or angled include of every compiled unit, followed
  into the headers it reaches, resolved as the compiler resolves it (the
  including file's folder for quoted includes, then the unit's -I folders
  from compile_commands.json); an include of a file of another layer must be
  an allowed arrow;
- links: every direct link of one of our targets to another (CMake's
  --graphviz output) must be an allowed arrow.
A file or target that belongs to no layer is an error too, so the layers
file stays complete, and so is a quoted include that no include folder of
its unit holds (one reached only through a folder a target should not
export). Exit status 0 when every arrow is allowed, 1 otherwise
(each forbidden arrow is printed once, with one example), 2 on a usage error.
"""
import json
import os
import re
import shlex
import subprocess
import sys
import tempfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LAYERS_FILE = os.path.join(ROOT, "tools", "layers.txt")
INCLUDE = re.compile(r'^\s*#\s*include\s*([<"])([^>"]+)[>"]')


def fail(message):
    print("check_layers: " + message, file=sys.stderr)
    sys.exit(2)


def read_layers(path):
    """Folders by layer, layers of named targets, targets to ignore, arrows."""
    folders, targets, ignored, allowed = {}, {}, set(), {}
    with open(path, encoding="utf-8") as text:
        for number, line in enumerate(text, 1):
            words = line.split("#", 1)[0].split()
            if not words:
                continue
            kind, rest = words[0], words[1:]
            if kind == "layer" and len(rest) >= 2:
                for folder in rest[1:]:
                    folders[folder.rstrip("/")] = rest[0]
                allowed.setdefault(rest[0], set())
            elif kind == "target" and len(rest) == 2:
                targets[rest[0]] = rest[1]
            elif kind == "ignore" and rest:
                ignored.update(rest)
            elif kind == "allow" and len(rest) >= 2 and rest[1] == "->":
                allowed.setdefault(rest[0], set()).update(rest[2:])
            else:
                fail("%s:%d: cannot read %r" % (path, number, line.strip()))
    known = set(folders.values())
    named = list(allowed) + list(targets.values()) + [w for used in allowed.values() for w in used]
    for name in named:
        if name not in known and name != "*":
            fail("%s: unknown layer %r" % (path, name))
    for name in known:
        allowed.setdefault(name, set())
    return folders, targets, ignored, allowed


def layer_of(relative, folders):
    """The layer of the deepest listed folder holding a repository path."""
    folder = os.path.dirname(relative)
    while True:
        if folder in folders:
            return folders[folder]
        if not folder:
            return None
        folder = os.path.dirname(folder)


def permitted(user, used, allowed):
    return user == used or used in allowed[user] or "*" in allowed[user]


def relative_in_repo(path):
    path = os.path.realpath(path)
    return os.path.relpath(path, ROOT) if path.startswith(ROOT + os.sep) else None


def units(build):
    """(source file, include folders, target name) of every compiled unit."""
    with open(os.path.join(build, "compile_commands.json"), encoding="utf-8") as text:
        commands = json.load(text)
    for entry in commands:
        args = shlex.split(entry["command"]) if "command" in entry else entry["arguments"]
        folders, target = [], None
        for n, arg in enumerate(args):
            following = args[n + 1] if n + 1 < len(args) else None
            if arg in ("-I", "-isystem", "-iquote") and following is not None:
                folders.append(os.path.join(entry["directory"], following))
            elif arg.startswith("-I") and len(arg) > 2:
                folders.append(os.path.join(entry["directory"], arg[2:]))
            if arg == "-o" and following is not None:
                match = re.search(r"CMakeFiles/([^/]+)\.dir/", following)
                target = match.group(1) if match else None
        yield os.path.join(entry["directory"], entry["file"]), folders, target


def resolve(name, quoted, including, folders):
    search = ([os.path.dirname(including)] if quoted else []) + folders
    for folder in search:
        candidate = os.path.join(folder, name)
        if os.path.isfile(candidate):
            return os.path.realpath(candidate)
    return None


def include_lines(path, cache={}):
    if path not in cache:
        found = []
        with open(path, encoding="utf-8", errors="replace") as text:
            for line in text:
                match = INCLUDE.match(line)
                if match:
                    found.append((match.group(2), match.group(1) == '"'))
        cache[path] = found
    return cache[path]


def check_includes(build, folders, allowed, problems, target_layers):
    seen_pairs = set()
    for source, search, target in units(build):
        source = os.path.realpath(source)
        source_rel = relative_in_repo(source)
        if source_rel is None:
            continue
        unit_layer = layer_of(source_rel, folders)
        if unit_layer is None:
            problems.setdefault(("unlisted", source_rel), source_rel)
            continue
        if target:
            target_layers.setdefault(target, set()).add(unit_layer)
        pending, visited = [source], {source}
        while pending:
            including = pending.pop()
            including_rel = relative_in_repo(including)
            user = layer_of(including_rel, folders)
            for name, quoted in include_lines(including):
                found = resolve(name, quoted, including, search)
                if found is None:
                    if quoted:  # ours: no folder of the unit holds it
                        problems.setdefault(("unreachable", including_rel, name),
                                            "%s includes \"%s\", which no folder of %s exports"
                                            % (including_rel, name, target or source_rel))
                    continue  # a system or framework header
                found_rel = relative_in_repo(found)
                if found_rel is None:
                    continue
                used = layer_of(found_rel, folders)
                if used is None:
                    problems.setdefault(("unlisted", found_rel), found_rel)
                    continue
                if (including_rel, found_rel) not in seen_pairs:
                    seen_pairs.add((including_rel, found_rel))
                    if user is not None and not permitted(user, used, allowed):
                        problems.setdefault(("include", user, used), "%s includes %s" % (including_rel, found_rel))
                if found not in visited:
                    visited.add(found)
                    pending.append(found)


def interface_targets():
    """Targets without sources: the folder of the CMakeLists.txt defining each."""
    found = {}
    for folder, _, files in os.walk(ROOT):
        if "/build" in folder[len(ROOT):] or "/." in folder[len(ROOT):]:
            continue
        for name in files:
            if name == "CMakeLists.txt" or name.endswith(".cmake"):
                path = os.path.join(folder, name)
                with open(path, encoding="utf-8") as text:
                    for match in re.finditer(r"add_library\(\s*([\w${}]+)\s+INTERFACE", text.read()):
                        found[match.group(1)] = os.path.relpath(path, ROOT)
    return found


def check_links(build, folders, targets, ignored, allowed, problems, target_layers):
    layers = {name: next(iter(found)) for name, found in target_layers.items() if len(found) == 1}
    for name, found in target_layers.items():
        if len(found) > 1 and name not in targets:
            problems.setdefault(("mixed", name), "target %s compiles files of %s" % (name, ", ".join(sorted(found))))
    for name, where in interface_targets().items():
        layers.setdefault(name, layer_of(where, folders))
    layers.update(targets)
    with tempfile.TemporaryDirectory() as scratch:
        dot = os.path.join(scratch, "links.dot")
        subprocess.run(["cmake", "--graphviz=" + dot, "."], cwd=build, check=True,
                       stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        with open(dot, encoding="utf-8") as text:
            edges = re.findall(r"^\s*\"node\d+\" -> \"node\d+\".*// (.+?) -> (.+)$", text.read(), re.M)
    for user, used in edges:
        if user == used or user in ignored or used in ignored:
            continue
        if user not in layers or used not in layers:
            continue  # a system library, a linker option
        if layers[user] is None or layers[used] is None:
            problems.setdefault(("unlisted", user), "target %s" % user)
            continue
        if not permitted(layers[user], layers[used], allowed):
            problems.setdefault(("link", layers[user], layers[used]), "%s links %s" % (user, used))


def main():
    args = sys.argv[1:]
    layers_file = LAYERS_FILE
    if len(args) >= 2 and args[0] == "--layers":
        layers_file, args = os.path.abspath(args[1]), args[2:]
    if len(args) > 1 or (args and args[0].startswith("-")):
        fail("usage: check_layers.py [--layers FILE] [BUILD_DIR]")
    build = os.path.abspath(args[0] if args else os.path.join(ROOT, "build"))
    if not os.path.isfile(os.path.join(build, "compile_commands.json")):
        fail("no compile_commands.json in %s (configure the build first)" % build)
    folders, targets, ignored, allowed = read_layers(layers_file)
    problems, target_layers = {}, {}
    check_includes(build, folders, allowed, problems, target_layers)
    check_links(build, folders, targets, ignored, allowed, problems, target_layers)
    for key, example in sorted(problems.items()):
        if key[0] in ("include", "link"):
            print("forbidden %s arrow %s -> %s: %s" % (key[0], key[1], key[2], example))
        elif key[0] == "unreachable":
            print("unreachable include: %s" % example)
        elif key[0] == "unlisted":
            print("in no layer of %s: %s" % (os.path.relpath(layers_file, ROOT), example))
        else:
            print(example)
    if problems:
        print("check_layers: %d forbidden or unlisted arrow(s)" % len(problems))
        return 1
    print("check_layers: every include and link follows %s" % os.path.relpath(layers_file, ROOT))
    return 0


if __name__ == "__main__":
    sys.exit(main())
