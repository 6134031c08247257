#!/usr/bin/env python3
"""The score format's JSON Schema against the examples and the loader.

Every example score, every score in docs/score-format.md and every result
score that notavo-sim writes is valid against docs/score-format.schema.json
and accepted by the loader (notavo-sim check), and so is every edge file
below; every bad file of the table below is refused by both, the loader
naming the place the schema names, and where the loader refuses an unknown
field the schema allows the fields the loader lists. The files of the
loader-only table break rules the schema cannot express: the schema accepts
them and the loader refuses them. The loader and the schema know the same
top-level sections.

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


def checked(name, score):
    """The loader's exit status and message for a score written to a file."""
    p = tmp / "bad.json"
    p.write_text(score if isinstance(score, str) else json.dumps(score))
    return loader(p)


def names_place(name, score, place):
    rc, err = checked(name, score)
    if rc != 1:
        failures.append(f"bad file '{name}': the loader exits with {rc}: {err}")
    elif f"bad.json: {place}: " not in err:
        failures.append(f"bad file '{name}': the loader does not name {place}: {err}")
    return err


def schema_fields(errors, path):
    """The fields the schema allows in the object at `path`, from its refusal of an unknown field there."""
    for e in errors:
        if e.validator == "additionalProperties" and list(e.absolute_path) == path:
            return set(e.schema.get("properties", {}))
        found = schema_fields(e.context, path)
        if found is not None:
            return found
    return None


# Lists in lists, past the loader's nesting limit: the 33rd bracket is refused.
DEEP = with_(title=json.loads("[" * 40 + "]" * 40))

