#!/usr/bin/env python3
"""The score format's JSON Schema against the examples and the loader.

Every example score, every score in docs/score-format.md and every result
score that notavo-sim writes is valid against docs/score-format.schema.json
and accepted by the loader (notavo-sim check); every bad file of the table
below is refused by both, the loader naming the place the schema names.

    score_schema_test.py SIM SOURCE_DIR [RUN_ARGS...]

RUN_ARGS: the plug-in module, to write result scores with `run --out`.
"""
import json
import pathlib
import re
import subprocess
import sys
import tempfile

import jsonschema

sim, source = sys.argv[1], pathlib.Path(sys.argv[2])
plugin = sys.argv[3] if len(sys.argv) > 3 else None
schema = json.loads((source / "docs/score-format.schema.json").read_text())
jsonschema.Draft202012Validator.check_schema(schema)
validator = jsonschema.Draft202012Validator(schema)
failures = []


def loader(path):
    r = subprocess.run([sim, "check", str(path)], capture_output=True, text=True)
    return r.returncode, r.stderr.strip()


def good(name, text, path):
    errors = list(validator.iter_errors(json.loads(text)))
    if errors:
        failures.append(f"{name}: not valid against the schema: {errors[0].message}")
    rc, err = loader(path)
    if rc != 0:
        failures.append(f"{name}: the loader refuses it: {err}")


tmp = pathlib.Path(tempfile.mkdtemp())
examples = sorted((source / "examples").glob("*.json"))
assert examples, "no examples"
for e in examples:
    good(e.name, e.read_text(), e)
    if plugin:
        out = tmp / ("result-" + e.name)
        subprocess.run([sim, "run", plugin, str(e), "--command", "0", "--out", str(out)], check=True,
                       capture_output=True)
        good("result of " + e.name, out.read_text(), out)

doc = (source / "docs/score-format.md").read_text()
blocks = re.findall(r"```json\n(.*?)```", doc, re.S)
assert blocks, "docs/score-format.md has no ```json examples"
for i, block in enumerate(blocks):
    p = tmp / f"doc-{i}.json"
    p.write_text(block)
    good(f"docs/score-format.md example {i + 1}", block, p)

BASE = {"staves": [{"instrument": 1}], "measures": {"count": 8}, "systems": {"measuresPerSystem": 4}}


def with_(**fields):
    d = json.loads(json.dumps(BASE))
    d.update(fields)
    return d


# (name, score, the JSON pointer the loader names)
BAD = [
    ("no staves", {"measures": {"count": 8}, "systems": {"measuresPerSystem": 4}}, "/"),
    ("empty staves", with_(staves=[]), "/staves"),
    ("unknown top field", with_(colour="red"), "/colour"),
    ("instrument 0", with_(staves=[{"instrument": 0}]), "/staves/0/instrument"),
    ("instrument as text", with_(staves=[{"instrument": "1"}]), "/staves/0/instrument"),
    ("unknown staff field", with_(staves=[{"instrument": 1, "clef": "bass"}]), "/staves/0/clef"),
    ("no count", with_(measures={}), "/measures"),
    ("count 0", with_(measures={"count": 0}), "/measures/count"),
    ("count 32768", with_(measures={"count": 32768}), "/measures/count"),
    ("barline 7", with_(measures={"count": 8, "settings": [{"measure": 2, "barline": 7}]}),
     "/measures/settings/0/barline"),
    ("barline double", with_(measures={"count": 8, "settings": [{"measure": 2, "barline": "double"}]}),
     "/measures/settings/0/barline"),
    ("setting without measure", with_(measures={"count": 8, "settings": [{"barline": 5}]}),
     "/measures/settings/0"),
    ("showFullNames as 1", with_(measures={"count": 8, "settings": [{"measure": 2, "showFullNames": 1}]}),
     "/measures/settings/0/showFullNames"),
    ("time signature 3/5", with_(measures={"count": 8, "settings": [{"measure": 1, "timeSignature": "3/5"}]}),
     "/measures/settings/0/timeSignature"),
    ("systems as a number", with_(systems=4), "/systems"),
    ("measuresPerSystem 0", with_(systems={"measuresPerSystem": 0}), "/systems/measuresPerSystem"),
    ("no systems", {"staves": [{"instrument": 1}], "measures": {"count": 8}}, "/"),
    ("empty system list", with_(systems=[]), "/systems"),
    ("system margin too large", with_(systems=[{"firstMeasure": 1, "leftMargin": 40000}]),
     "/systems/0/leftMargin"),
    ("pages as text", with_(pages="all"), "/pages"),
    ("systemsPerPage 0", with_(pages={"systemsPerPage": 0}), "/pages/systemsPerPage"),
    ("page without firstSystem", with_(pages=[{}]), "/pages/0"),
    ("page format with one margin", with_(pageFormat={"score": {"firstSystemLeftMargin": 10}}),
     "/pageFormat/score"),
    ("page format of a part item", with_(pageFormat={"part2": {}}), "/pageFormat/part2"),
    ("part without name", with_(parts=[{"id": 1}]), "/parts/0"),
    ("part 0", with_(parts=[{"id": 0, "name": "Score"}]), "/parts/0/id"),
    ("current part -1", with_(currentPart=-1), "/currentPart"),
    ("selection without measures", with_(selection={"slots": "1-1"}), "/selection"),
    ("selection as a list", with_(selection={"measures": [1, 4]}), "/selection/measures"),
    ("selection with letters", with_(selection={"measures": "a-b"}), "/selection/measures"),
    ("category 16384", with_(categories=[{"number": 16384}]), "/categories/0/number"),
    ("definition without text", with_(expressionDefinitions=[{"number": 1}]), "/expressionDefinitions/0"),
    ("rehearsal mark style 7", with_(expressionDefinitions=[{"number": 1, "text": "", "rehearsalMarkStyle": 7}]),
     "/expressionDefinitions/0/rehearsalMarkStyle"),
    ("expression without staff", with_(expressions=[{"measure": 1, "notText": True}]), "/expressions/0"),
    ("expression position as text", with_(expressions=[{"measure": 1, "notText": True, "staff": 1, "position": "0"}]),
     "/expressions/0/position"),
    ("articulation character 256", with_(articulations=[{"number": 1, "main": {"character": 256}}]),
     "/articulations/0/main/character"),
]
for name, score, place in BAD:
    if validator.is_valid(score):
        failures.append(f"bad file '{name}': the schema accepts it")
    p = tmp / "bad.json"
    p.write_text(json.dumps(score))
    rc, err = loader(p)
    if rc != 1:
        failures.append(f"bad file '{name}': the loader exits with {rc}: {err}")
    elif f"bad.json: {place}: " not in err:
        failures.append(f"bad file '{name}': the loader does not name {place}: {err}")

for f in failures:
    print("FAIL:", f)
print(f"{len(examples)} examples, {len(blocks)} documented scores, {len(BAD)} bad files; {len(failures)} failures")
sys.exit(1 if failures else 0)
