#!/usr/bin/env python3
"""The folders of a tool's source tree include from each other without a circle.

include_graph.py FOLDER

Each file's #include "NAME" lines that name a header of FOLDER (headers are
included by their name alone, wherever they stand) make an edge from the
file's folder to the header's; the files at the top of FOLDER are one folder,
".". Fails, printing each circle with an #include line for every step of it,
when the folders depend on each other in a circle, or when two headers of
FOLDER share a name (an include would not say which one it means).
"""
import collections
import pathlib
import re
import sys

INCLUDE = re.compile(r'^\s*#\s*include\s+"([^"]+)"', re.MULTILINE)
SOURCES = {".h", ".cpp", ".in"}


def folder_of(root, path):
    parent = path.parent.relative_to(root)
    return str(parent) if str(parent) != "." else "."


def main():
    if len(sys.argv) != 2:
        print(__doc__.strip(), file=sys.stderr)
        return 2
    root = pathlib.Path(sys.argv[1])
    files = sorted(p for p in root.rglob("*") if p.is_file() and p.suffix in SOURCES)
    headers = {}
    for f in files:
        if f.suffix == ".h":
            if f.name in headers:
                print(f"two headers named {f.name}: {headers[f.name]} and {f}", file=sys.stderr)
                return 1
            headers[f.name] = f
    # edges[a][b]: a line of folder a that includes a header of folder b.
    edges = collections.defaultdict(dict)
    for f in files:
        source = folder_of(root, f)
        for name in INCLUDE.findall(f.read_text(errors="replace")):
            header = headers.get(pathlib.PurePath(name).name)
            if header is None:
                continue
            target = folder_of(root, header)
            if target != source:
                edges[source].setdefault(target, f'{f.relative_to(root)}: #include "{name}"')

    # Depth-first search; a folder met again while still on the path closes a circle.
    circles, state, path = [], {}, []

    def visit(node):
        state[node] = "open"
        path.append(node)
        for nxt in sorted(edges[node]):
            if state.get(nxt) == "open":
                circles.append(path[path.index(nxt):] + [nxt])
            elif nxt not in state:
                visit(nxt)
        path.pop()
        state[node] = "done"

    for node in sorted(set(edges) | {t for e in edges.values() for t in e}):
        if node not in state:
            visit(node)
    for circle in circles:
        print("folders in a circle: " + " -> ".join(circle), file=sys.stderr)
        for a, b in zip(circle, circle[1:]):
            print(f"  {edges[a][b]}", file=sys.stderr)
    if circles:
        return 1
    order = " ".join(sorted(edges))
    print(f"no circle between the folders of {root} ({order})")
    return 0


if __name__ == "__main__":
    sys.exit(main())