# Each row: (name, score, the JSON pointer the loader names). Both refuse it.
# A section's rows go together: a bad value, an unknown field, a missing
# required field; a new section adds its own group.
BAD = [
    # top level
    ("no staves", {"measures": {"count": 8}, "systems": {"measuresPerSystem": 4}}, "/"),
    ("unknown top field", with_(colour="red"), "/colour"),
    ("nested too deep", DEEP, f"line 1, column {json.dumps(DEEP).index('[' * 32) + 32}"),
    # staves
    ("empty staves", with_(staves=[]), "/staves"),
    ("instrument 0", with_(staves=[{"instrument": 0}]), "/staves/0/instrument"),
    ("instrument as text", with_(staves=[{"instrument": "1"}]), "/staves/0/instrument"),
    ("unknown staff field", with_(staves=[{"instrument": 1, "clef": "bass"}]), "/staves/0/clef"),
    ("name as a number", with_(staves=[{"instrument": 1, "name": 5}]), "/staves/0/name"),
    ("transposition word 65536", with_(staves=[{"instrument": 1, "transposition": 65536}]),
     "/staves/0/transposition"),
    ("transposition as text", with_(staves=[{"instrument": 1, "transposition": "up"}]), "/staves/0/transposition"),
    ("transposition without alteration", with_(staves=[{"instrument": 1, "transposition": {"interval": 2}}]),
     "/staves/0/transposition"),
    ("transposition with a key", with_(staves=[{"instrument": 1, "transposition": {
        "interval": 2, "alteration": 0, "key": 1}}]), "/staves/0/transposition/key"),
    ("transposition interval 128", with_(staves=[{"instrument": 1, "transposition": {
        "interval": 128, "alteration": 0}}]), "/staves/0/transposition/interval"),
    ("transposition alteration -33", with_(staves=[{"instrument": 1, "transposition": {
        "interval": 0, "alteration": -33}}]), "/staves/0/transposition/alteration"),
    ("transposition in neither form", with_(staves=[{"instrument": 1, "transposition": {
        "interval": 40, "alteration": 8}}]), "/staves/0/transposition"),
    # measures
    ("no count", with_(measures={}), "/measures"),
    ("count 0", with_(measures={"count": 0}), "/measures/count"),
    ("count 32768", with_(measures={"count": 32768}), "/measures/count"),
    ("measures with a tempo", with_(measures={"count": 8, "tempo": 120}), "/measures/tempo"),
    ("setting with a colour", with_(measures={"count": 8, "settings": [{"measure": 2, "colour": "red"}]}),
     "/measures/settings/0/colour"),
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
    ("time signature 0/4", with_(measures={"count": 8, "settings": [{"measure": 1, "timeSignature": "0/4"}]}),
     "/measures/settings/0/timeSignature"),
    ("time signature 100/4", with_(measures={"count": 8, "settings": [{"measure": 1, "timeSignature": "100/4"}]}),
     "/measures/settings/0/timeSignature"),
    # systems
    ("systems as a number", with_(systems=4), "/systems"),
    ("measuresPerSystem 0", with_(systems={"measuresPerSystem": 0}), "/systems/measuresPerSystem"),
    ("no systems", {"staves": [{"instrument": 1}], "measures": {"count": 8}}, "/"),
    ("empty system list", with_(systems=[]), "/systems"),
    ("laid-out systems with a width", with_(systems={"measuresPerSystem": 4, "width": 9}), "/systems/width"),
    ("system with a width", with_(systems=[{"firstMeasure": 1, "width": 9}]), "/systems/0/width"),
    ("system margin too large", with_(systems=[{"firstMeasure": 1, "leftMargin": 40000}]),
     "/systems/0/leftMargin"),
    # pages
    ("pages as text", with_(pages="all"), "/pages"),
    ("systemsPerPage 0", with_(pages={"systemsPerPage": 0}), "/pages/systemsPerPage"),
    ("page without firstSystem", with_(pages=[{}]), "/pages/0"),
    ("laid-out pages with a size", with_(pages={"systemsPerPage": 4, "size": "A4"}), "/pages/size"),
    ("page with a number", with_(pages=[{"firstSystem": 1, "number": 1}]), "/pages/0/number"),
    # pageFormat
    ("page format with one margin", with_(pageFormat={"score": {"firstSystemLeftMargin": 10}}),
     "/pageFormat/score"),
    ("page format of a part item", with_(pageFormat={"part2": {}}), "/pageFormat/part2"),
    ("page format with a top margin", with_(pageFormat={"score": {"firstSystemLeftMargin": 0,
                                                                  "otherSystemsLeftMargin": 0, "top": 0}}),
     "/pageFormat/score/top"),
    # parts, currentPart
    ("part without name", with_(parts=[{"id": 1}]), "/parts/0"),
    ("part 0", with_(parts=[{"id": 0, "name": "Score"}]), "/parts/0/id"),
    ("part with an instrument", with_(parts=[{"id": 1, "name": "Flute", "instrument": 1}]),
     "/parts/0/instrument"),
    ("current part -1", with_(currentPart=-1), "/currentPart"),
    # selection
    ("selection without measures", with_(selection={"slots": "1-1"}), "/selection"),
    ("selection with positions", with_(selection={"measures": "1-2", "start": 0}), "/selection/start"),
    ("selection as a list", with_(selection={"measures": [1, 4]}), "/selection/measures"),
    ("selection with letters", with_(selection={"measures": "a-b"}), "/selection/measures"),
    # staffLists
    ("staff lists as an object", with_(staffLists={"list": 1}), "/staffLists"),
    ("staff list 0", with_(staffLists=[{"list": 0, "staves": [1]}]), "/staffLists/0/list"),
    ("staff list of an unknown kind", with_(staffLists=[{"list": 1, "kind": "otXX", "staves": [1]}]),
     "/staffLists/0/kind"),
    ("staff list with a name", with_(staffLists=[{"list": 1, "name": "Winds", "staves": [1]}]),
     "/staffLists/0/name"),
    ("staff list without staves", with_(staffLists=[{"list": 1}]), "/staffLists/0"),
    ("staff list of no staves", with_(staffLists=[{"list": 1, "staves": []}]), "/staffLists/0/staves"),
    ("staff twice in a list", with_(staffLists=[{"list": 1, "staves": [1, 1]}]), "/staffLists/0/staves/1"),
    # measureNumbers
    ("regions as an object", with_(measureNumbers={"firstMeasure": 1}), "/measureNumbers"),
    ("region without firstMeasure", with_(measureNumbers=[{"base": 10}]), "/measureNumbers/0"),
    ("region with a font", with_(measureNumbers=[{"firstMeasure": 1, "font": "Times"}]), "/measureNumbers/0/font"),
    ("region base 32768", with_(measureNumbers=[{"firstMeasure": 1, "base": 32768}]), "/measureNumbers/0/base"),
    ("region firstMeasure -32769", with_(measureNumbers=[{"firstMeasure": -32769}]),
     "/measureNumbers/0/firstMeasure"),
    ("region doubleUp as 1", with_(measureNumbers=[{"firstMeasure": 1, "doubleUp": 1}]),
     "/measureNumbers/0/doubleUp"),
    ("region start character of two", with_(measureNumbers=[{"firstMeasure": 1, "startCharacter": "ab"}]),
     "/measureNumbers/0/startCharacter"),
    ("region start character zero byte", with_(measureNumbers=[{"firstMeasure": 1, "startCharacter": "\u0000"}]),
     "/measureNumbers/0/startCharacter"),
    ("region start character beyond ASCII", with_(measureNumbers=[{"firstMeasure": 1, "startCharacter": "\u00e9"}]),
     "/measureNumbers/0/startCharacter"),
    ("region prefix of 24", with_(measureNumbers=[{"firstMeasure": 1, "prefix": "x" * 24}]),
     "/measureNumbers/0/prefix"),
    ("region suffix with a zero byte", with_(measureNumbers=[{"firstMeasure": 1, "suffix": "a\u0000b"}]),
     "/measureNumbers/0/suffix"),
    ("32768 regions", with_(measureNumbers=[{"firstMeasure": 1}] * 32768), "/measureNumbers"),
    # entries
    ("entries as an object", with_(entries={}), "/entries"),
    ("entry without duration", with_(entries=[{"staff": 1, "measure": 1, "layer": 1}]), "/entries/0"),
    ("entry with a voice", with_(entries=[{"staff": 1, "measure": 1, "layer": 1, "duration": 0, "voice": 2}]),
     "/entries/0/voice"),
    ("entry layer 0", with_(entries=[{"staff": 1, "measure": 1, "layer": 0, "duration": 0}]), "/entries/0/layer"),
    ("entry layer 33", with_(entries=[{"staff": 1, "measure": 1, "layer": 33, "duration": 0}]), "/entries/0/layer"),
    ("entry duration -1", with_(entries=[{"staff": 1, "measure": 1, "layer": 1, "duration": -1}]),
     "/entries/0/duration"),
    ("entry duration 2^31", with_(entries=[{"staff": 1, "measure": 1, "layer": 1, "duration": 2 ** 31}]),
     "/entries/0/duration"),
    # midiExpressions
    ("MIDI expressions as text", with_(midiExpressions="none"), "/midiExpressions"),
    ("MIDI expression without position", with_(midiExpressions=[{"staff": 1, "measure": 1}]), "/midiExpressions/0"),
    ("MIDI expression with a value", with_(midiExpressions=[{"staff": 1, "measure": 1, "position": 0, "value": 64}]),
     "/midiExpressions/0/value"),
    ("MIDI expression position 2^31", with_(midiExpressions=[{"staff": 1, "measure": 1, "position": 2 ** 31}]),
     "/midiExpressions/0/position"),
    ("MIDI host bytes of 5", with_(midiExpressions=[{"staff": 1, "measure": 1, "position": 0,
                                                     "hostBytes": "0102030405"}]), "/midiExpressions/0/hostBytes"),
    ("MIDI host bytes not hex", with_(midiExpressions=[{"staff": 1, "measure": 1, "position": 0,
                                                        "hostBytes": "01020304050g"}]), "/midiExpressions/0/hostBytes"),
    # hostRecords
    ("host records as an object", with_(hostRecords={}), "/hostRecords"),
    ("host record without data", with_(hostRecords=[{"tag": "dtXY", "ids": [1, 2, 0, 0]}]), "/hostRecords/0"),
    ("host record with data and absent",
     with_(hostRecords=[{"tag": "dtXY", "ids": [1, 2, 0, 0], "data": "", "absent": True}]), "/hostRecords/0"),
    ("host record of three ids", with_(hostRecords=[{"tag": "dtXY", "ids": [1, 2, 0], "data": ""}]),
     "/hostRecords/0/ids"),
    ("host record tag past 32 bits", with_(hostRecords=[{"tag": 4294967296, "ids": [1, 2, 0, 0], "data": ""}]),
     "/hostRecords/0/tag"),
    ("host record of odd hex", with_(hostRecords=[{"tag": "dtXY", "ids": [1, 2, 0, 0], "data": "0"}]),
     "/hostRecords/0/data"),
    # details
    ("details as an object", with_(details={}), "/details"),
    ("detail without data", with_(details=[{"tag": "dtXY", "ids": [1, 2, 0]}]), "/details/0"),
    ("detail with a size", with_(details=[{"tag": "dtXY", "ids": [1, 2, 0], "data": "", "size": 0}]),
     "/details/0/size"),
    ("detail tag of three", with_(details=[{"tag": "dtX", "ids": [1, 2, 0], "data": ""}]), "/details/0/tag"),
    ("detail tag with a control character", with_(details=[{"tag": "dt\tX", "ids": [1, 2, 0], "data": ""}]),
     "/details/0/tag"),
    ("MIDI expression as a detail", with_(details=[{"tag": "dtME", "ids": [1, 2, 0], "data": ""}]), "/details/0/tag"),
    ("detail of two ids", with_(details=[{"tag": "dtXY", "ids": [1, 2], "data": ""}]), "/details/0/ids"),
    ("detail id 65536", with_(details=[{"tag": "dtXY", "ids": [1, 65536, 0], "data": ""}]), "/details/0/ids/1"),
    ("detail data of odd length", with_(details=[{"tag": "dtXY", "ids": [1, 2, 0], "data": "abc"}]),
     "/details/0/data"),
    ("detail data of 65537 bytes", with_(details=[{"tag": "dtXY", "ids": [1, 2, 0], "data": "00" * 65537}]),
     "/details/0/data"),
    # keySignatures
    ("key signatures as an object", with_(keySignatures={"measure": 1}), "/keySignatures"),
    ("key signature without measure", with_(keySignatures=[{"key": "C major"}]), "/keySignatures/0"),
    ("key signature without a key", with_(keySignatures=[{"measure": 1}]), "/keySignatures/0"),
    ("key signature with key and keyWord", with_(keySignatures=[{"measure": 1, "key": "C major", "keyWord": 0}]),
     "/keySignatures/0"),
    ("key signature with a mode", with_(keySignatures=[{"measure": 1, "key": "C major", "mode": "major"}]),
     "/keySignatures/0/mode"),
    ("key H major", with_(keySignatures=[{"measure": 1, "key": "H major"}]), "/keySignatures/0/key"),
    ("key F flat major", with_(keySignatures=[{"measure": 1, "key": "F flat major"}]), "/keySignatures/0/key"),
    ("key d flat minor", with_(keySignatures=[{"measure": 1, "key": "d flat minor"}]), "/keySignatures/0/key"),
    ("key C Major", with_(keySignatures=[{"measure": 1, "key": "C Major"}]), "/keySignatures/0/key"),
    ("key word 65536", with_(keySignatures=[{"measure": 1, "keyWord": 65536}]), "/keySignatures/0/keyWord"),
    # staffTimeSignatures
    ("staff time signatures as an object", with_(staffTimeSignatures={}), "/staffTimeSignatures"),
    ("staff time signature without staff", with_(staffTimeSignatures=[{"measure": 1, "timeSignature": "3/4"}]),
     "/staffTimeSignatures/0"),
    ("staff time signature with a name", with_(staffTimeSignatures=[{"staff": 1, "measure": 1, "timeSignature": "3/4",
                                                                     "name": "waltz"}]),
     "/staffTimeSignatures/0/name"),
    ("staff time signature of neither kind", with_(staffTimeSignatures=[{"staff": 1, "measure": 1}]),
     "/staffTimeSignatures/0"),
    ("staff time signature beats without duration", with_(staffTimeSignatures=[{"staff": 1, "measure": 1,
                                                                                "beats": 3}]),
     "/staffTimeSignatures/0"),
    ("staff time signature of both kinds", with_(staffTimeSignatures=[{"staff": 1, "measure": 1, "timeSignature": "3/4",
                                                                       "beats": 3}]),
     "/staffTimeSignatures/0"),
    ("staff time signature 3/5", with_(staffTimeSignatures=[{"staff": 1, "measure": 1, "timeSignature": "3/5"}]),
     "/staffTimeSignatures/0/timeSignature"),
    ("staff time signature beats 0", with_(staffTimeSignatures=[{"staff": 1, "measure": 1, "beats": 0,
                                                                 "beatDuration": 1024}]),
     "/staffTimeSignatures/0/beats"),
    ("staff time signature beat duration 32768", with_(staffTimeSignatures=[{"staff": 1, "measure": 1, "beats": 3,
                                                                             "beatDuration": 32768}]),
     "/staffTimeSignatures/0/beatDuration"),
    # expression sections
    ("category 16384", with_(categories=[{"number": 16384}]), "/categories/0/number"),
    ("definition without text", with_(expressionDefinitions=[{"number": 1}]), "/expressionDefinitions/0"),
    ("rehearsal mark style 7", with_(expressionDefinitions=[{"number": 1, "text": "", "rehearsalMarkStyle": 7}]),
     "/expressionDefinitions/0/rehearsalMarkStyle"),
    ("expression without staff", with_(expressions=[{"measure": 1, "notText": True}]), "/expressions/0"),
    ("expression position as text", with_(expressions=[{"measure": 1, "notText": True, "staff": 1, "position": "0"}]),
     "/expressions/0/position"),
    ("articulation character 256", with_(articulations=[{"number": 1, "main": {"character": 256}}]),
     "/articulations/0/main/character"),
    ("entry in layer 33", with_(entries=[{"staff": 1, "measure": 1, "layer": 33, "duration": 4096}]), "/entries/0/layer"),
]
for name, score, place in BAD:
    errors = list(validator.iter_errors(score))
    if not errors:
        failures.append(f"bad file '{name}': the schema accepts it")
    err = names_place(name, score, place)
    # Where the loader refuses an unknown field, it lists the fields it knows
    # there: the schema must allow the same ones.
    known = re.search(r'unknown field ".*" \(the fields here are (.*)\)$', err)
    if known:
        loader_fields = set(re.findall(r'"([^"]*)"', known.group(1)))
        path = [int(p) if p.isdigit() else p for p in place.strip("/").split("/")[:-1] if p]
        fields = schema_fields(errors, path)
        if fields != loader_fields:
            failures.append(f"bad file '{name}': the schema allows {sorted(fields or [])} at /{'/'.join(map(str, path))}"
                            f", the loader {sorted(loader_fields)}")

