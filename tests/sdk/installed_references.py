#!/usr/bin/env python3
"""No installed file refers to one that is not installed: in the docs, the
headers, the template and the example of an installed SDK, every relative
link resolves inside the SDK, and every file a text names (a header, a page,
a script, a score) is a file of the SDK.

    installed_references.py PREFIX
"""
import pathlib
import re
import sys

prefix = pathlib.Path(sys.argv[1])
files = [p for p in prefix.rglob("*") if p.is_file()]
names = {p.name for p in files}
texts = [p for p in files if p.suffix in (".md", ".h", ".cpp", ".txt", ".cmake", ".json") and
         (p.is_relative_to(prefix / "share") or p.is_relative_to(prefix / "include"))]

# Files the texts tell a developer to write (outputs of the commands they
# show) or that a build makes: not files of the SDK.
made = {"suite.json", "pages.svg", "calls.jsonl", "result.musicxml", "result.json", "out.json", "score-out.json",
        "CMakeLists.txt"}
name_pattern = re.compile(r"(?<![\w.$@-])((?:[\w.-]+/)*[\w-]+\.(?:h|md|sh|cmake|musicxml|schema\.json))(?![\w/-])")
link_pattern = re.compile(r"\]\(([^)#\s]+)(?:#[^)]*)?\)")

problems = []
for path in texts:
    text = path.read_text(encoding="utf-8", errors="replace")
    where = path.relative_to(prefix)
    for m in link_pattern.finditer(text):
        target = m.group(1)
        if re.match(r"^[a-z]+:", target):
            continue
        if not (path.parent / target).exists():
            problems.append(f"{where}: the link to {target} leads nowhere in the SDK")
    for m in name_pattern.finditer(text):
        ref = m.group(1)
        base = ref.rsplit("/", 1)[-1]
        # A placeholder in capitals (FILE.musicxml, MODULE.so) names no file.
        if base in made or base in names or "@" in ref or re.fullmatch(r"[A-Z_]+", base.split(".")[0]):
            continue
        problems.append(f"{where}: names {ref}, which the SDK does not hold")

for p in sorted(set(problems)):
    print("FAIL:", p)
if problems:
    sys.exit(1)
print(f"ok: {len(texts)} installed texts refer only to installed files")