# Rules the schema cannot express (references to other sections, uniqueness
# of a key, a size in bytes, the number 1.0, the size of the file): the
# schema accepts these files, the loader refuses them at the place named.
LOADER_ONLY = [
    ("count 8.0", with_(measures={"count": 8.0}), "/measures/count"),
    ("two staves of one instrument", with_(staves=[{"instrument": 1}, {"instrument": 1}]), "/staves/1/instrument"),
    ("setting past the count", with_(measures={"count": 8, "settings": [{"measure": 9}]}),
     "/measures/settings/0/measure"),
    ("first system at measure 2", with_(systems=[{"firstMeasure": 2}]), "/systems/0/firstMeasure"),
    ("current part not listed", with_(currentPart=3), "/currentPart"),
    ("selection past the count", with_(selection={"measures": "1-9"}), "/selection/measures"),
    ("staff list of an unknown staff", with_(staffLists=[{"list": 1, "staves": [2]}]), "/staffLists/0/staves/0"),
    ("staff list twice", with_(staffLists=[{"list": 1, "staves": [1]}, {"list": 1, "kind": "otDC", "staves": [1]}]),
     "/staffLists/1/list"),
    ("region prefix of 24 bytes in 12 characters", with_(measureNumbers=[{"firstMeasure": 1, "prefix": "\u00e9" * 12}]),
     "/measureNumbers/0/prefix"),
    ("entry of an unknown staff", with_(entries=[{"staff": 2, "measure": 1, "layer": 1, "duration": 0}]),
     "/entries/0/staff"),
    ("entry past the count", with_(entries=[{"staff": 1, "measure": 9, "layer": 1, "duration": 0}]),
     "/entries/0/measure"),
    ("entries of one layer twice", with_(entries=[{"staff": 1, "measure": 1, "layer": 1, "duration": 0}] * 2),
     "/entries/1"),
    ("MIDI expression of an unknown staff", with_(midiExpressions=[{"staff": 2, "measure": 1, "position": 0}]),
     "/midiExpressions/0/staff"),
    ("MIDI expression past the count", with_(midiExpressions=[{"staff": 1, "measure": 9, "position": 0}]),
     "/midiExpressions/0/measure"),
    ("one detail twice", with_(details=[{"tag": "dtXY", "ids": [1, 2, 0], "data": ""}] * 2), "/details/1/ids"),
    ("key signature past the count", with_(keySignatures=[{"measure": 9, "key": "C major"}]),
     "/keySignatures/0/measure"),
    ("two keys in a measure", with_(keySignatures=[{"measure": 1, "key": "C major"}, {"measure": 1, "keyWord": 0}]),
     "/keySignatures/1/measure"),
    ("staff time signature of an unknown staff", with_(staffTimeSignatures=[{"staff": 2, "measure": 1,
                                                                             "timeSignature": "3/4"}]),
     "/staffTimeSignatures/0/staff"),
    ("two time signatures of a staff in a measure", with_(staffTimeSignatures=[
        {"staff": 1, "measure": 1, "timeSignature": "3/4"}, {"staff": 1, "measure": 1, "beats": 2,
                                                             "beatDuration": 1536}]),
     "/staffTimeSignatures/1/measure"),
    ("a file of more than 16 MiB", with_(description="x" * (16 << 20)), "byte 16777217"),
]
for name, score, place in LOADER_ONLY:
    if not validator.is_valid(score):
        failures.append(f"loader-only file '{name}': the schema refuses it too; move it to the table of bad files")
    names_place(name, score, place)

# Values at the edges of their ranges: both accept them.
EDGES = [
    ("measure 32767", with_(measures={"count": 32767, "settings": [{"measure": 32767, "barline": 6,
                                                                    "timeSignature": "99/64"}]},
                            keySignatures=[{"measure": 32767, "key": "c sharp minor"}, {"measure": 1, "keyWord": 65535}],
                            selection={"measures": "32767"})),
    ("time signatures with a leading zero", with_(
        measures={"count": 8, "settings": [{"measure": 1, "timeSignature": "03/04"}]},
        staffTimeSignatures=[{"staff": 1, "measure": 2, "timeSignature": "9/08"},
                             {"staff": 1, "measure": 3, "beats": 32767, "beatDuration": 1}])),
    ("transpositions at the ends of both forms", with_(staves=[
        {"instrument": 1, "transposition": {"interval": -32, "alteration": 31}},
        {"instrument": 2, "transposition": {"interval": 127, "alteration": -8}},
        {"instrument": 32767, "transposition": 65535, "name": "^font(Arial,4096)Clarinet in B^flat()"}])),
    ("every key the loader names", with_(keySignatures=[
        {"measure": m + 1, "key": k} for m, k in enumerate(
            ["C flat major", "G flat major", "D flat major", "A flat major", "E flat major", "B flat major",
             "F major", "C sharp major", "F sharp major", "e major", "a flat minor", "e flat minor", "b flat minor",
             "d sharp minor", "g sharp minor", "a sharp minor"])],
        measures={"count": 16})),
    ("a region at the edges", with_(measureNumbers=[
        {"firstMeasure": -32768, "lastMeasure": 32767, "startNumber": -32768, "startCharacter": "\u007f",
         "base": -32768, "id": 32767, "prefix": "x" * 23, "suffix": "\u00e9" * 11}])),
    ("a region start character as a number", with_(measureNumbers=[{"firstMeasure": 1, "startCharacter": -1}])),
    ("cells at the edges", with_(
        entries=[{"staff": 1, "measure": 8, "layer": 32, "duration": 2 ** 31 - 1}],
        midiExpressions=[{"staff": 1, "measure": 8, "position": -2 ** 31, "hostBytes": "FFffFFffFFff"}],
        details=[{"tag": " ~~ ", "ids": [65535, 65535, 65535], "data": "00" * 65536}],
        staffLists=[{"list": 32767, "kind": "otio", "staves": [1]}])),
]
for name, score in EDGES:
    p = tmp / "edge.json"
    p.write_text(json.dumps(score))
    good(f"edge file '{name}'", json.dumps(score), p)

# Every section the loader knows is in the schema, and no other.
rc, err = checked("top level", with_(**{"?": 0}))
known = re.search(r'the fields here are (.*)\)$', err)
loader_sections = set(re.findall(r'"([^"]*)"', known.group(1))) if known else set()
if loader_sections != set(schema["properties"]):
    failures.append(f"the loader's sections {sorted(loader_sections)} are not the schema's {sorted(schema['properties'])}")

for f in failures:
    print("FAIL:", f)
print(f"{len(examples)} examples, {len(blocks)} documented scores, {len(BAD)} bad files, "
      f"{len(LOADER_ONLY)} files only the loader refuses, {len(EDGES)} edge files; {len(failures)} failures")
sys.exit(1 if failures else 0)
